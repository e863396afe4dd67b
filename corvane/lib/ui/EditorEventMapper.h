#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QObject>

class QEvent;
class QWidget;

namespace Corvane {

class AbstractEditor;

/**
 * Turns an event on an edited widget into an editor command: Return opens a
 * closed editor and closes an open one (keypad Enter is not mapped). A
 * mapped event is marked accepted; every other event gives 0.
 */
class CORVANE_EXPORT EditorEventMapper : public QObject
{
    Q_OBJECT
public:
    explicit EditorEventMapper(QObject* parent = nullptr);
    ~EditorEventMapper() override;

public slots:
    /// Called once when @p editor takes this mapper.
    virtual void setEditor(Corvane::AbstractEditor* editor);
    virtual int map(QEvent* event, const Corvane::AbstractEditor* editor) const;

protected:
    static int openOrClose(QEvent* event, const AbstractEditor* editor);
};

/// The mapper of line edits: as the base, and the line edit emits
/// editingFinished() whenever its editor commits.
class CORVANE_EXPORT LineEditEditorMapper : public EditorEventMapper
{
    Q_OBJECT
public:
    explicit LineEditEditorMapper(QObject* parent = nullptr);
    ~LineEditEditorMapper() override;

public slots:
    void setEditor(Corvane::AbstractEditor* editor) override;
};

/// The mapper of line views: Return as the base, and any mouse button press
/// on the view or its viewport.
class CORVANE_EXPORT LineViewEditorMapper : public EditorEventMapper
{
    Q_OBJECT
public:
    explicit LineViewEditorMapper(QObject* parent = nullptr);
    ~LineViewEditorMapper() override;

public slots:
    int map(QEvent* event, const Corvane::AbstractEditor* editor) const override;
};

/**
 * Makes the mapper of an editor constructed without one, by widget class:
 * line edits get the line-edit mapper, line views the line-view mapper,
 * every other widget the base mapper. The mapper has no parent.
 */
class CORVANE_EXPORT EditorEventMapperFactory
{
public:
    EditorEventMapperFactory();
    virtual ~EditorEventMapperFactory();
    virtual EditorEventMapper* create(QWidget* widget);
};

} // namespace Corvane

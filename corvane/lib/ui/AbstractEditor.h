#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

namespace Corvane {

class EditorEventMapper;
class EditorEventMapperFactory;

/// What an event mapper asks of an editor; 0 lets the event pass.
enum EditorCommand {
    EditorNoCommand = 0,
    EditorOpen = 1003,
    EditorClose = 1004,
    EditorUpdate = 1005,
    EditorCommit = 1006
};

/**
 * An editor attached to one widget: the widget is not typed into, it is
 * focused and opened (Return), and the editor writes the result back. An
 * event filter on the widget (and on its viewport for a scroll area) hands
 * each event to the mapper, whose command the editor carries out through the
 * four operations subclasses implement; each success is signalled.
 *
 * The editor is a child of the widget and dies with it; detach() ends it
 * earlier and may be called from the editor's own slots. While attached, the
 * widget's property "_corvane_editorProxy" holds the editor as a void*.
 *
 * A mapper handed in stays its owner's; one made by the process-wide factory
 * belongs to the editor.
 */
class CORVANE_EXPORT AbstractEditor : public QObject
{
    Q_OBJECT
public:
    AbstractEditor(QWidget* widget, EditorEventMapper* mapper = nullptr);
    ~AbstractEditor() override;

    QWidget* widget() const;
    EditorEventMapper* eventMapper() const;
    bool isOpen() const;
    /// Sets the open flag only: no operation runs, nothing is signalled.
    void setIsOpen(bool open);

    /// Uses @p mapper from now on; the current one is deleted only when the
    /// editor made it. @p mapper is neither bound nor re-parented.
    void setEventMapper(EditorEventMapper* mapper);

    /// Ends the editor: the filters come off and the property is cleared at
    /// once, the editor is deleted from the event loop.
    void detach();

    /// The factory of the mappers editors make for themselves. The setter
    /// takes no ownership; null restores the built-in factory.
    static void setEventMapperFactory(EditorEventMapperFactory* factory);
    static EditorEventMapperFactory* eventMapperFactory();

    /// The editor attached to @p widget, or null.
    static AbstractEditor* editorOf(const QWidget* widget);

public slots:
    void open();
    void close();
    void update();
    void commit();

signals:
    void opened();
    void closed();
    void committed();
    void updated();

protected slots:
    virtual bool updateEditor() = 0;
    virtual bool commitEditor() = 0;
    virtual bool openEditor() = 0;
    virtual bool closeEditor() = 0;

private:
    QWidget* m_widget;
    QPointer<EditorEventMapper> m_mapper;
    bool m_ownsMapper = false;
    bool m_open = false;
    QList<QPointer<QObject>> m_watched;
    QObject* m_filter = nullptr;
};

/// Hands the watched widget's events to its editor's mapper and carries out
/// the command. A child of the editor.
class CORVANE_EXPORT AbstractEditorEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit AbstractEditorEventFilter(AbstractEditor* editor);
    ~AbstractEditorEventFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AbstractEditor* m_editor;
};

namespace Editor {

/// Makes an editor of class @p EditorClass for @p widget (the editor is
/// the widget's child) and returns it.
template <class EditorClass, class Widget>
EditorClass* attach(Widget* widget, EditorEventMapper* mapper = nullptr)
{
    return new EditorClass(widget, mapper);
}

} // namespace Editor

} // namespace Corvane

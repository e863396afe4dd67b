#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QString>

namespace Corvane {

class Trace;

/**
 * Keeps the traces of the OTDR applet and their files.
 *
 * Only what the trace list model relies on is declared so far: the three
 * change signals it follows and the two queries it makes per trace row.
 * The queries are virtual so that a manager can be substituted.
 */
class CORVANE_EXPORT TraceFileManager : public QObject
{
    Q_OBJECT

public:
    explicit TraceFileManager(QObject* parent = nullptr);
    ~TraceFileManager() override;

    /// True when the trace changed since it was opened or saved, and for a
    /// trace that is not open at all.
    virtual bool isModified(Trace* trace) const;
    /// The path under which the trace is open; empty when it is not open.
    virtual QString filePathOf(Trace* trace) const;

signals:
    void saved(Corvane::Trace* trace, const QString& filePath);
    void moved(Corvane::Trace* trace, const QString& oldFilePath, const QString& newFilePath);
    void modified(Corvane::Trace* trace);
};

} // namespace Corvane

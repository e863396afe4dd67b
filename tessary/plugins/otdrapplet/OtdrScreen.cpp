#include "tessary/plugins/otdrapplet/OtdrScreen.h"

#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QPointer>

namespace Tessary {

namespace {

// The reason of a failed save (the file manager's errorString()) as the
// notice's last line, a sentence of its own.
QString reasonLine(const QString& reason)
{
    return reason.isEmpty() ? QString() : QStringLiteral("\n") + reason.left(1).toUpper() + reason.mid(1);
}

// Pops @p question up until its trace is settled: saved at the path it
// chose, or let go with Discard. False on Cancel.
bool settleTrace(FilePathDialog& question, Corvane::TraceFileManager* files, const QPointer<Corvane::Trace>& trace)
{
    for (;;) {
        // An answer of an earlier showing (a Save As that failed) must not
        // turn a Discard into another attempt.
        question.setAction(FilePathDialog::NoAction);
        question.popup();
        if (!question.isAccepted())
            return false;
        if (question.action() != FilePathDialog::SaveAction || !trace)
            return true;
        if (files->saveAs(trace, question.filePath()))
            return true;
        const QString reason = files->errorString();
        CLOG(ERROR, "applet-otdr") << qUtf8Printable(QStringLiteral("FAILED to save the trace file ")
                                                     + question.filePath() + QStringLiteral(" - ") + reason);
        MessageBox::critical(QStringLiteral("Failed To Save File\n") + shownTraceFilePath(question.filePath())
                                 + reasonLine(reason),
                             Dialog::Okay, QString());
        // Asked again, the question names this failure.
        if (auto* failure = qobject_cast<TraceSaveFailureDialog*>(&question))
            failure->setReason(reason);
    }
}

// The traces in list order, each guarded: a trace may go while a question waits.
QList<QPointer<Corvane::Trace>> traceList(Corvane::TraceFileManager* files)
{
    QList<QPointer<Corvane::Trace>> list;
    Corvane::TraceListModel* traces = files->traces();
    for (int row = 0; row < traces->size(); ++row)
        list.append(traces->at(row));
    return list;
}

} // namespace

OtdrScreen::OtdrScreen(const QString& name, Corvane::OtdrApplet* applet, const Corvane::Settings& settings, int roles,
                       Corvane::StandardOtdrAppletModel* model)
    : OtdrGroupScreen(name, applet, settings, roles, model)
    , m_sharedData(new OtdrUiSharedData)
{
}

OtdrScreen::OtdrScreen(const QString& name, Corvane::AbstractScreen* parent, int roles)
    : OtdrGroupScreen(name, parent, roles)
    , m_sharedData(new OtdrUiSharedData)
{
}

OtdrScreen::~OtdrScreen() = default;

Corvane::OtdrApplet* OtdrScreen::applet() const
{
    return OtdrGroupScreen::applet();
}

Corvane::StandardOtdrAppletModel* OtdrScreen::model() const
{
    return OtdrGroupScreen::model();
}

void OtdrScreen::setup()
{
    if (auto* parent = qobject_cast<OtdrScreen*>(parentScreen()))
        m_sharedData = parent->m_sharedData;
}

bool OtdrScreen::holdsChanges(Corvane::TraceFileManager* files, Corvane::Trace* trace)
{
    // A trace without samples measured nothing: there is nothing to keep,
    // and no file is written for it.
    return trace && !trace->isEmpty() && files->isModified(trace);
}

bool OtdrScreen::prepareToCloseTraces()
{
    Corvane::OtdrApplet* otdr = applet();
    Corvane::TraceFileManager* files = otdr ? otdr->fileManager() : nullptr;
    if (!files)
        return true;
    return otdr->isAutoSaveEnabled() ? autoSaveTraces(files) : confirmClosingTraces(files);
}

bool OtdrScreen::isTestRecord(Corvane::Trace* trace) const
{
    Q_UNUSED(trace);
    return false;
}

bool OtdrScreen::autoSaveTraces(Corvane::TraceFileManager* files)
{
    // A copy: a question's nested loop may change the list.
    const QList<QPointer<Corvane::Trace>> traces = traceList(files);
    for (const QPointer<Corvane::Trace>& trace : traces) {
        // A file opened and left as it was is not written again: the
        // rewrite would drop whatever the writer does not carry over.
        if (!holdsChanges(files, trace))
            continue;
        // A test's record keeps what the test measured: the user's edit of
        // it is kept in a file of its own, as a new measurement would be.
        const bool record = isTestRecord(trace);
        const bool open = files->isOpen(trace) && !record;
        // Only a finished measurement becomes a result file: the part of an
        // aborted test, or a trace the analysis refused, is let go.
        if (!open && !record && !applet()->isFinishedMeasurement(trace))
            continue;
        if (open ? files->save(trace) : files->autoSave(trace))
            continue;
        // The file the save tried: auto-save may have chosen a numbered
        // name beside a taken one, which it left alone.
        const QString path = files->lastSaveFilePath();
        CLOG(ERROR, "applet-otdr") << qUtf8Printable(QStringLiteral("FAILED to save the trace file ") + path
                                                     + QStringLiteral(" - ") + files->errorString());
        TraceSaveFailureDialog failure(path);
        failure.setReason(files->errorString());
        failure.setDefaultSuffix(files->defaultSuffix());
        if (!settleTrace(failure, files, trace))
            return false;
    }
    return true;
}

bool OtdrScreen::confirmClosingTraces(Corvane::TraceFileManager* files)
{
    if (!m_sharedData->isClosingConfirmed())
        return true;
    const QList<QPointer<Corvane::Trace>> traces = traceList(files);
    for (const QPointer<Corvane::Trace>& trace : traces) {
        if (!holdsChanges(files, trace))
            continue;
        TraceConfirmCloseDialog question(files->filePathOf(trace));
        question.setDefaultSuffix(files->defaultSuffix());
        if (!settleTrace(question, files, trace))
            return false;
    }
    return true;
}

} // namespace Tessary

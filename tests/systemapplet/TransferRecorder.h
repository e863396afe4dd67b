/*
 * Keeps what a background file operation signals, so that a test can compare it once the event
 * loop has delivered it. follow() ties the operation's signals to slots that store the argument,
 * append it to a list or set a mark. Nothing is reset between operations, so a second one followed
 * by the same recorder adds to the lists and overwrites the rest.
 */
#pragma once
// What a background file operation reported, received on the GUI thread.

#include "tessary/plugins/systemapplet/BackgroundFileOperation.h"

#include <QObject>
#include <QStringList>

class TransferRecorder : public QObject
{
    Q_OBJECT

public:
    // -1 until a count arrives, which keeps "nothing announced" apart from an announced count of
    // 0.
    int announced = -1;
    bool preparingFailed = false;
    QStringList started;
    QStringList errors;
    /// "finished", "failed" or "cancelled".
    QString end;
    bool destroyed = false;

    /// Follows @p operation; its signals from the worker arrive queued.
    void follow(Tessary::BackgroundFileOperation* operation)
    {
        connect(operation, SIGNAL(preparingCompleted(int)), this, SLOT(onPreparingCompleted(int)));
        connect(operation, SIGNAL(preparingFailed()), this, SLOT(onPreparingFailed()));
        connect(operation, SIGNAL(startedFile(QString)), this, SLOT(onStartedFile(QString)));
        connect(operation, SIGNAL(errorOccured(QString)), this, SLOT(onError(QString)));
        connect(operation, SIGNAL(finished()), this, SLOT(onFinished()));
        connect(operation, SIGNAL(failed()), this, SLOT(onFailed()));
        connect(operation, SIGNAL(cancelled()), this, SLOT(onCancelled()));
        // The recorder keeps no pointer to the operation, so its fields stay readable after this
        // signal.
        connect(operation, SIGNAL(destroyed()), this, SLOT(onDestroyed()));
    }

public slots:
    void onPreparingCompleted(int count) { announced = count; }
    void onPreparingFailed() { preparingFailed = true; }
    void onStartedFile(const QString& path) { started.append(path); }
    void onError(const QString& message) { errors.append(message); }
    void onFinished() { end = QStringLiteral("finished"); }
    void onFailed() { end = QStringLiteral("failed"); }
    void onCancelled() { end = QStringLiteral("cancelled"); }
    void onDestroyed() { destroyed = true; }
};

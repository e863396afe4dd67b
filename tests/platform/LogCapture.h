#pragma once
// Thread: any; messages are recorded from whichever thread logs them.

#include "corvane/lib/core/Easylogging.h"

#include <QMutex>
#include <QString>
#include <QStringList>

/**
 * Records every message the loggers write while it exists, so a test can
 * compare the system's own failure texts. One capture at a time.
 */
class LogCapture
{
public:
    LogCapture()
    {
        el::Helpers::installLogDispatchCallback<Callback>("LogCapture");
        callback()->clear();
        callback()->setEnabled(true);
    }
    ~LogCapture()
    {
        callback()->setEnabled(false);
    }

    QStringList messages() const { return callback()->messages(); }
    /// Messages that begin with @p prefix.
    QStringList startingWith(const QString& prefix) const
    {
        QStringList result;
        for (const QString& m : messages()) {
            if (m.startsWith(prefix))
                result.append(m);
        }
        return result;
    }
    bool contains(const QString& prefix) const { return !startingWith(prefix).isEmpty(); }

private:
    class Callback : public el::LogDispatchCallback
    {
    public:
        void clear()
        {
            QMutexLocker locker(&m_mutex);
            m_messages.clear();
        }
        QStringList messages()
        {
            QMutexLocker locker(&m_mutex);
            return m_messages;
        }

    protected:
        void handle(const el::LogDispatchData* data) override
        {
            QMutexLocker locker(&m_mutex);
            // Automatic spacing leaves one space after the last piece.
            QString message = QString::fromStdString(data->logMessage()->message());
            if (message.endsWith(QLatin1Char(' ')))
                message.chop(1);
            m_messages.append(message);
        }

    private:
        QMutex m_mutex; // guards m_messages
        QStringList m_messages;
    };

    static Callback* callback() { return el::Helpers::logDispatchCallback<Callback>("LogCapture"); }
};

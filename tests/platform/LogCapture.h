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
    /// Whether logger @p logger wrote a message that begins with @p prefix.
    bool contains(const QString& logger, const QString& prefix) const
    {
        const QStringList all = callback()->messages();
        const QStringList loggers = callback()->loggers();
        for (int i = 0; i < all.size(); ++i) {
            if (loggers.value(i) == logger && all.at(i).startsWith(prefix))
                return true;
        }
        return false;
    }

private:
    class Callback : public el::LogDispatchCallback
    {
    public:
        void clear()
        {
            QMutexLocker locker(&m_mutex);
            m_messages.clear();
            m_loggers.clear();
        }
        QStringList messages()
        {
            QMutexLocker locker(&m_mutex);
            return m_messages;
        }
        QStringList loggers()
        {
            QMutexLocker locker(&m_mutex);
            return m_loggers;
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
            m_loggers.append(QString::fromStdString(data->logMessage()->logger()->id()));
        }

    private:
        QMutex m_mutex; // guards m_messages and m_loggers
        QStringList m_messages;
        QStringList m_loggers; // the logger of each message
    };

    static Callback* callback() { return el::Helpers::logDispatchCallback<Callback>("LogCapture"); }
};

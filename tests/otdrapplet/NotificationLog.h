#pragma once
// Test support: records what the notification shade shows.

#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"

#include <QChildEvent>
#include <QPointer>
#include <QStringList>

namespace Corvane {
namespace Test {

/// Records the text of every notification panel the shade opens.
class NotificationLog : public QObject
{
public:
    explicit NotificationLog(NotificationShade* shade) : m_shade(shade) { shade->installEventFilter(this); }
    ~NotificationLog() override
    {
        if (m_shade)
            m_shade->removeEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_shade && event->type() == QEvent::ChildPolished) {
            if (auto* panel = qobject_cast<NotificationPanel*>(static_cast<QChildEvent*>(event)->child()))
                texts.append(panel->text());
        }
        return false;
    }

private:
    QPointer<NotificationShade> m_shade;
};

} // namespace Test
} // namespace Corvane

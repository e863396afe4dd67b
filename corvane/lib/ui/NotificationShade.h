#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace Corvane {

class NotificationPanel;

/**
 * A transparent layer over the content area on which notifications open,
 * newest on top, and close again after their display time. Only one opening
 * or closing animation runs at a time; the others wait in a queue, first in
 * first out. Notifications take no focus and cannot be dismissed.
 *
 * Types: 0 information, 1 warning, 2 error (any other: information icon).
 */
class CORVANE_EXPORT NotificationShade : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int animationDuration READ animationDuration WRITE setAnimationDuration)
    Q_PROPERTY(QSize iconSize READ iconSize WRITE setIconSize)
public:
    explicit NotificationShade(QWidget* parent = nullptr);
    ~NotificationShade() override;

    void showNotification(int type, const QString& text, int msecs, bool allowRepeat);
    /// Unless @p allowRepeat, a text already shown by a panel that is not
    /// closed yet is dropped. A time of 0 or less gets displayDuration().
    void showNotification(int type, const QString& text, const QIcon& icon, int msecs, bool allowRepeat);

    /// Closes every panel showing @p text that is not closing yet (those
    /// still to open close right after opening).
    void withdrawNotification(const QString& text);

    void setIconSize(const QSize& size);
    QSize iconSize() const;
    void setAnimationDuration(int msecs);
    int animationDuration() const;
    /// Values below 1 are stored as 1.
    void setDisplayDuration(int msecs);
    int displayDuration() const;

    /// The newest panel still alive.
    NotificationPanel* newestPanel() const;
    /// True while a panel is opening or closing.
    bool isBusy() const;

public slots:
    void openPanel(Corvane::NotificationPanel* panel);
    void displayPanel(Corvane::NotificationPanel* panel);
    void closePanel(Corvane::NotificationPanel* panel);
    void destoryPanel(Corvane::NotificationPanel* panel);

protected:
    NotificationPanel* createPanel(int type, const QString& text, const QIcon& icon, int msecs);
    void insertPanel(NotificationPanel* panel);
    void removePanel(NotificationPanel* panel);
    void executeNext();
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_animationDuration = 420;
    QSize m_iconSize;
    // A notice posted without a time of its own must stay long enough to
    // be read: an error gone after a tenth of a second is an error unreported.
    int m_displayDuration = 5000;
    QList<QPointer<NotificationPanel>> m_queue;
    QPointer<NotificationPanel> m_newest;
};

} // namespace Corvane

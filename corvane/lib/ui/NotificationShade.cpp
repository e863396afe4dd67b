/*
 * Shows notifications as a chain of child panels and animates them one at a time. Posting one
 * builds a panel, makes it the head of the chain and queues it to open. The panel's signals then
 * lead it on: it displays, is queued again to close, and finally leaves the chain and is deleted.
 * These steps end in executeNext(), which starts the next queued animation once no panel in the
 * chain is opening or closing. Chain and queue are the shared state, and a waiting panel stands in
 * both.
 */
#include "NotificationShade.h"

#include "NotificationPanel.h"

#include <QResizeEvent>
#include <QStyle>

namespace Corvane {

NotificationShade::NotificationShade(QWidget* parent)
    : QWidget(parent)
{
    const int metric = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconSize = QSize(metric, metric);
    // The attribute covers child widgets too, so clicks pass through the panels as well as the
    // shade.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

NotificationShade::~NotificationShade() = default;

void NotificationShade::showNotification(int type, const QString& text, int msecs, bool allowRepeat)
{
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    if (type == 1)
        pixmap = QStyle::SP_MessageBoxWarning;
    else if (type == 2)
        pixmap = QStyle::SP_MessageBoxCritical;
    showNotification(type, text, style()->standardIcon(pixmap, nullptr, this), msecs, allowRepeat);
}

void NotificationShade::showNotification(int type, const QString& text, const QIcon& icon, int msecs,
                                         bool allowRepeat)
{
    // The whole chain is searched, so a panel still waiting to open, or already closing, also
    // holds back a repeat of its text.
    if (!allowRepeat) {
        for (NotificationPanel* panel = m_newest; panel; panel = panel->previous()) {
            if (panel->state() != NotificationPanel::Closed && panel->text() == text)
                return;
        }
    }
    NotificationPanel* panel = createPanel(type, text, icon, msecs);
    insertPanel(panel);
    openPanel(panel);
}

void NotificationShade::withdrawNotification(const QString& text)
{
    // Collected first, so that the walk along previous() does not depend on what cutShort() sets
    // off.
    QList<QPointer<NotificationPanel>> withdrawn;
    for (NotificationPanel* panel = m_newest; panel; panel = panel->previous()) {
        if (panel->text() == text)
            withdrawn.append(panel);
    }
    // Closing a panel may start the next queued animation at once.
    for (const QPointer<NotificationPanel>& panel : qAsConst(withdrawn)) {
        if (panel)
            panel->cutShort();
    }
}

NotificationPanel* NotificationShade::createPanel(int type, const QString& text, const QIcon& icon, int msecs)
{
    auto* panel = new NotificationPanel(type, text, icon, m_iconSize, msecs, this);
    // Run backwards for 1 ms, a QPropertyAnimation stops on its end value
    // without finished(): the panel would never close and would hold up the
    // queue for good. 2 ms looks the same.
    panel->animation()->setDuration(m_animationDuration == 1 ? 2 : m_animationDuration);
    // These connections are matched by text at run time: renaming a slot or spelling the argument
    // type without its namespace still compiles, but breaks the sequence.
    connect(panel, SIGNAL(openingFinished(Corvane::NotificationPanel*)),
            this, SLOT(displayPanel(Corvane::NotificationPanel*)));
    connect(panel, SIGNAL(displayingFinished(Corvane::NotificationPanel*)),
            this, SLOT(closePanel(Corvane::NotificationPanel*)));
    connect(panel, SIGNAL(closingFinished(Corvane::NotificationPanel*)),
            this, SLOT(destoryPanel(Corvane::NotificationPanel*)));
    return panel;
}

// With A as the newest, inserting B gives B.previous = A and A.next = B, and B becomes the newest.
void NotificationShade::insertPanel(NotificationPanel* panel)
{
    panel->setNext(nullptr);
    panel->setPrevious(m_newest);
    if (m_newest)
        m_newest->setNext(panel);
    m_newest = panel;
}

// Removing B from C, B, A (newest first) joins C and A; removing C makes B the newest.
void NotificationShade::removePanel(NotificationPanel* panel)
{
    NotificationPanel* previous = panel->previous();
    NotificationPanel* next = panel->next();
    if (previous)
        previous->setNext(next);
    if (next)
        next->setPrevious(previous);
    if (m_newest == panel)
        m_newest = previous;
    panel->setPrevious(nullptr);
    panel->setNext(nullptr);
}

bool NotificationShade::isBusy() const
{
    for (NotificationPanel* panel = m_newest; panel; panel = panel->previous()) {
        if (panel->state() == NotificationPanel::Opening || panel->state() == NotificationPanel::Closing)
            return true;
    }
    return false;
}

// Takes entries until one animation has started. Deleted panels, and those no longer ready to open
// or close, are dropped on the way.
void NotificationShade::executeNext()
{
    if (isBusy())
        return;
    while (!m_queue.isEmpty()) {
        NotificationPanel* panel = m_queue.takeFirst();
        if (!panel)
            continue;
        if (panel->state() == NotificationPanel::ReadyToOpen) {
            // The default time is read here, not when the notification is posted, so a change made
            // while the panel waits still counts.
            panel->open(m_displayDuration);
            return;
        }
        if (panel->state() == NotificationPanel::ReadyToClose) {
            panel->close();
            return;
        }
    }
}

// The panel has its full width but no height while it waits for its turn.
void NotificationShade::openPanel(NotificationPanel* panel)
{
    panel->resize(width(), 0);
    panel->prepareToOpen();
    m_queue.append(panel);
    executeNext();
}

// Displaying does not count as busy, so the next panel can open or close while this one is being
// read.
void NotificationShade::displayPanel(NotificationPanel* panel)
{
    panel->display();
    executeNext();
}

void NotificationShade::closePanel(NotificationPanel* panel)
{
    panel->prepareToClose();
    m_queue.append(panel);
    executeNext();
}

// Off the chain first, so isBusy() no longer sees the panel. Deletion is deferred because the
// panel's own signal leads here.
void NotificationShade::destoryPanel(NotificationPanel* panel)
{
    removePanel(panel);
    panel->deleteLater();
    executeNext();
}

void NotificationShade::setIconSize(const QSize& size)
{
    m_iconSize = size;
}

QSize NotificationShade::iconSize() const
{
    return m_iconSize;
}

// Applies to panels created from now on; existing ones keep the duration they were given.
void NotificationShade::setAnimationDuration(int msecs)
{
    m_animationDuration = msecs;
}

int NotificationShade::animationDuration() const
{
    return m_animationDuration;
}

void NotificationShade::setDisplayDuration(int msecs)
{
    m_displayDuration = qMax(1, msecs);
}

int NotificationShade::displayDuration() const
{
    return m_displayDuration;
}

NotificationPanel* NotificationShade::newestPanel() const
{
    return m_newest;
}

// Only the width follows the shade; the height belongs to the animation. Searching the children
// also reaches closed panels that await deletion.
void NotificationShade::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (NotificationPanel* panel : findChildren<NotificationPanel*>(QString(), Qt::FindDirectChildrenOnly))
        panel->resize(event->size().width(), panel->height());
}

} // namespace Corvane

/*
 * Takes one notification through its life: it grows to its full height, stays for a set time and
 * shrinks again by running the same animation backward. The caller drives the steps in the order
 * prepareToOpen(), open(), display(), prepareToClose(), close(); the panel reports the end of a
 * phase by a signal and does not start the next one itself. Panels are also linked to their
 * neighbours, and one that moves or changes size places its previous panel directly below itself.
 */
#include "NotificationPanel.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace Corvane {

namespace {
// Shared by measuring and drawing; if they differed, the opened height would not match the wrapped
// text.
const int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextWordWrap;
const int iconGap = 14;
} // namespace

NotificationPanel::NotificationPanel(int type, const QString& text, const QIcon& icon, const QSize& iconSize,
                                     int msecs, QWidget* parent)
    : QFrame(parent)
    , m_category(type)
    , m_text(text)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_animation(this, "size")
{
    m_displayTimer.setInterval(msecs);
    m_displayTimer.setSingleShot(true);
    // A notice stays its whole time: a coarse timer may end it up to 5 %
    // early, a quarter of a second of a five-second error.
    m_displayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_displayTimer, SIGNAL(timeout()), this, SLOT(finishDisplaying()));
}

NotificationPanel::~NotificationPanel()
{
    // Stopping before the end emits no finished(), so no finish slot runs during destruction.
    m_animation.stop();
}

int NotificationPanel::state() const
{
    return m_state;
}

int NotificationPanel::category() const
{
    return m_category;
}

QString NotificationPanel::text() const
{
    return m_text;
}

QIcon NotificationPanel::icon() const
{
    return m_icon;
}

QSize NotificationPanel::iconSize() const
{
    return m_iconSize;
}

QPropertyAnimation* NotificationPanel::animation()
{
    return &m_animation;
}

int NotificationPanel::duration() const
{
    return m_displayTimer.interval();
}

void NotificationPanel::setDuration(int msecs)
{
    // Only a missing duration is filled in. A positive one from the constructor, or the 1 set by
    // cutShort(), survives the later open().
    if (m_displayTimer.interval() <= 0)
        m_displayTimer.setInterval(msecs);
}

NotificationPanel* NotificationPanel::previous() const
{
    return m_previous;
}

NotificationPanel* NotificationPanel::next() const
{
    return m_next;
}

void NotificationPanel::setPrevious(NotificationPanel* panel)
{
    m_previous = panel;
}

void NotificationPanel::setNext(NotificationPanel* panel)
{
    m_next = panel;
}

void NotificationPanel::prepareToOpen()
{
    // The width must be final by now, since the text is wrapped to it: at width 300 with a 32
    // pixel icon it gets 254, and a text 40 high makes the panel grow from 300 by 0 to 300 by 40.
    const QRect room(0, 0, width() - m_iconSize.width() - iconGap, QWIDGETSIZE_MAX);
    const QRect textRect = fontMetrics().boundingRect(room, textFlags, m_text);
    m_animation.setStartValue(QSize(width(), 0));
    m_animation.setEndValue(QSize(width(), qMax(textRect.height(), m_iconSize.height())));
    connect(&m_animation, SIGNAL(finished()), this, SLOT(finishOpening()));
    m_state = ReadyToOpen;
}

void NotificationPanel::open(int msecs)
{
    show();
    setDuration(msecs);
    m_state = Opening;
    m_animation.start();
}

void NotificationPanel::display()
{
    m_state = Displaying;
    m_displayTimer.start();
}

void NotificationPanel::prepareToClose()
{
    // finished() still leads to finishOpening(); left connected, the end of closing would also
    // report an opening. The call drops every other connection to the animation's signals as well.
    disconnect(&m_animation, nullptr, nullptr, nullptr);
    connect(&m_animation, SIGNAL(finished()), this, SLOT(finishClosing()));
    // Backward starts at the end value, so closing goes from the full height down to zero.
    m_animation.setDirection(QAbstractAnimation::Backward);
    m_state = ReadyToClose;
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer closes the widget
// without this animation.
void NotificationPanel::close()
{
    m_state = Closing;
    m_animation.start();
}

void NotificationPanel::cutShort()
{
    switch (m_state) {
    case Displaying:
        // The timer must not fire again and report the end of the display a second time.
        m_displayTimer.stop();
        finishDisplaying();
        break;
    case Created:
    case ReadyToOpen:
    case Opening:
    case Opened:
        // The shortest display the timer allows: the panel opens and closes
        // at once, so the queue keeps its order.
        m_displayTimer.setInterval(1);
        break;
    // Past the display there is nothing left to shorten.
    default:
        break;
    }
}

void NotificationPanel::finishOpening()
{
    m_state = Opened;
    emit openingFinished(this);
}

void NotificationPanel::finishDisplaying()
{
    // The state changes before the signal, so a slot that calls cutShort() finds the display over
    // and does not emit again.
    m_state = ReadyToClose;
    emit displayingFinished(this);
}

void NotificationPanel::finishClosing()
{
    m_state = Closed;
    emit closingFinished(this);
}

// A panel at y 10 with height 40 puts the previous one at y 50. That move triggers the neighbour's
// own moveEvent(), which passes the shift down the chain.
void NotificationPanel::updatePrevious()
{
    if (m_previous)
        m_previous->move(x(), y() + height());
}

void NotificationPanel::moveEvent(QMoveEvent* event)
{
    updatePrevious();
    QFrame::moveEvent(event);
}

// The animation changes the size step by step, so the panels below slide along with it.
void NotificationPanel::resizeEvent(QResizeEvent* event)
{
    updatePrevious();
    QFrame::resizeEvent(event);
}

void NotificationPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);

    const QRect contents = contentsRect();
    const QRect iconRect(contents.left(), contents.top(), m_iconSize.width(), contents.height());
    if (!m_icon.isNull())
        m_icon.paint(&painter, iconRect, Qt::AlignLeft | Qt::AlignTop, QIcon::Normal, QIcon::Off);
    QRect textRect = contents;
    textRect.setLeft(contents.left() + m_iconSize.width() + iconGap);
    style()->drawItemText(&painter, textRect, textFlags, palette(), true, m_text);
}

} // namespace Corvane

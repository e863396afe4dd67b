/*
 * Moves focus from one widget to a linked neighbour in answer to arrow keys and the wheel. Each
 * direction has a four-bit slot in the policy for keys and another for the wheel; handleStep()
 * turns a slot into a move and a handled or not handled answer. moveFocus() picks the target and
 * leaves a focus code in both nodes before the focus changes. handleFocusIn() and handleFocusOut()
 * pass that code to the focus hooks and then clear it, so a code of 0 marks focus that came from
 * elsewhere.
 */
#include "corvane/lib/core/navigator/NavigationNode.h"

#include "corvane/lib/core/Easylogging.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace Corvane {

namespace {

const char* const logger = "core-navigator";

// Move codes of the focus code (bits 4-7), by direction.
const int gainingCode[] = {0x120, 0x110, 0x140, 0x130};
// The low four bits are zero in both tables, and moveFocus() ORs the reason into the code. A move
// to the left gives this node 0x250 and the target 0x120, each with the reason added.
const int losingCode[] = {0x250, 0x260, 0x270, 0x280};
// Indexed by direction: a move to the left records Right as the way back.
const Navigator::Direction opposite[] = {Navigator::Right, Navigator::Left, Navigator::Down, Navigator::Up};

// Shows one flag of four neighbouring nibbles for the log, in the order left, right, up, down.
// With firstNibble 4 and bit 2 it tests bits 17, 21, 25 and 29 of the policy.
QString bits(NavigationPolicy policy, int firstNibble, uint bit)
{
    QStringList texts;
    for (int i = firstNibble; i < firstNibble + 4; ++i)
        texts << ((policy >> (4 * i)) & bit ? QStringLiteral("true") : QStringLiteral("false"));
    return texts.join(QLatin1Char(' '));
}

} // namespace

NavigationNode::NavigationNode(QWidget* widget)
    : m_widget(widget)
{
}

NavigationNode::~NavigationNode() = default;

NavigationNode* NavigationNode::neighbor(Navigator::Direction direction) const
{
    switch (direction) {
    case Navigator::Left:
        return m_left;
    case Navigator::Right:
        return m_right;
    case Navigator::Up:
        return m_up;
    case Navigator::Down:
        return m_down;
    }
    return nullptr;
}

void NavigationNode::setNeighbor(Navigator::Direction direction, NavigationNode* node)
{
    switch (direction) {
    case Navigator::Left:
        m_left = node;
        break;
    case Navigator::Right:
        m_right = node;
        break;
    case Navigator::Up:
        m_up = node;
        break;
    case Navigator::Down:
        m_down = node;
        break;
    }
}

QString NavigationNode::toString() const
{
    return QStringLiteral("Node [widget = 0x%1]").arg(quintptr(m_widget.data()), 0, 16);
}

// The result serves both as the policy nibble and as the Direction value, so the two numberings
// must stay equal. Other keys give -1.
int NavigationNode::keyNibble(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return 0;
    case Qt::Key_Right:
        return 1;
    case Qt::Key_Up:
        return 2;
    case Qt::Key_Down:
        return 3;
    default:
        return -1;
    }
}

// The vertical part wins; the horizontal one counts only when the vertical is 0.
int NavigationNode::wheelDelta(const QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    return delta.y() != 0 ? delta.y() : delta.x();
}

bool NavigationNode::moveFocusLeft(FocusReason reason)
{
    return moveFocus(Navigator::Left, reason);
}

bool NavigationNode::moveFocusRight(FocusReason reason)
{
    return moveFocus(Navigator::Right, reason);
}

bool NavigationNode::moveFocusUp(FocusReason reason)
{
    return moveFocus(Navigator::Up, reason);
}

bool NavigationNode::moveFocusDown(FocusReason reason)
{
    return moveFocus(Navigator::Down, reason);
}

// Returns true once focus has been requested; whether the widget accepts it is not checked.
// Without a target nothing changes, neither codes nor history.
bool NavigationNode::moveFocus(Navigator::Direction direction, FocusReason reason)
{
    NavigationNode* target = nullptr;
    // A recorded way back takes precedence over the linked neighbour, so reversing a move returns
    // to the node it came from.
    if (m_navigator && m_navigator->isBackTrackingEnabled())
        target = m_navigator->takeBackTrackTarget(direction);
    if (!target)
        target = neighbor(direction);
    // A node whose widget is gone is no target.
    if (target && !target->widget())
        target = nullptr;

    if (!target) {
        CLOG(TRACE, logger) << "reason =" << int(reason) << " toNode =" << static_cast<void*>(nullptr)
                            << " moved = false";
        return false;
    }
    CLOG(TRACE, logger) << "reason =" << int(reason) << " toNode =" << static_cast<void*>(target)
                        << target->toString() << " moved = true";

    // The codes and the history entry must be in place before setFocus(), which can deliver the
    // focus events before it returns. If the target's code were still 0 then, its handleFocusIn()
    // would clear the history.
    m_focusCode = int(reason) | losingCode[direction];
    target->m_focusCode = int(reason) | gainingCode[direction];
    if (m_navigator)
        m_navigator->appendBackTrackItem(opposite[direction], this);
    target->widget()->setFocus(Qt::OtherFocusReason);
    return true;
}

// Bit 2 asks for a move and bit 1 lets the event pass. Nibble 0 swallows the event without moving,
// 1 leaves it unhandled, 2 tries to move and reports handled either way, and 3 reports handled
// only if the move succeeded.
bool NavigationNode::handleStep(uint nibble, Navigator::Direction direction)
{
    const bool pass = nibble & 1;
    if (nibble & 2) {
        if (moveFocus(direction, NavigationFocusReason))
            return true;
        return !pass;
    }
    return !pass;
}

bool NavigationNode::keyPressEvent(QKeyEvent* event)
{
    CLOG(TRACE, logger) << "key =" << event->key() << " move polices =" << bits(m_policy, 0, 2)
                        << " pass policies =" << bits(m_policy, 0, 1);
    // The key nibbles are numbered as the directions.
    const int index = keyNibble(event->key());
    // The index test comes first so that -1, for a key other than an arrow, never reaches nibble()
    // or the direction cast.
    const bool handled = index >= 0 && handleStep(nibble(index), Navigator::Direction(index));
    CLOG(TRACE, logger) << "event handled =" << handled;
    return handled;
}

bool NavigationNode::wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection)
{
    const int delta = wheelDelta(event);
    CLOG(TRACE, logger) << "wheel =" << delta << " move polices =" << bits(m_policy, 4, 2)
                        << " pass policies =" << bits(m_policy, 4, 1);
    // The wheel's slots follow the four key slots in the same order, hence 4 to 7. wheelDirection
    // picks the pair and the sign of delta picks the side: negative means up or left.
    bool handled;
    if (wheelDirection == Navigator::Vertical)
        handled = delta < 0 ? handleStep(nibble(6), Navigator::Up) : handleStep(nibble(7), Navigator::Down);
    else
        handled = delta < 0 ? handleStep(nibble(4), Navigator::Left) : handleStep(nibble(5), Navigator::Right);
    CLOG(TRACE, logger) << "event handled =" << handled;
    return handled;
}

// Makes no use of the event or the code and reports the event as not handled.
bool NavigationNode::focusInEvent(QFocusEvent*, int)
{
    return false;
}

bool NavigationNode::focusOutEvent(QFocusEvent*, int)
{
    return false;
}

bool NavigationNode::handleFocusIn(QFocusEvent* event)
{
    // Focus from outside this navigator's moves (a click, a program) starts
    // a new path.
    if (m_focusCode == 0 && m_navigator)
        m_navigator->clearBackTrackingHistory();
    // The hook gets the code as an argument, and the field is cleared afterwards so that a later
    // focus change does not inherit this move's code.
    const int code = m_focusCode;
    const bool result = focusInEvent(event, code);
    m_focusCode = 0;
    return result;
}

bool NavigationNode::handleFocusOut(QFocusEvent* event)
{
    const int code = m_focusCode;
    const bool result = focusOutEvent(event, code);
    // A losing code left here would make the next click on this widget look like a navigator move,
    // and the history would not be cleared.
    m_focusCode = 0;
    return result;
}

} // namespace Corvane

/*
 * Sits in front of the watched widgets and decides whether an event goes to the widget, is
 * swallowed or is handled by the widget's navigation node. Key and wheel events are first routed
 * by one nibble of the node's policy word, and focus changes go straight to the node. Layout and
 * state changes pass through to the widget but make the navigator update, at once or delayed. The
 * filter keeps no state of its own: it reaches navigator and graph through its QObject parent for
 * each event.
 */
#include "corvane/lib/core/navigator/NavigatorEventFilter.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/navigator/NavigationNode.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorGraph.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace Corvane {

namespace {

const char* const logger = "core-navigator";

QString describe(QObject* watched)
{
    // The address is printed as a decimal number; it tells apart widgets that share a class and
    // have no object name.
    return QStringLiteral("%1(%2, %3)")
        .arg(QLatin1String(watched->metaObject()->className()))
        .arg(quintptr(watched))
        .arg(watched->objectName());
}

bool eventsPending()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Without a dispatcher the answer is false, which makes the caller update at once.
    return dispatcher && dispatcher->hasPendingEvents();
}

// What a nibble of the node's policy does with an event before the node is
// asked: 1 passes it on, bit 8 discards it; -1 means ask the node.
int routeByNibble(uint nibble)
{
    // Only the exact value 1 passes straight on. A nibble of 3 has bit 1 too but goes to the node,
    // and 9 is discarded because of bit 8.
    if (nibble == 1) {
        CLOG(DEBUG, logger) << "--> propagating to widget (passed through)";
        return 0;
    }
    if (nibble & 8) {
        CLOG(DEBUG, logger) << " --> discarding event";
        return 1;
    }
    CLOG(DEBUG, logger) << "--> propagating to node";
    return -1;
}

} // namespace

NavigatorEventFilter::NavigatorEventFilter(Navigator* navigator)
    : QObject(navigator)
{
}

NavigatorEventFilter::~NavigatorEventFilter() = default;

Navigator* NavigatorEventFilter::navigator() const
{
    // Null without a parent or with one that is not a Navigator; eventFilter() then lets
    // everything through.
    return qobject_cast<Navigator*>(parent());
}

NavigatorGraph* NavigatorEventFilter::graph() const
{
    Navigator* owner = navigator();
    return owner ? owner->graph() : nullptr;
}

bool NavigatorEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    Navigator* owner = navigator();
    // The widget check must come before nodeOf is used, since that casts without testing the type.
    if (!owner || !watched->isWidgetType())
        return false;
    NavigatorGraph* nodes = owner->graph();
    auto nodeOf = [&]() -> NavigationNode* {
        return nodes ? nodes->nodeOf(static_cast<QWidget*>(watched)) : nullptr;
    };

    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        NavigationNode* node = nodeOf();
        if (!node) {
            CLOG(DEBUG, logger) << "key press:" << " key =" << key->key() << " node =" << static_cast<void*>(nullptr)
                                << " widget =" << describe(watched);
            CLOG(DEBUG, logger) << "--> propagating to widget  (widget is not in graph)";
            return false;
        }
        CLOG(DEBUG, logger) << "key press:" << " key =" << key->key() << " node =" << node->toString();
        const int index = NavigationNode::keyNibble(key->key());
        // Keys other than the arrows have no nibble, so the node decides alone. A negative index
        // must not reach nibble(), which shifts by it.
        if (index < 0) {
            CLOG(DEBUG, logger) << "--> propagating to node";
            return node->keyPressEvent(key);
        }
        const int route = routeByNibble(node->nibble(index));
        // Route 0 becomes false, so the widget gets the event; route 1 becomes true, which ends it
        // here. At -1 the node's own answer counts.
        return route < 0 ? node->keyPressEvent(key) : route == 1;
    }
    case QEvent::FocusIn: {
        NavigationNode* node = nodeOf();
        return node ? node->handleFocusIn(static_cast<QFocusEvent*>(event)) : false;
    }
    case QEvent::FocusOut: {
        NavigationNode* node = nodeOf();
        return node ? node->handleFocusOut(static_cast<QFocusEvent*>(event)) : false;
    }
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (owner->autoUpdateEnabled()) {
            // A burst of layout changes (a screen being laid out) costs one
            // update after it.
            if (eventsPending()) {
                // More events are waiting, so the timer is restarted and the update follows once
                // the changes have paused.
                owner->performDelayedUpdate();
            } else {
                // Nothing else is queued, so the graph is brought up to date now and a timer still
                // running is no longer needed.
                owner->stopDelayedUpdate();
                owner->update();
            }
        }
        return false;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The comparison is exact: with Control required, Control and Shift together do not match.
        // Such a wheel event goes to the widget before any policy is looked at.
        if (owner->isWheelModifierEnforced() && wheel->modifiers() != owner->wheelModifier())
            return false;
        const int delta = NavigationNode::wheelDelta(wheel);
        const Navigator::WheelDirection direction = owner->wheelDirection();
        NavigationNode* node = nodeOf();
        if (!node) {
            CLOG(DEBUG, logger) << "wheel:" << " delta =" << delta << " node =" << static_cast<void*>(nullptr)
                                << " widget =" << describe(watched) << " wheel dir =" << int(direction);
            CLOG(DEBUG, logger) << "--> propagating to widget  (widget is not in graph)";
            return false;
        }
        CLOG(DEBUG, logger) << "wheel:" << " delta =" << delta << " node =" << node->toString()
                            << " wheel dir =" << int(direction);
        // The sign of the delta picks the nibble within the pair of the current wheel direction. A
        // delta of -120 with vertical direction reads nibble 6, and 120 with horizontal reads 5; a
        // delta of 0 counts as forward.
        const int index = direction == Navigator::Vertical ? (delta < 0 ? 6 : 7) : (delta < 0 ? 4 : 5);
        const int route = routeByNibble(node->nibble(index));
        return route < 0 ? node->wheelEvent(wheel, direction) : route == 1;
    }
    default:
        return false;
    }
}

} // namespace Corvane

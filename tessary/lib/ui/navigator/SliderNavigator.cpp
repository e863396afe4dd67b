/*
 * Chooses who handles a key or wheel event on a slider. False leaves the event to the slider; all
 * else goes to the base node, including everything while the slider is not editable.
 */
#include "tessary/lib/ui/navigator/SliderNavigator.h"

#include "corvane/lib/core/Easylogging.h"
#include "tessary/lib/ui/Slider.h"

#include <QKeyEvent>

namespace Tessary {

SliderNavigator::SliderNavigator(Slider* slider)
    : NavigationNode(slider)
{
}

Slider* SliderNavigator::slider() const
{
    return static_cast<Slider*>(widget());
}

bool SliderNavigator::keyPressEvent(QKeyEvent* event)
{
    Slider* own = slider();
    if (!own)
        return NavigationNode::keyPressEvent(event);
    const bool editable = own->isEditable();
    CLOG(TRACE, "core-navigator") << "key =" << event->key() << " isEditable =" << editable
                                  << " apply policies =" << bool(nibble(0) & 4) << bool(nibble(1) & 4)
                                  << bool(nibble(2) & 4) << bool(nibble(3) & 4);
    const int index = keyNibble(event->key());
    // Index is negative for a key without a nibble. A nibble of 6 has bit 4 set, so the slider
    // keeps that key; a nibble of 2 does not, so the base node gets it.
    if (editable && index >= 0 && (nibble(index) & 4))
        return false;
    return NavigationNode::keyPressEvent(event);
}

bool SliderNavigator::wheelEvent(QWheelEvent* event, Corvane::Navigator::WheelDirection wheelDirection)
{
    if (slider() && slider()->isEditable())
        return false;
    return NavigationNode::wheelEvent(event, wheelDirection);
}

} // namespace Tessary

#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/core/navigator/NavigationNode.h"

namespace Tessary {

class Slider;

/**
 * While the slider is editable it takes every wheel turn and each arrow
 * whose nibble has bit 4 set; otherwise the base node moves the focus.
 */
class TESSARY_EXPORT SliderNavigator : public Corvane::NavigationNode
{
public:
    explicit SliderNavigator(Slider* slider);

    bool keyPressEvent(QKeyEvent* event) override;
    bool wheelEvent(QWheelEvent* event, Corvane::Navigator::WheelDirection wheelDirection) override;

    Slider* slider() const;
};

} // namespace Tessary

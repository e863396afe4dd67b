#pragma once
// Thread: GUI thread. Interface declaration only.

#include "corvane/lib/device/IDevice.h"

namespace Corvane {

/**
 * A fibre inspection probe: a camera that streams pictures of a connector's
 * end face. The device object that offers this interface emits started(),
 * stopped(), frameAvailable(QVideoFrame) for every frame while streaming,
 * and buttonPressed(int) and buttonReleased(int) for the probe's buttons.
 */
class CORVANE_EXPORT IVideoProbe : public Extends<IDevice>
{
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isStreaming() const = 0;

protected:
    ~IVideoProbe() = default;
};

} // namespace Corvane

CORVANE_META_INTERFACE(Corvane::IVideoProbe, "com.vexo.videoprobe", "0.1", "fibre inspection video probe")

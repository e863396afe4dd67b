#include "corvane/lib/applet/system/CorvaneSystemApplet.h"

namespace Corvane {

CorvaneSystemApplet::CorvaneSystemApplet(const Settings& settings, QObject* parent)
    : AbstractApplet(settings, parent)
{
}

CorvaneSystemApplet::~CorvaneSystemApplet() = default;

} // namespace Corvane

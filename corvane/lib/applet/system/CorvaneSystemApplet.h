#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/AbstractApplet.h"

namespace Corvane {

/**
 * Base of the system applet: the applet that the application installs
 * before every other one and shuts down after them. The product application
 * tracks the first installed applet of this class (a meta-object cast).
 */
class CORVANE_EXPORT CorvaneSystemApplet : public AbstractApplet
{
    Q_OBJECT

public:
    explicit CorvaneSystemApplet(const Settings& settings, QObject* parent = nullptr);
    ~CorvaneSystemApplet() override;
};

} // namespace Corvane

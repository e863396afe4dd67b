#pragma once
// Thread: GUI thread.

namespace Tessary {

/**
 * What the shut-down executor asks of the application object when the
 * program ends. The application object implements it; the executor calls
 * the operations on the GUI thread, in this order: stopApplets(),
 * stopDevices(), uninstallApplets(), and then the platform's
 * ShutdownPlatform::uninstallDevices().
 */
class ShutdownTarget
{
public:
    /// How applets and devices are stopped.
    enum class Stop {
        Shutdown, ///< an orderly shut-down (each object's shutdown())
        Kill      ///< an immediate stop (each object's kill())
    };

    virtual ~ShutdownTarget() = default;

    /// Stops every installed applet except the system applet, in display
    /// order, and then the system applet, when there is one.
    virtual void stopApplets(Stop stop) = 0;
    /// Stops every device of the application, in the platform's order.
    virtual void stopDevices(Stop stop) = 0;
    /// Uninstalls every applet and unloads its plug-in.
    virtual void uninstallApplets() = 0;
};

/// What the shut-down executor asks of the platform: uninstalling the devices.
class ShutdownPlatform
{
public:
    virtual ~ShutdownPlatform() = default;
    virtual void uninstallDevices() = 0;
};

} // namespace Tessary

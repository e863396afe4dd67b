#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include "corvane/lib/platform/AbstractDisplayManager.h"

namespace Tessary {

class DaemonProxy;
class DaemonWatcher;

/**
 * Client of the platform's display daemon ("com.vexo.Tessary.DisplayManager",
 * object "/displayManager"). Each getter reads one property when called, each
 * setter writes one; nothing is cached. Unreadable values give 0, false or
 * QImage::Format_Invalid. A write the daemon refuses is logged as "FAILED".
 */
class TESSARY_EXPORT DisplayManager : public Corvane::AbstractDisplayManager
{
    Q_OBJECT
public:
    explicit DisplayManager(QObject* parent = nullptr);
    ~DisplayManager() override;

    void setBrightness(float value) override;
    float brightness() const override;
    int width() const override;
    int height() const override;
    QImage::Format pixelFormat() const override;
    /// Physical sizes are read as whole numbers (rounded to the nearest).
    float physicalWidth() const override;
    float physicalHeight() const override;
    float diagonalSize() const override;

    virtual void setEnabled(bool on);
    virtual bool isEnabled() const;

    DaemonProxy* displayManager() const { return m_proxy; }
    /// Reports the display daemon leaving and returning to the bus.
    DaemonWatcher* daemonWatcher() const { return m_watcher; }

private:
    float wholeNumberProperty(const char* name) const;
    void writeProperty(const char* name, const QVariant& value);

    // The watcher first: it follows the daemon's name before the proxy asks
    // the bus for the name's owner.
    DaemonWatcher* m_watcher = nullptr;
    DaemonProxy* m_proxy = nullptr;
};

} // namespace Tessary

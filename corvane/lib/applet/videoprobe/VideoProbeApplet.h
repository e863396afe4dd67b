#pragma once
// Thread: GUI thread only; the probe's frames arrive on it.

#include "corvane/CorvaneVideoExport.h"
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/device/DeviceHandle.h"
#include "corvane/lib/device/IVideoProbe.h"

#include <QImage>
#include <QPointer>

namespace Corvane {

class VideoProbeGraph;

/**
 * The fibre inspection probe: binds the first video-probe device, feeds its
 * frames into the video graph while the applet is open and holds the
 * probe's interface, starts and stops streaming, takes still captures and
 * passes the probe's buttons on. The graph (not owned) is set before setup.
 * A captured image stays on show across closing and opening until the graph
 * is reset.
 */
class CORVANE_VIDEO_EXPORT VideoProbeApplet : public AbstractApplet
{
    Q_OBJECT

public:
    explicit VideoProbeApplet(const Settings& settings, QObject* parent = nullptr);
    ~VideoProbeApplet() override;

    void setVideoGraph(VideoProbeGraph* graph);
    VideoProbeGraph* videoGraph() const;

    /// False unless the applet holds the probe's interface.
    bool isStreaming() const;
    /// The graph's capture node holds an image.
    bool isCaptured() const;

public slots:
    void start();
    void stop();
    void capture();

    void handleDeviceInstalled(Corvane::AbstractDevice* device) override;
    void handleDeviceUninstalled(Corvane::AbstractDevice* device) override;

signals:
    void started();
    void stopped();
    void captured(const QImage& image);
    void videoProbeButtonPressed(int button);
    void videoProbeButtonReleased(int button);

protected:
    void setup() override;
    void teardown() override;
    bool openApplet() override;
    bool closeApplet() override;

private:
    IVideoProbe* probe() const { return m_device.lockedInterface(); }

    QPointer<VideoProbeGraph> m_graph;
    Device<IVideoProbe> m_device;
};

} // namespace Corvane

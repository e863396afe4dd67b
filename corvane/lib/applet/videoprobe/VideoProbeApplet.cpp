/*
 * Connects a video probe to the video graph and ties streaming to the applet being open. Opening
 * takes the probe's lock and starts the stream, frames then run from the device into the graph's
 * input node, and stills come back through the graph's capture node as captured(). Since probe()
 * yields an interface only under the lock, starting, stopping and capturing have no effect without
 * it.
 */
#include "corvane/lib/applet/videoprobe/VideoProbeApplet.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/video/VideoNodes.h"
#include "corvane/lib/video/VideoProbeGraph.h"

namespace Corvane {

namespace {
const char* const logger = "applet-videoprobe";
} // namespace

VideoProbeApplet::VideoProbeApplet(const Settings& settings, QObject* parent)
    : AbstractApplet(settings, parent)
{
}

VideoProbeApplet::~VideoProbeApplet() = default;

void VideoProbeApplet::setVideoGraph(VideoProbeGraph* graph)
{
    if (graph == m_graph)
        return;
    if (m_graph)
        disconnect(m_graph->capture(), nullptr, this, nullptr);
    // Only the capture signal moves to the new graph. The frame connection is made in
    // handleDeviceInstalled(), so the graph has to be set before a device is bound.
    m_graph = graph;
    if (m_graph)
        connect(m_graph->capture(), SIGNAL(captured(QImage)), this, SIGNAL(captured(QImage)), Qt::UniqueConnection);
}

VideoProbeGraph* VideoProbeApplet::videoGraph() const
{
    return m_graph.data();
}

bool VideoProbeApplet::isStreaming() const
{
    return probe() && probe()->isStreaming();
}

bool VideoProbeApplet::isCaptured() const
{
    return m_graph && m_graph->capture()->isCaptured();
}

void VideoProbeApplet::start()
{
    CLOG(TRACE, logger) << "start";
    IVideoProbe* held = probe();
    if (!held)
        return;
    // The old still is dropped before new frames can arrive; from then on isCaptured() no longer
    // reports it.
    if (m_graph)
        m_graph->resetCapturedVideo();
    held->start();
}

void VideoProbeApplet::stop()
{
    CLOG(TRACE, logger) << "stop";
    if (IVideoProbe* held = probe())
        held->stop();
}

void VideoProbeApplet::capture()
{
    CLOG(TRACE, logger) << "capture";
    // The still is taken by the graph, not the probe, yet the lock is required as well.
    if (probe() && m_graph)
        m_graph->capture()->capture();
}

bool VideoProbeApplet::openApplet()
{
    CLOG(TRACE, logger) << "openApplet";
    // Taking the lock switches the recorded connections on; a probe held
    // by another applet stays silent here.
    m_device.lock();
    // start() would discard a still kept from the last session, so with one on show the stream
    // stays off.
    if (!isCaptured())
        start();
    return true;
}

bool VideoProbeApplet::closeApplet()
{
    CLOG(TRACE, logger) << "closeApplet";
    // Stopping comes before the unlock, because stop() reaches the probe only while the lock is
    // held.
    stop();
    if (!isCaptured() && m_graph)
        m_graph->reset();
    m_device.unlock();
    return true;
}

void VideoProbeApplet::setup()
{
    CLOG(TRACE, logger) << "setup";
    const QList<AbstractDevice*> devices = InstalledDevices::list();
    for (AbstractDevice* device : devices)
        handleDeviceInstalled(device);
}

void VideoProbeApplet::teardown()
{
    CLOG(TRACE, logger) << "teardown";
    // The device is needed to find its connections, so they are removed before the handle is
    // cleared.
    if (AbstractDevice* device = m_device.device())
        m_device.connections().disconnect(device);
    m_device.bindDevice(nullptr);
}

void VideoProbeApplet::handleDeviceInstalled(AbstractDevice* device)
{
    if (!device || m_device.device() || !device->implements(MetaInterface<IVideoProbe>::identifier()))
        return;
    CLOG(INFO, logger) << "video probe device installed";
    m_device.bindDevice(device);
    DeviceConnectionManager& connections = m_device.connections();
    connections.connect(device, SIGNAL(started()), this, SIGNAL(started()));
    connections.connect(device, SIGNAL(stopped()), this, SIGNAL(stopped()));
    // Without a graph at this moment, the probe's buttons and start and stop signals are still
    // passed on, but its frames go nowhere.
    if (m_graph)
        connections.connect(device, SIGNAL(frameAvailable(QVideoFrame)), m_graph->input(),
                            SLOT(acceptFrame(QVideoFrame)));
    connections.connect(device, SIGNAL(buttonPressed(int)), this, SIGNAL(videoProbeButtonPressed(int)));
    connections.connect(device, SIGNAL(buttonReleased(int)), this, SIGNAL(videoProbeButtonReleased(int)));
}

void VideoProbeApplet::handleDeviceUninstalled(AbstractDevice* device)
{
    if (!device || device != m_device.device())
        return;
    CLOG(INFO, logger) << "video probe device uninstalled";
    m_device.connections().disconnect(device);
    m_device.bindDevice(nullptr);
    // Unlike closeApplet(), losing the probe resets the graph even when it holds a still.
    if (m_graph)
        m_graph->reset();
}

} // namespace Corvane

/*
 * Wires the probe's fixed graph and switches the output between the live and the capture branch by
 * moving the mux's index. A switch pushes the chosen branch's stored frame at once.
 */
#include "corvane/lib/video/VideoProbeGraph.h"

#include "corvane/lib/video/VideoNodes.h"

namespace Corvane {

VideoProbeGraph::VideoProbeGraph(QObject* parent)
    : AbstractVideoGraph(parent)
    , m_input(new VideoInputNode(this))
    , m_filter(new VideoFilterNode(this))
    , m_capture(new VideoCaptureNode(this))
    , m_overlay(new VideoOverlayNode(this))
    , m_mux(new VideoMuxNode(this))
    , m_output(new VideoOutputNode(this))
{
    qRegisterMetaType<QVideoFrame>();
    m_filter->setObjectName(QStringLiteral("filter"));
    m_capture->setObjectName(QStringLiteral("capture"));
    m_overlay->setObjectName(QStringLiteral("overlay"));
    m_mux->setObjectName(QStringLiteral("mux"));
    m_output->setObjectName(QStringLiteral("output"));
    m_mux->setSourceIndex(0);
    // Insertion order fixes the mux ports: this edge must come before the overlay's to be port 0.
    insert(m_input, m_mux);
    insert(m_input, m_capture);
    insert(m_capture, m_overlay);
    insert(m_overlay, m_mux);
    insert(m_mux, m_output);
}

VideoProbeGraph::~VideoProbeGraph() = default;

void VideoProbeGraph::selectLiveVideo()
{
    m_mux->setSourceIndex(0);
}

void VideoProbeGraph::selectCapturedVideo()
{
    m_mux->setSourceIndex(1);
}

void VideoProbeGraph::resetCapturedVideo()
{
    // Nothing is sent here; selecting the capture branch next pushes the overlay's now null frame.
    m_capture->reset();
    m_overlay->reset();
}

} // namespace Corvane

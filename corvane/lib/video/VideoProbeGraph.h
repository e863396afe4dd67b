#pragma once
// Thread: the thread that delivers the probe's frames (the GUI thread).

#include "corvane/CorvaneVideoExport.h"
#include "corvane/lib/video/AbstractVideoGraph.h"

namespace Corvane {

class VideoCaptureNode;
class VideoFilterNode;
class VideoInputNode;
class VideoMuxNode;
class VideoOutputNode;
class VideoOverlayNode;

/**
 * The fixed graph of the video probe:
 *
 *   input -> mux port 0 (live) -> output
 *   input -> capture -> overlay -> mux port 1 (captured)
 *
 * The filter node exists (named "filter") but no edge joins it. The nodes
 * are children of the graph.
 */
class CORVANE_VIDEO_EXPORT VideoProbeGraph : public AbstractVideoGraph
{
    Q_OBJECT

public:
    explicit VideoProbeGraph(QObject* parent = nullptr);
    ~VideoProbeGraph() override;

    VideoInputNode* input() const { return m_input; }
    VideoFilterNode* filter() const { return m_filter; }
    VideoCaptureNode* capture() const { return m_capture; }
    VideoOverlayNode* overlay() const { return m_overlay; }
    VideoMuxNode* mux() const { return m_mux; }
    VideoOutputNode* output() const { return m_output; }

public slots:
    void selectLiveVideo();
    void selectCapturedVideo();
    /// Resets the capture node, then the overlay node.
    void resetCapturedVideo();

private:
    VideoInputNode* m_input;
    VideoFilterNode* m_filter;
    VideoCaptureNode* m_capture;
    VideoOverlayNode* m_overlay;
    VideoMuxNode* m_mux;
    VideoOutputNode* m_output;
};

} // namespace Corvane

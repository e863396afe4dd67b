#pragma once
// Thread: the thread of the graph; frames propagate synchronously on it.

#include "corvane/CorvaneVideoExport.h"
#include "corvane/lib/video/VideoGraphNode.h"

#include <QImage>
#include <QVideoFrame>

namespace Corvane {

/// Where frames enter a graph: stores each frame and passes it on.
class CORVANE_VIDEO_EXPORT VideoInputNode : public VideoGraphNode
{
    Q_OBJECT

public:
    using VideoGraphNode::VideoGraphNode;

    QVideoFrame frame() const override { return m_frame; }
    void update(int port, const QVideoFrame& frame) override;
    void reset() override;

protected slots:
    /// The entry point for a device's frames.
    void acceptFrame(const QVideoFrame& frame);

private:
    QVideoFrame m_frame;
};

/**
 * A 5 x 5 sharpening convolution (a cross of -10 around 41, divided by the
 * weights' sum, -39) over red, green and blue; alpha becomes 255. The
 * two-pixel border is copied from the incoming frame. Disabled (the
 * default), or for a frame that cannot be mapped or has no image format,
 * the incoming frame passes unchanged.
 */
class CORVANE_VIDEO_EXPORT VideoFilterNode : public VideoGraphNode
{
    Q_OBJECT

public:
    static constexpr int KernelSize = 5;
    /// Rows by the x offset -2..+2, columns by the y offset -2..+2.
    static const int Kernel[KernelSize][KernelSize];
    static constexpr int Divisor = -39;

    using VideoGraphNode::VideoGraphNode;

    QVideoFrame frame() const override { return m_frame; }
    void update(int port, const QVideoFrame& frame) override;
    void reset() override;
    bool isEnabled() const { return m_enabled; }

    /// Filters @p source into @p target (same size and format): interior by
    /// the kernel, border copied. Both must be 32-bit RGB or ARGB images for
    /// the fast path; other formats go pixel by pixel.
    static void filter(const QImage& source, QImage& target);

public slots:
    void setEnabled(bool enabled);
    void toggleEnabled();

private:
    QVideoFrame m_frame;
    QImage m_work;
    bool m_enabled = false;
};

/**
 * Takes a still image of the next frame on request, and can hold it on
 * show (frozen) in place of the live frames.
 */
class CORVANE_VIDEO_EXPORT VideoCaptureNode : public VideoGraphNode
{
    Q_OBJECT

public:
    using VideoGraphNode::VideoGraphNode;

    QVideoFrame frame() const override { return m_frame; }
    void update(int port, const QVideoFrame& frame) override;
    /// Forgets the frame, the captured image and a pending capture; the
    /// frozen flag stays.
    void reset() override;
    bool isCaptured() const { return !m_captured.isNull(); }
    bool isFrozen() const { return m_frozen; }
    QImage capturedImage() const { return m_captured; }

public slots:
    void capture();
    void captureAndFreeze();
    void unfreeze();

signals:
    void captured(const QImage& image);

private:
    QVideoFrame m_frame;
    QImage m_captured;
    bool m_pending = false;
    bool m_frozen = false;
};

/// Draws an image over every frame at (0, 0) while enabled (the default).
class CORVANE_VIDEO_EXPORT VideoOverlayNode : public VideoGraphNode
{
    Q_OBJECT

public:
    using VideoGraphNode::VideoGraphNode;

    QVideoFrame frame() const override { return m_frame; }
    void update(int port, const QVideoFrame& frame) override;
    void reset() override;
    bool isEnabled() const { return m_enabled; }
    void setOverlayImage(const QImage& image) { m_overlay = image; }
    QImage overlayImage() const { return m_overlay; }

public slots:
    /// Stores the flag and shows its effect at once on the frame of the
    /// first input.
    void setEnabled(bool enabled);

private:
    QVideoFrame m_frame;
    QImage m_overlay;
    bool m_enabled = true;
};

/**
 * Passes the frames of one input port (the source index) and drops the
 * others. The index is kept valid: -1 without inputs, otherwise a port that
 * exists (0 when it would not).
 */
class CORVANE_VIDEO_EXPORT VideoMuxNode : public VideoGraphNode
{
    Q_OBJECT

public:
    using VideoGraphNode::VideoGraphNode;

    /// The frame of the selected input's node; null without a selection.
    QVideoFrame frame() const override;
    void update(int port, const QVideoFrame& frame) override;
    void onInEdgeAdded(VideoGraphNode* source) override;
    int sourceIndex() const { return m_sourceIndex; }

public slots:
    /// Selects input @p index when it exists (a negative one selects 0) and
    /// shows the selected input's current frame at once.
    void setSourceIndex(int index);

signals:
    void sourceIndexChanged(int sourceIndex);

private:
    void validate();

    int m_sourceIndex = -1;
};

/// Hands every frame it receives to the viewer.
class CORVANE_VIDEO_EXPORT VideoOutputNode : public VideoGraphNode
{
    Q_OBJECT

public:
    using VideoGraphNode::VideoGraphNode;

    void update(int port, const QVideoFrame& frame) override;

signals:
    void frameAvailable(const QVideoFrame& frame);
};

} // namespace Corvane

/*
 * Carries a video frame through entry, filtering, still capture, overlay drawing, selection
 * between inputs and hand-over to the viewer. An update() call works out the node's result and
 * sends it on, so one incoming frame runs through the following nodes before the call returns.
 * Nodes that keep a frame store it before sending, because the mux and the overlay ask their
 * source for frame() when a setting changes between frames. Steps that need pixels map the frame
 * briefly and put their result in memory of their own.
 */
#include "corvane/lib/video/VideoNodes.h"

#include "corvane/lib/core/Log.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace Corvane {

namespace {

/**
 * A frame mapped read-only for the time of one step, wrapped as an image
 * without a copy. Null when the frame cannot be mapped or its pixel format
 * has no image format; such frames pass the nodes unchanged.
 */
class MappedFrame
{
public:
    explicit MappedFrame(const QVideoFrame& frame)
        : m_frame(frame)
    {
        const QImage::Format format = QVideoFrame::imageFormatFromPixelFormat(m_frame.pixelFormat());
        if (format == QImage::Format_Invalid || !m_frame.isValid() || !m_frame.map(QAbstractVideoBuffer::ReadOnly))
            return;
        // Set before the size check, so that the destructor unmaps the frame even when the check
        // fails and the image stays null.
        m_mapped = true;
        const QSize size = m_frame.size();
        // The image reads height lines of bytesPerLine bytes straight from the buffer, so a frame
        // that reports less is refused: 640 x 480 at 32 bits needs lines of at least 2560 bytes
        // and, at that length, 1228800 mapped bytes.
        if (m_frame.bits() && m_frame.bytesPerLine() >= size.width() * (QImage::toPixelFormat(format).bitsPerPixel() / 8)
            && m_frame.mappedBytes() >= m_frame.bytesPerLine() * size.height())
            m_image = QImage(static_cast<const uchar*>(m_frame.bits()), size.width(), size.height(),
                             m_frame.bytesPerLine(), format);
    }
    ~MappedFrame()
    {
        if (m_mapped)
            m_frame.unmap();
    }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    const QImage& image() const { return m_image; }
    bool isNull() const { return m_image.isNull(); }

private:
    QVideoFrame m_frame;
    QImage m_image;
    bool m_mapped = false;
};

bool isFast(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

// floor(n / 39) for 0 <= n < 2^15 as a multiply and shift, so that the
// inner loop vectorises.
inline int divideBy39(int n)
{
    // 26887 / 2^20 is just above 1 / 39. The largest n is 8 * 10 * 255 = 20400, from a zero centre
    // among neighbours of 255, so it stays in range and the product fits an int. For n = 3900,
    // 104859300 >> 20 gives 100.
    return (n * 26887) >> 20;
}

inline int clampedResult(int sum)
{
    // The divisor is negative: a positive sum gives a result at or below
    // zero, which clamps to zero.
    return sum >= 0 ? 0 : std::min(255, divideBy39(-sum));
}

void copyBorder(const QImage& source, QImage& target)
{
    const int width = source.width();
    const int height = source.height();
    const int bytesPerPixel = source.depth() / 8;
    for (int y = 0; y < height; ++y) {
        const uchar* from = source.constScanLine(y);
        uchar* to = target.scanLine(y);
        // Below four pixels the two side strips would overlap, and at one pixel the right strip
        // would begin before the row, so such narrow rows are copied whole.
        if (y < 2 || y >= height - 2 || width <= 4) {
            std::memcpy(to, from, size_t(width) * bytesPerPixel);
            continue;
        }
        std::memcpy(to, from, size_t(2) * bytesPerPixel);
        std::memcpy(to + (width - 2) * bytesPerPixel, from + (width - 2) * bytesPerPixel, size_t(2) * bytesPerPixel);
    }
}

} // namespace

// --- Input ---------------------------------------------------------------

void VideoInputNode::update(int, const QVideoFrame& frame)
{
    m_frame = frame;
    propagateToSinks(m_frame);
}

void VideoInputNode::acceptFrame(const QVideoFrame& frame)
{
    update(0, frame);
}

void VideoInputNode::reset()
{
    m_frame = QVideoFrame();
}

// --- Filter --------------------------------------------------------------

const int VideoFilterNode::Kernel[KernelSize][KernelSize] = {
    {0, 0, -10, 0, 0},
    {0, 0, -10, 0, 0},
    {-10, -10, 41, -10, -10},
    {0, 0, -10, 0, 0},
    {0, 0, -10, 0, 0},
};

void VideoFilterNode::filter(const QImage& source, QImage& target)
{
    const int width = source.width();
    const int height = source.height();
    copyBorder(source, target);
    // A smaller image has no pixel with two neighbours on every side, so the copied border is
    // already the whole result.
    if (width < 5 || height < 5)
        return;

    if (isFast(source.format())) {
        // Only the cross of the kernel is non-zero: the centre and four
        // neighbours on each axis. Walk the bytes of a row (blue, green,
        // red, alpha); alpha is set afterwards.
        const int lineBytes = width * 4;
        for (int y = 2; y < height - 2; ++y) {
            const uchar* up2 = source.constScanLine(y - 2);
            const uchar* up1 = source.constScanLine(y - 1);
            const uchar* row = source.constScanLine(y);
            const uchar* down1 = source.constScanLine(y + 1);
            const uchar* down2 = source.constScanLine(y + 2);
            uchar* out = target.scanLine(y);
            // Offsets of 4 and 8 bytes reach the same channel one and two pixels away, and
            // starting at byte 8 skips the two border pixels. In an even area of 100 the sum is
            // 4100 - 8000 = -3900, which gives 100 again.
            for (int i = 8; i < lineBytes - 8; ++i) {
                const int neighbours = row[i - 8] + row[i - 4] + row[i + 4] + row[i + 8] + up2[i] + up1[i] + down1[i]
                                       + down2[i];
                out[i] = uchar(clampedResult(41 * row[i] - 10 * neighbours));
            }
            auto* pixels = reinterpret_cast<quint32*>(out);
            for (int x = 2; x < width - 2; ++x)
                pixels[x] |= 0xff000000u;
        }
        return;
    }

    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            int red = 0;
            int green = 0;
            int blue = 0;
            for (int dx = -2; dx <= 2; ++dx) {
                for (int dy = -2; dy <= 2; ++dy) {
                    const int weight = Kernel[dx + 2][dy + 2];
                    if (!weight)
                        continue;
                    const QRgb pixel = source.pixel(x + dx, y + dy);
                    red += weight * qRed(pixel);
                    green += weight * qGreen(pixel);
                    blue += weight * qBlue(pixel);
                }
            }
            target.setPixel(x, y, qRgba(clampedResult(red), clampedResult(green), clampedResult(blue), 255));
        }
    }
}

void VideoFilterNode::update(int, const QVideoFrame& frame)
{
    m_frame = frame;
    if (m_enabled) {
        const MappedFrame mapped(frame);
        if (!mapped.isNull()) {
            const QImage& source = mapped.image();
            // The work image is kept between frames to save an allocation. If a frame sent earlier
            // still shares its pixels, scanLine() detaches first, so that frame keeps its picture.
            if (m_work.size() != source.size() || m_work.format() != source.format())
                m_work = QImage(source.size(), source.format());
            filter(source, m_work);
            m_frame = QVideoFrame(m_work);
        }
    }
    propagateToSinks(m_frame);
}

void VideoFilterNode::reset()
{
    m_frame = QVideoFrame();
}

void VideoFilterNode::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void VideoFilterNode::toggleEnabled()
{
    m_enabled = !m_enabled;
}

// --- Capture -------------------------------------------------------------

void VideoCaptureNode::update(int, const QVideoFrame& frame)
{
    // A frame that cannot be mapped leaves the request pending and takes the ordinary path below;
    // the next frame tries again.
    if (m_pending) {
        const MappedFrame mapped(frame);
        if (!mapped.isNull()) {
            // A deep copy, because the mapped pixels are no longer valid once mapped is destroyed.
            m_captured = mapped.image().copy();
            m_frame = QVideoFrame(m_captured);
            // Cleared before the signal, so that a directly connected slot may call capture()
            // again and have that request kept for the next frame.
            m_pending = false;
            emit captured(m_captured);
            propagateToSinks(m_frame);
            return;
        }
    }
    // While frozen, an incoming frame only triggers another send of the held one.
    if (!m_frozen)
        m_frame = frame;
    propagateToSinks(m_frame);
}

void VideoCaptureNode::reset()
{
    m_frame = QVideoFrame();
    m_captured = QImage();
    m_pending = false;
}

void VideoCaptureNode::capture()
{
    m_pending = true;
    m_frozen = false;
}

void VideoCaptureNode::captureAndFreeze()
{
    m_pending = true;
    m_frozen = true;
}

void VideoCaptureNode::unfreeze()
{
    m_frozen = false;
}

// --- Overlay -------------------------------------------------------------

void VideoOverlayNode::update(int, const QVideoFrame& frame)
{
    m_frame = frame;
    if (m_enabled) {
        const MappedFrame mapped(frame);
        if (!mapped.isNull()) {
            // Painting needs pixels of its own: the mapped ones are read-only, and other nodes may
            // hold the same frame.
            QImage picture = mapped.image().copy();
            if (!m_overlay.isNull()) {
                QPainter painter(&picture);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.drawImage(0, 0, m_overlay);
            }
            m_frame = QVideoFrame(picture);
        }
    }
    propagateToSinks(m_frame);
}

void VideoOverlayNode::reset()
{
    m_frame = QVideoFrame();
}

void VideoOverlayNode::setEnabled(bool enabled)
{
    CLOG(DEBUG, "core-video") << "enabled =" << enabled;
    m_enabled = enabled;
    if (!inEdges().isEmpty())
        update(0, inEdges().first()->source()->frame());
}

// --- Mux -----------------------------------------------------------------

QVideoFrame VideoMuxNode::frame() const
{
    // The mux stores no frame itself. The range is checked here because the number of edges can
    // change without validate() running.
    if (m_sourceIndex < 0 || m_sourceIndex >= inEdges().size())
        return QVideoFrame();
    return inEdges().at(m_sourceIndex)->source()->frame();
}

void VideoMuxNode::update(int port, const QVideoFrame& frame)
{
    if (port == m_sourceIndex)
        propagateToSinks(frame);
}

void VideoMuxNode::onInEdgeAdded(VideoGraphNode*)
{
    validate();
}

void VideoMuxNode::validate()
{
    const int count = inEdges().size();
    if (count == 0)
        m_sourceIndex = -1;
    else if (m_sourceIndex < 0 || m_sourceIndex >= count)
        m_sourceIndex = 0;
    emit sourceIndexChanged(m_sourceIndex);
}

void VideoMuxNode::setSourceIndex(int index)
{
    // An index past the end is ignored, and a negative one is stored for validate() to turn into
    // 0. With two inputs, 1 selects the second, 5 keeps the current one and -3 selects the first.
    if (index < inEdges().size())
        m_sourceIndex = index;
    validate();
    if (m_sourceIndex >= 0)
        update(m_sourceIndex, inEdges().at(m_sourceIndex)->source()->frame());
    emit sourceIndexChanged(m_sourceIndex);
}

// --- Output --------------------------------------------------------------

void VideoOutputNode::update(int, const QVideoFrame& frame)
{
    // Nothing is stored, so frame() on this node stays the base's null frame.
    emit frameAvailable(frame);
}

} // namespace Corvane

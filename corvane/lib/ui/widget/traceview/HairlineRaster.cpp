#include "corvane/lib/ui/widget/traceview/HairlineRaster.h"

#include <QPointF>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

// The arithmetic below follows the raster engine's cosmetic stroker step by
// step (Qt 5.15, aliased, solid): its integer shifts, truncations and
// divisions are what decide which pixel a line end falls on, so none of
// them may be "simplified".

namespace Corvane {

namespace {

enum Direction {
    NoDirection = 0,
    TopToBottom = 0x1,
    BottomToTop = 0x2,
    LeftToRight = 0x4,
    RightToLeft = 0x8,
    VerticalMask = 0x3,
    HorizontalMask = 0xc,
};

enum Caps {
    NoCaps = 0,
    CapBegin = 0x1,
    CapEnd = 0x2,
};

// The engine's limit on device coordinates.
constexpr int coordinateLimit = 32767;

inline int toFixed26Dot6(double v)
{
    return int(v * 64.);
}

inline int fixedDivide16Dot16(int x, int y)
{
    if (std::abs(x) > 0x7fff)
        return int(qint64(x) * (1 << 16) / y);
    return x * (1 << 16) / y;
}

inline int swapCaps(int caps)
{
    return ((caps & CapBegin) << 1) | ((caps & CapEnd) >> 1);
}

} // namespace

HairlineRaster::HairlineRaster(QImage* target, QRgb colour)
    : m_target(target)
    , m_colour(colour)
    , m_left(INT_MAX)
    , m_top(INT_MAX)
    , m_right(INT_MIN)
    , m_bottom(INT_MIN)
{
}

QRect HairlineRaster::touched() const
{
    if (m_left > m_right)
        return QRect();
    return QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
}

bool HairlineRaster::strokePolyline(const QPointF* points, int count, const QTransform& toDevice, bool caps)
{
    if (!m_target || m_target->isNull() || m_target->depth() != 32 || !points || count < 2
        || toDevice.type() > QTransform::TxScale)
        return false;
    if (m_target->width() > coordinateLimit || m_target->height() > coordinateLimit)
        return false;
    // The engine strokes a polyline that ends where it starts as a closed
    // one, with no caps and a join between its last and first lines.
    if (points[0].x() == points[count - 1].x() && points[0].y() == points[count - 1].y())
        return false;

    m_bits = m_target->bits();
    m_stride = m_target->bytesPerLine();
    m_width = m_target->width();
    m_height = m_target->height();
    m_xmin = -1;
    m_xmax = m_width - 1 + 2;
    m_ymin = -1;
    m_ymax = m_height - 1 + 2;
    m_lastPixel = {INT_MIN, INT_MIN};
    m_lastDir = NoDirection;
    m_lastAxisAligned = false;

    // QTransform::map's own arithmetic for a scale and a translation.
    const double m11 = toDevice.m11();
    const double m22 = toDevice.m22();
    const double dx = toDevice.dx();
    const double dy = toDevice.dy();
    double px = m11 * points[0].x() + dx;
    double py = m22 * points[0].y() + dy;
    int lineCaps = caps ? CapBegin : NoCaps;
    for (int i = 1; i < count; ++i) {
        const double qx = m11 * points[i].x() + dx;
        const double qy = m22 * points[i].y() + dy;
        if (caps && i == count - 1)
            lineCaps |= CapEnd;
        strokeLine(px, py, qx, qy, lineCaps);
        px = qx;
        py = qy;
        lineCaps = NoCaps;
    }
    return true;
}

// Widens the touched rectangle by the pixels between two corners, clipped
// to the device.
void HairlineRaster::touch(int x1, int x2, int y1, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    m_left = std::min(m_left, std::max(x1, 0));
    m_right = std::max(m_right, std::min(x2, m_width - 1));
    m_top = std::min(m_top, std::max(y1, 0));
    m_bottom = std::max(m_bottom, std::min(y2, m_height - 1));
}

// Returns true when the whole line lies outside; an end moved onto the
// bounds forgets the last pixel, as the engine does.
bool HairlineRaster::clipLine(double& x1, double& y1, double& x2, double& y2)
{
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return true;
    if (x1 < m_xmin) {
        if (x2 <= m_xmin)
            return m_lastPixel.x = INT_MIN, true;
        y1 += (y2 - y1) / (x2 - x1) * (m_xmin - x1);
        x1 = m_xmin;
    } else if (x1 > m_xmax) {
        if (x2 >= m_xmax)
            return m_lastPixel.x = INT_MIN, true;
        y1 += (y2 - y1) / (x2 - x1) * (m_xmax - x1);
        x1 = m_xmax;
    }
    if (x2 < m_xmin) {
        m_lastPixel.x = INT_MIN;
        y2 += (y2 - y1) / (x2 - x1) * (m_xmin - x2);
        x2 = m_xmin;
    } else if (x2 > m_xmax) {
        m_lastPixel.x = INT_MIN;
        y2 += (y2 - y1) / (x2 - x1) * (m_xmax - x2);
        x2 = m_xmax;
    }
    if (y1 < m_ymin) {
        if (y2 <= m_ymin)
            return m_lastPixel.x = INT_MIN, true;
        x1 += (x2 - x1) / (y2 - y1) * (m_ymin - y1);
        y1 = m_ymin;
    } else if (y1 > m_ymax) {
        if (y2 >= m_ymax)
            return m_lastPixel.x = INT_MIN, true;
        x1 += (x2 - x1) / (y2 - y1) * (m_ymax - y1);
        y1 = m_ymax;
    }
    if (y2 < m_ymin) {
        m_lastPixel.x = INT_MIN;
        x2 += (x2 - x1) / (y2 - y1) * (m_ymin - y2);
        y2 = m_ymin;
    } else if (y2 > m_ymax) {
        m_lastPixel.x = INT_MIN;
        x2 += (x2 - x1) / (y2 - y1) * (m_ymax - y2);
        y2 = m_ymax;
    }
    return false;
}

void HairlineRaster::strokeLine(double x1, double y1, double x2, double y2, int caps)
{
    // Inside the bounds (which no NaN is) the clipping changes nothing.
    const bool inside = x1 >= m_xmin && x1 <= m_xmax && x2 >= m_xmin && x2 <= m_xmax && y1 >= m_ymin
        && y1 <= m_ymax && y2 >= m_ymin && y2 <= m_ymax;
    if (!inside && clipLine(x1, y1, x2, y2))
        return;
    const int fx1 = toFixed26Dot6(x1);
    const int fy1 = toFixed26Dot6(y1);
    const int fx2 = toFixed26Dot6(x2);
    const int fy2 = toFixed26Dot6(y2);
    if (std::abs(fx2 - fx1) < std::abs(fy2 - fy1))
        strokeSteep(fx1, fy1, fx2, fy2, caps);
    else
        strokeFlat(fx1, fy1, fx2, fy2, caps);
}

// One pixel per row.
void HairlineRaster::strokeSteep(int x1, int y1, int x2, int y2, int caps)
{
    Pixel last = m_lastPixel;
    int dir = TopToBottom;
    bool swapped = false;
    if (y1 > y2) {
        swapped = true;
        std::swap(y1, y2);
        std::swap(x1, x2);
        caps = swapCaps(caps);
        dir = BottomToTop;
    }
    // Turning back along the same axis caps the start.
    if ((m_lastDir ^ VerticalMask) == dir)
        caps |= swapped ? CapEnd : CapBegin;
    const int rise = y2 - y1;
    // A capped end reaches half a pixel further.
    if (caps & CapBegin)
        y1 -= 32;
    if (caps & CapEnd)
        y2 += 32;

    int y = (y1 + 32) >> 6;
    int ys = (y2 + 32) >> 6;
    // A cap that rounded past the last pixel drawn starts one row later.
    if ((caps & CapBegin) && m_lastPixel.y == y + 1)
        ++y;

    if (y != ys) {
        // Most lines of a dense polyline draw no pixel: the division is
        // left until one does.
        const int xinc = fixedDivide16Dot16(x2 - x1, rise);
        int x = x1 * (1 << 10);
        if (caps & CapBegin)
            x -= xinc >> 1;
        const int round = (xinc > 0) ? 32 : 0;
        x += ((y * (1 << 6)) + round - y1) * xinc >> 6;
        Pixel first{x >> 16, y};
        last = Pixel{(x + (ys - y - 1) * xinc) >> 16, ys - 1};
        if (swapped)
            std::swap(first, last);
        const bool axisAligned = std::abs(xinc) < (1 << 14);
        if (m_lastPixel.x > INT_MIN) {
            if (first.x == m_lastPixel.x && first.y == m_lastPixel.y) {
                // The previous line drew this pixel already.
                if (swapped) {
                    --ys;
                } else {
                    ++y;
                    x += xinc;
                }
            } else if (m_lastDir != dir
                       && (((axisAligned && m_lastAxisAligned) && m_lastPixel.x != first.x
                            && m_lastPixel.y != first.y)
                           || (std::abs(m_lastPixel.x - first.x) > 1 || std::abs(m_lastPixel.y - first.y) > 1))) {
                // A gap to the previous line: one more pixel.
                if (swapped) {
                    ++ys;
                } else {
                    --y;
                    x -= xinc;
                }
            } else if (m_lastDir == dir && std::abs(m_lastPixel.x - first.x) <= 1
                       && std::abs(m_lastPixel.y - first.y) > 1) {
                x += xinc >> 1;
                if (swapped)
                    last.x = x >> 16;
                else
                    last.x = (x + (ys - y - 1) * xinc) >> 16;
            }
        }
        m_lastDir = dir;
        m_lastAxisAligned = axisAligned;
        // At least one pixel, even when the pixel left out was the only
        // one; rows outside the device are stepped over, not drawn.
        int from = y;
        int to = std::min(std::max(ys, y + 1), m_height);
        if (from < 0) {
            x += -from * xinc;
            from = 0;
        }
        if (from < to) {
            uchar* row = m_bits + qptrdiff(from) * m_stride;
            const int stride = m_stride;
            const int width = m_width;
            const QRgb colour = m_colour;
            const int firstX = x >> 16;
            for (int r = from; r < to; ++r, row += stride, x += xinc) {
                const int column = x >> 16;
                if (unsigned(column) < unsigned(width))
                    reinterpret_cast<QRgb*>(row)[column] = colour;
            }
            touch(firstX, (x - xinc) >> 16, from, to - 1);
        }
    }
    m_lastPixel = last;
}

// One pixel per column; a line of no extent draws nothing.
void HairlineRaster::strokeFlat(int x1, int y1, int x2, int y2, int caps)
{
    if (x1 == x2)
        return;
    Pixel last = m_lastPixel;
    int dir = LeftToRight;
    bool swapped = false;
    if (x1 > x2) {
        swapped = true;
        std::swap(x1, x2);
        std::swap(y1, y2);
        caps = swapCaps(caps);
        dir = RightToLeft;
    }
    if ((m_lastDir ^ HorizontalMask) == dir)
        caps |= swapped ? CapEnd : CapBegin;
    const int run = x2 - x1;
    if (caps & CapBegin)
        x1 -= 32;
    if (caps & CapEnd)
        x2 += 32;

    int x = (x1 + 32) >> 6;
    int xs = (x2 + 32) >> 6;
    if ((caps & CapBegin) && m_lastPixel.x == x + 1)
        ++x;

    if (x != xs) {
        const int yinc = fixedDivide16Dot16(y2 - y1, run);
        int y = y1 * (1 << 10);
        if (caps & CapBegin)
            y -= yinc >> 1;
        const int round = (yinc > 0) ? 32 : 0;
        y += ((x * (1 << 6)) + round - x1) * yinc >> 6;
        Pixel first{x, y >> 16};
        last = Pixel{xs - 1, (y + (xs - x - 1) * yinc) >> 16};
        if (swapped)
            std::swap(first, last);
        const bool axisAligned = std::abs(yinc) < (1 << 14);
        if (m_lastPixel.x > INT_MIN) {
            if (first.x == m_lastPixel.x && first.y == m_lastPixel.y) {
                if (swapped) {
                    --xs;
                } else {
                    ++x;
                    y += yinc;
                }
            } else if (m_lastDir != dir
                       && (((axisAligned && m_lastAxisAligned) && m_lastPixel.x != first.x
                            && m_lastPixel.y != first.y)
                           || (std::abs(m_lastPixel.x - first.x) > 1 || std::abs(m_lastPixel.y - first.y) > 1))) {
                if (swapped) {
                    ++xs;
                } else {
                    --x;
                    y -= yinc;
                }
            } else if (m_lastDir == dir && std::abs(m_lastPixel.x - first.x) <= 1
                       && std::abs(m_lastPixel.y - first.y) > 1) {
                y += yinc >> 1;
                if (swapped)
                    last.y = y >> 16;
                else
                    last.y = (y + (xs - x - 1) * yinc) >> 16;
            }
        }
        m_lastDir = dir;
        m_lastAxisAligned = axisAligned;
        int from = x;
        int to = std::min(std::max(xs, x + 1), m_width);
        if (from < 0) {
            y += -from * yinc;
            from = 0;
        }
        if (from < to) {
            const int firstY = y >> 16;
            for (int c = from; c < to; ++c, y += yinc) {
                const int row = y >> 16;
                if (unsigned(row) < unsigned(m_height))
                    reinterpret_cast<QRgb*>(m_bits + qptrdiff(row) * m_stride)[c] = m_colour;
            }
            touch(from, to - 1, firstY, (y - yinc) >> 16);
        }
    }
    m_lastPixel = last;
}

} // namespace Corvane

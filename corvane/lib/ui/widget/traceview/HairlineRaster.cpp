#include "corvane/lib/ui/widget/traceview/HairlineRaster.h"

#include <QLibraryInfo>
#include <QPointF>
#include <QVersionNumber>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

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

/// A pixel column's rows [top, bottom] all painted already.
struct PaintedSpan
{
    int top = 1;
    int bottom = 0;
    bool holds(int from, int to) const { return top <= from && to <= bottom; }
};

struct Pixel
{
    int x;
    int y;
};

/// The stroker's state from one line to the next, and the image.
class Stroker
{
public:
    Stroker(QImage* image, QRgb colour)
        : bits(image->bits())
        , stride(image->bytesPerLine())
        , width(image->width())
        , height(image->height())
        , colour(colour)
        , xmin(-1)
        , xmax(width - 1 + 2)
        , ymin(-1)
        , ymax(height - 1 + 2)
        , painted(std::size_t(width))
    {
    }

    uchar* const bits;
    const int stride;
    const int width;
    const int height;
    const QRgb colour;
    // The engine's floating-point clip bounds: one pixel around the device
    // on the left and top, two on the right and bottom.
    const double xmin;
    const double xmax;
    const double ymin;
    const double ymax;
    Pixel lastPixel{INT_MIN, INT_MIN};
    int lastDir = NoDirection;
    bool lastAxisAligned = false;
    int left = INT_MAX;
    int top = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MIN;
    /// Per column, rows known to be painted: a dense polyline goes over
    /// the same rows of a column again and again, and painting a pixel
    /// twice changes nothing.
    std::vector<PaintedSpan> painted;

    // Returns true when the whole line lies outside; an end moved onto the
    // bounds forgets the last pixel, as the engine does.
    bool clipLine(double& x1, double& y1, double& x2, double& y2)
    {
        if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
            return true;
        if (x1 < xmin) {
            if (x2 <= xmin)
                return lastPixel.x = INT_MIN, true;
            y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
            x1 = xmin;
        } else if (x1 > xmax) {
            if (x2 >= xmax)
                return lastPixel.x = INT_MIN, true;
            y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
            x1 = xmax;
        }
        if (x2 < xmin) {
            lastPixel.x = INT_MIN;
            y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
            x2 = xmin;
        } else if (x2 > xmax) {
            lastPixel.x = INT_MIN;
            y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
            x2 = xmax;
        }
        if (y1 < ymin) {
            if (y2 <= ymin)
                return lastPixel.x = INT_MIN, true;
            x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
            y1 = ymin;
        } else if (y1 > ymax) {
            if (y2 >= ymax)
                return lastPixel.x = INT_MIN, true;
            x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
            y1 = ymax;
        }
        if (y2 < ymin) {
            lastPixel.x = INT_MIN;
            x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
            y2 = ymin;
        } else if (y2 > ymax) {
            lastPixel.x = INT_MIN;
            x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
            y2 = ymax;
        }
        return false;
    }

    void strokeLine(double x1, double y1, double x2, double y2, int caps)
    {
        // Inside the bounds (which no NaN is) the clipping changes nothing.
        const bool inside = x1 >= xmin && x1 <= xmax && x2 >= xmin && x2 <= xmax && y1 >= ymin
            && y1 <= ymax && y2 >= ymin && y2 <= ymax;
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
    void strokeSteep(int x1, int y1, int x2, int y2, int caps)
    {
        Pixel last = lastPixel;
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
        if ((lastDir ^ VerticalMask) == dir)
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
        if ((caps & CapBegin) && lastPixel.y == y + 1)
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
            if (lastPixel.x > INT_MIN) {
                if (first.x == lastPixel.x && first.y == lastPixel.y) {
                    // The previous line drew this pixel already.
                    if (swapped) {
                        --ys;
                    } else {
                        ++y;
                        x += xinc;
                    }
                } else if (lastDir != dir
                           && (((axisAligned && lastAxisAligned) && lastPixel.x != first.x
                                && lastPixel.y != first.y)
                               || (std::abs(lastPixel.x - first.x) > 1 || std::abs(lastPixel.y - first.y) > 1))) {
                    // A gap to the previous line: one more pixel.
                    if (swapped) {
                        ++ys;
                    } else {
                        --y;
                        x -= xinc;
                    }
                } else if (lastDir == dir && std::abs(lastPixel.x - first.x) <= 1
                           && std::abs(lastPixel.y - first.y) > 1) {
                    x += xinc >> 1;
                    if (swapped)
                        last.x = x >> 16;
                    else
                        last.x = (x + (ys - y - 1) * xinc) >> 16;
                }
            }
            lastDir = dir;
            lastAxisAligned = axisAligned;
            // At least one pixel, even when the pixel left out was the only
            // one; rows outside the device are stepped over, not drawn.
            int from = y;
            int to = std::min(std::max(ys, y + 1), height);
            if (from < 0) {
                x += -from * xinc;
                from = 0;
            }
            if (from < to) {
                const int firstColumn = x >> 16;
                const int lastColumn = (x + (to - from - 1) * xinc) >> 16;
                if (firstColumn == lastColumn)
                    paintColumn(firstColumn, from, to - 1);
                else
                    paintSlanted(x, xinc, from, to);
            }
        }
        lastPixel = last;
    }

    // One pixel per column; a line of no extent draws nothing.
    void strokeFlat(int x1, int y1, int x2, int y2, int caps)
    {
        if (x1 == x2)
            return;
        Pixel last = lastPixel;
        int dir = LeftToRight;
        bool swapped = false;
        if (x1 > x2) {
            swapped = true;
            std::swap(x1, x2);
            std::swap(y1, y2);
            caps = swapCaps(caps);
            dir = RightToLeft;
        }
        if ((lastDir ^ HorizontalMask) == dir)
            caps |= swapped ? CapEnd : CapBegin;
        const int run = x2 - x1;
        if (caps & CapBegin)
            x1 -= 32;
        if (caps & CapEnd)
            x2 += 32;

        int x = (x1 + 32) >> 6;
        int xs = (x2 + 32) >> 6;
        if ((caps & CapBegin) && lastPixel.x == x + 1)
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
            if (lastPixel.x > INT_MIN) {
                if (first.x == lastPixel.x && first.y == lastPixel.y) {
                    if (swapped) {
                        --xs;
                    } else {
                        ++x;
                        y += yinc;
                    }
                } else if (lastDir != dir
                           && (((axisAligned && lastAxisAligned) && lastPixel.x != first.x
                                && lastPixel.y != first.y)
                               || (std::abs(lastPixel.x - first.x) > 1 || std::abs(lastPixel.y - first.y) > 1))) {
                    if (swapped) {
                        ++xs;
                    } else {
                        --x;
                        y -= yinc;
                    }
                } else if (lastDir == dir && std::abs(lastPixel.x - first.x) <= 1
                           && std::abs(lastPixel.y - first.y) > 1) {
                    y += yinc >> 1;
                    if (swapped)
                        last.y = y >> 16;
                    else
                        last.y = (y + (xs - x - 1) * yinc) >> 16;
                }
            }
            lastDir = dir;
            lastAxisAligned = axisAligned;
            int from = x;
            int to = std::min(std::max(xs, x + 1), width);
            if (from < 0) {
                y += -from * yinc;
                from = 0;
            }
            if (from < to) {
                const int firstY = y >> 16;
                for (int c = from; c < to; ++c, y += yinc) {
                    const int row = y >> 16;
                    if (unsigned(row) < unsigned(height))
                        reinterpret_cast<QRgb*>(bits + qptrdiff(row) * stride)[c] = colour;
                }
                touch(from, to - 1, firstY, (y - yinc) >> 16);
            }
        }
        lastPixel = last;
    }

    // Widens the touched rectangle by the pixels between two corners,
    // clipped to the device.
    void touch(int x1, int x2, int y1, int y2)
    {
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        left = std::min(left, std::max(x1, 0));
        right = std::max(right, std::min(x2, width - 1));
        top = std::min(top, std::max(y1, 0));
        bottom = std::max(bottom, std::min(y2, height - 1));
    }

    void paintRows(int column, int from, int to)
    {
        uchar* row = bits + qptrdiff(from) * stride + qptrdiff(column) * 4;
        for (int r = from; r <= to; ++r, row += stride)
            *reinterpret_cast<QRgb*>(row) = colour;
    }

    // Rows [from, to] of one column, skipping those painted already.
    void paintColumn(int column, int from, int to)
    {
        if (unsigned(column) >= unsigned(width))
            return;
        PaintedSpan& span = painted[std::size_t(column)];
        if (span.holds(from, to))
            return;
        if (span.top > span.bottom || to < span.top - 1 || from > span.bottom + 1) {
            // Apart from what is known: painted whole, and known instead
            // when it is the longer.
            paintRows(column, from, to);
            if (span.top > span.bottom || to - from > span.bottom - span.top)
                span = PaintedSpan{from, to};
        } else {
            if (from < span.top)
                paintRows(column, from, span.top - 1);
            if (to > span.bottom)
                paintRows(column, span.bottom + 1, to);
            span = PaintedSpan{std::min(from, span.top), std::max(to, span.bottom)};
        }
        touch(column, column, from, to);
    }

    // Rows [from, to) of a line crossing columns.
    void paintSlanted(int x, int xinc, int from, int to)
    {
        uchar* row = bits + qptrdiff(from) * stride;
        const int firstColumn = x >> 16;
        for (int r = from; r < to; ++r, row += stride, x += xinc) {
            const int column = x >> 16;
            if (unsigned(column) < unsigned(width))
                reinterpret_cast<QRgb*>(row)[column] = colour;
        }
        touch(firstColumn, (x - xinc) >> 16, from, to - 1);
    }
};

} // namespace

HairlineRaster::HairlineRaster(QImage* target, QRgb colour)
    : m_target(target)
    , m_colour(colour)
{
}

bool HairlineRaster::followsTheEngine()
{
    // The rules are those of the Qt the program runs on, which may not be
    // the one it was built with.
    static const bool same = QLibraryInfo::version().majorVersion() == 5 && QLibraryInfo::version().minorVersion() == 15;
    return same;
}

bool HairlineRaster::strokePolyline(const QPointF* points, int count, const QTransform& toDevice, bool caps)
{
    if (!followsTheEngine() || !m_target || m_target->isNull() || m_target->depth() != 32 || !points || count < 2
        || toDevice.type() > QTransform::TxScale)
        return false;
    if (m_target->width() > coordinateLimit || m_target->height() > coordinateLimit)
        return false;
    // The engine strokes a polyline that ends where it starts as a closed
    // one, with no caps and a join between its last and first lines.
    if (points[0].x() == points[count - 1].x() && points[0].y() == points[count - 1].y())
        return false;

    Stroker stroker(m_target, m_colour);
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
        stroker.strokeLine(px, py, qx, qy, lineCaps);
        px = qx;
        py = qy;
        lineCaps = NoCaps;
    }
    if (stroker.left <= stroker.right && stroker.top <= stroker.bottom)
        m_touched |= QRect(QPoint(stroker.left, stroker.top), QPoint(stroker.right, stroker.bottom));
    return true;
}

} // namespace Corvane

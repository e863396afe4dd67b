#pragma once
// Thread: any; one object is used by one thread at a time.

#include "corvane/CorvaneExport.h"

#include <QImage>
#include <QRect>

class QPointF;
class QTransform;

namespace Corvane {

/**
 * Sets the pixels of an aliased cosmetic hairline (width 0 or 1) along an
 * open polyline exactly as Qt's raster engine sets them when it strokes the
 * polyline as one subpath of a QPainterPath: the same 26.6 fixed-point line
 * stepping, the same rounding of line ends, the half-pixel caps at both ends
 * of the path and where a line turns back along its major axis, the pixel
 * left out where two lines would share one, the pixel put in where they
 * would leave a gap, and the clipping to the device.
 *
 * The engine's own stroking goes through its span machinery one pixel at a
 * time; this writes straight into an image, so a polyline of a few hundred
 * thousand samples costs a few milliseconds. Only the pixel set is the
 * engine's: each pixel is written once with the opaque colour, which is what
 * the engine leaves behind for an opaque pen drawn with SourceOver.
 */
class CORVANE_EXPORT HairlineRaster
{
public:
    /// Pixels land in @p target, an ARGB32 (premultiplied) image of the
    /// size of the device the engine would paint on; @p colour is written
    /// as it is.
    HairlineRaster(QImage* target, QRgb colour);

    /**
     * Strokes the polyline through @p count points, mapped to the device by
     * @p toDevice (at most a scale and a translation), as the engine strokes
     * a QPainterPath of one move and count - 1 lines (the path's own
     * points: it drops a point equal to the one before). @p caps is false for
     * Qt::FlatCap. Returns false, drawing nothing, when the engine would not
     * stroke it as an open polyline: fewer than two points, a polyline that
     * ends where it starts (the engine closes it), a rotating
     * transformation, a device past the engine's coordinate limit.
     */
    bool strokePolyline(const QPointF* points, int count, const QTransform& toDevice, bool caps);

    /// The bounding rectangle of the pixels set so far.
    QRect touched() const;

private:
    struct Pixel
    {
        int x;
        int y;
    };

    bool clipLine(double& x1, double& y1, double& x2, double& y2);
    void strokeLine(double x1, double y1, double x2, double y2, int caps);
    void strokeSteep(int x1, int y1, int x2, int y2, int caps);
    void strokeFlat(int x1, int y1, int x2, int y2, int caps);
    void touch(int x1, int x2, int y1, int y2);

    QImage* m_target;
    QRgb m_colour;
    uchar* m_bits = nullptr;
    int m_stride = 0;
    int m_width = 0;
    int m_height = 0;
    // The engine's floating-point clip bounds: one pixel around the device
    // on the left and top, two on the right and bottom.
    double m_xmin = 0;
    double m_xmax = 0;
    double m_ymin = 0;
    double m_ymax = 0;
    Pixel m_lastPixel{0, 0};
    int m_lastDir = 0;
    bool m_lastAxisAligned = false;
    int m_left;
    int m_top;
    int m_right;
    int m_bottom;
};

} // namespace Corvane

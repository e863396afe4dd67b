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
     * transformation, a device past the engine's coordinate limit; and
     * when the Qt in use is not one whose rules this follows.
     */
    bool strokePolyline(const QPointF* points, int count, const QTransform& toDevice, bool caps);

    /// Whether the Qt in use strokes hairlines by the rules followed here
    /// (those of Qt 5.15).
    static bool followsTheEngine();

    /// The bounding rectangle of the pixels set so far (it may hold
    /// pixels left clear).
    QRect touched() const { return m_touched; }

private:
    QImage* m_target;
    QRgb m_colour;
    QRect m_touched;
};

} // namespace Corvane

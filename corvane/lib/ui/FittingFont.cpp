#include "FittingFont.h"

namespace Corvane {

QFont largestFittingFont(const QFont& font, const std::function<bool(const QFont&)>& fits, qreal smallest)
{
    QFont shown = font;
    if (fits(shown))
        return shown;
    if (font.pointSizeF() > 0) {
        for (qreal points = font.pointSizeF() - 0.5; points >= smallest; points -= 0.5) {
            shown.setPointSizeF(points);
            if (fits(shown))
                return shown;
        }
    } else if (font.pixelSize() > 0) {
        // The pixels of the smallest size in points on a screen of 96 dots
        // per inch.
        const int smallestPixels = qMax(1, qRound(smallest * 96.0 / 72.0));
        for (int pixels = font.pixelSize() - 1; pixels >= smallestPixels; --pixels) {
            shown.setPixelSize(pixels);
            if (fits(shown))
                return shown;
        }
    }
    return shown;
}

} // namespace Corvane

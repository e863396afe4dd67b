// libFuzzer target: the style sheet's pen and font values. A text that parses
// gives a pen whose width is a whole number of pixels QPen can report and a
// font with a size; no text makes an undefined conversion.

#include "FuzzSupport.h"

#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetFontFactory.h"
#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetPenFactory.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <limits>

using Corvane::PrivateStyleSheetAdapter::StyleSheetFontFactory;
using Corvane::PrivateStyleSheetAdapter::StyleSheetPenFactory;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz::quietLogging();
    // Fonts need an application of the GUI kind; it draws nothing.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    bool ok = false;
    const QPen pen = StyleSheetPenFactory::create({QStringLiteral("pen"), text}, &ok);
    if (ok) {
        FUZZ_ASSERT(std::isfinite(pen.widthF()));
        FUZZ_ASSERT(pen.widthF() >= 0.0 && pen.widthF() <= qreal(std::numeric_limits<int>::max()));
        FUZZ_ASSERT(pen.width() >= 0);
    }

    const QFont font = StyleSheetFontFactory::create({QStringLiteral("font"), text}, &ok);
    if (ok) {
        FUZZ_ASSERT(font.pixelSize() > 0 || font.pointSizeF() > 0);
        FUZZ_ASSERT(std::isfinite(font.pointSizeF()));
    }

    // The factories' own parsers, on a fresh factory each, as create() runs
    // them (the results of create() are kept per text).
    StyleSheetPenFactory penFactory;
    penFactory.parse(text);
    StyleSheetFontFactory fontFactory;
    if (fontFactory.parse(text))
        FUZZ_ASSERT(!(fontFactory.pointSize() > 0 && !std::isfinite(fontFactory.pointSize())));
    return 0;
}

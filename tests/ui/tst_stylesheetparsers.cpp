// The pen and font specifications of style sheets: whole texts through
// create(), each element grammar alone, constructor values, colour names.

#include "UiTestMain.h"

#include "corvane/lib/ui/StyleSheetAdapter/SpecificationText.h"
#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetFontFactory.h"
#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetPenFactory.h"

using Corvane::PrivateStyleSheetAdapter::StyleSheetFontFactory;
using Corvane::PrivateStyleSheetAdapter::StyleSheetPenFactory;

namespace {

using PenParser = bool (StyleSheetPenFactory::*)(QString&);
using FontParser = bool (StyleSheetFontFactory::*)(QString&);

// Turns the "parser" column of a data row into a member function. An unlisted name yields a null
// pointer, which penElements() would then call, so a new parser needs an entry here before its
// rows.
PenParser penParser(const QString& name)
{
    static const QHash<QString, PenParser> parsers = {
        {"hex", &StyleSheetPenFactory::parseHexColor},     {"name", &StyleSheetPenFactory::parseColorString},
        {"rgb", &StyleSheetPenFactory::parseRgb},          {"rgbF", &StyleSheetPenFactory::parseRgbF},
        {"rgba", &StyleSheetPenFactory::parseRgba},        {"rgbaF", &StyleSheetPenFactory::parseRgbaF},
        {"hsv", &StyleSheetPenFactory::parseHsv},          {"hsvaF", &StyleSheetPenFactory::parseHsvaF},
        {"width", &StyleSheetPenFactory::parsePenLineWidth}, {"line", &StyleSheetPenFactory::parsePenLineStyle},
        {"cap", &StyleSheetPenFactory::parsePenCapStyle},  {"join", &StyleSheetPenFactory::parsePenJoinStyle},
    };
    return parsers.value(name);
}

// Works as penParser() does for the font factory, with the same need for an entry per name.
FontParser fontParser(const QString& name)
{
    static const QHash<QString, FontParser> parsers = {
        {"point", &StyleSheetFontFactory::parsePointSize}, {"pixel", &StyleSheetFontFactory::parsePixelSize},
        {"weight", &StyleSheetFontFactory::parseWeight},   {"style", &StyleSheetFontFactory::parseStyle},
        {"family", &StyleSheetFontFactory::parseFamily},
    };
    return parsers.value(name);
}

// A row tag with its blanks and characters beyond ASCII written out.
QString visible(const QString& text)
{
    // The tab becomes backslash t, and U+00E9 becomes a backslash, u and 00e9, padded to four hex
    // digits. Rows that differ only in their kind of blank thus stay distinguishable in the test
    // log.
    QString tag;
    for (QChar c : text) {
        if (c == QLatin1Char('\t'))
            tag += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            tag += QStringLiteral("\\n");
        else if (c.unicode() >= 0x80)
            tag += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            tag += c;
    }
    return tag;
}

// The two-entry list is the shape that create() accepts: constructor name first, then the whole
// text between the parentheses.
QStringList penOf(const QString& text)
{
    return {QStringLiteral("pen"), text};
}

} // namespace

// The specifications are tested at three depths. create() gets a whole text and must return a
// complete pen or font plus a success flag. A single element parser gets the text by reference,
// cuts its element off the front and leaves the rest. The scanners underneath are compared with
// the regular expressions they stand in for. Most tests are pairs, where the _data function
// supplies the rows and the function of the same name checks them.
class TestStyleSheetParsers : public QObject
{
    Q_OBJECT

private slots:
    void pens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("join");
        // Black, width 0, solid, square and bevel are the values a pen has for whatever the text
        // leaves out. They are also the complete result of a text that fails, so a false row never
        // expects part of its text to survive.
        const QColor black(Qt::black);
        const QColor red(Qt::red);
        const int solid = Qt::SolidLine;
        const int square = Qt::SquareCap;
        const int bevel = Qt::BevelJoin;
        QTest::newRow("all kinds") << "#FFFFAA, 2.4px, miter, round, solid" << true << QColor(255, 255, 170) << 2.4
                                   << solid << int(Qt::RoundCap) << int(Qt::MiterJoin);
        // Within each kind the last entry counts: solid, dotted, solid ends as solid, and curve
        // replaces miter as Qt::RoundJoin. The leading zero and the blanks before the comma don't
        // matter, so 02.4px is 2.4.
        QTest::newRow("later wins") << "#FFFFAA, 02.4px   , miter, round, solid, dotted, solid, curve" << true
                                    << QColor(255, 255, 170) << 2.4 << solid << int(Qt::RoundCap)
                                    << int(Qt::RoundJoin);
        // Order is free and empty entries between, before or after commas are skipped, so all of
        // these give the same pen.
        const QStringList sameRedDotted = {"2px, red, dotted",  "red, dotted, 2px",     "dotted, 2px, red",
                                           "2px, dotted, red",  " 2px, red, dotted ",   "2px,red,dotted",
                                           ", 2px, red, dotted ", " 2px,, red, dotted ", " 2px, red, dotted, "};
        for (const QString& text : sameRedDotted)
            QTest::addRow("red dotted \"%s\"", qPrintable(text))
                << text << true << red << 2.0 << int(Qt::DotLine) << square << bevel;
        QTest::newRow("comma") << "," << true << black << 0.0 << solid << square << bevel;
        QTest::newRow("empty") << "" << true << black << 0.0 << solid << square << bevel;
        // Each element must reach up to a comma or the end. "2px dotted" does not, and the valid
        // red after it is lost too.
        QTest::newRow("two without comma") << "2px dotted, red" << false << black << 0.0 << solid << square << bevel;
        QTest::newRow("two without comma later") << "2px ,dotted red" << false << black << 0.0 << solid << square
                                                 << bevel;
        QTest::newRow("number without unit") << "2, red, d" << false << black << 0.0 << solid << square << bevel;
        // Keywords and colour names are case sensitive, unlike the constructor name, which
        // penConstructors() accepts as "PEN".
        QTest::newRow("capital style") << "Solid" << false << black << 0.0 << solid << square << bevel;
        QTest::newRow("capital colour") << "Red" << false << black << 0.0 << solid << square << bevel;
        QTest::newRow("blank before unit") << "1.0 px" << false << black << 0.0 << solid << square << bevel;
        // A digit after the point makes this a real zero, which is accepted as a width.
        QTest::newRow("zero width") << ".0px" << true << black << 0.0 << solid << square << bevel;
        QTest::newRow("leading zeros") << "00.10px" << true << black << 0.1 << solid << square << bevel;
        // A point without digits is accepted as a width but carries no number, so the 3.0 from
        // before stays.
        QTest::newRow("lone point") << "3px, .px" << true << black << 3.0 << solid << square << bevel;
        QTest::newRow("two colours") << "red, blue" << true << QColor(Qt::blue) << 0.0 << solid << square << bevel;
        QTest::newRow("two widths") << "2px, 3px" << true << black << 3.0 << solid << square << bevel;
        QTest::newRow("hex") << "#1A2B3C" << true << QColor(26, 43, 60, 255) << 0.0 << solid << square << bevel;
        QTest::newRow("rgb") << "rgb( 10,20,30)" << true << QColor(10, 20, 30) << 0.0 << solid << square << bevel;
        QTest::newRow("rgba") << "rgba(10, 20, 30, 40)" << true << QColor(10, 20, 30, 40) << 0.0 << solid << square
                              << bevel;
        // Fractions may have leading zeros or start with the point: 001.0, .2 and 00.300 read as
        // 1.0, 0.2 and 0.3.
        QTest::newRow("rgb fractions") << "rgb(001.0, .2, 00.300 )" << true << QColor::fromRgbF(1.0, 0.2, 0.3)
                                       << 0.0 << solid << square << bevel;
        QTest::newRow("rgba fractions") << "rgba(0.1, 0.2, 0.3, 0.4)" << true
                                        << QColor::fromRgbF(0.1, 0.2, 0.3, 0.4) << 0.0 << solid << square << bevel;
        QTest::newRow("hsv") << "hsv(120, 255, 255), 1px" << true << QColor::fromHsv(120, 255, 255) << 1.0 << solid
                             << square << bevel;
        QTest::newRow("hsva fractions") << "hsva(0.5, 1., .5, 0.25)" << true
                                        << QColor::fromHsvF(0.5, 1.0, 0.5, 0.25) << 0.0 << solid << square << bevel;
        // The text is well formed, so parsing succeeds and the 2px still counts. Only the colour
        // is invalid, because 256 is beyond the range of a component.
        QTest::newRow("red of 256") << "rgb(256, 0, 0), 2px" << true << QColor() << 2.0 << solid << square << bevel;
        // 1.5 still has the accepted shape of a fraction, so the result is an invalid colour and
        // not a failure. parseRgbF() turns down 2.0, as a row of penElements_data() shows.
        QTest::newRow("red of 1.5") << "rgb(1.5, 0.2, 0.3)" << true << QColor() << 0.0 << solid << square << bevel;
        // Components are either all integers or all fractions. A mixture fits neither parser.
        QTest::newRow("mixed components") << "rgb(10, 0.2, 30)" << false << black << 0.0 << solid << square << bevel;
        QTest::newRow("two components") << "rgb(10, 20)" << false << black << 0.0 << solid << square << bevel;
        QTest::newRow("three for rgba") << "rgba(10, 20, 30)" << false << black << 0.0 << solid << square << bevel;
        // The name is absent from the table of colours, as colorNames() checks, and an unknown
        // word fails the text.
        QTest::newRow("transparent is no name") << "transparent" << false << black << 0.0 << solid << square << bevel;
        QTest::newRow("all styles") << "dot-dash, flat, svg-miter" << true << black << 0.0 << int(Qt::DashDotLine)
                                    << int(Qt::FlatCap) << int(Qt::SvgMiterJoin);
        // QPen gives its width as an int: a wider pen fails.
        QTest::newRow("widest") << "2147483647px" << true << black << 2147483647.0 << solid << square << bevel;
        // One more than the largest 32-bit int. The whole text fails, and red is dropped with it.
        QTest::newRow("wider than an int") << "2147483648px, red" << false << black << 0.0 << solid << square << bevel;
        // 400 nines exceed the largest double, about 1.8e308, so there is no finite number to use.
        QTest::newRow("endless digits") << QString(400, QLatin1Char('9')) + QStringLiteral("px") << false << black
                                        << 0.0 << solid << square << bevel;
    }

    void pens()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QColor, color);
        QFETCH(qreal, width);
        QFETCH(int, line);
        QFETCH(int, cap);
        QFETCH(int, join);
        // ignoreMessage() also fails the test if the warning does not come, so it is set only for
        // the row with the component 256.
        if (text.contains(QLatin1String("256")))
            QTest::ignoreMessage(QtWarningMsg, "QColor::setRgb: RGB parameters out of range");
        // Whatever came before, the result is this text's alone.
        StyleSheetPenFactory::create(penOf(QStringLiteral("9px, hsv(10, 20, 30), dashed, round, miter")));
        // Starts as the opposite of the expected flag, so the comparison passes only if create()
        // really writes it.
        bool parsed = !ok;
        const QPen pen = StyleSheetPenFactory::create(penOf(text), &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(pen.color(), color);
        QCOMPARE(pen.brush().style(), Qt::SolidPattern);
        QCOMPARE(pen.widthF(), width);
        // The columns hold plain ints, and QCOMPARE needs the same type on both sides, hence the
        // casts.
        QCOMPARE(int(pen.style()), line);
        QCOMPARE(int(pen.capStyle()), cap);
        QCOMPARE(int(pen.joinStyle()), join);
        // Checked for failing rows as well: the fallback pen has to be cosmetic too.
        QVERIFY(pen.isCosmetic());
    }

    void penConstructors_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("constructor");
        // A constructor is a list of exactly two entries whose first is "pen" in any case. The
        // list with three entries shows that a text already split at its commas is refused.
        QTest::newRow("capitals") << QStringList{"PEN", "red"} << true;
        QTest::newRow("capital first") << QStringList{"Pen", "red"} << true;
        QTest::newRow("alone") << QStringList{"pen"} << false;
        QTest::newRow("three") << QStringList{"pen", "red", "2px"} << false;
        QTest::newRow("font") << QStringList{"font", "red"} << false;
    }

    void penConstructors()
    {
        QFETCH(QStringList, list);
        QFETCH(bool, constructor);
        QCOMPARE(StyleSheetPenFactory::isPenConstructor(list), constructor);
        // Preset to the wrong answer, so a flag that create() leaves alone is noticed.
        bool ok = !constructor;
        const QPen pen = StyleSheetPenFactory::create(list, &ok);
        QCOMPARE(ok, constructor);
        // A refused list gives the black default even where it contains "red".
        QCOMPARE(pen.color(), constructor ? QColor(Qt::red) : QColor(Qt::black));
        // The default pen is written out: QPen() would be 1 wide and not cosmetic.
        QCOMPARE(pen.widthF(), 0.0);
        QVERIFY(pen.isCosmetic());
    }

    void penElements_data()
    {
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        // What must be left in the string afterwards. A taken element goes together with the comma
        // and blanks behind it; a refused one leaves the text exactly as it was.
        QTest::addColumn<QString>("rest");
        const auto add = [](const char* parser, const QString& text, bool taken, const QString& rest) {
            QTest::addRow("%s \"%s\"", parser, qPrintable(text)) << parser << text << taken << rest;
        };
        // Each number is tried at the end of the text, before a plain comma and before a comma
        // with blanks on both sides, so the separator is seen to go with the element.
        for (const char* width : {"1.0px", "0.1px", "00.10px", "02.0px", ".1px", ".0px", "1px"}) {
            add("width", width, true, "");
            add("width", QLatin1String(width) + ", red", true, "red");
            add("width", QLatin1String(width) + "  ,  red", true, "red");
        }
        // Unit and number must touch, "px" alone has no number, and "1.0px abc" has something
        // other than a comma behind the element.
        for (const char* text : {"px", "1.0 px", "1", "1.0", ".1", "1pt", "1.0pt", "1.0px abc"})
            add("width", text, false, text);
        for (const char* text : {"solid", " dashed", "dotted ", "dot-dash"})
            add("line", text, true, "");
        add("line", "solid , round", true, "round");
        // A keyword must fill its entry completely: neither a character attached to it nor a
        // second word is allowed. "round" belongs to the cap parser and stays for it.
        for (const char* text : {"dot-dash1", "1dot-dash", "solid dashed", "solid a", "Solid", "round"})
            add("line", text, false, text);
        for (const char* text : {"flat", "square", "round"})
            add("cap", text, true, "");
        for (const char* text : {"round1", "1round", "flat square", "flat a"})
            add("cap", text, false, text);
        // A trailing comma is taken along even when nothing follows, so the rest is empty and not
        // a comma.
        for (const char* text : {"miter", "miter,", "miter ,", "miter , ", "bevel", "curve", "svg-miter"})
            add("join", text, true, "");
        for (const char* text : {"svg-miter1", "1svg-miter", "miter curve", "miter curve,", "miter a", "miter a,"})
            add("join", text, false, text);
        for (const char* text : {"indigo", "navy", " red ", "blue", "green", "grey", "gray"})
            add("name", text, true, "");
        // "reddish" and "dotted" look like colour words but are not in the table. They have to
        // stay in the text, otherwise a line style would be swallowed here as a colour.
        for (const char* text : {"green red", "reddish", "Red", "dotted"})
            add("name", text, false, text);
        for (const char* text : {"#102030", "#1A2B3C", "#A1B2C3", "#A12BC3", "#ABCDEF", "#abcdef "})
            add("hex", text, true, "");
        add("hex", "#102030, 2px", true, "2px");
        // Exactly six hex digits directly after the sign: five, eight, a blank or a letter beyond
        // F are refused.
        for (const char* text : {"#12030", "# 102030", "#102030FF", "#10203!", "#1A2B3G"})
            add("hex", text, false, text);
        for (const char* text : {"rgb(10, 20, 30)", "rgb(10,20,30)", "rgb(10,20,30 )", "rgb( 10,20,30)"})
            add("rgb", text, true, "");
        // The last text is well formed but made of fractions. The integer parser leaves it
        // untouched for the one that reads them.
        for (const char* text : {"rgb(10 20, 30)", "rgb(10, 20, 30", "rb(10, 20, 30)", "rgb 10, 20, 30)",
                                 "rgb(10,,30)", "rgb(10, ,30)", "rgb(10, 20)", "rgb(1.0, 0.2, 0.3)"})
            add("rgb", text, false, text);
        for (const char* text : {"rgb(0.1, 0.2, 0.3)", "rgb(1.0, .2, 00.300)", "rgb( 001.0, .2, 00.300)"})
            add("rgbF", text, true, "");
        // A missing component, one whose whole part is 2, and one without a decimal point. The
        // last keeps rgb(1, ...) apart from the integer form.
        for (const char* text : {"rgb(1.0, 0.2)", "rgb(2.0, 0.2, 0.3)", "rgb(1, 0.2, 0.3)"})
            add("rgbF", text, false, text);
        add("rgba", "rgba(10, 20, 30, 40)", true, "");
        add("rgba", "rgba(10, 20, 30)", false, "rgba(10, 20, 30)");
        add("rgbaF", "rgba(1.0, 0.2, 0.3)", false, "rgba(1.0, 0.2, 0.3)");
        add("hsv", "hsv(10, 20, 30)", true, "");
        add("hsvaF", "hsva(0.1, 0.2, 0.3, 0.4)", true, "");
        add("hsvaF", "hsva(10, 20, 30)", false, "hsva(10, 20, 30)");
        // Blanks before an element, as ASCII and as Unicode knows them.
        add("line", "\u2003dotted", true, "");
        add("cap", "\tround", true, "");
        add("join", "\u00a0bevel", true, "");
        add("name", "\u00a0red", true, "");
        add("name", "\u00e9t\u00e9", false, "\u00e9t\u00e9");
        // Unlike the keyword parsers above, the width parser takes no blanks in front. create()
        // accepts " 2px, red, dotted " nevertheless, so callers using this parser directly have to
        // remove them first.
        for (const char* text : {" 1px", "\u00a01px", "\t1px"})
            add("width", text, false, text);
    }

    void penElements()
    {
        QFETCH(QString, parser);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, rest);
        StyleSheetPenFactory factory;
        // The parser shortens the string it is given, so it works on a copy and the fetched text
        // stays as it was.
        QString remaining = text;
        QCOMPARE((factory.*penParser(parser))(remaining), taken);
        // Compared after a refusal too, where the text must be back in full for the next parser to
        // try.
        QCOMPARE(remaining, rest);
    }

    void colorNames()
    {
        const QHash<QString, QRgb> names = StyleSheetPenFactory::colorNames();
        // SVG 1.1 defines 147 colour keywords, both spellings of grey included.
        QCOMPARE(names.size(), 147);
        QCOMPARE(names.value("aliceblue"), qRgb(240, 248, 255));
        QCOMPARE(names.value("yellowgreen"), qRgb(154, 205, 50));
        // The default of 1 comes back only if the key is missing, so this proves absence without a
        // separate contains().
        QCOMPARE(names.value("rebeccapurple", 1), QRgb(1)); // not in SVG 1.1
        QVERIFY(!names.contains("transparent"));
        // These seven keywords exist with "a" and with "e". Both spellings must lead to the same
        // colour.
        for (const char* pair : {"gray", "darkgray", "darkslategray", "dimgray", "lightgray", "lightslategray",
                                 "slategray"}) {
            const QString gray = QLatin1String(pair);
            QString grey = gray;
            grey.replace(QLatin1String("gray"), QLatin1String("grey"));
            QVERIFY2(names.contains(gray) && names.value(gray) == names.value(grey), pair);
        }
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("family");
        // Taken when the rows are built, so attributes a text leaves out are compared with the
        // application font of this machine and not with fixed values.
        const QFont standard;
        const int normal = QFont::StyleNormal;
        const int italic = QFont::StyleItalic;
        const qreal pt = standard.pointSizeF();
        const QString sans = standard.family();
        // Qt gives a font either a point size or a pixel size and reports -1 for the other, so
        // each row expects one of the two columns to be -1.
        QTest::newRow("all kinds") << "italic, bold, 12pt, Courier" << true << italic << 75 << 12.0 << -1 << "Courier";
        QTest::newRow("no style") << "bold, 12pt, Courier" << true << normal << 75 << 12.0 << -1 << "Courier";
        // Elements are expected in the order style, weight, points, pixels, family. After bold the
        // turn of the style is over, so "italic" is read as a family name.
        QTest::newRow("bold, italic") << "bold, italic" << true << normal << 75 << pt << -1 << "italic";
        QTest::newRow("12pt, bold") << "12pt, bold" << true << normal << 50 << 12.0 << -1 << "bold";
        // Pixels come after points, so 12pt is too late to be a size and becomes the family. In
        // the row "12pt, 10px" the order fits, and the pixel size replaces the point size.
        QTest::newRow("10px, 12pt") << "10px, 12pt" << true << normal << 50 << -1.0 << 10 << "12pt";
        QTest::newRow("12pt, 14pt") << "12pt, 14pt" << true << normal << 50 << 12.0 << -1 << "14pt";
        // A family ends one round and the next begins with the style again. Courier closes the
        // first round, 12pt opens the second, and bold, coming after a size, is the family that
        // replaces Courier.
        QTest::newRow("Courier, 12pt, bold") << "Courier, 12pt, bold" << true << normal << 50 << 12.0 << -1 << "bold";
        // Here bold directly follows the family, so it opens the new round as a weight and Courier
        // stays.
        QTest::newRow("Courier, bold") << "Courier, bold" << true << normal << 75 << pt << -1 << "Courier";
        QTest::newRow("12pt, Courier, 14pt") << "12pt, Courier, 14pt" << true << normal << 50 << 14.0 << -1
                                             << "Courier";
        // "normal" is both a style and a weight. With the style already given by italic, it is
        // read as the weight, 50.
        QTest::newRow("italic, normal") << "italic, normal" << true << italic << 50 << pt << -1 << sans;
        QTest::newRow("Courier, Arial") << "Courier, Arial" << true << normal << 50 << pt << -1 << "Arial";
        QTest::newRow("12pt, 10px") << "12pt, 10px" << true << normal << 50 << -1.0 << 10 << sans;
        // Numeric weights are divided by ten, so 400 gives 40 and not the 50 of "normal", and 700
        // gives 70 and not the 75 of "bold".
        QTest::newRow("400") << "400" << true << normal << 40 << pt << -1 << sans;
        QTest::newRow("700") << "700" << true << normal << 70 << pt << -1 << sans;
        // Zero is accepted as text but is no usable size, so the font keeps the one it had.
        QTest::newRow("0pt keeps the size") << "0pt" << true << normal << 50 << pt << -1 << sans;
        QTest::newRow("0px keeps the size") << "0px" << true << normal << 50 << pt << -1 << sans;
        // parsePixelSize() removes a bare "px" and still reports failure, so it never gets as far
        // as the family. A bare "pt" is left in place by the point parser and does become one.
        QTest::newRow("px alone") << "px" << false << normal << 50 << pt << -1 << sans;
        QTest::newRow("pt alone is a family") << "pt" << true << normal << 50 << pt << -1 << "pt";
        // A family can't begin with a point, so no parser is left to take this text.
        QTest::newRow("lone point") << ".pt" << false << normal << 50 << pt << -1 << sans;
        // The blank keeps this from being a size, but digits and blanks are allowed in a family,
        // so the entire entry becomes the name.
        QTest::newRow("blank before unit") << "1 pt" << true << normal << 50 << pt << -1 << "1 pt";
        // The family parser stops at the hyphen. Nothing can take the "-Serif" that remains, and
        // the text fails as a whole, the 12pt included.
        QTest::newRow("hyphen") << "Sans-Serif, 12pt" << false << normal << 50 << pt << -1 << sans;
        QTest::newRow("empty") << "" << true << normal << 50 << pt << -1 << sans;
        QTest::newRow("commas") << " , ,," << true << normal << 50 << pt << -1 << sans;
        QTest::newRow("oblique, 900, 9px") << "oblique, 900, 9px" << true << int(QFont::StyleOblique) << 90 << -1.0
                                           << 9 << sans;
        // Pixel sizes beyond an int stop at the largest int.
        QTest::newRow("pixels beyond an int") << "99999999999px" << true << normal << 50 << -1.0 << 2147483647 << sans;
        // In contrast to the eleven nines above, which are capped at the largest int, 400 digits
        // are beyond a double and the text fails.
        QTest::newRow("endless pixels") << QString(400, QLatin1Char('9')) + QStringLiteral("px") << false << normal
                                        << 50 << pt << -1 << sans;
        QTest::newRow("endless points") << QString(400, QLatin1Char('9')) + QStringLiteral("pt") << false << normal
                                        << 50 << pt << -1 << sans;
    }

    void fonts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, style);
        QFETCH(int, weight);
        QFETCH(qreal, points);
        QFETCH(int, pixels);
        QFETCH(QString, family);
        // A different font is created first, so anything the factory carried over from one call to
        // the next would show up in the rows that expect defaults.
        StyleSheetFontFactory::create({QStringLiteral("font"), QStringLiteral("oblique, 900, 30px, Courier")});
        // Begins as the wrong answer, so an unwritten flag fails the check.
        bool parsed = !ok;
        const QFont font = StyleSheetFontFactory::create({QStringLiteral("font"), text}, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(int(font.style()), style);
        QCOMPARE(font.weight(), weight);
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.family(), family);
    }

    void fontConstructors()
    {
        bool ok = false;
        QCOMPARE(StyleSheetFontFactory::create({"FONT", "bold"}, &ok).weight(), 75);
        QVERIFY(ok);
        // An empty text is still a second entry, so this counts as a constructor. The list with
        // the name alone does not.
        QVERIFY(StyleSheetFontFactory::isFontConstructor({"Font", ""}));
        QVERIFY(!StyleSheetFontFactory::isFontConstructor({"font"}));
        // A refused list gives the application's default font, and the flag from the successful
        // call above is reset to false.
        QCOMPARE(StyleSheetFontFactory::create({"font"}, &ok), QFont());
        QVERIFY(!ok);
        QVERIFY(!StyleSheetFontFactory::isFontConstructor({"pen", "bold"}));
    }

    void fontStartsFromTheCurrentDefault()
    {
        // Kept because the application font is shared by the whole test program.
        const QFont before = QApplication::font();
        const QStringList bold = {QStringLiteral("font"), QStringLiteral("bold")};
        // Creating a font before the change matters: a default remembered from this first call
        // would make the later one return the old family.
        QCOMPARE(StyleSheetFontFactory::create(bold).family(), before.family());
        QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
        const QFont font = StyleSheetFontFactory::create(bold);
        // Put back before the checks, because a failing QCOMPARE returns from the function at once
        // and would leave the other font to the tests that follow.
        QApplication::setFont(before);
        QCOMPARE(font.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(font.pointSizeF(), 10.0);
        QCOMPARE(font.weight(), 75);
    }

    void fontElements_data()
    {
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("rest");
        // What the parser's getter must return afterwards, as text so that one column serves
        // numbers, styles and names. After a refusal it is the factory's initial value, such as -1
        // for sizes or 50 for the weight.
        QTest::addColumn<QString>("value");
        const auto add = [](const char* parser, const QString& text, bool taken, const QString& rest,
                            const QString& value) {
            QTest::addRow("%s \"%s\"", parser, qPrintable(text)) << parser << text << taken << rest << value;
        };
        // The two lists are matched by index: 02.1pt is 2.1, and both .2pt and 0.20pt are 0.2.
        // They have to be extended together.
        const QStringList points = {"1pt", "2.0pt", "0.2pt", "02.1pt", ".2pt", "0.20pt", "02pt"};
        const QStringList pointValues = {"1", "2", "0.2", "2.1", "0.2", "0.2", "2"};
        for (int i = 0; i < points.size(); ++i)
            add("point", points.at(i), true, "", pointValues.at(i));
        for (const char* text : {"1 pt", "02 pt", "2.0", "pt", "2.0pt a", "2.0pta", "a 2.0pt", "big"})
            add("point", text, false, text, "-1");
        add("pixel", "1px", true, "", "1");
        add("pixel", "02px, bold", true, "bold", "2");
        // Pixel sizes are whole numbers, so 2.0px is refused here, while 2.0pt is a valid point
        // size and a pen width may have decimals.
        for (const char* text : {"1", "2.0px", "0.2px", ".2px", "1 px", "02 px", "2.0px a", "2.0pxa", "a 2.0px"})
            add("pixel", text, false, text, "-1");
        add("pixel", "px", false, "", "-1"); // gone all the same
        // Paired by index with the values below. The hundreds shrink to a tenth, the two words
        // take Qt 5's own values.
        const QStringList weights = {"normal", "bold", "100", "200", "300", "400", "500", "600", "700", "800", "900"};
        const QStringList weightValues = {"50", "75", "10", "20", "30", "40", "50", "60", "70", "80", "90"};
        for (int i = 0; i < weights.size(); ++i)
            add("weight", weights.at(i), true, "", weightValues.at(i));
        // Only the nine round hundreds are known. "100100" shows that one at the start of a longer
        // number is not picked out.
        for (const char* text : {"10", "1000", "0100", "100100", "heavy"})
            add("weight", text, false, text, "50");
        for (const char* text : {"normal", "italic", "oblique"})
            add("style", text, true, "", text);
        for (const char* text : {"oblique normal", "slanted"})
            add("style", text, false, text, "normal");
        add("family", "courier", true, "", "courier");
        add("family", "Courier", true, "", "Courier");
        add("family", "courier [abc]", true, "", "courier [abc]");
        add("family", "courier[abc]", true, "", "courier[abc]");
        // A bracketed part closes the family name, so 12pt is left for the size even though no
        // comma separates them.
        add("family", "courier [abc] 12pt", true, "12pt", "courier [abc]");
        // Without brackets, blanks and digits belong to the name, so a missing comma makes 12pt
        // part of the family.
        add("family", "Courier New 12pt", true, "", "Courier New 12pt");
        // Unlike the other elements, a family need not reach a comma: it takes what it can and
        // leaves the rest. This is why "Sans-Serif, 12pt" fails as a whole in fonts_data().
        add("family", "Sans-Serif", true, "-Serif", "Sans");
        add("family", "[abc]", false, "[abc]", "");
        add("family", "*courier", false, "*courier", "");
        // Blanks and word characters as Unicode knows them.
        add("point", "\u00a012pt", true, "", "12");
        add("pixel", "\t9px", true, "", "9");
        add("style", "\u2003italic", true, "", "italic");
        add("weight", " bold", true, "", "75");
        add("family", "\u00e9t\u00e9", true, "", "\u00e9t\u00e9");
        add("family", "\u2003Courier", true, "", "Courier");
        // The name has to start with a word character, so a hyphen, a star or a bracket in front
        // refuses it without touching the text.
        add("family", "-Courier", false, "-Courier", "");
    }

    // The scanners that decide plain elements without their patterns find
    // what the patterns find, over heads, bodies and ends combined; plain
    // ASCII they decide alone.
    void scannersAgreeWithPatterns_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // A lookahead: an element must be followed by a comma or the end, with blanks allowed
        // between, but none of that belongs to the match. The lengths compared later therefore
        // exclude the separator.
        const QString end = QStringLiteral("(?=\\s*(?:,|$))");
        const struct
        {
            const char* name;
            QString pattern;
        } elements[] = {
            {"line", "^\\s*(solid|dashed|dotted|dot-dash)" + end},
            {"cap", "^\\s*(flat|square|round)" + end},
            {"join", "^\\s*(miter|bevel|curve|svg-miter)" + end},
            {"style", "^\\s*(normal|italic|oblique)" + end},
            {"weight", "^\\s*(normal|bold|100|200|300|400|500|600|700|800|900)" + end},
            {"name", "\\s*([a-z]+)" + end},
            {"width", "(?=[0-9.])([0-9]*(?:\\.[0-9]*)?)px" + end},
            {"point", "^\\s*(?=[0-9.])([0-9]*(?:\\.[0-9]*)?)pt" + end},
            {"hex", "\\#((?:[0-9a-fA-F]{2}){3})" + end},
        };
        // Nothing, ASCII blanks, Unicode blanks, and two characters that can't start an element.
        // Together they show where leading blanks are skipped and where they are not.
        const QStringList heads = {"", " ", "\t\n", "\u00a0", "\u2003 ", ",", "x"};
        // Next to valid elements stand near misses: "dot" is the beginning of dot-dash, "9000"
        // runs past 900, "#a0a0a" is one digit short and "#a0a0a0f" one too long.
        const QStringList bodies = {"solid", "dashed", "dotted", "dot-dash", "dot", "dottedx", "flat", "svg-miter",
                                    "miter", "normal", "italic", "bold", "900", "90", "9000", "red", "Red",
                                    "redd", "\u00e9t\u00e9", "9pt", "9.5pt", ".pt", "1.2.3pt", "pt", "12px",
                                    "1.px", ".5px", "1.2.3px", "px", "1pxx", "#a0a0a0", "#A0b0C0", "#a0a0a",
                                    "#a0a0a0f", "#g0a0a0", "#"};
        // The line feeds test where a pattern's end-of-text mark matches, and U+00A0, U+2003 and
        // U+0085 are blanks only to Unicode rules. The hyphen, point and semicolon must not count
        // as an end.
        const QStringList ends = {"", ",", " ,", " \n", "\n", " x", ",x", "\u00a0", "\u2003,", "\u0085", "-", ".", ";"};
        // All combinations are built: 9 elements, 7 heads, 36 bodies and 13 ends make 29484 rows.
        // One more body adds 819.
        for (const auto& element : elements) {
            for (const QString& head : heads) {
                for (const QString& body : bodies) {
                    for (const QString& tail : ends) {
                        const QString text = head + body + tail;
                        QTest::addRow("%s \"%s\"", element.name, qPrintable(visible(text)))
                            << QString::fromLatin1(element.name) << element.pattern << text;
                    }
                }
            }
        }
    }

    void scannersAgreeWithPatterns()
    {
        using namespace Corvane::PrivateStyleSheetAdapter;
        QFETCH(QString, element);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        Head scanned;
        // The keyword lists in this chain repeat the alternatives of the patterns in the data
        // function. A keyword added to one side only shows up as a disagreement.
        if (element == QLatin1String("line"))
            scanned = keywordAtHead(text, {"solid", "dashed", "dotted", "dot-dash"});
        else if (element == QLatin1String("cap"))
            scanned = keywordAtHead(text, {"flat", "square", "round"});
        else if (element == QLatin1String("join"))
            scanned = keywordAtHead(text, {"miter", "bevel", "curve", "svg-miter"});
        else if (element == QLatin1String("style"))
            scanned = keywordAtHead(text, {"normal", "italic", "oblique"});
        else if (element == QLatin1String("weight"))
            scanned = keywordAtHead(text, {"normal", "bold", "100", "200", "300", "400", "500", "600", "700",
                                           "800", "900"});
        else if (element == QLatin1String("name"))
            scanned = lowerCaseWordAtHead(text);
        else if (element == QLatin1String("width"))
            scanned = numberAtHead(text, QLatin1String("px"), false);
        else if (element == QLatin1String("point"))
            scanned = numberAtHead(text, QLatin1String("pt"), true);
        else
            scanned = hexColorAtHead(text);

        // Decides how strict the next check is. For pure ASCII the scanner must reach a verdict
        // itself; with any other character it may answer Undecided.
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii)
            QVERIFY(scanned.state != Head::Undecided);
        // The reference: the pattern is run on the same text, whatever the scanner said.
        const QRegularExpression reference = compilePattern(pattern);
        const QRegularExpressionMatch match = matchAtHead(reference, text);
        // Takes the scanner's verdict along with the pattern, so that an Undecided one can still
        // be settled. The outcome has to equal the reference in both cases.
        const Head head = headOf(scanned, reference, text);
        QCOMPARE(head.state == Head::Present, match.hasMatch());
        if (match.hasMatch()) {
            // The length covers leading blanks and unit, the value only the captured part. For "
            // solid ," that is 6 and "solid", for "12px" it is 4 and "12".
            QCOMPARE(head.length, match.capturedLength(0));
            QCOMPARE(head.value, match.captured(1));
        }
    }

    void fontElements()
    {
        QFETCH(QString, parser);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, rest);
        QFETCH(QString, value);
        // A new factory for each row, so a refused element leaves the initial value to be read
        // below and not one from an earlier row.
        StyleSheetFontFactory factory;
        QString remaining = text;
        QCOMPARE((factory.*fontParser(parser))(remaining), taken);
        QCOMPARE(remaining, rest);
        QString read;
        // Chooses the getter that belongs to the parser. The style's number serves as index into a
        // list of names, which works because QFont numbers normal, italic and oblique 0, 1 and 2.
        if (parser == QLatin1String("point"))
            read = QString::number(factory.pointSize());
        else if (parser == QLatin1String("pixel"))
            read = QString::number(factory.pixelSize());
        else if (parser == QLatin1String("weight"))
            read = QString::number(factory.weight());
        else if (parser == QLatin1String("style"))
            read = QStringList{"normal", "italic", "oblique"}.at(int(factory.style()));
        else
            read = factory.family();
        QCOMPARE(read, value);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
CORVANE_UI_TEST_MAIN(TestStyleSheetParsers)
#include "tst_stylesheetparsers.moc"

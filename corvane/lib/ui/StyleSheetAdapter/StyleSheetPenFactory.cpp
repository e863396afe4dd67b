/*
 * Parses the text of a pen value into the fields of a working pen and builds the QPen from them.
 * create() asks the thread's cache first and otherwise runs parse(), which hands parseArgument()
 * to parseArguments(); the element parsers then try the head of the text in a fixed order. A
 * parser compares the opening characters, lets headOf() or matchAtHead() settle the match, cuts
 * the argument off and stores its value in a field. The patterns and word tables are shared and
 * constant, while the fields belong to one factory.
 */
#include "StyleSheetPenFactory.h"

#include "SpecificationText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace Corvane {
namespace PrivateStyleSheetAdapter {

namespace {

// The values index PenGrammar::patterns, so their order must be that of the texts array in the
// constructor; PatternCount stays last because it gives the size of both arrays.
enum Pattern {
    RgbInteger,
    RgbFloat,
    RgbaInteger,
    RgbaFloat,
    Hex,
    ColorName,
    HsvInteger,
    HsvFloat,
    HsvaInteger,
    HsvaFloat,
    LineWidth,
    LineStyle,
    CapStyle,
    JoinStyle,
    PatternCount
};

// Compiled once for the whole program; never changed afterwards.
struct PenGrammar
{
    PenGrammar()
    {
        // The lookahead demands a comma or the end of the text after optional blanks without
        // consuming them: in "2px , red" the width matches with length 3, and "2pxx" does not
        // match at all.
        const QString end = QStringLiteral("(?=\\s*(?:,|$))");
        const QString integer = QStringLiteral("\\s*([0-9]+)\\s*");
        // The decimal point is required, which is what separates fractions from integers: "1.0",
        // ".5" and "1." fit, "1" and "2.5" do not. "1.5" fits as well and is refused later in
        // colorFrom().
        const QString fraction = QStringLiteral("\\s*(0*1?\\.[0-9]*)\\s*");
        // Joins count copies of the component with commas between escaped parentheses, so each
        // component is one capture group. Blanks may surround a number but not precede the
        // parenthesis: "rgb( 1, 2 ,3)" fits, "rgb (1,2,3)" does not.
        const auto form = [&end](const char* name, const QString& component, int count) {
            QStringList parts;
            for (int i = 0; i < count; ++i)
                parts << component;
            return QLatin1String(name) + QStringLiteral("\\(") + parts.join(QLatin1Char(',')) + QStringLiteral("\\)")
                   + end;
        };
        // In the width pattern both parts of the number are optional, so its lookahead asks for at
        // least one digit or point; without it a bare "px" would pass as a width.
        const QString texts[PatternCount] = {
            form("rgb", integer, 3),
            form("rgb", fraction, 3),
            form("rgba", integer, 4),
            form("rgba", fraction, 4),
            QStringLiteral("\\#((?:[0-9a-fA-F]{2}){3})") + end,
            QStringLiteral("\\s*([a-z]+)") + end,
            form("hsv", integer, 3),
            form("hsv", fraction, 3),
            form("hsva", integer, 4),
            form("hsva", fraction, 4),
            QStringLiteral("(?=[0-9.])([0-9]*(?:\\.[0-9]*)?)px") + end,
            QStringLiteral("^\\s*(solid|dashed|dotted|dot-dash)") + end,
            QStringLiteral("^\\s*(flat|square|round)") + end,
            QStringLiteral("^\\s*(miter|bevel|curve|svg-miter)") + end,
        };
        for (int i = 0; i < PatternCount; ++i)
            patterns[i] = compilePattern(texts[i]);

        lineStyles = {{QStringLiteral("solid"), Qt::SolidLine},
                      {QStringLiteral("dashed"), Qt::DashLine},
                      {QStringLiteral("dotted"), Qt::DotLine},
                      {QStringLiteral("dot-dash"), Qt::DashDotLine}};
        capStyles = {{QStringLiteral("flat"), Qt::FlatCap},
                     {QStringLiteral("square"), Qt::SquareCap},
                     {QStringLiteral("round"), Qt::RoundCap}};
        // The words of the three style tables are distinct and none is a colour name, so a word
        // alone tells its kind: "round" is the cap, and the round join goes by "curve".
        joinStyles = {{QStringLiteral("miter"), Qt::MiterJoin},
                      {QStringLiteral("bevel"), Qt::BevelJoin},
                      {QStringLiteral("curve"), Qt::RoundJoin},
                      {QStringLiteral("svg-miter"), Qt::SvgMiterJoin}};
        // Qt knows exactly the SVG 1.1 colour keywords, and the CSS word for
        // a transparent colour besides, which is no colour name here.
        const QStringList names = QColor::colorNames();
        for (const QString& name : names) {
            if (name != QLatin1String("transparent"))
                colors.insert(name, QColor(name).rgba());
        }
    }

    QRegularExpression patterns[PatternCount];
    QHash<QString, Qt::PenStyle> lineStyles;
    QHash<QString, Qt::PenCapStyle> capStyles;
    QHash<QString, Qt::PenJoinStyle> joinStyles;
    QHash<QString, QRgb> colors;
};

const PenGrammar& grammar()
{
    static const PenGrammar instance;
    return instance;
}

// What a text must begin with for a colour pattern to match at its head;
// a text that does not is no such colour, and the pattern is never run (nor
// compiled) for it.
QLatin1String colorOpening(int pattern)
{
    // Integer and fraction forms share an opening, so the pattern must tell them apart; the
    // parenthesis keeps "rgb(" from accepting a text that begins with "rgba(".
    switch (pattern) {
    case RgbInteger:
    case RgbFloat:
        return QLatin1String("rgb(");
    case RgbaInteger:
    case RgbaFloat:
        return QLatin1String("rgba(");
    case HsvInteger:
    case HsvFloat:
        return QLatin1String("hsv(");
    case HsvaInteger:
    case HsvaFloat:
        return QLatin1String("hsva(");
    case Hex:
        return QLatin1String("#");
    default:
        return QLatin1String();
    }
}

} // namespace

// Only the brush comes from defaultPen(). The other fields start from the initial values in the
// class, which must stay equal to those in defaultPen(), or a text that leaves out an argument
// would get another default than a failed create().
StyleSheetPenFactory::StyleSheetPenFactory()
    : m_brush(defaultPen().brush())
{
}

QPen StyleSheetPenFactory::defaultPen()
{
    return QPen(QBrush(Qt::black), 0.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

bool StyleSheetPenFactory::isPenConstructor(const QStringList& list)
{
    return isConstructor(list, QStringLiteral("pen"));
}

QPen StyleSheetPenFactory::create(const QStringList& list, bool* ok)
{
    bool success = false;
    QPen result = defaultPen();
    if (isPenConstructor(list)) {
        // A restyle sends the same few texts again and again: each is parsed
        // once per thread.
        thread_local SpecificationCache<QPen> parsed;
        if (!parsed.find(list.at(1), &result, &success)) {
            StyleSheetPenFactory factory;
            success = factory.parse(list.at(1));
            // A failed parse may have set some fields already, so the result stays the default pen
            // instead of a half-read one.
            if (success)
                result = factory.pen();
            // Failures are stored too, so a bad text found in the cache is not parsed again.
            parsed.insert(list.at(1), result, success);
        }
    }
    if (ok)
        *ok = success;
    // Applied after the cache and on each path, so default and parsed pens alike keep their width
    // in device pixels whatever the painter's scale.
    result.setCosmetic(true);
    return result;
}

QHash<QString, QRgb> StyleSheetPenFactory::colorNames()
{
    return grammar().colors;
}

QPen StyleSheetPenFactory::pen() const
{
    return QPen(m_brush, m_width, m_lineStyle, m_capStyle, m_joinStyle);
}

bool StyleSheetPenFactory::parse(const QString& text)
{
    return parseArguments(text, [this](QString& rest) { return parseArgument(rest); });
}

bool StyleSheetPenFactory::parseArgument(QString& text)
{
    // Every parser has its turn, each on what the one before left.
    bool taken = parsePenBrush(text);
    // The parser stands to the left of ||, as the other order would skip it once something was
    // taken. One pass reads "red, 2px, dashed" whole; "dashed, 2px, red" needs three, because the
    // order of the parsers is fixed.
    taken = parsePenLineWidth(text) || taken;
    taken = parsePenLineStyle(text) || taken;
    taken = parsePenCapStyle(text) || taken;
    taken = parsePenJoinStyle(text) || taken;
    return taken;
}

bool StyleSheetPenFactory::parsePenBrush(QString& text)
{
    bool taken = parseHexColor(text);
    taken = parseColorString(text) || taken;
    taken = parseRgb(text) || taken;
    taken = parseRgbF(text) || taken;
    taken = parseRgba(text) || taken;
    taken = parseRgbaF(text) || taken;
    taken = parseHsv(text) || taken;
    taken = parseHsvF(text) || taken;
    taken = parseHsva(text) || taken;
    taken = parseHsvaF(text) || taken;
    return taken;
}

void StyleSheetPenFactory::removeFirstArgument(QString& text, int count)
{
    PrivateStyleSheetAdapter::removeFirstArgument(text, count);
}

bool StyleSheetPenFactory::parseHexColor(QString& text)
{
    if (!text.startsWith(colorOpening(Hex)))
        return false;
    const Head head = headOf(hexColorAtHead(text), grammar().patterns[Hex], text);
    if (head.state != Head::Present)
        return false;
    const QString digits = head.value;
    removeFirstArgument(text, head.length);
    // "#ff8000" splits into "ff", "80" and "00" and gives 255, 128 and 0.
    m_brush.setColor(createRgbColor(digits.mid(0, 2), digits.mid(2, 2), digits.mid(4, 2), 16));
    return true;
}

bool StyleSheetPenFactory::parseColorString(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("abcdefghijklmnopqrstuvwxyz")))
        return false;
    const Head head = headOf(lowerCaseWordAtHead(text), grammar().patterns[ColorName], text);
    if (head.state != Head::Present)
        return false;
    // An unknown word may be a style name that a later parser takes.
    const auto found = grammar().colors.constFind(head.value.trimmed());
    if (found == grammar().colors.constEnd())
        return false;
    removeFirstArgument(text, head.length);
    m_brush.setColor(QColor::fromRgba(found.value()));
    return true;
}

bool StyleSheetPenFactory::parseColorForm(QString& text, int pattern, bool hsv, int base)
{
    if (!text.startsWith(colorOpening(pattern)))
        return false;
    const QRegularExpressionMatch match = matchAtHead(grammar().patterns[pattern], text);
    if (!match.hasMatch())
        return false;
    // Entry 0 is the whole match; after it come three or four components, and a fourth means
    // alpha.
    const QStringList parts = match.capturedTexts().mid(1);
    // The argument is cut before its numbers are checked, so one with a component out of range,
    // like "rgb(300, 0, 0)", counts as taken and gives the brush an invalid colour.
    removeFirstArgument(text, match.capturedLength(0));
    if (parts.size() == 4)
        m_brush.setColor(hsv ? createHsvaColor(parts.at(0), parts.at(1), parts.at(2), parts.at(3), base)
                             : createRgbaColor(parts.at(0), parts.at(1), parts.at(2), parts.at(3), base));
    else
        m_brush.setColor(hsv ? createHsvColor(parts.at(0), parts.at(1), parts.at(2), base)
                             : createRgbColor(parts.at(0), parts.at(1), parts.at(2), base));
    return true;
}

bool StyleSheetPenFactory::parseRgb(QString& text)
{
    // Components run from 0 to 255. Integers and fractions do not mix: "rgb(1.0, 0, 0)" fits
    // neither this form nor that of parseRgbF().
    return parseColorForm(text, RgbInteger, false, 10);
}

bool StyleSheetPenFactory::parseRgbF(QString& text)
{
    return parseColorForm(text, RgbFloat, false, 0);
}

bool StyleSheetPenFactory::parseRgba(QString& text)
{
    return parseColorForm(text, RgbaInteger, false, 10);
}

bool StyleSheetPenFactory::parseRgbaF(QString& text)
{
    return parseColorForm(text, RgbaFloat, false, 0);
}

bool StyleSheetPenFactory::parseHsv(QString& text)
{
    // The hue is in degrees and the other two run to 255: "hsv(120, 255, 255)" is pure green.
    return parseColorForm(text, HsvInteger, true, 10);
}

bool StyleSheetPenFactory::parseHsvF(QString& text)
{
    // The hue is a fraction of the full circle, so 0.5 is 180 degrees and "hsv(0.5, 1.0, 1.0)" is
    // cyan.
    return parseColorForm(text, HsvFloat, true, 0);
}

bool StyleSheetPenFactory::parseHsva(QString& text)
{
    return parseColorForm(text, HsvaInteger, true, 10);
}

bool StyleSheetPenFactory::parseHsvaF(QString& text)
{
    return parseColorForm(text, HsvaFloat, true, 0);
}

bool StyleSheetPenFactory::parsePenLineWidth(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("0123456789."), false))
        return false;
    const Head head = headOf(numberAtHead(text, QLatin1String("px"), false), grammar().patterns[LineWidth], text);
    if (head.state != Head::Present)
        return false;
    bool converted = false;
    const qreal width = head.value.toDouble(&converted);
    removeFirstArgument(text, head.length);
    // A lone decimal point is taken but changes nothing; digits without end
    // (beyond a double) are no width.
    if (!converted)
        return !std::any_of(head.value.cbegin(), head.value.cend(), [](QChar c) { return c.isDigit(); });
    // QPen gives its width as a whole number of pixels (an int): a width
    // beyond that, or endless digits read as infinity, fails the pen.
    if (!(width <= qreal(std::numeric_limits<int>::max())))
        return false;
    m_width = width;
    return true;
}

bool StyleSheetPenFactory::parsePenLineStyle(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("sd")))
        return false;
    // A line style word appears in the opening letters above, this list, the pattern and the
    // table; a new one must go into all four. The cap and join parsers are built the same way.
    const Head head = headOf(keywordAtHead(text, {"solid", "dashed", "dotted", "dot-dash"}), grammar().patterns[LineStyle], text);
    if (head.state != Head::Present)
        return false;
    // A word missing from the table would leave the current style as it is.
    m_lineStyle = grammar().lineStyles.value(head.value, m_lineStyle);
    removeFirstArgument(text, head.length);
    return true;
}

bool StyleSheetPenFactory::parsePenCapStyle(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("fsr")))
        return false;
    const Head head = headOf(keywordAtHead(text, {"flat", "square", "round"}), grammar().patterns[CapStyle], text);
    if (head.state != Head::Present)
        return false;
    m_capStyle = grammar().capStyles.value(head.value, m_capStyle);
    removeFirstArgument(text, head.length);
    return true;
}

bool StyleSheetPenFactory::parsePenJoinStyle(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("mbcs")))
        return false;
    const Head head = headOf(keywordAtHead(text, {"miter", "bevel", "curve", "svg-miter"}), grammar().patterns[JoinStyle], text);
    if (head.state != Head::Present)
        return false;
    m_joinStyle = grammar().joinStyles.value(head.value, m_joinStyle);
    removeFirstArgument(text, head.length);
    return true;
}

namespace {

enum class Model { Rgb, Hsv };

// Every component converts or the colour stays invalid. Integer components
// go to QColor unchecked: QColor refuses what is out of its range, and the
// colour then stays invalid too. Without an alpha component the colour is opaque.
QColor colorFrom(Model model, const QStringList& texts, int base)
{
    QColor color;
    qreal f[4] = {0.0, 0.0, 0.0, 1.0};
    int n[4] = {0, 0, 0, 255};
    for (int i = 0; i < texts.size(); ++i) {
        bool converted = false;
        // Base 16 serves the hex digits and 10 the written integers; toUInt() fails on a number
        // too large for an unsigned int.
        if (base > 0)
            n[i] = int(texts.at(i).toUInt(&converted, base));
        else
            f[i] = texts.at(i).toDouble(&converted);
        if (!converted)
            return color;
        // Qt 5 takes fractions above 1.0 as an extended-range colour where the
        // grammar has always meant a refused one.
        if (base <= 0 && (f[i] < 0.0 || f[i] > 1.0))
            return color;
    }
    // The base tells again which array was filled, n for integers or f for fractions; the other
    // still holds its start values.
    if (model == Model::Rgb && base > 0)
        color.setRgb(n[0], n[1], n[2], n[3]);
    else if (model == Model::Rgb)
        color.setRgbF(f[0], f[1], f[2], f[3]);
    else if (base > 0)
        color.setHsv(n[0], n[1], n[2], n[3]);
    else
        color.setHsvF(f[0], f[1], f[2], f[3]);
    return color;
}

} // namespace

QColor StyleSheetPenFactory::createRgbColor(const QString& red, const QString& green, const QString& blue,
                                            int base) const
{
    return colorFrom(Model::Rgb, {red, green, blue}, base);
}

QColor StyleSheetPenFactory::createRgbaColor(const QString& red, const QString& green, const QString& blue,
                                             const QString& alpha, int base) const
{
    // Alpha comes last and uses the scale of the other components: about half opaque is 128 as an
    // integer and 0.5 as a fraction.
    return colorFrom(Model::Rgb, {red, green, blue, alpha}, base);
}

QColor StyleSheetPenFactory::createHsvColor(const QString& hue, const QString& saturation, const QString& value,
                                            int base) const
{
    return colorFrom(Model::Hsv, {hue, saturation, value}, base);
}

QColor StyleSheetPenFactory::createHsvaColor(const QString& hue, const QString& saturation, const QString& value,
                                             const QString& alpha, int base) const
{
    return colorFrom(Model::Hsv, {hue, saturation, value, alpha}, base);
}

} // namespace PrivateStyleSheetAdapter
} // namespace Corvane

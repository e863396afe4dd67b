/*
 * Turns a font constructor from a style sheet, a name and an argument text, into a QFont. create()
 * fills a factory's fields from the default font and lets parse() overwrite them, pass by pass,
 * with what the text names. Each parser looks only at the head of the remaining text and removes
 * what it takes, so the order of the parsers decides how an ambiguous word is read. The fields
 * reach the QFont only when the whole text has been consumed.
 */
#include "StyleSheetFontFactory.h"

#include "SpecificationText.h"

#include "corvane/lib/core/util/Saturating.h"

#include <QHash>

#include <cmath>

namespace Corvane {
namespace PrivateStyleSheetAdapter {

namespace {

// Compiled once for the whole program; never changed afterwards.
struct FontGrammar
{
    // The first group of each pattern is the value the parsers read. The closing lookahead demands
    // a comma or the end without consuming it, so "boldface" is not the weight "bold" and is left
    // for the family.
    FontGrammar()
        : style(compilePattern(QStringLiteral("^\\s*(normal|italic|oblique)(?=\\s*(?:,|$))")))
        // The lookahead after the family imposes nothing (it may be absent),
        // so whatever follows stays for the next pass.
        , family(compilePattern(QStringLiteral("^\\s*((?:\\w|\\s)+(?:\\[(?:\\w|\\s)+\\])?)")))
        , pointSize(compilePattern(QStringLiteral("^\\s*(?=[0-9.])([0-9]*(?:\\.[0-9]*)?)pt(?=\\s*(?:,|$))")))
        , pixelSize(compilePattern(QStringLiteral("^\\s*([0-9]*)px(?=\\s*(?:,|$))")))
        , weight(compilePattern(
              QStringLiteral("^\\s*(normal|bold|100|200|300|400|500|600|700|800|900)(?=\\s*(?:,|$))")))
        , styles({{QStringLiteral("normal"), QFont::StyleNormal},
                  {QStringLiteral("italic"), QFont::StyleItalic},
                  {QStringLiteral("oblique"), QFont::StyleOblique}})
    {
    }

    QRegularExpression style;
    QRegularExpression family;
    QRegularExpression pointSize;
    QRegularExpression pixelSize;
    QRegularExpression weight;
    QHash<QString, QFont::Style> styles;
};

// A function-local static is built once, even when several threads ask for it first at the same
// time.
const FontGrammar& grammar()
{
    static const FontGrammar instance;
    return instance;
}

} // namespace

StyleSheetFontFactory::StyleSheetFontFactory() = default;

bool StyleSheetFontFactory::isFontConstructor(const QStringList& list)
{
    return isConstructor(list, QStringLiteral("font"));
}

// Anything the text does not name keeps the default font's value. If the list is no font
// constructor or its text does not parse, the result is the unchanged default font and the success
// flag is false.
QFont StyleSheetFontFactory::create(const QStringList& list, bool* ok)
{
    QFont result;
    bool success = false;
    if (isFontConstructor(list)) {
        // A restyle sends the same few texts again and again: each is parsed
        // once per thread and default font (parsing starts from the
        // application's default font, which may change). The cache keeps
        // parsed fields, no QFont, so nothing of it outlives the application.
        thread_local SpecificationCache<StyleSheetFontFactory> parsed;
        const QString key = result.key() + QLatin1Char('\n') + list.at(1);
        StyleSheetFontFactory factory;
        if (!parsed.find(key, &factory, &success)) {
            factory.m_family = result.family();
            factory.m_style = result.style();
            factory.m_weight = result.weight();
            factory.m_pointSize = result.pointSizeF();
            factory.m_pixelSize = -1;
            success = factory.parse(list.at(1));
            // Failures are stored too, so a malformed text is not parsed again at each restyle.
            parsed.insert(key, factory, success);
        }
        if (success) {
            result.setFamily(factory.m_family);
            result.setStyle(factory.m_style);
            result.setWeight(factory.m_weight);
            // At most one size is positive here. With neither, as after "0px", the default font's
            // own size stays.
            if (factory.m_pointSize > 0)
                result.setPointSizeF(factory.m_pointSize);
            else if (factory.m_pixelSize > 0)
                result.setPixelSize(factory.m_pixelSize);
        }
    }
    if (ok)
        *ok = success;
    return result;
}

void StyleSheetFontFactory::removeFirstArgument(QString& text, int count)
{
    // The qualification is needed: the unqualified name would find this member again and recurse
    // without end.
    PrivateStyleSheetAdapter::removeFirstArgument(text, count);
}

bool StyleSheetFontFactory::parse(const QString& text)
{
    return parseArguments(text, [this](QString& rest) { return parseArgument(rest); });
}

// The family comes last because its pattern would also match a keyword or "12pt". From "italic,
// bold, 12pt, Arial" the parsers take one argument each, and a single pass empties the text.
bool StyleSheetFontFactory::parseArgument(QString& text)
{
    // Every parser has its turn, each on what the one before left.
    bool taken = parseStyle(text);
    // The call stands left of the ||, so it runs even when something was already taken; the other
    // way round it would be skipped.
    taken = parseWeight(text) || taken;
    taken = parseSize(text) || taken;
    taken = parseFamily(text) || taken;
    return taken;
}

// Both units are tried, and the later one replaces the earlier: "10pt, 12px" ends with pixel size
// 12 and point size -1.
bool StyleSheetFontFactory::parseSize(QString& text)
{
    bool taken = parsePointSize(text);
    taken = parsePixelSize(text) || taken;
    return taken;
}

bool StyleSheetFontFactory::parseStyle(QString& text)
{
    // The openings are the first letters of the keywords; a new keyword with another first letter
    // would never be tried unless its letter is added here.
    if (!mayOpenWith(text, QLatin1String("nio")))
        return false;
    const Head head = headOf(keywordAtHead(text, {"normal", "italic", "oblique"}), grammar().style, text);
    if (head.state != Head::Present)
        return false;
    // Keyword list, pattern and hash must name the same words: one missing from the hash would be
    // consumed but leave the style as it was.
    m_style = grammar().styles.value(head.value.trimmed(), m_style);
    removeFirstArgument(text, head.length);
    return true;
}

bool StyleSheetFontFactory::parseWeight(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("nb123456789")))
        return false;
    const Head head = headOf(
        keywordAtHead(text, {"normal", "bold", "100", "200", "300", "400", "500", "600", "700", "800", "900"}),
        grammar().weight, text);
    if (head.state != Head::Present)
        return false;
    const QString name = head.value.trimmed();
    removeFirstArgument(text, head.length);
    // The words give QFont's Bold and Normal weights, 75 and 50; numbers are divided by ten, so
    // "700" gives 70.
    if (name == QLatin1String("bold"))
        m_weight = 75;
    else if (name == QLatin1String("normal"))
        m_weight = 50;
    else
        m_weight = name.toInt() / 10;
    return true;
}

bool StyleSheetFontFactory::parsePointSize(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("0123456789.")))
        return false;
    // The digits before or after the point may be absent: ".5pt" reads as 0.5. A sign is not
    // accepted, so "-3pt" fails the whole text.
    const Head head = headOf(numberAtHead(text, QLatin1String("pt"), true), grammar().pointSize, text);
    if (head.state != Head::Present)
        return false;
    // Taken from the text before it is read: a lone decimal point is gone
    // and fails.
    removeFirstArgument(text, head.length);
    bool converted = false;
    const qreal size = head.value.trimmed().toDouble(&converted);
    // Digits without end read as infinity, which is no size.
    if (!converted || !std::isfinite(size))
        return false;
    m_pointSize = size;
    m_pixelSize = -1;
    return true;
}

bool StyleSheetFontFactory::parsePixelSize(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("0123456789p")))
        return false;
    // The pattern runs directly here because numberAtHead() would accept a fraction, while pixel
    // sizes are whole digits: "12.5px" does not match.
    const QRegularExpressionMatch match = matchAtHead(grammar().pixelSize, text);
    if (!match.hasMatch())
        return false;
    removeFirstArgument(text, match.capturedLength(0));
    bool converted = false;
    const double size = match.captured(1).trimmed().toDouble(&converted);
    if (!converted)
        return false;
    m_pixelSize = truncateSaturating<int>(size);
    m_pointSize = -1.0;
    return true;
}

// Takes word characters and blanks, then optionally one bracketed part: "Open Sans [Maker], 9pt"
// gives the family "Open Sans [Maker]" and leaves "9pt". A hyphen ends the name, and since no
// parser accepts one at the head, the text then fails.
bool StyleSheetFontFactory::parseFamily(QString& text)
{
    if (!mayOpenWith(text, QLatin1String("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_")))
        return false;
    const QRegularExpressionMatch match = matchAtHead(grammar().family, text);
    if (!match.hasMatch())
        return false;
    m_family = match.captured(1).trimmed();
    removeFirstArgument(text, match.capturedLength(0));
    return true;
}

} // namespace PrivateStyleSheetAdapter
} // namespace Corvane

#pragma once
// Thread: GUI thread.
// What the pen and font specification parsers share: the constructor test,
// argument splitting, the parse loop and the head match of an element.

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace Corvane {
namespace PrivateStyleSheetAdapter {

/// Exactly two entries (name and text), the name @p word in any letter case.
inline bool isConstructor(const QStringList& list, const QString& word)
{
    return list.size() == 2 && list.at(0).compare(word, Qt::CaseInsensitive) == 0;
}

/**
 * Drops the first @p count characters of @p text, then blanks and commas:
 * a run of commas, with or without blanks between them, is one separator,
 * so the next argument starts at the first character.
 */
inline void removeFirstArgument(QString& text, int count)
{
    if (text.isEmpty())
        return;
    text = text.mid(count).trimmed();
    while (text.startsWith(QLatin1Char(','))) {
        text.remove(0, 1);
        text = text.trimmed();
    }
}

/// Case-sensitive, word characters and blanks as Unicode knows them.
/// Compiled on its first match: a pattern that never runs costs nothing.
inline QRegularExpression compilePattern(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

/**
 * Whether an element whose pattern begins with one of @p openings, after
 * blanks when @p blanks, may stand at the head of @p text. False only where
 * the pattern cannot match: an empty text, or a first character of plain
 * ASCII that is neither such a blank nor an opening. Anything beyond ASCII
 * may be a blank or a word character as Unicode knows them, so the pattern
 * decides. Saves running, and on first use compiling, a pattern that fails.
 */
inline bool mayOpenWith(const QString& text, QLatin1String openings, bool blanks = true)
{
    if (text.isEmpty())
        return false;
    const ushort first = text.at(0).unicode();
    if (first >= 0x80)
        return true;
    if (blanks && (first == ' ' || (first >= '\t' && first <= '\r')))
        return true;
    return openings.contains(QLatin1Char(char(first)));
}

/// A match of @p pattern that begins at the first character of @p text; none otherwise.
inline QRegularExpressionMatch matchAtHead(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
}

/**
 * An element at the head of a text, as its pattern finds it: whether it is
 * there, the length of the whole match and the element's value (the
 * pattern's first group). A pattern compiles, and is JIT-compiled, on its
 * first match, which costs far more than the few elements a style sheet
 * holds; the scanners below decide the plain elements without it. Blanks
 * are Unicode's to the patterns: where a character beyond ASCII stands where
 * a blank or the element's end may, a scanner leaves the head undecided and
 * the pattern decides (headOf()).
 */
struct Head
{
    enum State { Absent, Present, Undecided };
    State state = Absent;
    int length = 0;
    QString value;
};

namespace HeadScan {

inline bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

/// Moves @p i past ASCII blanks; false when a character beyond ASCII stops it.
inline bool skipBlanks(const QString& text, int& i)
{
    for (; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c >= 0x80)
            return false;
        if (c != ' ' && (c < '\t' || c > '\r'))
            return true;
    }
    return true;
}

/// What the end test (?=\s*(?:,|$)) of every element says at @p i.
inline Head::State argumentEndsAt(const QString& text, int i)
{
    if (!skipBlanks(text, i))
        return Head::Undecided;
    return i == text.size() || text.at(i) == QLatin1Char(',') ? Head::Present : Head::Absent;
}

inline Head head(Head::State state, int length = 0, const QString& value = QString())
{
    Head result;
    result.state = state;
    if (state == Head::Present) {
        result.length = length;
        result.value = value;
    }
    return result;
}

} // namespace HeadScan

/// ^\s*(w1|w2|...)(?=\s*(?:,|$)), the words of plain ASCII tried in their order.
inline Head keywordAtHead(const QString& text, std::initializer_list<const char*> words)
{
    int i = 0;
    if (!HeadScan::skipBlanks(text, i))
        return HeadScan::head(Head::Undecided);
    for (const char* word : words) {
        const QLatin1String w(word);
        if (!text.midRef(i).startsWith(w))
            continue;
        const Head::State end = HeadScan::argumentEndsAt(text, i + w.size());
        if (end != Head::Absent)
            return HeadScan::head(end, i + w.size(), w);
    }
    return HeadScan::head(Head::Absent);
}

/// \s*([a-z]+)(?=\s*(?:,|$)) at the head.
inline Head lowerCaseWordAtHead(const QString& text)
{
    int i = 0;
    if (!HeadScan::skipBlanks(text, i))
        return HeadScan::head(Head::Undecided);
    int end = i;
    while (end < text.size() && text.at(end).unicode() >= 'a' && text.at(end).unicode() <= 'z')
        ++end;
    if (end == i)
        return HeadScan::head(Head::Absent);
    return HeadScan::head(HeadScan::argumentEndsAt(text, end), end, text.mid(i, end - i));
}

/**
 * (?=[0-9.])([0-9]*(?:\.[0-9]*)?)unit(?=\s*(?:,|$)) at the head, after
 * \s* when @p blanks: a number of digits and at most one decimal point.
 */
inline Head numberAtHead(const QString& text, QLatin1String unit, bool blanks)
{
    int i = 0;
    if (blanks && !HeadScan::skipBlanks(text, i))
        return HeadScan::head(Head::Undecided);
    int end = i;
    while (end < text.size() && HeadScan::isDigit(text.at(end)))
        ++end;
    if (end < text.size() && text.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < text.size() && HeadScan::isDigit(text.at(end)))
            ++end;
    }
    if (end == i || !text.midRef(end).startsWith(unit))
        return HeadScan::head(Head::Absent);
    return HeadScan::head(HeadScan::argumentEndsAt(text, end + unit.size()), end + unit.size(),
                          text.mid(i, end - i));
}

/// \#((?:[0-9a-fA-F]{2}){3})(?=\s*(?:,|$)) at the head: the six digits.
inline Head hexColorAtHead(const QString& text)
{
    if (text.size() < 7 || text.at(0) != QLatin1Char('#'))
        return HeadScan::head(Head::Absent);
    for (int i = 1; i < 7; ++i) {
        const ushort c = text.at(i).unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return HeadScan::head(Head::Absent);
    }
    return HeadScan::head(HeadScan::argumentEndsAt(text, 7), 7, text.mid(1, 6));
}

/// @p scanned as it is, or as @p pattern finds it (its first group the value) where it is undecided.
inline Head headOf(const Head& scanned, const QRegularExpression& pattern, const QString& text)
{
    if (scanned.state != Head::Undecided)
        return scanned;
    const QRegularExpressionMatch match = matchAtHead(pattern, text);
    return HeadScan::head(match.hasMatch() ? Head::Present : Head::Absent, match.capturedLength(0),
                          match.captured(1));
}

/**
 * The parse loop: trims @p text and drops leading commas, then runs passes
 * (@p pass takes arguments from the head) until nothing is left (true) or a
 * pass takes nothing (false). Blanks and commas alone parse.
 */
template <typename Pass>
bool parseArguments(const QString& text, Pass pass)
{
    QString rest = text;
    removeFirstArgument(rest, 0);
    while (!rest.isEmpty()) {
        if (!pass(rest))
            return false;
    }
    return true;
}

/**
 * Results of whole texts, so a text is parsed once. Results are pure
 * functions of their key, so a cached one is what a new parse would give.
 * Bounded: it starts afresh when full.
 */
template <typename Result>
class SpecificationCache
{
public:
    bool find(const QString& key, Result* result, bool* ok) const
    {
        const auto found = m_results.constFind(key);
        if (found == m_results.constEnd())
            return false;
        *result = found.value().first;
        *ok = found.value().second;
        return true;
    }
    void insert(const QString& key, const Result& result, bool ok)
    {
        if (m_results.size() >= 512)
            m_results.clear();
        m_results.insert(key, qMakePair(result, ok));
    }

private:
    QHash<QString, QPair<Result, bool>> m_results;
};

} // namespace PrivateStyleSheetAdapter
} // namespace Corvane

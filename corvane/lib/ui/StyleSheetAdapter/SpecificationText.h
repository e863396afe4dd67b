#pragma once
// Thread: GUI thread.
// What the pen and font specification parsers share: the constructor test,
// argument splitting, the parse loop and the head match of an element.

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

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

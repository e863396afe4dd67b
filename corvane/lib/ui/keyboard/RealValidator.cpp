/*
 * Adds checks on the written form of a number to QDoubleValidator, together with the matching
 * repairs. validate() stops at the first departure from that form and otherwise hands over to the
 * base class, while fixup() repairs in a fixed order: sign, leading part, trailing point,
 * decimals. The functions for leading zeros share skipPositiveAndNegativeSigns(), so a sign in
 * front does not hide the zeros behind it.
 */
#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <algorithm>

namespace Corvane {

RealValidator::RealValidator(QObject* parent)
    : QDoubleValidator(parent)
{
}

RealValidator::~RealValidator() = default;

QValidator::State RealValidator::validate(QString& text, int& position) const
{
    const QLocale own = locale();
    const QChar point = own.decimalPoint();
    // Intermediate, not Invalid, keeps the text editable: whoever types 1.5 has to pass through
    // "1." on the way.
    if (text.startsWith(point) || text.endsWith(point))
        return Intermediate;
    if (hasLeadingZeros(text))
        return Intermediate;
    if (m_decimalsFixup == RemoveTrailingZeros && hasTrailingZeros(text))
        return Intermediate;
    if (m_signFixup == ForceNegativeSign && top() <= 0 && !text.startsWith(own.negativeSign()))
        return Intermediate;
    return QDoubleValidator::validate(text, position);
}

void RealValidator::fixup(QString& text) const
{
    const QLocale own = locale();
    const QChar point = own.decimalPoint();
    // The sign goes first so that the test for a leading point sees the number: +.5 becomes .5 and
    // then 0.5.
    if (m_signFixup == RemovePositiveSign && text.startsWith(own.positiveSign()))
        text.remove(0, 1);
    else if (m_signFixup == ForceNegativeSign && top() <= 0 && !text.isEmpty()
             && !text.startsWith(own.negativeSign()))
        text.prepend(own.negativeSign());

    if (text.startsWith(point))
        text.prepend(own.zeroDigit());
    else
        removeLeadingZeros(text);

    if (text.endsWith(point)) {
        text.chop(1);
        return;
    }
    if (m_decimalsFixup == PadTrailingZeros)
        padTrailingZeros(text);
    else if (m_decimalsFixup == RemoveTrailingZeros)
        removeTrailingZeros(text);
}

// With two decimals, 7 becomes 7.00, 1.5 becomes 1.50 and 1.239 becomes 1.23; surplus digits are
// cut, not rounded.
void RealValidator::padTrailingZeros(QString& text) const
{
    const QLocale own = locale();
    const int wanted = std::max(decimals(), 0);
    int at = text.indexOf(own.decimalPoint());
    if (at < 0) {
        text.append(own.decimalPoint());
        // The point just added is the last character, so no decimals are counted below.
        at = text.size() - 1;
    }
    const int have = text.size() - at - 1;
    if (have < wanted)
        text.append(QString(wanted - have, own.zeroDigit()));
    else if (have > wanted)
        text.chop(have - wanted);
}

// Zeros count only behind a decimal point: 1.50 has one, 100 has none.
bool RealValidator::hasTrailingZeros(const QString& text)
{
    const QLocale locale;
    if (!text.contains(locale.decimalPoint()))
        return false;
    return text.endsWith(locale.zeroDigit());
}

// The loop ends at the decimal point, so 100.00 gives 2.
int RealValidator::countTrailingZeros(const QString& text)
{
    const QLocale locale;
    const int at = text.indexOf(locale.decimalPoint());
    if (at < 0 || at == text.size() - 1)
        return 0;
    int count = 0;
    for (int i = text.size() - 1; i > at && text.at(i) == locale.zeroDigit(); --i)
        ++count;
    return count;
}

void RealValidator::removeTrailingZeros(QString& text)
{
    const int count = countTrailingZeros(text);
    if (count < 1)
        return;
    text.chop(count);
    // When all decimals were zeros, the point is now the last character and goes too.
    if (text.endsWith(QLocale().decimalPoint()))
        text.chop(1);
}

// Passes over a whole run of signs and returns the index of the first other character, or the size
// when there is none.
int RealValidator::skipPositiveAndNegativeSigns(const QString& text)
{
    const QLocale locale;
    int i = 0;
    while (i < text.size() && (text.at(i) == locale.positiveSign() || text.at(i) == locale.negativeSign()))
        ++i;
    return i;
}

int RealValidator::findLeadingZeros(const QString& text, int& start, int& end)
{
    if (text.size() < 2)
        return 0;
    const QLocale locale;
    const int first = skipPositiveAndNegativeSigns(text);
    // For -00.5 first is 1 and the count reaches 2, then drops to 1 for the zero that stays. For
    // -.5 it is 0, and max() keeps it from becoming -1.
    int count = 0;
    while (first + count < text.size() && text.at(first + count) == locale.zeroDigit())
        ++count;
    // One zero stays before the decimal point, and one of a number that is
    // nothing but zeros: 00 is 0, not an empty text or a lone sign.
    if (first + count == text.size() || text.at(first + count) == locale.decimalPoint())
        count = std::max(count - 1, 0);
    start = first;
    end = first + count - 1;
    return count;
}

void RealValidator::removeLeadingZeros(QString& text)
{
    int start = 0;
    int end = 0;
    const int count = findLeadingZeros(text, start, end);
    if (count > 0)
        text.remove(start, count);
}

bool RealValidator::hasLeadingZeros(const QString& text)
{
    if (text.size() <= 1)
        return false;
    const QLocale locale;
    const int i = skipPositiveAndNegativeSigns(text);
    // A zero in last place, as in -0, is the number itself. 00 does count, since its second
    // character is no decimal point.
    if (i >= text.size() - 1 || text.at(i) != locale.zeroDigit())
        return false;
    return text.at(i + 1) != locale.decimalPoint();
}

} // namespace Corvane

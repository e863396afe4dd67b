#pragma once
// Thread: GUI thread (as any validator of a widget).

#include "corvane/CorvaneExport.h"

#include <QDoubleValidator>

namespace Corvane {

/**
 * A real-number validator that calls a text final only in its canonical
 * form: no leading or trailing decimal point, no leading zeros, and
 * optionally no trailing zeros or a forced sign; its fixup writes that
 * form. Range, decimals and notation are QDoubleValidator's.
 *
 * The member functions use the validator's own locale; the static text
 * functions the application's default locale.
 */
class CORVANE_EXPORT RealValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    enum DecimalsFixup {
        NoDecimalsFixup = 0,
        PadTrailingZeros = 1,   ///< as many decimals as the validator has
        RemoveTrailingZeros = 2 ///< trailing zeros are not final
    };
    enum SignFixup {
        NoSignFixup = 0,
        RemovePositiveSign = 1,
        ForceNegativeSign = 2 ///< while the top of the range is not positive
    };

    explicit RealValidator(QObject* parent = nullptr);
    ~RealValidator() override;

    void setDecimalsFixup(DecimalsFixup fixup) { m_decimalsFixup = fixup; }
    DecimalsFixup decimalsFixup() const { return m_decimalsFixup; }
    void setSignFixup(SignFixup fixup) { m_signFixup = fixup; }
    SignFixup signFixup() const { return m_signFixup; }

    /// Intermediate for a leading or trailing decimal point, leading zeros,
    /// trailing zeros (decimals fixup 2) or a missing forced sign (sign
    /// fixup 2); otherwise QDoubleValidator decides.
    State validate(QString& text, int& position) const override;
    /// Writes the canonical form. A number made only of zeros keeps one.
    void fixup(QString& text) const override;

    /// Exactly decimals() digits after the decimal point, cutting or
    /// filling with zeros; a point is added when there is none.
    void padTrailingZeros(QString& text) const;

    static bool hasTrailingZeros(const QString& text);
    static int countTrailingZeros(const QString& text);
    /// 1.500 becomes 1.5, 2.000 becomes 2; 2 and 2. stay.
    static void removeTrailingZeros(QString& text);
    static int skipPositiveAndNegativeSigns(const QString& text);
    /// The number of superfluous zeros after the signs, from @p start to
    /// @p end (both set only when there are some): a zero before the
    /// decimal point, and the last zero of a number made only of zeros,
    /// are kept.
    static int findLeadingZeros(const QString& text, int& start, int& end);
    /// 007.5 becomes 7.5, -00.5 -0.5, 00 0; 0.5 stays.
    static void removeLeadingZeros(QString& text);
    /// True for 05 and -05, false for 0.5 and 0.
    static bool hasLeadingZeros(const QString& text);

private:
    DecimalsFixup m_decimalsFixup = NoDecimalsFixup;
    SignFixup m_signFixup = NoSignFixup;
};

} // namespace Corvane

#pragma once
// Thread: GUI thread only.

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

namespace Corvane {

class MessageBoxWidget;

/**
 * The digit pad for numbers. It adapts to its validator (a QIntValidator or
 * a QDoubleValidator, RealValidator included): the negative key shows only
 * when negative values are allowed, the decimal point key only for real
 * numbers with decimals; a message under the keys names the allowed range
 * while the input is not acceptable. Leading zeros are stripped as the user
 * types, and the negative sign is added by itself when the range holds no
 * positive values. Giving it the focus puts the focus on "1".
 */
class CORVANE_EXPORT NumericKeyboard : public AbstractOnScreenKeyboard
{
    Q_OBJECT

public:
    explicit NumericKeyboard(QWidget* parent = nullptr);
    ~NumericKeyboard() override;

    QSize sizeHint() const override { return QSize(300, 200); }
    bool hasSymbols() const override { return false; }
    bool hasCapitals() const override { return false; }
    /// The base's, then configureFromValidator().
    void setValidator(const QValidator* validator) override;

    OnScreenKeyboardButton* negativeKey() const { return m_negativeKey; }
    OnScreenKeyboardButton* decimalPointKey() const { return m_decimalPointKey; }
    MessageBoxWidget* outOfRangeMessage() const { return m_message; }

    /// Shows the adaptive keys and writes the range message for the
    /// validator.
    void configureFromValidator();
    /// Shows the message exactly while a typed input is not acceptable.
    void updateOutOfRangeMessage();
    /// The text without its leading zeros; one stays before the decimal
    /// point, and a text of zeros is kept as it is.
    QString removeLeadingZeros(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onNegativeKey();
    void onTextChanged(const QString& text);

private:
    void build();

    OnScreenKeyboardButton* m_negativeKey = nullptr;
    OnScreenKeyboardButton* m_decimalPointKey = nullptr;
    MessageBoxWidget* m_message;
    bool m_automaticSign = true;
};

} // namespace Corvane

#pragma once
// Thread: GUI thread only.

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

namespace Corvane {

/**
 * The text keyboard: 26 letter keys typing lowercase, uppercase or
 * punctuation by key mode, a digit block with "-", "0" and the locale's
 * decimal point, and Clear, Space and Backspace. Giving it the focus puts
 * the focus on "a".
 */
class CORVANE_EXPORT AlphanumericKeyboard : public AbstractOnScreenKeyboard
{
    Q_OBJECT

public:
    explicit AlphanumericKeyboard(QWidget* parent = nullptr);
    ~AlphanumericKeyboard() override;

    QSize sizeHint() const override;
    bool hasSymbols() const override { return true; }
    bool hasCapitals() const override { return true; }

private:
    void build();
};

} // namespace Corvane

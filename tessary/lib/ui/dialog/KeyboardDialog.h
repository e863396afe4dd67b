#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include <QPointer>

class QIntValidator;

namespace Corvane {
class AbstractOnScreenKeyboard;
class RealValidator;
} // namespace Corvane

namespace Tessary {

/**
 * The modal dialog that shows one of the shared on-screen keyboards
 * ("Input Text"): it puts the caller's text into the keyboard, switches it
 * between letters, capitals and symbols with its soft keys (Accept, Cancel,
 * then Symbols and Shift when the keyboard has them), and enables Accept
 * only while the typed text is acceptable. accept() takes the text as the
 * keyboard's validator fixes it up, and refuses one that is not acceptable.
 *
 * The keyboard belongs to the registry: the dialog gives it back (no
 * parent, hidden, disconnected) when it is torn down, and resets it when
 * the dialog goes, also when it was never shown.
 */
class TESSARY_EXPORT KeyboardDialog : public Dialog
{
    Q_OBJECT

public:
    KeyboardDialog();
    explicit KeyboardDialog(Corvane::AbstractOnScreenKeyboard* keyboard);
    explicit KeyboardDialog(const QString& name);
    ~KeyboardDialog() override;

    void setKeyboard(Corvane::AbstractOnScreenKeyboard* keyboard);
    void setKeyboard(const QString& name);
    Corvane::AbstractOnScreenKeyboard* keyboard() const;
    static bool isAvailable(const QString& name);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setSuffix(const QString& suffix);
    QString suffix() const { return m_suffix; }

    QAction* symbolsAction() const { return m_symbolsAction; }
    QAction* shiftAction() const { return m_shiftAction; }

public slots:
    void accept() override;
    void backspace();
    void toggleSymbols();
    void toggleCaps();
    void updateMenu();
    void updateAccept();

protected:
    void setup() override;
    void tearDown() override;
    void activate() override;
    void deactivate() override;

private:
    void updateToggleCaps();
    void updateToggleSymbols();
    void releaseKeyboard();

    QPointer<Corvane::AbstractOnScreenKeyboard> m_keyboard;
    QString m_text;
    QString m_suffix;
    bool m_symbols = false;
    bool m_capitals = false;
    QAction* m_symbolsAction = nullptr;
    QAction* m_shiftAction = nullptr;
};

/// A keyboard dialog on "numeric" for a real number, with a real validator
/// (made by the dialog unless one is given).
class TESSARY_EXPORT RealNumericKeyboardDialog : public KeyboardDialog
{
    Q_OBJECT

public:
    explicit RealNumericKeyboardDialog(Corvane::RealValidator* validator);
    RealNumericKeyboardDialog(float value, Corvane::RealValidator* validator);
    RealNumericKeyboardDialog(float value, float bottom, float top, int decimals = 6);
    explicit RealNumericKeyboardDialog(float value);
    RealNumericKeyboardDialog(float bottom, float top, int decimals);
    RealNumericKeyboardDialog(float bottom, float top);
    RealNumericKeyboardDialog();
    ~RealNumericKeyboardDialog() override;

    /// Standard notation, 6 decimals, trailing zeros removed, a plus sign
    /// dropped.
    void initializeDefaultValidator();
    Corvane::RealValidator* validator() const { return m_validator; }
    void setValue(float value);
    /// The text as a number; 0 for a text that is none.
    float value() const;

private:
    void useValidator(Corvane::RealValidator* validator);
    void createValidator(bool withRange, float bottom, float top, int decimals);

    Corvane::RealValidator* m_validator = nullptr;
};

/// A keyboard dialog on "numeric" for an integer, with an int validator.
class TESSARY_EXPORT IntegerNumericKeyboardDialog : public KeyboardDialog
{
    Q_OBJECT

public:
    IntegerNumericKeyboardDialog();
    IntegerNumericKeyboardDialog(int bottom, int top);
    explicit IntegerNumericKeyboardDialog(QIntValidator* validator);
    IntegerNumericKeyboardDialog(int value, QIntValidator* validator);
    IntegerNumericKeyboardDialog(int value, int bottom, int top);
    explicit IntegerNumericKeyboardDialog(int value);
    ~IntegerNumericKeyboardDialog() override;

    QIntValidator* validator() const { return m_validator; }
    void setValue(int value);
    int value() const;

private:
    void useValidator(QIntValidator* validator);
    void createValidator(bool withRange, int bottom, int top);

    QIntValidator* m_validator = nullptr;
};

} // namespace Tessary

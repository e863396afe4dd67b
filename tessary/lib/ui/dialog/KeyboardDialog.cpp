/*
 * Lets the user enter text or a number on a shared on-screen keyboard borrowed from the UI
 * controller's factory. setKeyboard() makes the keyboard a child, connects it and hands it the
 * stored text and suffix; setup() falls back to the default keyboard and adds the Symbols and
 * Shift soft keys. Typed text stays in the keyboard until accept() has validated it and copied it
 * to m_text. tearDown() or the destructor detaches the keyboard, so that it is not deleted along
 * with the dialog. The numeric dialogs add a validator, which they take off the keyboard before
 * the base destructor runs.
 */
#include "tessary/lib/ui/dialog/KeyboardDialog.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/keyboard/OnScreenKeyboardFactory.h"

#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"
#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <QAction>
#include <QApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace Tessary {

namespace {

// Null when the application is not a TessaryApplication or has no controller yet, so callers must
// check.
OnScreenKeyboardFactory* registry()
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    UiController* controller = app ? app->controller() : nullptr;
    return controller ? controller->keyboardFactory() : nullptr;
}

const char numericKeyboard[] = "numeric";

} // namespace

// Leaves the keyboard unset; setup() then asks the registry for its default one.
KeyboardDialog::KeyboardDialog()
    : Dialog(AcceptCancel)
{
    setTitle(QStringLiteral("Input Text"));
}

KeyboardDialog::KeyboardDialog(Corvane::AbstractOnScreenKeyboard* keyboard)
    : Dialog(AcceptCancel)
{
    setKeyboard(keyboard);
    setTitle(QStringLiteral("Input Text"));
}

KeyboardDialog::KeyboardDialog(const QString& name)
    : Dialog(AcceptCancel)
{
    setKeyboard(name);
    setTitle(QStringLiteral("Input Text"));
}

KeyboardDialog::~KeyboardDialog()
{
    if (!m_keyboard)
        return;
    // A dialog that was never shown (or is destroyed inside its run) still
    // holds the shared keyboard as its child: it goes back to the registry
    // before the dialog takes its children down.
    releaseKeyboard();
    // Comes after the disconnects in releaseKeyboard(), so a text change caused by the reset
    // cannot call updateAccept() on a dialog being destroyed.
    m_keyboard->reset();
}

Corvane::AbstractOnScreenKeyboard* KeyboardDialog::keyboard() const
{
    return m_keyboard;
}

bool KeyboardDialog::isAvailable(const QString& name)
{
    OnScreenKeyboardFactory* keyboards = registry();
    return keyboards && keyboards->isAvailable(name);
}

void KeyboardDialog::setKeyboard(Corvane::AbstractOnScreenKeyboard* keyboard)
{
    if (keyboard == m_keyboard)
        return;
    if (m_keyboard)
        disconnect(m_keyboard, nullptr, this, nullptr);
    m_keyboard = keyboard;
    if (!keyboard)
        return;
    keyboard->setParent(this);
    // The shared keyboard keeps the mode an earlier dialog left it in; its
    // keys are to show what this dialog's Shift and Symbols keys say.
    using Keyboard = Corvane::AbstractOnScreenKeyboard;
    // Symbols win over capitals when both are on. The mode is set before the connect below, so
    // this change does not reach updateMenu(); setup() calls that itself once the soft keys exist.
    keyboard->setKeyMode(m_symbols ? Keyboard::Symbol : m_capitals ? Keyboard::Uppercase : Keyboard::Lowercase);
    // String-based connects compare signature text, so the argument type must be spelled as the
    // signal declares it; a mismatch shows up only at run time.
    connect(keyboard, SIGNAL(keyModeChanged(AbstractOnScreenKeyboard::KeyMode)), this, SLOT(updateMenu()));
    connect(keyboard->lineEdit(), SIGNAL(textChanged(QString)), this, SLOT(updateAccept()));
    // A null text means none was set, and the keyboard keeps what it holds. An empty but non-null
    // text is passed on.
    if (!m_text.isNull())
        keyboard->setText(m_text);
    if (!m_suffix.isNull())
        keyboard->setSuffix(m_suffix);
}

void KeyboardDialog::setKeyboard(const QString& name)
{
    OnScreenKeyboardFactory* keyboards = registry();
    setKeyboard(keyboards ? keyboards->create(name) : nullptr);
}

// Needs a non-null m_keyboard, which both callers check. The pointer is kept afterwards, so the
// destructor can still reset the keyboard after tearDown().
void KeyboardDialog::releaseKeyboard()
{
    // setKeyboard() connected two senders, the keyboard and its line edit, so each needs its own
    // disconnect.
    disconnect(m_keyboard, nullptr, this, nullptr);
    if (m_keyboard->lineEdit())
        disconnect(m_keyboard->lineEdit(), nullptr, this, nullptr);
    m_keyboard->setParent(nullptr);
    m_keyboard->hide();
}

void KeyboardDialog::setText(const QString& text)
{
    // Remembered as well as forwarded, so that a keyboard set later still receives it.
    m_text = text;
    if (m_keyboard)
        m_keyboard->setText(text);
}

void KeyboardDialog::setSuffix(const QString& suffix)
{
    m_suffix = suffix;
    if (m_keyboard)
        m_keyboard->setSuffix(suffix);
}

void KeyboardDialog::backspace()
{
    if (m_keyboard)
        m_keyboard->backspace();
}

// Does nothing without a keyboard. Refused input leaves the dialog open and m_text unchanged: with
// an integer range of 1 to 10, typing 42 is not Acceptable.
void KeyboardDialog::accept()
{
    if (!m_keyboard)
        return;
    QString typed = m_keyboard->text();
    if (const QValidator* validator = m_keyboard->validator()) {
        // What is kept is the text as the validator writes it, and only an
        // acceptable one ends the dialog.
        validator->fixup(typed);
        int position = 0;
        if (validator->validate(typed, position) != QValidator::Acceptable)
            return;
    } else if (!m_keyboard->hasAcceptableInput()) {
        return;
    }
    m_text = typed;
    Dialog::accept();
}

void KeyboardDialog::toggleSymbols()
{
    m_symbols = !m_symbols;
    if (m_keyboard) {
        using Keyboard = Corvane::AbstractOnScreenKeyboard;
        // The soft keys are not updated here but through keyModeChanged. Leaving symbols goes back
        // to uppercase if capitals are still on.
        m_keyboard->setKeyMode(m_symbols ? Keyboard::Symbol : m_capitals ? Keyboard::Uppercase : Keyboard::Lowercase);
    }
}

void KeyboardDialog::toggleCaps()
{
    m_capitals = !m_capitals;
    // While symbols show, the key mode stays as it is and no signal can be expected, so the soft
    // keys are updated directly. The new capitals state takes effect when symbols are switched
    // off.
    if (m_symbols || !m_keyboard) {
        updateMenu();
        return;
    }
    using Keyboard = Corvane::AbstractOnScreenKeyboard;
    m_keyboard->setKeyMode(m_capitals ? Keyboard::Uppercase : Keyboard::Lowercase);
}

void KeyboardDialog::updateMenu()
{
    updateToggleCaps();
    updateToggleSymbols();
}

void KeyboardDialog::updateToggleCaps()
{
    // The arrow shows what the next press does: down while capitals are on, up while they are off.
    if (m_shiftAction)
        m_shiftAction->setIcon(style()->standardIcon(m_capitals ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
}

void KeyboardDialog::updateToggleSymbols()
{
    if (!m_symbolsAction)
        return;
    if (!m_symbols)
        m_symbolsAction->setText(QStringLiteral("Symbols"));
    else
        m_symbolsAction->setText(m_capitals ? QStringLiteral("ABC") : QStringLiteral("abc"));
}

// Without a keyboard the accept key is disabled. The action is checked because a text change can
// lead here while the dialog is still being constructed.
void KeyboardDialog::updateAccept()
{
    if (acceptAction())
        acceptAction()->setEnabled(m_keyboard && m_keyboard->hasAcceptableInput());
}

void KeyboardDialog::setup()
{
    auto* layout = new QVBoxLayout(this);
    Corvane::ActionTable* table = actions(0);
    if (!m_keyboard) {
        if (OnScreenKeyboardFactory* keyboards = registry())
            setKeyboard(keyboards->createDefault());
    }
    if (m_keyboard) {
        // The cursor moves to the end only if nothing is selected, leaving an existing selection
        // alone.
        if (!m_keyboard->lineEdit()->hasSelectedText())
            m_keyboard->end();
        // releaseKeyboard() hides the keyboard explicitly, and Qt does not show such a child along
        // with its parent.
        m_keyboard->setVisible(true);
        m_keyboard->setFocus(Qt::OtherFocusReason);
        layout->addWidget(m_keyboard);
        // Soft keys are added only for modes the keyboard has; otherwise the action pointers stay
        // null and the update methods skip them.
        if (m_keyboard->hasSymbols())
            m_symbolsAction = table->add(QStringLiteral("Symbols"), this, SLOT(toggleSymbols()));
        if (m_keyboard->hasCapitals())
            m_shiftAction = table->add(QStringLiteral("Shift"), this, SLOT(toggleCaps()));
    }
    updateMenu();
    updateAccept();
}

void KeyboardDialog::tearDown()
{
    if (m_keyboard)
        releaseKeyboard();
}

void KeyboardDialog::activate()
{
    // Comes before the keyboard check, so that the accept key is also disabled when there is no
    // keyboard.
    updateAccept();
    if (!m_keyboard)
        return;
    m_keyboard->setFocus(Qt::OtherFocusReason);
    resize(m_keyboard->maximumSize());
}

void KeyboardDialog::deactivate() {}

// Real numbers.

RealNumericKeyboardDialog::RealNumericKeyboardDialog(Corvane::RealValidator* validator)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    useValidator(validator);
}

RealNumericKeyboardDialog::RealNumericKeyboardDialog(float value, Corvane::RealValidator* validator)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    useValidator(validator);
    setValue(value);
}

RealNumericKeyboardDialog::RealNumericKeyboardDialog(float value, float bottom, float top, int decimals)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    // The validator must exist before setValue(), which takes its notation and decimals from it.
    createValidator(true, bottom, top, decimals);
    setValue(value);
}

RealNumericKeyboardDialog::RealNumericKeyboardDialog(float value)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    // The two zeros are ignored, as no range is asked for; only the 6 decimals count.
    createValidator(false, 0, 0, 6);
    setValue(value);
}

RealNumericKeyboardDialog::RealNumericKeyboardDialog(float bottom, float top, int decimals)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    createValidator(true, bottom, top, decimals);
}

RealNumericKeyboardDialog::RealNumericKeyboardDialog(float bottom, float top)
    : RealNumericKeyboardDialog(bottom, top, 6)
{
}

RealNumericKeyboardDialog::RealNumericKeyboardDialog()
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    createValidator(false, 0, 0, 6);
}

RealNumericKeyboardDialog::~RealNumericKeyboardDialog()
{
    // The keyboard must not keep a validator that goes with this dialog.
    if (keyboard() && keyboard()->validator() == m_validator)
        keyboard()->setValidator(nullptr);
}

// Needs m_validator to be set. createValidator() calls this first, then puts the requested
// decimals over the 6 given here.
void RealNumericKeyboardDialog::initializeDefaultValidator()
{
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    m_validator->setDecimals(6);
    m_validator->setDecimalsFixup(Corvane::RealValidator::RemoveTrailingZeros);
    m_validator->setSignFixup(Corvane::RealValidator::RemovePositiveSign);
}

// The validator is not reparented, so a caller's validator stays the caller's. Null is allowed: it
// clears the keyboard's validator, and setValue() then uses plain number formatting.
void RealNumericKeyboardDialog::useValidator(Corvane::RealValidator* validator)
{
    m_validator = validator;
    if (keyboard())
        keyboard()->setValidator(validator);
}

void RealNumericKeyboardDialog::createValidator(bool withRange, float bottom, float top, int decimals)
{
    // As a child it is deleted with the dialog, after the destructor has taken it off the
    // keyboard.
    m_validator = new Corvane::RealValidator(this);
    initializeDefaultValidator();
    if (keyboard()) {
        if (withRange)
            m_validator->setRange(bottom, top, decimals);
        else
            m_validator->setDecimals(decimals);
        keyboard()->setValidator(m_validator);
    }
}

void RealNumericKeyboardDialog::setValue(float value)
{
    if (!m_validator) {
        setText(QString::number(value));
        return;
    }
    const bool scientific = m_validator->notation() == QDoubleValidator::ScientificNotation;
    // In 'f' format decimals() counts places after the point: 3.14159 with 2 gives "3.14". In 'g'
    // format it counts significant digits: 1234.5 with 3 gives "1.23e+03".
    QString text = QString::number(double(value), scientific ? 'g' : 'f', m_validator->decimals());
    m_validator->fixup(text);
    setText(text);
}

float RealNumericKeyboardDialog::value() const
{
    return float(text().toDouble());
}

// Integers.

IntegerNumericKeyboardDialog::IntegerNumericKeyboardDialog()
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    createValidator(false, 0, 0);
}

// Two integers are a range, not a value with a validator. A literal 0 as second argument also
// lands here, while nullptr selects the validator overload.
IntegerNumericKeyboardDialog::IntegerNumericKeyboardDialog(int bottom, int top)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    createValidator(true, bottom, top);
}

IntegerNumericKeyboardDialog::IntegerNumericKeyboardDialog(QIntValidator* validator)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    useValidator(validator);
}

IntegerNumericKeyboardDialog::IntegerNumericKeyboardDialog(int value, QIntValidator* validator)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    useValidator(validator);
    setValue(value);
}

IntegerNumericKeyboardDialog::IntegerNumericKeyboardDialog(int value, int bottom, int top)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    createValidator(true, bottom, top);
    setValue(value);
}

IntegerNumericKeyboardDialog::IntegerNumericKeyboardDialog(int value)
    : KeyboardDialog(QString::fromLatin1(numericKeyboard))
{
    createValidator(false, 0, 0);
    setValue(value);
}

IntegerNumericKeyboardDialog::~IntegerNumericKeyboardDialog()
{
    // Compares first, so that a different validator set on the shared keyboard in the meantime is
    // left in place.
    if (keyboard() && keyboard()->validator() == m_validator)
        keyboard()->setValidator(nullptr);
}

void IntegerNumericKeyboardDialog::useValidator(QIntValidator* validator)
{
    m_validator = validator;
    if (keyboard())
        keyboard()->setValidator(validator);
}

void IntegerNumericKeyboardDialog::createValidator(bool withRange, int bottom, int top)
{
    m_validator = new QIntValidator(this);
    if (keyboard()) {
        // Without a range the validator keeps Qt's default, which admits every int.
        if (withRange)
            m_validator->setRange(bottom, top);
        keyboard()->setValidator(m_validator);
    }
}

void IntegerNumericKeyboardDialog::setValue(int value)
{
    // The value is not checked against the range here; one outside it is displayed and then
    // refused by accept().
    setText(QString::number(value, 10));
}

int IntegerNumericKeyboardDialog::value() const
{
    // Gives 0 for empty or unreadable text and for numbers that do not fit an int, such as
    // 3000000000.
    return text().toInt(nullptr, 10);
}

} // namespace Tessary

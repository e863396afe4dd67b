/*
 * Lays out a digit pad and keeps it in step with a numeric validator and the text being typed. The
 * constructor builds the keys first, then configureFromValidator() decides which of them show and
 * what the message says; setValidator() repeats that second step. Changes of the line edit's text
 * arrive in onTextChanged(), which may rewrite the text and so run again for the new one. Through
 * m_automaticSign, onNegativeKey() tells that handler to leave the sign alone for one change.
 */
#include "corvane/lib/ui/keyboard/NumericKeyboard.h"

#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

OnScreenKeyboardButton* key(const QString& text)
{
    return new OnScreenKeyboardButton(text, text, text);
}

// Takes the ends as finished text because integers and reals are formatted differently by the
// caller. With neither end limited the message is empty.
QString rangeMessage(bool hasBottom, bool hasTop, const QString& bottom, const QString& top)
{
    if (hasBottom && hasTop)
        return NumericKeyboard::tr("Value Must Be Between %1 And %2").arg(bottom, top);
    if (hasTop)
        return NumericKeyboard::tr("Value Must Be Less Than Or Equal To %1").arg(top);
    if (hasBottom)
        return NumericKeyboard::tr("Value Must Be Greater Than Or Equal To %1").arg(bottom);
    return QString();
}

} // namespace

NumericKeyboard::NumericKeyboard(QWidget* parent)
    : AbstractOnScreenKeyboard(parent)
    , m_message(new MessageBoxWidget(this))
{
    // Has to come before configureFromValidator(), which uses the two adaptive keys without a null
    // check.
    build();
    configureFromValidator();
    if (lineEdit())
        lineEdit()->setAlignment(Qt::AlignRight);
}

NumericKeyboard::~NumericKeyboard() = default;

void NumericKeyboard::build()
{
    int row = 0;
    int column = 0;
    labelCommandKey(insertButton(new OnScreenKeyboardButton, row, column, 1, 1, SLOT(clear())), QStringLiteral("Clear"),
            QStringLiteral("clear"));
    // Column 0 holds the command keys and column 1 the divider, so the digits start at 2.
    column = 2;
    setFocusProxy(insertButton(key(QStringLiteral("1")), row, column++));
    insertButton(key(QStringLiteral("2")), row, column++);
    insertButton(key(QStringLiteral("3")), row, column++);
    startNewRow(row, column);
    labelCommandKey(insertButton(new OnScreenKeyboardButton, row, column, 1, 1, SLOT(backspace())),
            QStringLiteral("Backspace"), QStringLiteral("backspace"));
    column = 2;
    for (const char* digit : {"4", "5", "6"})
        insertButton(key(QString::fromLatin1(digit)), row, column++);
    startNewRow(row, column);
    column = 2;
    for (const char* digit : {"7", "8", "9"})
        insertButton(key(QString::fromLatin1(digit)), row, column++);
    startNewRow(row, column);
    column = 2;
    // Has a slot of its own because it toggles the sign at the front of the text, wherever the
    // cursor stands.
    m_negativeKey = insertButton(key(QStringLiteral("-")), row, column++, 1, 1, SLOT(onNegativeKey()));
    m_negativeKey->setObjectName(QStringLiteral("negative"));
    insertButton(key(QStringLiteral("0")), row, column++);
    m_decimalPointKey = insertButton(key(QString(locale().decimalPoint())), row, column);
    m_decimalPointKey->setObjectName(QStringLiteral("decimal"));

    insertVerticalDivider(0, 1, keyLayout()->rowCount());
    layout()->addWidget(m_message);
    m_message->setIconSize(QSize(20, 20));
    m_message->setIconType(QMessageBox::Critical);
    if (lineEdit())
        connect(lineEdit(), SIGNAL(textChanged(QString)), this, SLOT(onTextChanged(QString)));
}

void NumericKeyboard::setValidator(const QValidator* validator)
{
    AbstractOnScreenKeyboard::setValidator(validator);
    configureFromValidator();
}

void NumericKeyboard::configureFromValidator()
{
    QString message;
    const QValidator* current = validator();
    if (auto* integer = qobject_cast<const QIntValidator*>(current)) {
        // A range of 0 to 100 hides the key, -5 to 5 shows it.
        m_negativeKey->setVisible(integer->bottom() < 0);
        m_decimalPointKey->setVisible(false);
        // The extremes of int count as no limit, so a range from 0 to the largest int gives only
        // the "greater than or equal" message.
        const bool hasTop = integer->top() != std::numeric_limits<int>::max();
        const bool hasBottom = integer->bottom() != std::numeric_limits<int>::min();
        message = rangeMessage(hasBottom, hasTop, QString::number(integer->bottom()), QString::number(integer->top()));
    } else if (auto* real = qobject_cast<const QDoubleValidator*>(current)) {
        m_negativeKey->setVisible(real->bottom() < 0);
        m_decimalPointKey->setVisible(real->decimals() > 0);
        // Only minus infinity lies below lowest(), so that alone reads as no lower limit.
        const bool hasBottom = !(real->bottom() < std::numeric_limits<double>::lowest());
        const bool hasTop = real->top() != std::numeric_limits<double>::infinity();
        const bool scientific = real->notation() == QDoubleValidator::ScientificNotation;
        // Both ends are written even when unlimited; rangeMessage() leaves out the one its flags
        // exclude.
        auto write = [&](double value) {
            QString text = QString::number(value, scientific ? 'e' : 'f', real->decimals());
            if (!scientific)
                RealValidator::removeTrailingZeros(text);
            return text;
        };
        message = rangeMessage(hasBottom, hasTop, write(real->bottom()), write(real->top()));
    } else {
        // Without a validator, or with one of another type, nothing is known about the range: both
        // keys show and the message stays empty.
        m_negativeKey->setVisible(true);
        m_decimalPointKey->setVisible(true);
    }
    m_message->setText(message);
    // A new range can change whether the text already typed is acceptable.
    updateOutOfRangeMessage();
}

void NumericKeyboard::updateOutOfRangeMessage()
{
    // Nothing typed is no error: a keypad that opens empty says nothing
    // until the user types what the range does not take.
    m_message->setVisible(!text().isEmpty() && !hasAcceptableInput());
}

// For 007 the count is 2 and 7 remains; for 00.5 it is 2, one is given back for the decimal point,
// and 0.5 remains. A sign in front ends the count at once, so -007 comes back whole.
QString NumericKeyboard::removeLeadingZeros(const QString& text) const
{
    const QLocale own = locale();
    int count = 0;
    while (count < text.size() && text.at(count) == own.zeroDigit())
        ++count;
    if (count == text.size())
        return text;
    if (text.at(count) == own.decimalPoint())
        --count;
    return text.mid(count);
}

void NumericKeyboard::onTextChanged(const QString& text)
{
    updateOutOfRangeMessage();
    QLineEdit* edit = lineEdit();
    if (!edit)
        return;
    const QLocale own = locale();
    if (text.startsWith(own.zeroDigit())) {
        const QString stripped = removeLeadingZeros(text);
        if (stripped != text) {
            // The handler runs again for the stripped text, which does the
            // rest; going on here would work on the old text.
            edit->setText(stripped);
            return;
        }
    }
    const QValidator* current = validator();
    // isVisibleTo() asks about the key's own setting, so the test also works while the keyboard
    // itself is not on screen.
    if (m_automaticSign && current && m_negativeKey->isVisibleTo(this) && !text.isEmpty()
        && !text.startsWith(own.negativeSign())) {
        bool noPositive = false;
        if (auto* integer = qobject_cast<const QIntValidator*>(current))
            noPositive = integer->top() <= 0;
        else if (auto* real = qobject_cast<const QDoubleValidator*>(current))
            noPositive = real->top() <= 0;
        if (noPositive) {
            // With a range of -10 to 0, typing 5 gives -5. This call runs the handler again, but
            // the text now starts with the sign, so the nested run adds nothing.
            edit->setText(own.negativeSign() + text);
            edit->end(false);
        }
    }
    // The suspension lasts for one change; the next digit typed may get the sign again.
    m_automaticSign = true;
}

// An empty text becomes a lone sign, 5 becomes -5 and -5 becomes 5.
void NumericKeyboard::onNegativeKey()
{
    QLineEdit* edit = lineEdit();
    if (!edit)
        return;
    const QChar sign = locale().negativeSign();
    QString text = edit->text();
    if (text.isEmpty())
        text = sign;
    else if (text.startsWith(sign))
        text.remove(0, 1);
    else
        text.prepend(sign);
    // Must be set before setText(), which calls onTextChanged() directly. Otherwise a sign removed
    // in a range without positive values would come straight back.
    m_automaticSign = false;
    edit->setText(text);
    edit->end(false);
}

// Takes every key except Escape: a letter types nothing, yet it is accepted and does not travel on
// to the parent widget.
void NumericKeyboard::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const int k = event->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        insert(text);
    } else if (k == Qt::Key_Minus) {
        // What the pad hides is refused from a physical keyboard too.
        if (m_negativeKey->isVisibleTo(this))
            insert(text);
    } else if (k == Qt::Key_Period || k == Qt::Key_Comma) {
        // Either key counts only when it produced the locale's decimal point: where that is a
        // comma, a typed period is dropped.
        if (m_decimalPointKey->isVisibleTo(this) && text.startsWith(locale().decimalPoint()))
            insert(text);
    } else if (k == Qt::Key_Escape) {
        // Ignoring lets Qt offer Escape to the parent widget; the return keeps accept() below from
        // undoing that.
        event->ignore();
        return;
    } else if (k == Qt::Key_Backspace) {
        backspace();
    } else if (k == Qt::Key_Delete) {
        del();
    }
    event->accept();
}

} // namespace Corvane

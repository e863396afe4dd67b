/*
 * Line edits that can be filled from an on-screen keyboard, with numeric kinds built on top.
 * During a keyboard run LineEdit blocks its own signals: handleEditorOpened() starts the silence,
 * and handleEditorClosed() ends it unless a commit follows, in which case handleEditorCommited()
 * ends it and emits what typing would have emitted. The numeric classes add a painted suffix, a
 * return to the last text on bad input, and validators that also set the number format.
 */
#include "tessary/lib/ui/widget/LineEdit.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"

#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"
#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <QIntValidator>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace Tessary {

namespace {

// Gap between the suffix and the edit's right edge.
const int SuffixInset = 4;

} // namespace

LineEdit::LineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setKeyboardEditor(new KeyboardEditor(this));
}

LineEdit::~LineEdit() = default;

void LineEdit::setKeyboardEditor(KeyboardEditor* editor)
{
    if (editor == m_editor)
        return;
    if (m_editor) {
        if (m_editor->isOpen())
            m_editor->close();
        disconnect(m_editor, nullptr, this, nullptr);
        m_editor->deleteLater();
    }
    m_editor = editor;
    if (!editor)
        return;
    // These slots are matched by their text at run time, so renaming one without changing its
    // string here still compiles but breaks the connection.
    connect(editor, SIGNAL(opened()), this, SLOT(handleEditorOpened()));
    connect(editor, SIGNAL(closed()), this, SLOT(handleEditorClosed()));
    connect(editor, SIGNAL(committed()), this, SLOT(handleEditorCommited()));
    if (editor->keyboard().isEmpty())
        editor->setKeyboard(QStringLiteral("default"));
}

void LineEdit::setKeyboard(const QString& name)
{
    if (m_editor)
        m_editor->setKeyboard(name);
}

void LineEdit::onEditorOpened() {}
void LineEdit::onEditorCommited() {}

void LineEdit::handleEditorOpened()
{
    blockSignals(true);
    KeyboardDialog* dialog = m_editor ? m_editor->dialog() : nullptr;
    if (Corvane::AbstractOnScreenKeyboard* keyboard = dialog ? dialog->keyboard() : nullptr) {
        // The keyboard is shared between edits, so all three rules are set on each run, also when
        // they are empty; otherwise those of the previous edit would still apply.
        keyboard->setValidator(validator());
        keyboard->setMaxLength(maxLength());
        keyboard->setInputMask(inputMask());
    }
    onEditorOpened();
}

void LineEdit::handleEditorClosed()
{
    // Only a commit that will happen keeps the edit silent until it has
    // written the text; a cancelled dialog, or a text the edit refuses,
    // brings nothing and leaves the edit speaking again.
    KeyboardDialog* dialog = m_editor ? m_editor->dialog() : nullptr;
    const bool commitFollows =
        dialog && dialog->isAccepted() && m_editor->acceptsWidgetValue(m_editor->editorValue());
    if (!commitFollows)
        blockSignals(false);
}

void LineEdit::handleEditorCommited()
{
    // This hook runs while signals are still blocked, so an override can change the text silently.
    // The signals below need the unblocking first, or they would be lost.
    onEditorCommited();
    blockSignals(false);
    KeyboardDialog* dialog = m_editor ? m_editor->dialog() : nullptr;
    if (Corvane::AbstractOnScreenKeyboard* keyboard = dialog ? dialog->keyboard() : nullptr)
        setModified(keyboard->lineEdit()->isModified());
    if (m_editor && m_editor->textWasEdited())
        emit textEdited(text());
    // As with Return typed into a QLineEdit, text that the validator or mask does not accept
    // brings neither signal.
    if (hasAcceptableInput()) {
        emit returnPressed();
        emit editingFinished();
    }
}

// Numeric edits.

AbstractNumericLineEdit::AbstractNumericLineEdit(QWidget* parent)
    : LineEdit(parent)
{
    // The base constructor has already created the editor, so the name has somewhere to go.
    setKeyboard(QStringLiteral("numeric"));
    setAlignment(Qt::AlignRight);
    setTextMargins(0, 0, 0, 0);
}

AbstractNumericLineEdit::~AbstractNumericLineEdit() = default;

void AbstractNumericLineEdit::setSuffix(const QString& suffix)
{
    m_suffix = suffix;
    if (suffix.isEmpty()) {
        setTextMargins(0, 0, 0, 0);
    } else {
        // Only the width matters, not where the rectangle lies. QRect's right edge is left + width
        // - 1, so a suffix 20 pixels wide reserves 19 + 4 = 23 pixels.
        const QRect area = style()->itemTextRect(fontMetrics(), QRect(), Qt::AlignRight, true, suffix);
        setTextMargins(0, 0, area.right() - area.left() + SuffixInset, 0);
    }
    update();
}

void AbstractNumericLineEdit::focusInEvent(QFocusEvent* event)
{
    // The text to fall back on if the edit is left with unacceptable input.
    m_lastText = text();
    LineEdit::focusInEvent(event);
}

void AbstractNumericLineEdit::focusOutEvent(QFocusEvent* event)
{
    LineEdit::focusOutEvent(event);
    // Focus that moves to the keyboard dialog does not end the editing, so the text is not judged
    // yet.
    if (keyboardEditor() && keyboardEditor()->isOpen())
        return;
    if (hasAcceptableInput())
        return;
    // Emitted before the text is restored, so listeners get the refused input.
    emit invalidTextEntered(text());
    setText(m_lastText);
}

void AbstractNumericLineEdit::paintEvent(QPaintEvent* event)
{
    LineEdit::paintEvent(event);
    // A field that shows its placeholder ("None") has no number to qualify.
    if (m_suffix.isEmpty() || (text().isEmpty() && !placeholderText().isEmpty()))
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The style's rectangle knows nothing of the text margins, so it still covers the strip that
    // setSuffix() reserved at the right.
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    area.setRight(area.right() - SuffixInset);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, m_suffix);
}

void AbstractNumericLineEdit::onEditorOpened()
{
    KeyboardDialog* dialog = keyboardEditor() ? keyboardEditor()->dialog() : nullptr;
    if (Corvane::AbstractOnScreenKeyboard* keyboard = dialog ? dialog->keyboard() : nullptr) {
        keyboard->setSuffix(m_suffix);
        // KeyboardEditor has already kept the opening text by now, so typing the same number again
        // does not count as an edit.
        keyboard->clear();
    }
}

RealNumericLineEdit::RealNumericLineEdit(QWidget* parent)
    : AbstractNumericLineEdit(parent), m_validator(new Corvane::RealValidator(this))
{
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    m_validator->setDecimals(3);
    m_validator->setDecimalsFixup(Corvane::RealValidator::RemoveTrailingZeros);
    m_validator->setSignFixup(Corvane::RealValidator::RemovePositiveSign);
    setValidator(m_validator);
}

// The line edit does not take ownership of the validator. With a null one, setValue() uses Qt's
// default format, and the limits and decimals read as 0.
RealNumericLineEdit::RealNumericLineEdit(Corvane::RealValidator* validator, QWidget* parent)
    : AbstractNumericLineEdit(parent), m_validator(validator)
{
    setValidator(m_validator);
}

RealNumericLineEdit::~RealNumericLineEdit() = default;

void RealNumericLineEdit::setValue(float value)
{
    if (!m_validator) {
        setText(QString::number(double(value)));
        return;
    }
    const bool scientific = m_validator->notation() == QDoubleValidator::ScientificNotation;
    // Rounding to the validator's decimals hides the float's extra digits: 0.1f is 0.10000000149
    // as a double, but gives 0.100 with three decimals.
    QString text = QString::number(double(value), scientific ? 'e' : 'f', m_validator->decimals());
    switch (m_validator->decimalsFixup()) {
    case Corvane::RealValidator::PadTrailingZeros:
        m_validator->padTrailingZeros(text);
        break;
    case Corvane::RealValidator::RemoveTrailingZeros:
        Corvane::RealValidator::removeTrailingZeros(text);
        break;
    case Corvane::RealValidator::NoDecimalsFixup:
        break;
    }
    // setText() does not ask the validator, so a value outside the range is shown as it is.
    setText(text);
}

float RealNumericLineEdit::value(bool* ok) const
{
    // Empty or unreadable text gives 0, so only ok tells it from a real zero.
    return float(text().toDouble(ok));
}

void RealNumericLineEdit::setDecimals(int decimals)
{
    if (m_validator)
        m_validator->setDecimals(decimals);
}

int RealNumericLineEdit::decimals() const
{
    return m_validator ? m_validator->decimals() : 0;
}

void RealNumericLineEdit::setMinimum(float minimum)
{
    if (m_validator)
        m_validator->setBottom(minimum);
}

float RealNumericLineEdit::minimum() const
{
    return m_validator ? float(m_validator->bottom()) : 0.0f;
}

void RealNumericLineEdit::setMaximum(float maximum)
{
    if (m_validator)
        m_validator->setTop(maximum);
}

float RealNumericLineEdit::maximum() const
{
    return m_validator ? float(m_validator->top()) : 0.0f;
}

void RealNumericLineEdit::setRange(float bottom, float top)
{
    // The validator's setRange() sets the decimals as well, so the current count is passed back in
    // to keep it.
    if (m_validator)
        m_validator->setRange(bottom, top, m_validator->decimals());
}

IntegerNumericLineEdit::IntegerNumericLineEdit(QWidget* parent)
    : AbstractNumericLineEdit(parent), m_validator(new QIntValidator(this))
{
    setValidator(m_validator);
}

IntegerNumericLineEdit::IntegerNumericLineEdit(QIntValidator* validator, QWidget* parent)
    : AbstractNumericLineEdit(parent), m_validator(validator)
{
    setValidator(m_validator);
}

IntegerNumericLineEdit::~IntegerNumericLineEdit() = default;

void IntegerNumericLineEdit::setValue(int value)
{
    setText(QString::number(value, 10));
}

int IntegerNumericLineEdit::value(bool* ok) const
{
    // Text such as 1.5 is not an integer and gives 0 with ok set to false.
    return text().toInt(ok, 10);
}

void IntegerNumericLineEdit::setMinimum(int minimum)
{
    if (m_validator)
        m_validator->setBottom(minimum);
}

int IntegerNumericLineEdit::minimum() const
{
    return m_validator ? m_validator->bottom() : 0;
}

void IntegerNumericLineEdit::setMaximum(int maximum)
{
    if (m_validator)
        m_validator->setTop(maximum);
}

int IntegerNumericLineEdit::maximum() const
{
    return m_validator ? m_validator->top() : 0;
}

void IntegerNumericLineEdit::setRange(int bottom, int top)
{
    if (m_validator)
        m_validator->setRange(bottom, top);
}

MeasurementLineEdit::MeasurementLineEdit(QWidget* parent)
    : RealNumericLineEdit(parent)
{
}

MeasurementLineEdit::MeasurementLineEdit(Corvane::RealValidator* validator, QWidget* parent)
    : RealNumericLineEdit(validator, parent)
{
}

MeasurementLineEdit::~MeasurementLineEdit() = default;

void MeasurementLineEdit::setMeasurementText(const QString& text)
{
    float number = 0;
    QString units;
    // A text that cannot be parsed leaves both the number and the suffix as they were.
    if (!Corvane::Measurement::parse(text, number, units))
        return;
    setSuffix(units);
    setValue(number);
}

QString MeasurementLineEdit::measurementText() const
{
    // Without a number the suffix alone is no measurement, so the result is empty.
    if (text().isEmpty())
        return QString();
    return Corvane::Measurement::join(text(), suffix());
}

} // namespace Tessary

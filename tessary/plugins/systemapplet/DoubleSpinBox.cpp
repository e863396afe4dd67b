/*
 * Ties a decimal spin box's step size to the text cursor and adds a keyboard dialog as its editor.
 * Moving the cursor makes adjustStepSize() choose the power of ten of the digit to its right;
 * stepBy() goes the other way, asking stepPosition() where that digit is after the value changed.
 * The field starts out not editable; a digit key or a mouse press makes it editable, and losing
 * the focus ends that.
 */
#include "tessary/plugins/systemapplet/DoubleSpinBox.h"

#include "tessary/plugins/systemapplet/SpinBox.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace Tessary {

DoubleSpinBox::DoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
    , m_editor(new KeyboardEditor(this))
{
    setEditable(false);
    connect(m_editor, SIGNAL(opened()), this, SLOT(handleEditorOpened()));
    // A commit from the keyboard dialog is passed on as editingFinished(), so listeners need not
    // tell it from typing in the field.
    connect(m_editor, SIGNAL(committed()), this, SIGNAL(editingFinished()));
    connect(lineEdit(), SIGNAL(cursorPositionChanged(int,int)), this, SLOT(adjustStepSize()));
}

void DoubleSpinBox::setEditable(bool editable)
{
    setSpinBoxEditable(this, lineEdit(), editable);
}

void DoubleSpinBox::handleEditorOpened()
{
    KeyboardDialog* dialog = m_editor->dialog();
    Corvane::AbstractOnScreenKeyboard* keyboard = dialog ? dialog->keyboard() : nullptr;
    if (!keyboard)
        return;
    // The keyboard takes over the line edit's own limits, so text entered there is held to the
    // same rules as text typed here.
    keyboard->setValidator(lineEdit()->validator());
    keyboard->setInputMask(lineEdit()->inputMask());
    keyboard->setMaxLength(lineEdit()->maxLength());
}

// In 12.34 the cursor positions 0, 1, 3 and 4 give steps of 10, 1, 0.1 and 0.01; position 2, just
// before the point, also gives 1.
void DoubleSpinBox::adjustStepSize()
{
    if (lineEdit()->hasSelectedText())
        return;
    const QString number = cleanText();
    int c = lineEdit()->cursorPosition() - prefix().length();
    // A cursor inside the prefix counts as the number's start, one inside the suffix as its end.
    c = qMax(qMin(c, number.length()), 0);
    const int point = number.indexOf(QLatin1Char('.'));
    int e = point - c;
    // Left of the point the distance is one more than the digit's power: the tens digit of 12.34
    // is 2 away but stands for 10 to the power 1.
    if (e > 0)
        --e;
    setSingleStep(std::pow(10.0, e));
}

int DoubleSpinBox::stepPosition() const
{
    const double step = singleStep();
    if (step <= 0.0)
        return -1;
    // text() includes the prefix, so the result is a position in the line edit, not in the bare
    // number.
    const int point = text().indexOf(QLatin1Char('.'));
    if (point < 0)
        return -1;
    // Powers of ten come out exact, whatever log10 rounds them to.
    const double exponent = std::log10(step);
    const double nearest = std::round(exponent);
    // Other steps use their leading digit: 0.25 has a logarithm of about -0.6, which floors to -1,
    // the tenths.
    int k = std::abs(exponent - nearest) < 1e-9 ? int(nearest) : int(std::floor(exponent));
    if (k >= 0)
        ++k;
    return point - k;
}

void DoubleSpinBox::stepBy(int steps)
{
    QLineEdit* edit = lineEdit();
    // With signals on, the cursor moves below would run adjustStepSize() and could change the step
    // in the middle of stepping.
    const bool wasBlocked = edit->blockSignals(true);
    QDoubleSpinBox::stepBy(steps);
    // Asked only after the step, because the point may have moved: with step 1, 9.50 becomes 10.50
    // and the ones digit goes from position 0 to 1.
    const int position = stepPosition();
    edit->deselect();
    // The position is negative when the number has no digit that high, such as step 10 on 9.50,
    // which gives -1.
    edit->setCursorPosition(qMax(position, 0));
    edit->blockSignals(wasBlocked);
}

void DoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (isDigitKey(key) && !isEditable()) {
        // The first digit starts a new number in place of the old one, then falls through to the
        // base class, which enters it.
        clear();
        setEditable(true);
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        stepBy(key == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void DoubleSpinBox::focusInEvent(QFocusEvent* event)
{
    QDoubleSpinBox::focusInEvent(event);
    lineEdit()->deselect();
}

void DoubleSpinBox::focusOutEvent(QFocusEvent* event)
{
    setEditable(false);
    QDoubleSpinBox::focusOutEvent(event);
}

void DoubleSpinBox::mousePressEvent(QMouseEvent* event)
{
    // Unlike a digit key, a press keeps the present number for editing.
    if (!isEditable())
        setEditable(true);
    QDoubleSpinBox::mousePressEvent(event);
}

} // namespace Tessary

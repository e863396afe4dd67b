/*
 * Switches spin boxes between navigation and editing, with the read-only flag as the record of the
 * mode. Key, mouse and focus events change it through setEditable().
 */
#include "tessary/plugins/systemapplet/SpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace Tessary {

void setSpinBoxEditable(QAbstractSpinBox* box, QLineEdit* edit, bool editable)
{
    box->setReadOnly(!editable);
    box->setButtonSymbols(editable ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    if (editable)
        box->selectAll();
    else
        edit->deselect();
    // While navigating, clicks pass through the inner edit to the box, where mousePressEvent() can
    // start editing.
    edit->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
}

bool isDigitKey(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

SpinBox::SpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    setEditable(false);
}

void SpinBox::setEditable(bool editable)
{
    setSpinBoxEditable(this, lineEdit(), editable);
}

void SpinBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        setEditable(!isEditable());
        event->accept();
        return;
    }
    if (isDigitKey(event->key()) && !isEditable()) {
        // Emptied and made editable before the base class handles the key: pressing 5 over 120
        // gives 5, not 1205.
        clear();
        setEditable(true);
    }
    QSpinBox::keyPressEvent(event);
}

void SpinBox::focusOutEvent(QFocusEvent* event)
{
    setEditable(false);
    QSpinBox::focusOutEvent(event);
}

void SpinBox::mousePressEvent(QMouseEvent* event)
{
    if (!isEditable())
        setEditable(true);
    QSpinBox::mousePressEvent(event);
}

} // namespace Tessary

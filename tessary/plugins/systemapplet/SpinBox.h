#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include <QSpinBox>

class QAbstractSpinBox;
class QLineEdit;

namespace Tessary {

/**
 * An integer spin box for keys and the jog wheel. In navigation mode it is
 * read-only, shows no arrow buttons and lets the focus move on; in editing
 * mode the user types into it. Return toggles the modes, a digit typed in
 * navigation mode replaces the value and starts editing, and losing the
 * focus ends editing.
 */
class SYSTEMAPPLET_EXPORT SpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit SpinBox(QWidget* parent = nullptr);

    void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

/// Puts @p box (with its inner @p edit) into editing or navigation mode.
void setSpinBoxEditable(QAbstractSpinBox* box, QLineEdit* edit, bool editable);
/// Whether @p key is one of the digit keys 0 to 9.
bool isDigitKey(int key);

} // namespace Tessary

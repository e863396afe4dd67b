#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include <QDoubleSpinBox>

namespace Tessary {

class KeyboardEditor;

/**
 * A real spin box for keys and the jog wheel, with the navigation and
 * editing modes of SpinBox. Up and Down step it in either mode, by the
 * place value of the digit right of the text cursor; after a step the
 * cursor stays before that digit. Return opens the on-screen keyboard
 * through its keyboard editor; a commit there emits editingFinished().
 */
class SYSTEMAPPLET_EXPORT DoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit DoubleSpinBox(QWidget* parent = nullptr);

    void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }

    KeyboardEditor* keyboardEditor() const { return m_editor; }

    void stepBy(int steps) override;
    /// The cursor place that belongs to the current step: just before the
    /// digit whose place value is the step; -1 when there is none.
    int stepPosition() const;

public slots:
    void handleEditorOpened();
    void adjustStepSize();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    KeyboardEditor* m_editor = nullptr;
};

} // namespace Tessary

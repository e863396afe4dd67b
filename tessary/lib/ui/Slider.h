#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include <QSlider>

namespace Tessary {

/**
 * A slider worked without a pointer: Return makes it editable and back,
 * Escape and losing the focus leave the editable mode, a mouse press enters
 * it. The arrow keys step the value one single step: Left and Down down, Up
 * and Right up, whatever the orientation or inversion. Style sheets can
 * select on the `editable` property; the slider re-polishes on each change.
 * The focused slider is framed, and lies on the highlight colour while it
 * is editable, so the user sees which keys move it.
 */
class TESSARY_EXPORT Slider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable NOTIFY editableChanged)
public:
    explicit Slider(QWidget* parent = nullptr);
    explicit Slider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~Slider() override;

    bool isEditable() const;

public slots:
    /// Emits editableChanged() also when @p editable does not change.
    void setEditable(bool editable);

signals:
    void editableChanged(bool editable);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_editable = false;
};

} // namespace Tessary

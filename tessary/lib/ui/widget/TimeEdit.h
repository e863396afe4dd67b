#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QTimeEdit>

namespace Tessary {

/**
 * A time edit worked by keys and the jog wheel: Left and Right choose the
 * hours, minutes or seconds section, Up, Down and the wheel roll the time
 * by one unit of it. Rolling down stops at the minimum time's minute or
 * hour and then moves on to the seconds.
 */
class TESSARY_EXPORT TimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit TimeEdit(QWidget* parent = nullptr);
    TimeEdit(const QTime& time, QWidget* parent = nullptr);
    ~TimeEdit() override;

    void rollUp();
    void rollDown();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectSection(Section section);
};

} // namespace Tessary

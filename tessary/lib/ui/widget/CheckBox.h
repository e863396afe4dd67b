#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QCheckBox>

namespace Tessary {

/// A check box that the Return key clicks (toggles it and emits clicked()),
/// framed while it has the focus.
class TESSARY_EXPORT CheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit CheckBox(QWidget* parent = nullptr);
    CheckBox(const QString& text, QWidget* parent = nullptr);
    ~CheckBox() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Tessary

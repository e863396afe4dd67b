#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QCheckBox>

namespace Tessary {

/// A check box that the Return key clicks (toggles it and emits clicked()).
class TESSARY_EXPORT CheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit CheckBox(QWidget* parent = nullptr);
    CheckBox(const QString& text, QWidget* parent = nullptr);
    ~CheckBox() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace Tessary

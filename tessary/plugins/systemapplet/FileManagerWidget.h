#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"
#include "tessary/lib/ui/dialog/filedialog/FileWidget.h"

namespace Tessary {

/**
 * The file manager's browser: the file tree alone, which takes the focus
 * for the widget and, once the navigator is configured, every wheel step
 * and the left and right keys; up and down move within the tree first.
 */
class SYSTEMAPPLET_EXPORT FileManagerWidget : public FileWidget
{
    Q_OBJECT

public:
    explicit FileManagerWidget(QWidget* parent = nullptr);
    ~FileManagerWidget() override;

    bool fileListHasFocus() const;
    void configureNavigator(Corvane::Navigator* navigator) override;
};

} // namespace Tessary

#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/dialog/filedialog/FileWidgetBase.h"

namespace Corvane {
class Navigator;
}

namespace Tessary {

/// The browser of the file dialog: the tree alone, the name edit hidden.
class TESSARY_EXPORT FileWidget : public FileWidgetBase
{
    Q_OBJECT

public:
    explicit FileWidget(QWidget* parent = nullptr);
    ~FileWidget() override;

    /// The dialog hands its focus navigator over during its setup.
    virtual void configureNavigator(Corvane::Navigator* navigator);
};

} // namespace Tessary

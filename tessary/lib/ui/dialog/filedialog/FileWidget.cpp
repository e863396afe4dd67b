/*
 * Fills the base browser's layout with its tree and hides the name edit, which keeps
 * fileNameEdited() from changing the selection; the navigator handed over is ignored.
 */
#include "tessary/lib/ui/dialog/filedialog/FileWidget.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"

#include <QVBoxLayout>

namespace Tessary {

FileWidget::FileWidget(QWidget* parent)
    : FileWidgetBase(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(treeView(), 0);
    nameEdit()->hide();
}

FileWidget::~FileWidget() = default;

void FileWidget::configureNavigator(Corvane::Navigator* /*navigator*/)
{
}

} // namespace Tessary

/*
 * Puts the inherited tree view in charge of focus, and hands the navigator that same view for its
 * wheel and key policies.
 */
#include "tessary/plugins/systemapplet/FileManagerWidget.h"

#include "corvane/lib/core/navigator/Navigator.h"

namespace Tessary {

FileManagerWidget::FileManagerWidget(QWidget* parent)
    : FileWidget(parent)
{
    setFocusProxy(treeView());
}

FileManagerWidget::~FileManagerWidget() = default;

bool FileManagerWidget::fileListHasFocus() const
{
    // Focus given to the widget lands on its proxy, the tree.
    return treeView()->hasFocus();
}

void FileManagerWidget::configureNavigator(Corvane::Navigator* navigator)
{
    if (!navigator)
        return;
    navigator->setWheelPolicies(treeView(), 1, 1, 1, 1);
    navigator->setKeyPressPolicies(treeView(), 1, 1, 6, 6);
}

} // namespace Tessary

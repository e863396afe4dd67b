#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/widget/listview/RunningSelection.h"

#include <QTreeView>

namespace Tessary {

/**
 * A tree for keys and the jog wheel (see RunningSelectionView): Return
 * selects the current item (and emits activated() in single selection),
 * the other keys work as in any tree, and a selection takes whole rows or
 * columns as the selection behaviour says. Scrolling to an item keeps its
 * indentation in sight.
 */
class TESSARY_EXPORT TreeView : public RunningSelectionView<QTreeView>
{
    Q_OBJECT

public:
    enum RunningSelectionMode { NoRunningSelection = 0, RunningSelect = 1, RunningDeselect = 2 };
    Q_ENUM(RunningSelectionMode)

    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    RunningSelectionMode runningSelectionMode() const { return RunningSelectionMode(runningMode()); }
    void setRunningSelectionMode(RunningSelectionMode mode) { setRunningMode(mode); }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected slots:
    void updateCurrentIndexRunningSelection(const QModelIndex& current, const QModelIndex& previous)
    {
        applyRunningSelection(current, previous);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
};

} // namespace Tessary

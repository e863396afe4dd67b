#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/widget/listview/RunningSelection.h"

#include <QListView>

namespace Tessary {

/**
 * A list for keys and the jog wheel (see RunningSelectionView): the arrow,
 * Home, End and page keys move the current item, and Return selects it and
 * emits activated().
 */
class TESSARY_EXPORT ListView : public RunningSelectionView<QListView>
{
    Q_OBJECT

public:
    enum RunningSelectionMode { NoRunningSelection = 0, RunningSelect = 1, RunningDeselect = 2 };
    Q_ENUM(RunningSelectionMode)

    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    RunningSelectionMode runningSelectionMode() const { return RunningSelectionMode(runningMode()); }
    void setRunningSelectionMode(RunningSelectionMode mode) { setRunningMode(mode); }

protected slots:
    void updateCurrentIndexRunningSelection(const QModelIndex& current, const QModelIndex& previous)
    {
        applyRunningSelection(current, previous);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace Tessary

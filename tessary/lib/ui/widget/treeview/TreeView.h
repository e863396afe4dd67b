#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QPersistentModelIndex>
#include <QTreeView>

namespace Tessary {

/**
 * A tree for keys and the jog wheel: the wheel moves the current item and
 * never scrolls, Return selects the current item (and emits activated() in
 * single selection), and in a multi-selection tree the running selection
 * mode selects or deselects every item the current item passes over.
 * Scrolling to an item keeps its indentation in sight.
 */
class TESSARY_EXPORT TreeView : public QTreeView
{
    Q_OBJECT

public:
    enum RunningSelectionMode { NoRunningSelection = 0, RunningSelect = 1, RunningDeselect = 2 };
    Q_ENUM(RunningSelectionMode)

    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    RunningSelectionMode runningSelectionMode() const { return m_mode; }
    void setRunningSelectionMode(RunningSelectionMode mode);
    void moveCurrent(const QPersistentModelIndex& from, const QPersistentModelIndex& to, const QEvent* event);
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected slots:
    void updateCurrentIndexRunningSelection(const QModelIndex& current, const QModelIndex& previous);

protected:
    /// The view as drawn, framed on its viewport while it has the focus.
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    RunningSelectionMode m_mode = NoRunningSelection;
    bool m_ignore = false;
};

} // namespace Tessary

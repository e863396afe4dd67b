#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QListView>
#include <QPersistentModelIndex>

namespace Tessary {

/**
 * A list for keys and the jog wheel: the wheel moves the current item and
 * never scrolls, Return selects the current item and emits activated(),
 * and in a multi-selection list the running selection mode selects or
 * deselects every item the current item passes over. Items without
 * ItemIsEnabled never become current.
 */
class TESSARY_EXPORT ListView : public QListView
{
    Q_OBJECT

public:
    enum RunningSelectionMode { NoRunningSelection = 0, RunningSelect = 1, RunningDeselect = 2 };
    Q_ENUM(RunningSelectionMode)

    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    RunningSelectionMode runningSelectionMode() const { return m_mode; }
    void setRunningSelectionMode(RunningSelectionMode mode);
    void moveCurrent(const QPersistentModelIndex& from, const QPersistentModelIndex& to, const QEvent* event);
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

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

#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QAbstractItemView>
#include <QProxyStyle>

namespace Corvane {

/**
 * Paints a line view like a line edit: the frame as a line-edit panel, no
 * scroll-area corner, and the line-edit size computed as a line edit does.
 */
class CORVANE_EXPORT LineViewProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit LineViewProxyStyle(QStyle* base = nullptr);
    ~LineViewProxyStyle() override;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

/**
 * A one-line field showing the current item of a model, looking like a line
 * edit. The current index's row is shown in the model column. The user picks
 * the value in the view's editor (Return or a mouse press opens it); arrow
 * keys and the wheel move nothing. Each new current index emits activated().
 */
class CORVANE_EXPORT LineView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit LineView(QWidget* parent = nullptr);
    ~LineView() override;

    void setModelColumn(int column);
    int modelColumn() const;
    /// The current index, moved to the model column; invalid without one.
    QModelIndex visibleIndex() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;

protected slots:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void setupToMatchLineEditStyle();
    QStyleOptionViewItem itemOption() const;

    int m_modelColumn = 0;
};

} // namespace Corvane

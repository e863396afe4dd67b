/*
 * Shows a single item in the guise of a read-only line edit: a private proxy style gives the frame
 * and the size, the delegate the text. What is shown comes from visibleIndex(), the current row in
 * the model column, so painting, hit testing and the size hint agree on one item. A new current
 * index, another model column or changed data of the shown item each repaint the viewport and call
 * updateGeometry(), because the size hint follows the item's text.
 */
#include "LineView.h"

#include "LineViewDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFrame>

namespace Corvane {

LineViewProxyStyle::LineViewProxyStyle(QStyle* base)
    : QProxyStyle(base)
{
}

LineViewProxyStyle::~LineViewProxyStyle() = default;

void LineViewProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    // QFrame draws its border through this element, so the redirection here turns the view's frame
    // into a line-edit panel.
    if (element == CE_ShapedFrame) {
        QProxyStyle::drawPrimitive(PE_PanelLineEdit, option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void LineViewProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const
{
    if (element == PE_PanelScrollAreaCorner)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize LineViewProxyStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                           const QWidget* widget) const
{
    // Without a widget there is no font, palette or rectangle to build a frame option from, so the
    // base style answers with the caller's option.
    if (type != CT_LineEdit || !widget)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The frame option a line edit builds for itself.
    QStyleOptionFrame frame;
    // sizeHint() passes a view-item option, which a style cannot cast to the frame option it
    // expects for a line edit; the option is therefore built anew from the widget.
    frame.initFrom(widget);
    frame.rect = widget->contentsRect();
    frame.lineWidth = pixelMetric(PM_DefaultFrameWidth, &frame, widget);
    frame.midLineWidth = 0;
    frame.state |= State_Sunken | State_ReadOnly;
    frame.features = QStyleOptionFrame::None;
    return QProxyStyle::sizeFromContents(type, &frame, size.expandedTo(QApplication::globalStrut()), widget);
}

LineView::LineView(QWidget* parent)
    : QAbstractItemView(parent)
{
    setupToMatchLineEditStyle();
    viewport()->setContentsMargins(0, 0, 0, 0);
    // setItemDelegate() takes no ownership; the parent given here is what deletes the delegate
    // with the view.
    setItemDelegate(new LineViewDelegate(this));
}

LineView::~LineView() = default;

void LineView::setupToMatchLineEditStyle()
{
    // A style of the application's kind for this view alone; the proxy owns
    // it and the view owns the proxy.
    QStyle* base = QStyleFactory::create(QApplication::style()->objectName());
    // The proxy takes ownership of its base, so it needs an instance of its own: given the
    // application's style object, it would delete that style along with the view.
    auto* style = new LineViewProxyStyle(base);
    style->setParent(this);
    setStyle(style);
    // sizeHint() reads these margins back and adds them to the item's size.
    setViewportMargins(2, 2, 2, 2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// No activated() is emitted here, since the current index itself stays the same.
void LineView::setModelColumn(int column)
{
    m_modelColumn = column;
    viewport()->update();
    updateGeometry();
}

int LineView::modelColumn() const
{
    return m_modelColumn;
}

// With the current index at row 3, column 0 and model column 2, the result is row 3, column 2
// under the same parent.
QModelIndex LineView::visibleIndex() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return QModelIndex();
    if (current.column() == m_modelColumn)
        return current;
    return current.sibling(current.row(), m_modelColumn);
}

QStyleOptionViewItem LineView::itemOption() const
{
    QStyleOptionViewItem option = viewOptions();
    // The frame shows the focus, as on a line edit; the item draws none.
    option.state &= ~QStyle::State_HasFocus;
    return option;
}

// Only the shown index has a rectangle, sized by the delegate's hint; any other index gets an
// empty one.
QRect LineView::visualRect(const QModelIndex& index) const
{
    const QModelIndex visible = visibleIndex();
    if (!visible.isValid() || visible != index || !itemDelegate())
        return QRect();
    const QStyleOptionViewItem option = itemOption();
    return QRect(option.rect.topLeft(), itemDelegate()->sizeHint(option, visible));
}

void LineView::scrollTo(const QModelIndex&, ScrollHint)
{
}

// Without a shown item the rectangle is empty and contains no point, so the result is an invalid
// index.
QModelIndex LineView::indexAt(const QPoint& point) const
{
    const QModelIndex visible = visibleIndex();
    return visualRect(visible).contains(point) ? visible : QModelIndex();
}

QSize LineView::sizeHint() const
{
    // The font and style must be in effect before the text is measured.
    ensurePolished();
    if (!itemDelegate())
        return QAbstractItemView::sizeHint();
    const QStyleOptionViewItem option = itemOption();
    const QSize item = itemDelegate()->sizeHint(option, visibleIndex());
    QSize hint = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(item.width(), item.height() + 4), this);
    // The item's room is the viewport, inside the frame and the viewport
    // margins: a line edit's padding alone may leave less than the item.
    const QMargins margins = viewportMargins();
    const int frame = 2 * frameWidth();
    // With an item of 100 by 16, margins of 2 and a frame width of 1, the hint is at least 106 by
    // 22; a larger hint from the style stands.
    hint.setWidth(qMax(hint.width(), item.width() + margins.left() + margins.right() + frame));
    hint.setHeight(qMax(hint.height(), item.height() + margins.top() + margins.bottom() + frame));
    return hint;
}

// Equal to the size hint, so that a layout does not squeeze the line below the room its item
// needs.
QSize LineView::minimumSizeHint() const
{
    return sizeHint();
}

// Handing back the current index makes a cursor key lead nowhere, so currentChanged() does not
// run.
QModelIndex LineView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return currentIndex();
}

int LineView::horizontalOffset() const
{
    return 0;
}

int LineView::verticalOffset() const
{
    return 0;
}

bool LineView::isIndexHidden(const QModelIndex& index) const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !current.model())
        return false;
    return index != current;
}

void LineView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags)
{
}

// The item is painted across the whole line, so a selection that holds it covers the whole
// viewport.
QRegion LineView::visualRegionForSelection(const QItemSelection& selection) const
{
    const QModelIndex visible = visibleIndex();
    if (visible.isValid() && visible.model() && selection.contains(visible))
        return QRegion(viewport()->contentsRect());
    return QRegion();
}

void LineView::paintEvent(QPaintEvent*)
{
    QAbstractItemDelegate* delegate = itemDelegate();
    if (!delegate)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option = itemOption();
    const QModelIndex visible = visibleIndex();
    option.rect = QRect(option.rect.topLeft(), delegate->sizeHint(option, visible));
    // The item fills the line, vertically centred like a line edit's text.
    option.rect.setWidth(viewport()->width());
    option.rect.setHeight(viewport()->height());
    delegate->paint(&painter, option, visible);
}

void LineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>&)
{
    // The shown item sits in the model column, which need not be the
    // current index's column: a change of either repaints.
    auto inBlock = [&topLeft, &bottomRight](const QModelIndex& index) {
        // The parents are compared too, because in a tree the same row and column numbers occur
        // under other parents.
        return index.isValid() && index.parent() == topLeft.parent() && index.row() >= topLeft.row()
            && index.row() <= bottomRight.row() && index.column() >= topLeft.column()
            && index.column() <= bottomRight.column();
    };
    // With the current index in column 0 and model column 2, a change of column 2 alone is caught
    // only by the second test.
    if (inBlock(currentIndex()) || inBlock(visibleIndex())) {
        viewport()->update();
        updateGeometry();
    }
}

void LineView::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    viewport()->update();
    updateGeometry();
    // The signal carries the current index in its own column, not visibleIndex(), and an invalid
    // index when the current one is cleared.
    emit activated(current);
}

} // namespace Corvane

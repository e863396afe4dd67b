#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsWidget>
#include <QList>
#include <QPen>

#include <functional>

class QGraphicsLineItem;
class QGraphicsSimpleTextItem;

namespace Corvane {

class AxisMarks;
class PlotAxes;
class PlotAxis;
class PlotWidget;

/**
 * One mark of an axis: a tick and, for major marks, a numeric label. Labels
 * ignore the plot's transformations, so they keep their size and stay
 * upright.
 */
class CORVANE_EXPORT AxisMark : public QGraphicsWidget
{
    Q_OBJECT

public:
    enum MarkType { MajorMark = 0, MinorMark = 1 };

    AxisMark(MarkType type, QGraphicsItem* parent);

    MarkType markType() const { return m_markType; }
    QGraphicsLineItem* tick() const { return m_tick; }
    QGraphicsSimpleTextItem* label() const { return m_label; }
    /// Replaces the tick or the label (the old one is deleted).
    void setTick(QGraphicsLineItem* tick);
    void setLabel(QGraphicsSimpleTextItem* label);

    /// Writes @p value into the label, rounded for reading.
    virtual void setValue(qreal value) = 0;
    virtual void setTickLength(qreal length) = 0;

protected:
    /// The label text of @p value: fixed with @p decimals, a run of nines in
    /// the last places carried, trailing zeros dropped ("3" for 2.9999998).
    static QString labelText(qreal value, int decimals, int dropped);

private:
    MarkType m_markType;
    QGraphicsLineItem* m_tick = nullptr;
    QGraphicsSimpleTextItem* m_label = nullptr;
};

/// A mark of the horizontal axis: tick across the axis line, label below.
class CORVANE_EXPORT HorizontalAxisMark : public AxisMark
{
    Q_OBJECT

public:
    HorizontalAxisMark(MarkType type, QGraphicsItem* parent);
    void setValue(qreal value) override;
    void setTickLength(qreal length) override;
    void adjustLabelPosition();
};

/// A mark of the vertical axis: tick across the axis line, label left of it.
class CORVANE_EXPORT VerticalAxisMark : public AxisMark
{
    Q_OBJECT

public:
    VerticalAxisMark(MarkType type, QGraphicsItem* parent);
    void setValue(qreal value) override;
    void setTickLength(qreal length) override;
    void adjustLabelPosition();
};

/**
 * The major or the minor marks of one axis, kept in a pool: marks that a
 * rebuild no longer needs are parked hidden and come back before any new
 * one is made, so zooming and panning create no items while the number of
 * marks stays.
 */
class CORVANE_EXPORT AxisMarks : public QGraphicsWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal tickSize READ tickSize WRITE setTickSize)
    Q_PROPERTY(QPen tickPen READ tickPen WRITE setTickPen)
    Q_PROPERTY(QBrush labelBrush READ labelBrush WRITE setLabelBrush)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont)
    Q_PROPERTY(bool tickVisible READ isTickVisible WRITE setTickVisible)
    Q_PROPERTY(bool labelVisible READ isLabelVisible WRITE setLabelVisible)

public:
    AxisMarks(AxisMark::MarkType type, PlotAxis* axis);

    PlotAxis* axis() const { return m_axis; }
    AxisMark::MarkType markType() const { return m_markType; }
    int count() const { return m_active.size(); }
    AxisMark* at(int i) const { return m_active.at(i); }
    AxisMark* first() const { return m_active.first(); }
    AxisMark* last() const { return m_active.last(); }
    bool isEmpty() const { return m_active.isEmpty(); }
    /// Marks parked for reuse.
    int spareCount() const { return m_spare.size(); }

    /// Makes @p n marks active, reusing parked ones before creating any.
    void setCount(int n);
    /// The tick length in the marks' coordinates for tickSize view pixels.
    qreal recalculateTickLength() const;

    qreal tickSize() const { return m_tickSize; }
    QPen tickPen() const { return m_tickPen; }
    QBrush labelBrush() const { return m_labelBrush; }
    QFont labelFont() const { return m_labelFont; }
    bool isTickVisible() const { return m_tickVisible; }
    bool isLabelVisible() const { return m_labelVisible; }
    void setTickSize(qreal size);
    void setTickPen(const QPen& pen);
    void setLabelBrush(const QBrush& brush);
    void setLabelFont(const QFont& font);
    void setTickVisible(bool visible);
    void setLabelVisible(bool visible);

protected:
    virtual AxisMark* createAxisMark() = 0;

private:
    QList<AxisMark*> allMarks() const { return m_active + m_spare; }

    PlotAxis* m_axis;
    AxisMark::MarkType m_markType;
    QList<AxisMark*> m_active;
    QList<AxisMark*> m_spare;
    qreal m_tickSize = 10;
    QPen m_tickPen;
    QBrush m_labelBrush{Qt::black};
    QFont m_labelFont;
    bool m_tickVisible = true;
    bool m_labelVisible = true;
};

class CORVANE_EXPORT HorizontalMajorAxisMarks : public AxisMarks
{
    Q_OBJECT
public:
    explicit HorizontalMajorAxisMarks(PlotAxis* axis);
protected:
    AxisMark* createAxisMark() override;
};

class CORVANE_EXPORT HorizontalMinorAxisMarks : public AxisMarks
{
    Q_OBJECT
public:
    explicit HorizontalMinorAxisMarks(PlotAxis* axis);
protected:
    AxisMark* createAxisMark() override;
};

class CORVANE_EXPORT VerticalMajorAxisMarks : public AxisMarks
{
    Q_OBJECT
public:
    explicit VerticalMajorAxisMarks(PlotAxis* axis);
protected:
    AxisMark* createAxisMark() override;
};

class CORVANE_EXPORT VerticalMinorAxisMarks : public AxisMarks
{
    Q_OBJECT
public:
    explicit VerticalMinorAxisMarks(PlotAxis* axis);
protected:
    AxisMark* createAxisMark() override;
};

/**
 * An axis of the plot: an axis line, major marks with labels and minor
 * marks at round values for the plot's viewport, labels that would overlap
 * hidden on request, and a size that follows the labels. The number of
 * major divisions follows from the axis length in pixels, not from the
 * viewport.
 */
class CORVANE_EXPORT PlotAxis : public QGraphicsWidget
{
    Q_OBJECT
    Q_PROPERTY(QPen linePen READ linePen WRITE setLinePen)

public:
    PlotAxis(Qt::Orientation orientation, PlotAxes* parent);

    PlotAxes* axes() const { return m_axes; }
    PlotWidget* plot() const;
    Qt::Orientation orientation() const { return m_orientation; }
    AxisMarks* majorMarks() const { return m_major; }
    AxisMarks* minorMarks() const { return m_minor; }
    QGraphicsLineItem* axisLine() const { return m_line; }
    QGraphicsSimpleTextItem* unitsLabel() const { return m_units; }

    /// Installs a mark set; the old one is deleted.
    void setMajorMarks(AxisMarks* marks);
    void setMinorMarks(AxisMarks* marks);
    void setUnits(const QString& units);
    /// Values of 0 or less become 1.
    void setNumberOfMinors(int minors);
    int numberOfMinors() const { return m_minorsPerMajor; }
    void setPixelsPerMajorDivision(qreal pixels) { m_pixelsPerMajor = pixels; }
    qreal pixelsPerMajorDivision() const { return m_pixelsPerMajor; }
    void setMinimumLabelSpacing(qreal spacing) { m_minimumLabelSpacing = spacing; }
    qreal minimumLabelSpacing() const { return m_minimumLabelSpacing; }
    void setOverlappingLabelsAllowed(bool allowed);
    bool isOverlappingLabelsAllowed() const { return m_overlapsAllowed; }
    QPen linePen() const;
    void setLinePen(const QPen& pen);

    /// The nice step nearest to @p x: 1, 2, 5 or 10 times a power of ten,
    /// ties to the smaller; 0 for |x| <= 1e-5.
    qreal round(qreal x) const;
    /// How many of the following major labels in a row overlap label @p i
    /// (the last mark's label never counts); -1 when mark i has no label.
    int countOverlaps(int i) const;
    void showOverlappingLabels();
    void hideOverlappingLabels();
    /// Hides the labels that do not lie whole inside the plot or that meet
    /// @p keepClear (in this axis's coordinates; empty for none).
    void hideCutLabels(const QRectF& keepClear);
    /// Label @p mark's rectangle in this axis's coordinates.
    QRectF labelRect(const AxisMark* mark) const;
    /// The active mark whose label is widest (Qt::Horizontal) or tallest
    /// (Qt::Vertical), majors before minors, the first on ties; null when
    /// no mark has a label.
    const AxisMark* largestLabelMark(Qt::Orientation extent) const;

    virtual void adjustSizeForLabels() = 0;

public slots:
    virtual void rebuild() = 0;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    /// Lays the marks out along @p length pixels for the viewport span from
    /// @p start over @p span; false when the axis gets no marks.
    bool layoutMarks(qreal length, qreal start, qreal span, const std::function<void(AxisMark*, qreal)>& place);
    virtual void placeUnitsLabel() {}

private:
    PlotAxes* m_axes;
    QGraphicsLineItem* m_line;
    QGraphicsSimpleTextItem* m_units;
    Qt::Orientation m_orientation;
    AxisMarks* m_major = nullptr;
    AxisMarks* m_minor = nullptr;
    qreal m_pixelsPerMajor = 50;
    qreal m_minimumLabelSpacing = 0;
    int m_minorsPerMajor = 5;
    QList<qreal> m_niceFactors{0, 1, 2, 5, 10};
    bool m_overlapsAllowed = true;
};

/// The distance axis below the plot window, with the units right of its end.
class CORVANE_EXPORT HorizontalAxis : public PlotAxis
{
    Q_OBJECT

public:
    explicit HorizontalAxis(PlotAxes* parent);
    void adjustSizeForLabels() override;

public slots:
    void rebuild() override;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void placeUnitsLabel() override;

private:
    void adjustHeight(const AxisMark* tallest);
};

/// The power axis left of the plot window; labels show the power (the
/// negated canvas y).
class CORVANE_EXPORT VerticalAxis : public PlotAxis
{
    Q_OBJECT

public:
    explicit VerticalAxis(PlotAxes* parent);
    void adjustSizeForLabels() override;

public slots:
    void rebuild() override;

private:
    void adjustWidth(const AxisMark* widest);
};

} // namespace Corvane

/*
 * Carries style-sheet values to the drawn elements of the plot through adapter objects. When Qt
 * applies a rule it reads the declared property to learn its type, then calls the setter, which
 * hands the value to setPropertyFromStyleSheet under the same name. Typed getters answer from the
 * target through targetValue; QVariant properties read noValue and take the value as it comes. The
 * class tree serves the selectors: a rule on a base class reaches its subclasses, a rule on a leaf
 * only that leaf. Adapters of trace panes also follow the current trace.
 */
#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetAdapter.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QString>

/*
 * The style-sheet vocabulary of the trace view: one adapter class per kind
 * of drawn element. Rules select an adapter by its class (or any base
 * class, written Corvane--ClassName in a style sheet) and by the dynamic
 * properties the element keeps on it; the declared properties pass the
 * rule's qproperty- values on to the element's property of the same name.
 *
 * Every adapter binds its target in its own constructor, after its class is
 * complete, so the first polish already sees the class's properties.
 */

namespace Corvane {


/// The target's current value of @p name, so that Qt can convert a
/// style-sheet value to the property's type.
template <typename T>
T targetValue(const StyleSheetAdapter* adapter, const char* name)
{
    // Without a target the result is a default-constructed T, such as 0, false or an empty
    // QString. A property the target does not have gives the same, because an invalid QVariant
    // converts to the default.
    return adapter->object() ? adapter->object()->property(name).value<T>() : T();
}

/**
 * The adapter of an element of one trace pane: its dynamic property
 * "current" says whether that pane is the plot's current trace pane. The
 * property appears at the first change of the current trace.
 */
class CORVANE_EXPORT TraceElementStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT

public:
    // Binds no target, unlike the constructors further down that take one, so the object has to be
    // set separately. A null pane is accepted and leaves the adapter without the
    // currentTraceChanged connection.
    TraceElementStyleSheetAdapter(TracePane* pane, QWidget* parent);
    TracePane* tracePane() const { return m_pane; }

public slots:
    // Asks the pane for its state and ignores the two numbers the signal carries, so it can also
    // be called directly to refresh the property.
    void onCurrentChanged();

private:
    // Guarded, because the pane can be deleted while the adapter, which belongs to its parent
    // widget, lives on.
    QPointer<TracePane> m_pane;
};

/// The adapter of an LSA element: dynamic properties "editingPosition",
/// "editingBegin" and "editingEnd" follow the cursors of its range.
class CORVANE_EXPORT LsaElementStyleSheetAdapter : public TraceElementStyleSheetAdapter
{
    Q_OBJECT

public:
    // Passing the pane on gives LSA elements the "current" property in addition to their three
    // editing properties.
    LsaElementStyleSheetAdapter(TracePane* pane, QWidget* parent) : TraceElementStyleSheetAdapter(pane, parent) {}

public slots:
    // Each of the three setters repolishes at once, so changing two states costs two polishes.
    // Before its first call the property does not exist, and a selector testing it for "false"
    // does not match yet.
    void setEditingPosition(bool editing);
    void setEditingBegin(bool editing);
    void setEditingEnd(bool editing);
};

// Common base of the four kinds of axis marks, so one rule here can style them all. Pen and font
// travel as plain QVariant; size, brush and visibility have typed getters so that the rule's value
// is converted before the setter sees it.
class CORVANE_EXPORT AxisMarksStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(qreal tickSize READ tickSize WRITE setTickSize)
    Q_PROPERTY(QVariant tickPen READ noValue WRITE setTickPen)
    Q_PROPERTY(bool tickVisible READ tickVisible WRITE setTickVisible)
    Q_PROPERTY(QBrush labelBrush READ labelBrush WRITE setLabelBrush)
    Q_PROPERTY(QVariant labelFont READ noValue WRITE setLabelFont)
    Q_PROPERTY(bool labelVisible READ labelVisible WRITE setLabelVisible)

public:
    explicit AxisMarksStyleSheetAdapter(QWidget* parent = nullptr) : StyleSheetAdapter(parent) {}
    // Binds the target for objects of exactly this class. Subclasses start from the parent-only
    // constructor instead, because binding here could polish them while metaObject() still answers
    // with the base class.
    AxisMarksStyleSheetAdapter(QObject* target, QWidget* parent) : StyleSheetAdapter(parent) { setObject(target); }
    qreal tickSize() const { return targetValue<qreal>(this, "tickSize"); }
    // A rule with qproperty-tickSize: 6 arrives here as 6.0 and goes on to the target's tickSize.
    // The link is the string, so renaming the property on one side breaks it without a compile
    // error.
    void setTickSize(qreal value) { setPropertyFromStyleSheet("tickSize", QVariant::fromValue(value)); }
    void setTickPen(const QVariant& value) { setPropertyFromStyleSheet("tickPen", value); }
    bool tickVisible() const { return targetValue<bool>(this, "tickVisible"); }
    void setTickVisible(bool value) { setPropertyFromStyleSheet("tickVisible", QVariant::fromValue(value)); }
    QBrush labelBrush() const { return targetValue<QBrush>(this, "labelBrush"); }
    void setLabelBrush(const QBrush& value) { setPropertyFromStyleSheet("labelBrush", QVariant::fromValue(value)); }
    void setLabelFont(const QVariant& value) { setPropertyFromStyleSheet("labelFont", value); }
    bool labelVisible() const { return targetValue<bool>(this, "labelVisible"); }
    void setLabelVisible(bool value) { setPropertyFromStyleSheet("labelVisible", QVariant::fromValue(value)); }
};

// Adds no property; what counts is Q_OBJECT, which gives the class its own name for selectors.
// Without it the object would report its base class and a rule for horizontal major marks would
// not match.
class CORVANE_EXPORT HorizontalMajorAxisMarksStyleSheetAdapter : public AxisMarksStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit HorizontalMajorAxisMarksStyleSheetAdapter(QWidget* parent = nullptr) : AxisMarksStyleSheetAdapter(parent) {}
    // Calling setObject in this body, after the base is built, means the target is bound when
    // metaObject() already answers with this class.
    HorizontalMajorAxisMarksStyleSheetAdapter(QObject* target, QWidget* parent) : AxisMarksStyleSheetAdapter(parent) { setObject(target); }
};

// A sibling of the major class and not a subclass of it, so a rule for horizontal major marks does
// not spill over to the minor ones.
class CORVANE_EXPORT HorizontalMinorAxisMarksStyleSheetAdapter : public AxisMarksStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit HorizontalMinorAxisMarksStyleSheetAdapter(QWidget* parent = nullptr) : AxisMarksStyleSheetAdapter(parent) {}
    HorizontalMinorAxisMarksStyleSheetAdapter(QObject* target, QWidget* parent) : AxisMarksStyleSheetAdapter(parent) { setObject(target); }
};

// Lets the vertical axis differ from the horizontal one. A shared rule on the base class should
// stand earlier in the sheet, because type selectors weigh the same and the later rule wins.
class CORVANE_EXPORT VerticalMajorAxisMarksStyleSheetAdapter : public AxisMarksStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit VerticalMajorAxisMarksStyleSheetAdapter(QWidget* parent = nullptr) : AxisMarksStyleSheetAdapter(parent) {}
    VerticalMajorAxisMarksStyleSheetAdapter(QObject* target, QWidget* parent) : AxisMarksStyleSheetAdapter(parent) { setObject(target); }
};

// The marks differ by axis and by major or minor, but the tree has one level only: a rule for both
// kinds of minor marks has to name both classes.
class CORVANE_EXPORT VerticalMinorAxisMarksStyleSheetAdapter : public AxisMarksStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit VerticalMinorAxisMarksStyleSheetAdapter(QWidget* parent = nullptr) : AxisMarksStyleSheetAdapter(parent) {}
    VerticalMinorAxisMarksStyleSheetAdapter(QObject* target, QWidget* parent) : AxisMarksStyleSheetAdapter(parent) { setObject(target); }
};

// Covers the axis line alone. It does not derive from the marks adapter, so a rule for tick marks
// leaves the line untouched.
class CORVANE_EXPORT AxisStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant linePen READ noValue WRITE setLinePen)

public:
    explicit AxisStyleSheetAdapter(QWidget* parent = nullptr) : StyleSheetAdapter(parent) {}
    AxisStyleSheetAdapter(QObject* target, QWidget* parent) : StyleSheetAdapter(parent) { setObject(target); }
    // Nothing is converted at this point: the QVariant goes on exactly as the rule produced it.
    void setLinePen(const QVariant& value) { setPropertyFromStyleSheet("linePen", value); }
};

// Rules on AxisStyleSheetAdapter match this class through inheritance; it needs naming only when
// the two axis lines should differ.
class CORVANE_EXPORT HorizontalAxisStyleSheetAdapter : public AxisStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit HorizontalAxisStyleSheetAdapter(QWidget* parent = nullptr) : AxisStyleSheetAdapter(parent) {}
    HorizontalAxisStyleSheetAdapter(QObject* target, QWidget* parent) : AxisStyleSheetAdapter(parent) { setObject(target); }
};

// Told apart from the horizontal line by class name alone, since both carry the same single
// property.
class CORVANE_EXPORT VerticalAxisStyleSheetAdapter : public AxisStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit VerticalAxisStyleSheetAdapter(QWidget* parent = nullptr) : AxisStyleSheetAdapter(parent) {}
    VerticalAxisStyleSheetAdapter(QObject* target, QWidget* parent) : AxisStyleSheetAdapter(parent) { setObject(target); }
};

// Base of the four grid edges. Its property is called pen, not linePen as on axes and grid panes,
// so a declaration copied between those rules has to be renamed.
class CORVANE_EXPORT LineGridEdgeStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant pen READ noValue WRITE setPen)

public:
    explicit LineGridEdgeStyleSheetAdapter(QWidget* parent = nullptr) : StyleSheetAdapter(parent) {}
    LineGridEdgeStyleSheetAdapter(QObject* target, QWidget* parent) : StyleSheetAdapter(parent) { setObject(target); }
    void setPen(const QVariant& value) { setPropertyFromStyleSheet("pen", value); }
};

// One class per side lets a style sheet give the left edge its own pen without touching the other
// three.
class CORVANE_EXPORT LeftGridEdgeStyleSheetAdapter : public LineGridEdgeStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit LeftGridEdgeStyleSheetAdapter(QWidget* parent = nullptr) : LineGridEdgeStyleSheetAdapter(parent) {}
    LeftGridEdgeStyleSheetAdapter(QObject* target, QWidget* parent) : LineGridEdgeStyleSheetAdapter(parent) { setObject(target); }
};

// Takes the pen of a rule on the common edge class unless a later rule of equal weight names the
// right edge.
class CORVANE_EXPORT RightGridEdgeStyleSheetAdapter : public LineGridEdgeStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit RightGridEdgeStyleSheetAdapter(QWidget* parent = nullptr) : LineGridEdgeStyleSheetAdapter(parent) {}
    RightGridEdgeStyleSheetAdapter(QObject* target, QWidget* parent) : LineGridEdgeStyleSheetAdapter(parent) { setObject(target); }
};

// No class stands for a pair of sides, so a rule for the top and bottom edges lists both names.
class CORVANE_EXPORT TopGridEdgeStyleSheetAdapter : public LineGridEdgeStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit TopGridEdgeStyleSheetAdapter(QWidget* parent = nullptr) : LineGridEdgeStyleSheetAdapter(parent) {}
    TopGridEdgeStyleSheetAdapter(QObject* target, QWidget* parent) : LineGridEdgeStyleSheetAdapter(parent) { setObject(target); }
};

// A further kind of edge would follow this form: its own Q_OBJECT, a parent-only constructor and
// one that binds the target last.
class CORVANE_EXPORT BottomGridEdgeStyleSheetAdapter : public LineGridEdgeStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit BottomGridEdgeStyleSheetAdapter(QWidget* parent = nullptr) : LineGridEdgeStyleSheetAdapter(parent) {}
    BottomGridEdgeStyleSheetAdapter(QObject* target, QWidget* parent) : LineGridEdgeStyleSheetAdapter(parent) { setObject(target); }
};

// Root of the grid tree: this class covers the whole grid, its children the major or the minor
// lines, and their children one direction of each. A rule belongs at the highest level where the
// lines should agree.
class CORVANE_EXPORT PlotGridPaneStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant linePen READ noValue WRITE setLinePen)

public:
    explicit PlotGridPaneStyleSheetAdapter(QWidget* parent = nullptr) : StyleSheetAdapter(parent) {}
    PlotGridPaneStyleSheetAdapter(QObject* target, QWidget* parent) : StyleSheetAdapter(parent) { setObject(target); }
    void setLinePen(const QVariant& value) { setPropertyFromStyleSheet("linePen", value); }
};

// The split into major and minor comes before the split by direction. Both directions of major
// lines can therefore share one rule, while a rule for horizontal lines of both kinds needs two
// names.
class CORVANE_EXPORT MajorGridStyleSheetAdapter : public PlotGridPaneStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit MajorGridStyleSheetAdapter(QWidget* parent = nullptr) : PlotGridPaneStyleSheetAdapter(parent) {}
    MajorGridStyleSheetAdapter(QObject* target, QWidget* parent) : PlotGridPaneStyleSheetAdapter(parent) { setObject(target); }
};

// Stands beside the major class, so a pen for major lines does not apply here; without a rule of
// its own it takes one set on PlotGridPaneStyleSheetAdapter.
class CORVANE_EXPORT MinorGridStyleSheetAdapter : public PlotGridPaneStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit MinorGridStyleSheetAdapter(QWidget* parent = nullptr) : PlotGridPaneStyleSheetAdapter(parent) {}
    MinorGridStyleSheetAdapter(QObject* target, QWidget* parent) : PlotGridPaneStyleSheetAdapter(parent) { setObject(target); }
};

// Matched by rules on MajorGridStyleSheetAdapter and PlotGridPaneStyleSheetAdapter as well as its
// own; among these the last one in the sheet decides.
class CORVANE_EXPORT HorizontalMajorGridStyleSheetAdapter : public MajorGridStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit HorizontalMajorGridStyleSheetAdapter(QWidget* parent = nullptr) : MajorGridStyleSheetAdapter(parent) {}
    // Both base constructors run without a target, so binding happens once, here, and not once for
    // each level.
    HorizontalMajorGridStyleSheetAdapter(QObject* target, QWidget* parent) : MajorGridStyleSheetAdapter(parent) { setObject(target); }
};

// Differs from its horizontal sibling by name only; a common major pen belongs on the parent
// class.
class CORVANE_EXPORT VerticalMajorGridStyleSheetAdapter : public MajorGridStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit VerticalMajorGridStyleSheetAdapter(QWidget* parent = nullptr) : MajorGridStyleSheetAdapter(parent) {}
    VerticalMajorGridStyleSheetAdapter(QObject* target, QWidget* parent) : MajorGridStyleSheetAdapter(parent) { setObject(target); }
};

// Inherits from the minor branch, so a rule for major grid lines cannot reach it even though the
// direction is the same.
class CORVANE_EXPORT HorizontalMinorGridStyleSheetAdapter : public MinorGridStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit HorizontalMinorGridStyleSheetAdapter(QWidget* parent = nullptr) : MinorGridStyleSheetAdapter(parent) {}
    HorizontalMinorGridStyleSheetAdapter(QObject* target, QWidget* parent) : MinorGridStyleSheetAdapter(parent) { setObject(target); }
};

// The leaf for vertical minor lines; a pen set here does not affect the vertical major lines,
// which sit in the other branch.
class CORVANE_EXPORT VerticalMinorGridStyleSheetAdapter : public MinorGridStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit VerticalMinorGridStyleSheetAdapter(QWidget* parent = nullptr) : MinorGridStyleSheetAdapter(parent) {}
    VerticalMinorGridStyleSheetAdapter(QObject* target, QWidget* parent) : MinorGridStyleSheetAdapter(parent) { setObject(target); }
};

// Holds a pen for the line and a pen and brush for its flag. Only the brush has a typed getter,
// because a QBrush property lets Qt turn a colour written in the rule into a brush.
class CORVANE_EXPORT CursorLineStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant pen READ noValue WRITE setPen)
    Q_PROPERTY(QVariant flagPen READ noValue WRITE setFlagPen)
    Q_PROPERTY(QBrush flagBrush READ flagBrush WRITE setFlagBrush)

public:
    explicit CursorLineStyleSheetAdapter(QWidget* parent = nullptr) : StyleSheetAdapter(parent) {}
    CursorLineStyleSheetAdapter(QObject* target, QWidget* parent) : StyleSheetAdapter(parent) { setObject(target); }
    void setPen(const QVariant& value) { setPropertyFromStyleSheet("pen", value); }
    void setFlagPen(const QVariant& value) { setPropertyFromStyleSheet("flagPen", value); }
    QBrush flagBrush() const { return targetValue<QBrush>(this, "flagBrush"); }
    void setFlagBrush(const QBrush& value) { setPropertyFromStyleSheet("flagBrush", QVariant::fromValue(value)); }
};

// Separates the main cursor of a pane from its offset cursors, which share the same three
// properties.
class CORVANE_EXPORT MainCursorLineStyleSheetAdapter : public CursorLineStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit MainCursorLineStyleSheetAdapter(QWidget* parent = nullptr) : CursorLineStyleSheetAdapter(parent) {}
    MainCursorLineStyleSheetAdapter(QObject* target, QWidget* parent) : CursorLineStyleSheetAdapter(parent) { setObject(target); }
};

// One class serves the four offset lines of a pane, so a style sheet cannot tell leading from
// lagging lines by class.
class CORVANE_EXPORT OffsetCursorLineStyleSheetAdapter : public CursorLineStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit OffsetCursorLineStyleSheetAdapter(QWidget* parent = nullptr) : CursorLineStyleSheetAdapter(parent) {}
    OffsetCursorLineStyleSheetAdapter(QObject* target, QWidget* parent) : CursorLineStyleSheetAdapter(parent) { setObject(target); }
};

// Label and location have separate pens and brushes, so the two parts of a header can be coloured
// independently.
class CORVANE_EXPORT CursorHeaderStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant labelPen READ noValue WRITE setLabelPen)
    Q_PROPERTY(QBrush labelBrush READ labelBrush WRITE setLabelBrush)
    Q_PROPERTY(QVariant locationPen READ noValue WRITE setLocationPen)
    Q_PROPERTY(QBrush locationBrush READ locationBrush WRITE setLocationBrush)
    Q_PROPERTY(QString labelText READ labelText WRITE setLabelText)

public:
    explicit CursorHeaderStyleSheetAdapter(QWidget* parent = nullptr) : StyleSheetAdapter(parent) {}
    CursorHeaderStyleSheetAdapter(QObject* target, QWidget* parent) : StyleSheetAdapter(parent) { setObject(target); }
    void setLabelPen(const QVariant& value) { setPropertyFromStyleSheet("labelPen", value); }
    QBrush labelBrush() const { return targetValue<QBrush>(this, "labelBrush"); }
    void setLabelBrush(const QBrush& value) { setPropertyFromStyleSheet("labelBrush", QVariant::fromValue(value)); }
    void setLocationPen(const QVariant& value) { setPropertyFromStyleSheet("locationPen", value); }
    QBrush locationBrush() const { return targetValue<QBrush>(this, "locationBrush"); }
    void setLocationBrush(const QBrush& value) { setPropertyFromStyleSheet("locationBrush", QVariant::fromValue(value)); }
    QString labelText() const { return targetValue<QString>(this, "labelText"); }
    // The label's wording is a property too, so a style sheet can set the text along with the
    // colours.
    void setLabelText(const QString& value) { setPropertyFromStyleSheet("labelText", QVariant::fromValue(value)); }
};

// Needed for rules that give the main cursor's header a text or colour that the offset headers
// should not get.
class CORVANE_EXPORT MainCursorHeaderStyleSheetAdapter : public CursorHeaderStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit MainCursorHeaderStyleSheetAdapter(QWidget* parent = nullptr) : CursorHeaderStyleSheetAdapter(parent) {}
    MainCursorHeaderStyleSheetAdapter(QObject* target, QWidget* parent) : CursorHeaderStyleSheetAdapter(parent) { setObject(target); }
};

// Rules on CursorHeaderStyleSheetAdapter apply here as well; this name only overrides them for
// offset cursors.
class CORVANE_EXPORT OffsetCursorHeaderStyleSheetAdapter : public CursorHeaderStyleSheetAdapter
{
    Q_OBJECT

public:
    explicit OffsetCursorHeaderStyleSheetAdapter(QWidget* parent = nullptr) : CursorHeaderStyleSheetAdapter(parent) {}
    OffsetCursorHeaderStyleSheetAdapter(QObject* target, QWidget* parent) : CursorHeaderStyleSheetAdapter(parent) { setObject(target); }
};

// Independent of the cursor line classes, so a rule for cursor lines does not colour the
// intersections; pen and brush have to be set here.
class CORVANE_EXPORT CursorIntersectionStyleSheetAdapter : public StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant pen READ noValue WRITE setPen)
    Q_PROPERTY(QBrush brush READ brush WRITE setBrush)

public:
    explicit CursorIntersectionStyleSheetAdapter(QWidget* parent = nullptr) : StyleSheetAdapter(parent) {}
    CursorIntersectionStyleSheetAdapter(QObject* target, QWidget* parent) : StyleSheetAdapter(parent) { setObject(target); }
    void setPen(const QVariant& value) { setPropertyFromStyleSheet("pen", value); }
    QBrush brush() const { return targetValue<QBrush>(this, "brush"); }
    void setBrush(const QBrush& value) { setPropertyFromStyleSheet("brush", QVariant::fromValue(value)); }
};

// As a trace element it also carries "current", so a rule can combine this class with that
// property to set the current trace apart from the others.
class CORVANE_EXPORT HighlightedTraceCurveStyleSheetAdapter : public TraceElementStyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant pen READ noValue WRITE setPen)
    Q_PROPERTY(QColor highlighterColor READ highlighterColor WRITE setHighlighterColor)

public:
    HighlightedTraceCurveStyleSheetAdapter(TracePane* pane, QWidget* parent) : TraceElementStyleSheetAdapter(pane, parent) {}
    void setPen(const QVariant& value) { setPropertyFromStyleSheet("pen", value); }
    // The QColor return type is what lets Qt read a colour name or hex value in the rule as a
    // colour.
    QColor highlighterColor() const { return targetValue<QColor>(this, "highlighterColor"); }
    void setHighlighterColor(const QColor& value) { setPropertyFromStyleSheet("highlighterColor", QVariant::fromValue(value)); }
};

// Has the "current" property through its base and, like the other pane-based adapters, takes no
// target in its constructor.
class CORVANE_EXPORT EventLocationMarkerAdapter : public TraceElementStyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant pen READ noValue WRITE setPen)

public:
    EventLocationMarkerAdapter(TracePane* pane, QWidget* parent) : TraceElementStyleSheetAdapter(pane, parent) {}
    void setPen(const QVariant& value) { setPropertyFromStyleSheet("pen", value); }
};

// Brush is typed, pen and font are not: a brush can be converted from a colour by its property
// type, while the other two are passed on as they come.
class CORVANE_EXPORT EventTextItemAdapter : public TraceElementStyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant pen READ noValue WRITE setPen)
    Q_PROPERTY(QBrush brush READ brush WRITE setBrush)
    Q_PROPERTY(QVariant font READ noValue WRITE setFont)

public:
    EventTextItemAdapter(TracePane* pane, QWidget* parent) : TraceElementStyleSheetAdapter(pane, parent) {}
    void setPen(const QVariant& value) { setPropertyFromStyleSheet("pen", value); }
    QBrush brush() const { return targetValue<QBrush>(this, "brush"); }
    void setBrush(const QBrush& value) { setPropertyFromStyleSheet("brush", QVariant::fromValue(value)); }
    void setFont(const QVariant& value) { setPropertyFromStyleSheet("font", value); }
};

// Derives from the LSA adapter, so the pen can depend on which end or position is being edited as
// well as on the current trace.
class CORVANE_EXPORT LsaLineAdapter : public LsaElementStyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant pen READ noValue WRITE setPen)

public:
    LsaLineAdapter(TracePane* pane, QWidget* parent) : LsaElementStyleSheetAdapter(pane, parent) {}
    void setPen(const QVariant& value) { setPropertyFromStyleSheet("pen", value); }
};
} // namespace Corvane

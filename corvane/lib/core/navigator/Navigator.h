#pragma once
// Thread: GUI thread only; no locks.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <QWidget>

namespace Corvane {

class NavigationNode;
class NavigatorEventFilter;
class NavigatorGraph;
class NavigatorPartitioner;
class NeighborFinder;
struct BackTrackItem;

/// The policy word of one widget: eight nibbles, the Left, Right, Up and
/// Down keys (nibbles 0-3), then the wheel turned backward and forward with
/// wheel direction 0 (4, 5) and with wheel direction 1 (6, 7). Bits of a
/// nibble: 1 pass the event to the widget when focus does not move, 2 the
/// event may move the focus, 4 the widget takes its own step first, 8
/// discard the event. A nibble of exactly 1 passes the event straight on.
typedef quint32 NavigationPolicy;

/**
 * Moves keyboard focus between the focusable descendants of one root widget
 * (a screen, a dialog, an on-screen keyboard) with the arrow keys and the
 * wheel, along a grid cut from the widgets' rectangles.
 *
 * The navigator owns its partitioner, graph and finders and is the QObject
 * parent of its event filter; a navigator factory gives it all four. Widgets
 * join on update(): those under the root with a focus policy, no focusable
 * ancestor below the root, not ignored, visible and enabled.
 *
 * Per-widget policies set through the setters are kept in a policy map that
 * outlives updates, so a policy set before a widget has a node reaches the
 * node once it is created. Moves keep a history, so that the opposite move
 * retraces them while back-tracking is enabled.
 *
 * A widget that is destroyed leaves the graph, the grid, the policy map, the
 * ignore list and the history at once; a widget that leaves the root leaves
 * the graph at the next update.
 */
class CORVANE_EXPORT Navigator : public QObject
{
    Q_OBJECT

public:
    enum Direction { Left = 0, Right = 1, Up = 2, Down = 3 };
    enum Edge { LeftEdge = 0, RightEdge = 1, TopEdge = 2, BottomEdge = 3 };
    enum EdgeBehavior { Stay = 0, Wrap = 1, JumpToEdgeWidget = 2 };
    enum WheelDirection { Horizontal = 0, Vertical = 1 };
    enum Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

    /// Finder indices of a navigator made by the factory.
    enum FinderIndex {
        NarrowFinderIndex = 0,
        WideFinderIndex = 1,
        ExpandingPerpendicularFinderIndex = 2,
        ExpandingParallelFinderIndex = 3,
        StripFinderIndex = 4
    };

    explicit Navigator(QObject* parent = nullptr);
    ~Navigator() override;

    // Wiring (the factory, once).
    void setGraph(NavigatorGraph* graph);
    NavigatorGraph* graph() const { return m_graph; }
    void setPartitioner(NavigatorPartitioner* partitioner);
    NavigatorPartitioner* partitioner() const { return m_partitioner; }
    /// Replaces the finders and deletes those that are not in the new list.
    void setFinders(const QList<NeighborFinder*>& finders);
    QList<NeighborFinder*> finders() const { return m_finders.toList(); }
    /// Stores the filter and becomes its QObject parent.
    void setEventFilterProxy(NavigatorEventFilter* filter);
    NavigatorEventFilter* eventFilterProxy() const { return m_eventFilter; }

    // Root and updates.
    void setRootWidget(QWidget* root);
    QWidget* rootWidget() const { return m_root; }
    void performDelayedUpdate();
    void stopDelayedUpdate();
    bool isDelayedUpdatePending() const { return m_updateTimer.isActive(); }
    void setAutoUpdateEnabled(bool enabled) { m_autoUpdate = enabled; }
    bool autoUpdateEnabled() const { return m_autoUpdate; }
    /// The widgets the partitioner placed in the grid, in no particular order.
    QList<QWidget*> widgets() const;

    // Neighbours in the graph (null without node).
    QWidget* leftOf(QWidget* widget) const;
    QWidget* rightOf(QWidget* widget) const;
    QWidget* above(QWidget* widget) const;
    QWidget* below(QWidget* widget) const;

    // Neighbour lookups of the assigned finders; never null for a widget.
    QWidget* findLeftOf(QWidget* widget) const;
    QWidget* findRightOf(QWidget* widget) const;
    QWidget* findAbove(QWidget* widget) const;
    QWidget* findBelow(QWidget* widget) const;

    int finder(Direction direction) const { return m_directionFinders.at(direction); }
    NeighborFinder* finderAt(int index) const { return m_finders.value(index); }
    void assignFinder(Direction direction, int index);
    void assignFinders(int left, int right, int up, int down);

    void setPreferStrictSearch(bool prefer) { m_preferStrictSearch = prefer; }
    bool isStrictSearchPreferred() const { return m_preferStrictSearch; }
    void setRowFuzziness(int pixels) { m_rowFuzziness = pixels; }
    void setColumnFuzziness(int pixels) { m_columnFuzziness = pixels; }
    void setFuzziness(int pixels);
    int rowFuzziness() const { return m_rowFuzziness; }
    int columnFuzziness() const { return m_columnFuzziness; }

    void setEdgeBehavior(Edge edge, EdgeBehavior behavior);
    void setEdgeBehaviors(EdgeBehavior left, EdgeBehavior right, EdgeBehavior top, EdgeBehavior bottom);
    EdgeBehavior edgeBehavior(Edge edge) const { return m_edgeBehaviors.at(edge); }
    void setEdgeWidget(Edge edge, QWidget* widget);
    QWidget* edgeWidget(Edge edge) const { return m_edgeWidgets.at(edge); }

    QWidget* cornerWidget(Corner corner);
    void findCornerWidgets();
    int distanceToCorner(QWidget* widget, Corner corner) const;

    // Wheel.
    void setWheelModifier(Qt::KeyboardModifiers modifiers) { m_wheelModifier = modifiers; }
    Qt::KeyboardModifiers wheelModifier() const { return m_wheelModifier; }
    void setEnforceWheelModifier(bool enforce) { m_enforceWheelModifier = enforce; }
    bool isWheelModifierEnforced() const { return m_enforceWheelModifier; }
    void setWheelDirection(WheelDirection direction) { m_wheelDirection = direction; }
    WheelDirection wheelDirection() const { return m_wheelDirection; }

    // Ignore list (no update is triggered).
    void addToIgnoreList(QWidget* widget);
    bool removeFromIgnoreList(QWidget* widget);

    // Policies; every value is masked to 4 bits.
    void setKeyPressPolicies(QWidget* widget, uint left, uint right, uint up, uint down);
    void setWheelPolicies(QWidget* widget, uint left, uint right, uint up, uint down);
    void setKeyPressPolicy(QWidget* widget, Direction direction, uint policy);
    void setWheelPolicy(QWidget* widget, Direction direction, uint policy);
    /// The widget's four key nibbles as a 16-bit set; the direction does not
    /// narrow the result.
    uint keyPressPolicy(QWidget* widget, Direction direction) const;
    /// The widget's four wheel nibbles as a 16-bit set.
    uint wheelPolicy(QWidget* widget, Direction direction) const;
    void applyWidgetPolicies();

    // Back-tracking.
    void setBackTrackingEnabled(bool enabled);
    void enableBackTracking() { setBackTrackingEnabled(true); }
    void disableBackTracking() { setBackTrackingEnabled(false); }
    bool isBackTrackingEnabled() const { return m_backTracking; }
    void setMaximumBackTrackingSteps(int steps);
    int maximumBackTrackingSteps() const { return m_maximumBackTrackingSteps; }
    /// The move history, oldest first.
    QVector<BackTrackItem> backTrackingHistory() const;

    bool widgetAcceptsFocus(QWidget* widget) const;
    QString toString() const { return QString(); }

public slots:
    void update();

private slots:
    void handleWidgetDestroyed(QObject* object);

private:
    friend class NavigationNode;
    friend class NavigatorGraph;

    QWidget* lookup(QWidget* widget, Direction direction) const;
    QWidget* neighborOf(QWidget* widget, Direction direction) const;
    uint policySet(QWidget* widget, int shift) const;
    NavigationPolicy currentPolicy(QWidget* widget) const;
    void storePolicy(QWidget* widget, NavigationPolicy policy);
    void watchDestruction(QWidget* widget);
    // History, for the nodes.
    NavigationNode* takeBackTrackTarget(Direction direction);
    void appendBackTrackItem(Direction direction, NavigationNode* node);
    void clearBackTrackingHistory();
    // For the graph: a node is about to be deleted.
    void forgetNode(NavigationNode* node);

    QPointer<QWidget> m_root;
    NavigatorGraph* m_graph = nullptr;
    QVector<NeighborFinder*> m_finders;
    NavigatorPartitioner* m_partitioner = nullptr;
    NavigatorEventFilter* m_eventFilter = nullptr;
    bool m_autoUpdate = true;
    QTimer m_updateTimer;
    QVector<EdgeBehavior> m_edgeBehaviors;
    QVector<QPointer<QWidget>> m_edgeWidgets;
    bool m_preferStrictSearch = true;
    QVector<int> m_directionFinders;
    int m_rowFuzziness = 20;
    int m_columnFuzziness = 20;
    QSet<QWidget*> m_ignoreList;
    QVector<QPointer<QWidget>> m_cornerWidgets;
    Qt::KeyboardModifiers m_wheelModifier = Qt::NoModifier;
    bool m_enforceWheelModifier = false;
    WheelDirection m_wheelDirection = Horizontal;
    QVector<BackTrackItem> m_history;
    bool m_backTracking = true;
    int m_maximumBackTrackingSteps = 20;
    QHash<QWidget*, NavigationPolicy> m_policies;
    QHash<QObject*, QWidget*> m_watched; // widgets whose destruction is connected
};

/// One step of the move history: a move in @c direction returns to @c node.
struct CORVANE_EXPORT BackTrackItem
{
    Navigator::Direction direction = Navigator::Left;
    NavigationNode* node = nullptr;
};

} // namespace Corvane

/*
 * Keeps the focus graph of one root widget in step with its widget tree, and answers neighbour,
 * policy and history queries about it. An update scans the root's descendants, gives eligible ones
 * a node and the event filter, hands the list to the partitioner, rebuilds the graph and lays the
 * stored policies over the nodes. Changes reach that scan directly or through a single-shot timer
 * that merges bursts. Widget destruction and node removal prune the shared maps and the history
 * between updates. Partitioner, graph and filter have to be set before the root, because setting
 * the root updates at once and their setters start no update.
 */
#include "corvane/lib/core/navigator/Navigator.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/navigator/NavigationNode.h"
#include "corvane/lib/core/navigator/NavigatorEventFilter.h"
#include "corvane/lib/core/navigator/NavigatorGraph.h"
#include "corvane/lib/core/navigator/NavigatorPartitioner.h"
#include "corvane/lib/core/navigator/NeighborFinder.h"

#include <QWidget>

#include <algorithm>

namespace Corvane {

namespace {

const char* const logger = "core-navigator";

NavigationPolicy replaceNibble(NavigationPolicy word, int nibble, uint value)
{
    // Clears the four bits first, then writes the new value masked to four bits. Word 0x2222 with
    // nibble 1 and value 8 gives shift 4, 0x2202 after clearing and 0x2282 as the result.
    const int shift = 4 * nibble;
    return (word & ~(NavigationPolicy(0xF) << shift)) | (NavigationPolicy(value & 0xF) << shift);
}

} // namespace

// The vectors get four entries each because they are read with at() by Direction or Edge value;
// edges wrap and lookups use finder 0 until told otherwise.
Navigator::Navigator(QObject* parent)
    : QObject(parent)
    , m_finders(4, nullptr)
    , m_edgeBehaviors(4, Wrap)
    , m_edgeWidgets(4)
    , m_directionFinders(4, NarrowFinderIndex)
{
    m_updateTimer.setSingleShot(true);
    // Each start() restarts the 20 ms, so requests that follow each other more closely end in one
    // update after the last.
    m_updateTimer.setInterval(20);
    connect(&m_updateTimer, SIGNAL(timeout()), this, SLOT(update()));
}

Navigator::~Navigator()
{
    m_updateTimer.stop();
    if (m_root && m_eventFilter)
        m_root->removeEventFilter(m_eventFilter);
    // The nodes tell the navigator about their removal while the graph goes.
    m_history.clear();
    NavigatorGraph* graph = m_graph;
    // m_graph is null before the graph is deleted, so a call that comes back during the deletion
    // meets the null checks instead of a half-destroyed graph.
    m_graph = nullptr;
    delete graph;
    qDeleteAll(m_finders);
    m_finders.clear();
    delete m_partitioner;
    m_partitioner = nullptr;
}

void Navigator::setGraph(NavigatorGraph* graph)
{
    if (graph == m_graph)
        return;
    // The new graph is in place before the old one is deleted. History items hold raw pointers to
    // nodes of the old graph, so they have to go with it.
    NavigatorGraph* previous = m_graph;
    m_graph = graph;
    m_history.clear();
    delete previous;
}

void Navigator::setPartitioner(NavigatorPartitioner* partitioner)
{
    if (partitioner == m_partitioner)
        return;
    delete m_partitioner;
    m_partitioner = partitioner;
}

void Navigator::setFinders(const QList<NeighborFinder*>& finders)
{
    const QVector<NeighborFinder*> previous = m_finders;
    m_finders = QVector<NeighborFinder*>::fromList(finders);
    for (NeighborFinder* finder : previous) {
        // A finder that appears in both lists is kept, so a caller may pass finders() back with
        // additions without losing the existing ones.
        if (finder && !m_finders.contains(finder))
            delete finder;
    }
}

void Navigator::setEventFilterProxy(NavigatorEventFilter* filter)
{
    if (filter == m_eventFilter)
        return;
    m_eventFilter = filter;
    // The filter finds its navigator through its QObject parent, so this call also decides whose
    // graph and policies it uses.
    if (filter)
        filter->setParent(this);
}

void Navigator::setRootWidget(QWidget* root)
{
    if (root == m_root)
        return;
    // The old nodes go here because a null root gets no update that could remove them.
    if (m_root) {
        if (m_eventFilter)
            m_root->removeEventFilter(m_eventFilter);
        if (m_graph)
            m_graph->clear();
    }
    m_root = root;
    if (root) {
        // The root is watched as well as its descendants, so that its own move, resize, show or
        // hide can trigger an update.
        if (m_eventFilter)
            root->installEventFilter(m_eventFilter);
        update();
    }
}

void Navigator::performDelayedUpdate()
{
    m_updateTimer.start();
}

void Navigator::stopDelayedUpdate()
{
    m_updateTimer.stop();
}

QList<QWidget*> Navigator::widgets() const
{
    return m_partitioner ? m_partitioner->widgets() : QList<QWidget*>();
}

void Navigator::update()
{
    // This run covers whatever a pending timer was started for. The history and the corner cache
    // describe the old layout and are dropped, even when there is no root.
    m_updateTimer.stop();
    m_history.clear();
    m_cornerWidgets.clear();
    if (!m_root)
        return;

    QList<QWidget*> list = m_root->findChildren<QWidget*>();
    // findChildren lists depth first by siblings; the walk needs parents
    // before children and siblings in child order, which its order gives.
    for (int i = list.size() - 1; i >= 0; --i) {
        // Walking from the end keeps the indices still to be visited valid when removeAt() takes
        // out the current entry.
        QWidget* widget = list.at(i);
        bool eligible = widget->focusPolicy() != Qt::NoFocus && !m_ignoreList.contains(widget);
        if (eligible) {
            QWidget* ancestor = widget->parentWidget();
            // Climbs past ancestors without a focus policy. Reaching the root makes the widget
            // eligible; stopping at a focusable ancestor below it means that ancestor takes part
            // instead, as with a line edit inside a focusable spin box.
            while (ancestor && ancestor != m_root && ancestor->focusPolicy() == Qt::NoFocus)
                ancestor = ancestor->parentWidget();
            eligible = ancestor == m_root;
        }
        if (eligible && widget->isVisible() && widget->isEnabled()) {
            if (m_graph)
                m_graph->insert(widget);
            // Installing the same filter again does not make it run twice for an event, so
            // repeated updates need no check here.
            if (m_eventFilter)
                widget->installEventFilter(m_eventFilter);
            continue;
        }
        if (m_graph)
            m_graph->remove(widget);
        list.removeAt(i);
        if (m_eventFilter) {
            // A hidden or disabled widget stays watched, so that showing or
            // enabling it brings it in.
            if (eligible)
                widget->installEventFilter(m_eventFilter);
            else
                widget->removeEventFilter(m_eventFilter);
        }
    }

    // Widgets that left the root keep no node.
    if (m_graph) {
        // Walks a copy of the list, as remove() changes the graph, and looks each widget up again
        // before testing it. Edge widgets are spared because they may lie outside the root.
        const QList<QWidget*> mapped = m_graph->widgets();
        for (QWidget* widget : mapped) {
            if (m_graph->contains(widget) && !m_root->isAncestorOf(widget)
                && !m_edgeWidgets.contains(QPointer<QWidget>(widget)))
                m_graph->remove(widget);
        }
    }

    if (m_partitioner)
        m_partitioner->setWidgets(list);
    if (m_graph)
        m_graph->build();
    // Runs last, so that nodes created in this pass also receive the policies set before they
    // existed.
    applyWidgetPolicies();
}

void Navigator::handleWidgetDestroyed(QObject* object)
{
    // The object is already being destroyed, so its widget pointer comes from the map instead of a
    // cast and serves as a key for the removals below. Taking the entry also lets a later widget
    // at the same address be watched anew.
    QWidget* widget = m_watched.take(object);
    if (!widget)
        return;
    if (m_graph)
        m_graph->forgetWidget(widget);
    if (m_partitioner)
        m_partitioner->removeWidget(widget);
    m_policies.remove(widget);
    m_ignoreList.remove(widget);
    m_cornerWidgets.clear();
    // Lets the remaining widgets close the gap. With automatic updates off, the caller has to
    // update.
    if (m_autoUpdate && m_root)
        performDelayedUpdate();
}

void Navigator::watchDestruction(QWidget* widget)
{
    // One connection serves both the policy map and the ignore list; a second would only call the
    // slot again for an entry already taken.
    if (!widget || m_watched.contains(widget))
        return;
    m_watched.insert(widget, widget);
    connect(widget, SIGNAL(destroyed(QObject*)), this, SLOT(handleWidgetDestroyed(QObject*)));
}

QWidget* Navigator::neighborOf(QWidget* widget, Direction direction) const
{
    // Null means no graph, no node or no link. On a side without a neighbour the node links to
    // itself, so the widget itself comes back.
    NavigationNode* node = m_graph ? m_graph->nodeOf(widget) : nullptr;
    NavigationNode* neighbor = node ? node->neighbor(direction) : nullptr;
    return neighbor ? neighbor->widget() : nullptr;
}

QWidget* Navigator::leftOf(QWidget* widget) const
{
    return neighborOf(widget, Left);
}

QWidget* Navigator::rightOf(QWidget* widget) const
{
    return neighborOf(widget, Right);
}

QWidget* Navigator::above(QWidget* widget) const
{
    return neighborOf(widget, Up);
}

QWidget* Navigator::below(QWidget* widget) const
{
    return neighborOf(widget, Down);
}

QWidget* Navigator::lookup(QWidget* widget, Direction direction) const
{
    // value() gives null for an index outside the list, and the widget is then its own neighbour.
    // Index 4, for example, finds nothing while the list still has its initial four entries.
    NeighborFinder* finder = m_finders.value(m_directionFinders.at(direction));
    if (!finder || !widget)
        return widget;
    switch (direction) {
    case Left:
        return finder->leftOf(widget);
    case Right:
        return finder->rightOf(widget);
    case Up:
        return finder->above(widget);
    case Down:
        return finder->below(widget);
    }
    return widget;
}

QWidget* Navigator::findLeftOf(QWidget* widget) const
{
    return lookup(widget, Left);
}

QWidget* Navigator::findRightOf(QWidget* widget) const
{
    return lookup(widget, Right);
}

QWidget* Navigator::findAbove(QWidget* widget) const
{
    return lookup(widget, Up);
}

QWidget* Navigator::findBelow(QWidget* widget) const
{
    return lookup(widget, Down);
}

void Navigator::assignFinder(Direction direction, int index)
{
    m_directionFinders[direction] = index;
}

void Navigator::assignFinders(int left, int right, int up, int down)
{
    // The order must match the Direction values 0 to 3, which index this vector.
    m_directionFinders = {left, right, up, down};
}

void Navigator::setFuzziness(int pixels)
{
    m_rowFuzziness = pixels;
    m_columnFuzziness = pixels;
}

void Navigator::setEdgeBehavior(Edge edge, EdgeBehavior behavior)
{
    m_edgeBehaviors[edge] = behavior;
    // Four calls in a row, as from setEdgeBehaviors(), restart the same timer and cost one update.
    performDelayedUpdate();
}

void Navigator::setEdgeBehaviors(EdgeBehavior left, EdgeBehavior right, EdgeBehavior top, EdgeBehavior bottom)
{
    setEdgeBehavior(LeftEdge, left);
    setEdgeBehavior(RightEdge, right);
    setEdgeBehavior(TopEdge, top);
    setEdgeBehavior(BottomEdge, bottom);
}

void Navigator::setEdgeWidget(Edge edge, QWidget* widget)
{
    // Held as a guarded pointer, so a destroyed edge widget reads as null.
    m_edgeWidgets[edge] = widget;
}

int Navigator::distanceToCorner(QWidget* widget, Corner corner) const
{
    if (!widget || !m_root)
        return 0;
    // Both rectangles are in global coordinates, so widgets nested at different depths compare
    // correctly. With a root of 800x600 at (0, 0) and an 80x60 widget at (700, 500), the bottom
    // right points are (800, 600) and (780, 560), which gives 20 + 40 = 60.
    const QRect root(m_root->mapToGlobal(QPoint(0, 0)), m_root->size());
    const QRect own(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    auto point = [corner](const QRect& r) {
        const int x = corner == TopLeft || corner == BottomLeft ? r.x() : r.x() + r.width();
        const int y = corner == TopLeft || corner == TopRight ? r.y() : r.y() + r.height();
        return QPoint(x, y);
    };
    return (point(root) - point(own)).manhattanLength();
}

void Navigator::findCornerWidgets()
{
    if (!m_root) {
        // Four null entries count as a computed result, so cornerWidget() does not search again
        // until the cache is cleared.
        m_cornerWidgets = QVector<QPointer<QWidget>>(4);
        return;
    }
    if (m_cornerWidgets.isEmpty())
        m_cornerWidgets = QVector<QPointer<QWidget>>(4);
    // Starting value for the best distance. A corner stays null when no widget is closer to it
    // than the root's width plus height.
    const int bound = m_root->width() + m_root->height();
    int best[4] = {bound, bound, bound, bound};
    const QList<QWidget*> list = widgets();
    for (QWidget* widget : list) {
        for (int c = TopLeft; c <= BottomRight; ++c) {
            const int distance = distanceToCorner(widget, Corner(c));
            QWidget* holder = m_cornerWidgets.at(c);
            const bool top = c == TopLeft || c == TopRight;
            // On equal distance the higher widget wins a top corner and the lower one a bottom
            // corner. Siblings at (30, 10) and (10, 30) in the root are both 40 from the top left,
            // and the one with y 10 is taken.
            if (distance < best[c]
                || (distance == best[c] && holder && (top ? widget->y() < holder->y() : widget->y() > holder->y()))) {
                best[c] = distance;
                m_cornerWidgets[c] = widget;
            }
        }
    }
}

QWidget* Navigator::cornerWidget(Corner corner)
{
    // An empty vector marks the cache as stale; update() and the destruction of a watched widget
    // empty it.
    if (m_cornerWidgets.isEmpty())
        findCornerWidgets();
    return m_cornerWidgets.value(corner);
}

void Navigator::addToIgnoreList(QWidget* widget)
{
    if (!widget)
        return;
    m_ignoreList.insert(widget);
    // The set holds raw pointers, so the entry must go when the widget is destroyed.
    watchDestruction(widget);
}

bool Navigator::removeFromIgnoreList(QWidget* widget)
{
    return m_ignoreList.remove(widget);
}

NavigationPolicy Navigator::currentPolicy(QWidget* widget) const
{
    // The node's word comes first, then the stored one, then the graph's defaults. Defaults are
    // packed with keys in the low and wheel in the high 16 bits: keys 0x2222 and wheel 0x1111 give
    // 0x11112222.
    if (NavigationNode* node = m_graph ? m_graph->nodeOf(widget) : nullptr)
        return node->policy();
    const auto stored = m_policies.constFind(widget);
    if (stored != m_policies.constEnd())
        return stored.value();
    if (!m_graph)
        return 0;
    return (m_graph->defaultKeyPressPolicies(widget) & 0xFFFF) | ((m_graph->defaultWheelPolicies(widget) & 0xFFFF) << 16);
}

void Navigator::storePolicy(QWidget* widget, NavigationPolicy policy)
{
    // The map keeps the policy across updates, while a node that already exists gets it at once.
    // Both must be written, or node and map would disagree until the next update.
    m_policies.insert(widget, policy);
    watchDestruction(widget);
    if (NavigationNode* node = m_graph ? m_graph->nodeOf(widget) : nullptr)
        node->setPolicy(policy);
}

void Navigator::setKeyPressPolicies(QWidget* widget, uint left, uint right, uint up, uint down)
{
    if (!widget)
        return;
    // Starts from the word in force, so the wheel nibbles keep their values.
    NavigationPolicy word = currentPolicy(widget);
    word = replaceNibble(word, 0, left);
    word = replaceNibble(word, 1, right);
    word = replaceNibble(word, 2, up);
    word = replaceNibble(word, 3, down);
    storePolicy(widget, word);
}

void Navigator::setWheelPolicies(QWidget* widget, uint left, uint right, uint up, uint down)
{
    if (!widget)
        return;
    NavigationPolicy word = currentPolicy(widget);
    word = replaceNibble(word, 4, left);
    // Nibbles 4 and 5 are read with horizontal wheel direction, 6 and 7 with vertical; the first
    // of each pair is the backward turn.
    word = replaceNibble(word, 5, right);
    word = replaceNibble(word, 6, up);
    word = replaceNibble(word, 7, down);
    storePolicy(widget, word);
}

void Navigator::setKeyPressPolicy(QWidget* widget, Direction direction, uint policy)
{
    if (widget)
        storePolicy(widget, replaceNibble(currentPolicy(widget), direction, policy));
}

void Navigator::setWheelPolicy(QWidget* widget, Direction direction, uint policy)
{
    if (widget)
        storePolicy(widget, replaceNibble(currentPolicy(widget), 4 + direction, policy));
}

uint Navigator::policySet(QWidget* widget, int shift) const
{
    // Shift 0 selects the key half and 16 the wheel half, so 0x11112222 gives 0x2222 or 0x1111.
    // The order of sources is that of currentPolicy().
    if (NavigationNode* node = m_graph ? m_graph->nodeOf(widget) : nullptr)
        return (node->policy() >> shift) & 0xFFFF;
    const auto stored = m_policies.constFind(widget);
    if (stored != m_policies.constEnd())
        return (stored.value() >> shift) & 0xFFFF;
    CLOG(WARNING, logger) << "widget is not in the graph or the widget to policies map";
    if (!m_graph)
        return 0;
    return shift == 0 ? m_graph->defaultKeyPressPolicies(widget) : m_graph->defaultWheelPolicies(widget);
}

uint Navigator::keyPressPolicy(QWidget* widget, Direction) const
{
    return policySet(widget, 0);
}

uint Navigator::wheelPolicy(QWidget* widget, Direction) const
{
    return policySet(widget, 16);
}

void Navigator::applyWidgetPolicies()
{
    if (!m_graph)
        return;
    // Destroyed widgets have left the map through handleWidgetDestroyed(), so its keys can be used
    // for the lookup.
    for (auto it = m_policies.constBegin(); it != m_policies.constEnd(); ++it) {
        if (NavigationNode* node = m_graph->nodeOf(it.key()))
            node->setPolicy(it.value());
    }
}

void Navigator::setBackTrackingEnabled(bool enabled)
{
    m_backTracking = enabled;
    if (!enabled)
        m_history.clear();
}

void Navigator::setMaximumBackTrackingSteps(int steps)
{
    m_maximumBackTrackingSteps = steps;
    // Drops the oldest steps first. A negative limit counts as 0; without that the loop would go
    // on with an empty history.
    while (m_history.size() > std::max(steps, 0))
        m_history.removeFirst();
}

QVector<BackTrackItem> Navigator::backTrackingHistory() const
{
    return m_history;
}

NavigationNode* Navigator::takeBackTrackTarget(Direction direction)
{
    // Just the newest step is considered, and a match uses it up. If it is {Left, A}, a move left
    // returns A, while any other direction returns null and leaves the history as it is.
    if (m_history.isEmpty() || m_history.constLast().direction != direction)
        return nullptr;
    return m_history.takeLast().node;
}

void Navigator::appendBackTrackItem(Direction direction, NavigationNode* node)
{
    m_history.append({direction, node});
    // With a limit of 0 or less the new item is removed again at once, so the history stays empty.
    while (m_history.size() > std::max(m_maximumBackTrackingSteps, 0))
        m_history.removeFirst();
}

void Navigator::clearBackTrackingHistory()
{
    m_history.clear();
}

void Navigator::forgetNode(NavigationNode* node)
{
    // The history holds raw node pointers, and a node may occur in several steps. All its items
    // go, and the others keep their order.
    m_history.erase(std::remove_if(m_history.begin(), m_history.end(),
                                   [node](const BackTrackItem& item) { return item.node == node; }),
                    m_history.end());
}

bool Navigator::widgetAcceptsFocus(QWidget* widget) const
{
    // Matches the state tests of update(). Visibility and enabling include the ancestors, so a
    // widget on a hidden page fails without being hidden itself.
    return widget && widget->focusPolicy() != Qt::NoFocus && widget->isVisible() && widget->isEnabled();
}

} // namespace Corvane

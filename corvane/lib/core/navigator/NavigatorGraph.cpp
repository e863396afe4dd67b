/*
 * Keeps a map from widgets to navigation nodes and links each node to its neighbours. build()
 * takes the navigator's widgets, makes sure each has a node through insert(), and sets four links
 * from the navigator's lookups. Lookups go through liveNode(), which drops an entry whose node no
 * longer reports the same widget. Single nodes that leave the map end in discard(), which clears
 * links and history before deleting; clear() does the same job for the whole map at once.
 */
#include "corvane/lib/core/navigator/NavigatorGraph.h"

#include "corvane/lib/core/navigator/NavigationNode.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/widget/ComboBoxNavigator.h"
#include "corvane/lib/core/navigator/widget/LineEditNavigator.h"
#include "corvane/lib/core/navigator/widget/ListViewNavigator.h"
#include "corvane/lib/core/navigator/widget/SpinBoxNavigator.h"
#include "corvane/lib/core/navigator/widget/TableViewNavigator.h"
#include "corvane/lib/core/navigator/widget/TreeViewNavigator.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace Corvane {

NavigatorGraph::NavigatorGraph(Navigator* navigator)
    : m_navigator(navigator)
{
    // Each call packs to 0x6666. The defaults are read when a node is inserted, so changing them
    // later leaves existing nodes as they are.
    setDefaultKeyPressPolicies(6, 6, 6, 6);
    setDefaultWheelPolicies(6, 6, 6, 6);
}

NavigatorGraph::~NavigatorGraph()
{
    clear();
}

uint NavigatorGraph::defaultKeyPressPolicies(const QWidget*) const
{
    return m_defaultKeyPress;
}

uint NavigatorGraph::defaultWheelPolicies(const QWidget*) const
{
    return m_defaultWheel;
}

NavigationNode* NavigatorGraph::createNode(QWidget* widget) const
{
    // First match by class, subclasses included.
    if (auto* lineEdit = qobject_cast<QLineEdit*>(widget))
        return new LineEditNavigator(lineEdit);
    if (auto* comboBox = qobject_cast<QComboBox*>(widget))
        return new ComboBoxNavigator(comboBox);
    if (auto* table = qobject_cast<QTableView*>(widget))
        return new TableViewNavigator(table);
    // Matches the abstract base, so date and time editors get this node as well as the number spin
    // boxes.
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(widget))
        return new SpinBoxNavigator(spinBox);
    if (auto* tree = qobject_cast<QTreeView*>(widget))
        return new TreeViewNavigator(tree);
    if (auto* list = qobject_cast<QListView*>(widget))
        return new ListViewNavigator(list);
    return nullptr;
}

void NavigatorGraph::configureNode(NavigationNode* node)
{
    QWidget* widget = node->widget();
    // Key presses fill the low 16 bits and wheel turns the high 16: two sets of 0x6666 give
    // 0x66666666. The masks keep a wider value from an override out of the other half.
    node->setPolicy((defaultKeyPressPolicies(widget) & 0xFFFF) | ((defaultWheelPolicies(widget) & 0xFFFF) << 16));
}

bool NavigatorGraph::prepareToInsert(QWidget*)
{
    return true;
}

void NavigatorGraph::finishInserting(QWidget* widget)
{
    // The viewport goes through the full insert(), hooks included, and gets a node of its own. The
    // area is already mapped at this point.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        if (QWidget* viewport = area->viewport())
            insert(viewport);
    }
}

bool NavigatorGraph::prepareToRemove(QWidget*)
{
    return true;
}

void NavigatorGraph::finishRemoving(QWidget*)
{
}

uint NavigatorGraph::createPolicySet(uint left, uint right, uint up, uint down) const
{
    // One nibble per direction, left lowest: (1, 2, 3, 4) gives 0x4321. The arguments are not
    // masked, so each must stay within 0 to 15 or it spills into the next nibble.
    return left | (right << 4) | (up << 8) | (down << 12);
}

void NavigatorGraph::setDefaultKeyPressPolicies(uint left, uint right, uint up, uint down)
{
    m_defaultKeyPress = createPolicySet(left, right, up, down);
}

void NavigatorGraph::setDefaultWheelPolicies(uint left, uint right, uint up, uint down)
{
    m_defaultWheel = createPolicySet(left, right, up, down);
}

NavigationNode* NavigatorGraph::liveNode(QWidget* widget) const
{
    const auto it = m_nodes.constFind(widget);
    if (it == m_nodes.constEnd())
        return nullptr;
    NavigationNode* node = it.value();
    if (node->widget() == widget)
        return node;
    // The widget the entry was made for is gone, and another may live at its
    // address now: the entry is stale and must not be handed out.
    m_nodes.remove(widget);
    // The entry has left the map by now, so nothing discard() calls can look the dying node up
    // again.
    discard(widget, node);
    return nullptr;
}

bool NavigatorGraph::contains(QWidget* widget) const
{
    return liveNode(widget) != nullptr;
}

NavigationNode* NavigatorGraph::nodeOf(QWidget* widget) const
{
    return liveNode(widget);
}

QList<QWidget*> NavigatorGraph::widgets() const
{
    return m_nodes.keys();
}

NavigationNode* NavigatorGraph::insert(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // An existing node comes back unchanged, without hooks or configureNode(), so a policy set on
    // it since survives a rebuild.
    if (NavigationNode* node = liveNode(widget))
        return node;
    if (!prepareToInsert(widget))
        return nullptr;
    NavigationNode* node = createNode(widget);
    if (!node)
        node = new NavigationNode(widget);
    node->setNavigator(m_navigator);
    // Mapped before the two hooks that follow, so they can already find the node by its widget.
    mapWidgetToNode(widget, node);
    configureNode(node);
    if (m_navigator)
        m_navigator->watchDestruction(widget);
    finishInserting(widget);
    return node;
}

void NavigatorGraph::remove(QWidget* widget)
{
    NavigationNode* node = liveNode(widget);
    if (!node || !prepareToRemove(widget))
        return;
    // Joins the neighbours across the gap: with A, B, C in a row, removing B makes A's right C and
    // C's left A. If B had no left neighbour but itself, C's left becomes B again, and discard()
    // then turns it into C.
    if (NavigationNode* left = node->left())
        left->setRight(node->right());
    if (NavigationNode* right = node->right())
        right->setLeft(node->left());
    if (NavigationNode* up = node->up())
        up->setDown(node->down());
    if (NavigationNode* down = node->down())
        down->setUp(node->up());
    // Runs while the node is still mapped and alive, so an override can still read it.
    finishRemoving(widget);
    m_nodes.remove(widget);
    discard(widget, node);
}

// Deletes a node that has left the map, after every link to it (the splice
// above reaches only its own neighbours, and self links come back through
// it) and every history item naming it are gone.
void NavigatorGraph::discard(QWidget*, NavigationNode* node) const
{
    for (NavigationNode* other : qAsConst(m_nodes)) {
        for (int d = Navigator::Left; d <= Navigator::Down; ++d) {
            const auto direction = Navigator::Direction(d);
            // A link to the removed node becomes a self link, not null.
            if (other->neighbor(direction) == node)
                other->setNeighbor(direction, other);
        }
    }
    if (m_navigator)
        m_navigator->forgetNode(node);
    delete node;
}

void NavigatorGraph::forgetWidget(QWidget* widget)
{
    // The pointer serves only as a key here; liveNode() and the removal hooks are bypassed.
    NavigationNode* node = m_nodes.take(widget);
    if (node)
        discard(widget, node);
}

void NavigatorGraph::clear()
{
    // The map is emptied before the nodes die, so a lookup made meanwhile finds nothing rather
    // than a deleted node. The history goes first for the same reason. The destructor comes
    // through here too, so a non-null navigator must still be usable when its graph is deleted.
    const QHash<QWidget*, NavigationNode*> nodes = m_nodes;
    m_nodes.clear();
    if (m_navigator)
        m_navigator->clearBackTrackingHistory();
    qDeleteAll(nodes);
}

void NavigatorGraph::mapWidgetToNode(QWidget* widget, NavigationNode* node)
{
    NavigationNode* previous = m_nodes.value(widget);
    m_nodes.insert(widget, node);
    // Other nodes that pointed at the replaced node are reset to themselves, not moved to the new
    // one; build() links them afresh. Mapping the same node again deletes nothing.
    if (previous && previous != node)
        discard(widget, previous);
}

void NavigatorGraph::build()
{
    if (!m_navigator)
        return;
    const QList<QWidget*> partitioned = m_navigator->widgets();
    for (QWidget* widget : partitioned) {
        NavigationNode* node = insert(widget);
        if (!node)
            continue;
        // insert() creates the neighbour's node if the loop has not reached it yet, and passes a
        // null lookup result on as a null link. Nodes of widgets outside the list are not removed.
        node->setLeft(insert(m_navigator->findLeftOf(widget)));
        node->setRight(insert(m_navigator->findRightOf(widget)));
        node->setUp(insert(m_navigator->findAbove(widget)));
        node->setDown(insert(m_navigator->findBelow(widget)));
    }
}

} // namespace Corvane

#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QList>

class QWidget;

namespace Corvane {

class NavigationNode;
class Navigator;

/**
 * One node per navigated widget, with the default policies of new nodes and
 * the links to the neighbours that the navigator's lookups give. Owns its
 * nodes; owned and deleted by its navigator.
 *
 * A node never outlives its widget in the map: a widget that is destroyed is
 * purged (the navigator removes it when it goes, and a lookup that meets an
 * entry whose widget is gone purges it too), so a new widget at a freed
 * address starts with a fresh node. Every removal resets the links of other
 * nodes that named the removed node and drops it from the history.
 */
class CORVANE_EXPORT NavigatorGraph
{
public:
    explicit NavigatorGraph(Navigator* navigator);

    /// The key-press set of a new node for @p widget (the base ignores it).
    virtual uint defaultKeyPressPolicies(const QWidget* widget) const;
    virtual uint defaultWheelPolicies(const QWidget* widget) const;
    /// The node object for a widget by its class (line edit, combo box,
    /// table, spin box, tree, list), or null for a plain node.
    virtual NavigationNode* createNode(QWidget* widget) const;
    /// Sets a new node's policy word from the defaults.
    virtual void configureNode(NavigationNode* node);
    virtual bool prepareToInsert(QWidget* widget);
    /// The base inserts a scroll area's viewport as well.
    virtual void finishInserting(QWidget* widget);
    virtual bool prepareToRemove(QWidget* widget);
    virtual void finishRemoving(QWidget* widget);

    uint createPolicySet(uint left, uint right, uint up, uint down) const;
    void setDefaultKeyPressPolicies(uint left, uint right, uint up, uint down);
    void setDefaultWheelPolicies(uint left, uint right, uint up, uint down);
    uint defaultKeyPressPolicies() const { return m_defaultKeyPress; }
    uint defaultWheelPolicies() const { return m_defaultWheel; }

    Navigator* navigator() const { return m_navigator; }
    bool contains(QWidget* widget) const;
    NavigationNode* nodeOf(QWidget* widget) const;
    QList<QWidget*> widgets() const;

    NavigationNode* insert(QWidget* widget);
    void remove(QWidget* widget);
    void clear();
    void build();
    /// Inserts or overwrites a map entry; a node it replaces is deleted.
    void mapWidgetToNode(QWidget* widget, NavigationNode* node);
    /// Drops the entry of a widget that is being destroyed, without the
    /// insert and remove hooks (the widget must not be touched).
    void forgetWidget(QWidget* widget);

    virtual ~NavigatorGraph();

private:
    Q_DISABLE_COPY(NavigatorGraph)

    /// The live node of @p widget; an entry whose widget is gone is purged.
    NavigationNode* liveNode(QWidget* widget) const;
    void discard(QWidget* widget, NavigationNode* node) const;

    Navigator* m_navigator;
    mutable QHash<QWidget*, NavigationNode*> m_nodes;
    uint m_defaultKeyPress = 0;
    uint m_defaultWheel = 0;
};

} // namespace Corvane

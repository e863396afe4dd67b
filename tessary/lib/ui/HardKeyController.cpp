/*
 * Resolves a key number to one action from three stores: bindings by owner, a stack of tables and
 * the defaults. The binding calls write m_owners and m_boundActions together, so a key is in both
 * or in neither, and trigger() reads the stores in a fixed order. A destroyed owner's bindings are
 * dropped through its destroyed() signal.
 */
#include "tessary/lib/ui/HardKeyController.h"

#include "corvane/lib/ui/ActionTable.h"

#include <QAction>

namespace Tessary {

HardKeyController::HardKeyController(QObject* parent)
    : QObject(parent)
{
}

HardKeyController::~HardKeyController() = default;

void HardKeyController::pushActions(Corvane::ActionTable* table)
{
    // A null table is stored too: isEmpty() then turns false while currentActions() still returns
    // null.
    m_tables.append(table);
}

Corvane::ActionTable* HardKeyController::popActions()
{
    if (m_tables.isEmpty())
        return nullptr;
    return m_tables.takeLast();
}

void HardKeyController::clear()
{
    m_tables.clear();
}

void HardKeyController::setActions(Corvane::ActionTable* table)
{
    clear();
    pushActions(table);
}

Corvane::ActionTable* HardKeyController::currentActions() const
{
    return m_tables.isEmpty() ? nullptr : m_tables.last().data();
}

void HardKeyController::setDefaultAction(int key, QAction* action)
{
    if (action)
        m_defaultActions.insert(key, action);
    else
        m_defaultActions.remove(key);
}

QAction* HardKeyController::defaultAction(int key) const
{
    return m_defaultActions.value(key);
}

bool HardKeyController::bindKey(int key, QObject* owner, QAction* action)
{
    if (!owner || m_owners.contains(key))
        return false;
    m_owners.insert(key, owner);
    m_boundActions.insert(key, action);
    // One owner may bind several keys; the unique connection keeps it to one call, which drops
    // them all.
    connect(owner, SIGNAL(destroyed(QObject*)), this, SLOT(handleDestroyedOwner(QObject*)), Qt::UniqueConnection);
    return true;
}

bool HardKeyController::unbindKey(int key, QObject* owner)
{
    if (!isBoundTo(key, owner))
        return false;
    m_owners.remove(key);
    m_boundActions.remove(key);
    return true;
}

bool HardKeyController::isBound(int key) const
{
    return m_owners.contains(key);
}

bool HardKeyController::isBoundTo(int key, QObject* owner) const
{
    // An unbound key yields null here, so without the first test a null owner would match it.
    return owner && m_owners.value(key) == owner;
}

void HardKeyController::handleDestroyedOwner(QObject* owner)
{
    if (!owner)
        return;
    const QList<int> keys = m_owners.keys(owner);
    for (int key : keys) {
        m_owners.remove(key);
        m_boundActions.remove(key);
    }
}

void HardKeyController::trigger(int key)
{
    QAction* action = nullptr;
    if (isBound(key)) {
        action = m_boundActions.value(key);
        // A null is either what bindKey() was given or an action destroyed since.
        if (!action)
            action = defaultAction(key);
    } else {
        Corvane::ActionTable* table = currentActions();
        if (table)
            action = table->action(key);
        if (!action)
            action = defaultAction(key);
    }
    if (action && action->isEnabled())
        action->activate(QAction::Trigger);
}

} // namespace Tessary

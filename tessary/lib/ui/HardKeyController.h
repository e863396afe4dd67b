#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

class QAction;

namespace Corvane {
class ActionTable;
}

namespace Tessary {

/**
 * Decides what a pressed hard key (0 to 11) triggers. A key bound to an
 * owner triggers its bound action, or its default when that is null, and
 * never looks at the tables. Any other key triggers the current table's
 * action at row = key (column 0), or the key's default when the table has
 * none there. A disabled action ends the dispatch: nothing else is tried.
 *
 * A binding lasts until it is unbound or its owner is destroyed. Tables are
 * held by guarded pointers: a table that is destroyed while on the stack
 * counts as an empty one.
 */
class TESSARY_EXPORT HardKeyController : public QObject
{
    Q_OBJECT

public:
    explicit HardKeyController(QObject* parent = nullptr);
    ~HardKeyController() override;

    void pushActions(Corvane::ActionTable* table);
    /// The current table, taken off; null (and no change) with an empty stack.
    Corvane::ActionTable* popActions();
    void clear();
    void setActions(Corvane::ActionTable* table);
    bool isEmpty() const { return m_tables.isEmpty(); }
    /// The current table; null with an empty stack or when it was destroyed.
    Corvane::ActionTable* currentActions() const;

    /// A null action removes the key's default.
    void setDefaultAction(int key, QAction* action);
    QAction* defaultAction(int key) const;

    /// False, changing nothing, when the key is bound already or @p owner is
    /// null. @p action may be null.
    bool bindKey(int key, QObject* owner, QAction* action);
    /// False unless the key is bound to @p owner.
    bool unbindKey(int key, QObject* owner);
    bool isBound(int key) const;
    bool isBoundTo(int key, QObject* owner) const;

public slots:
    void trigger(int key);

private slots:
    void handleDestroyedOwner(QObject* owner);

private:
    QVector<QPointer<Corvane::ActionTable>> m_tables;
    QHash<int, QObject*> m_owners;
    QHash<int, QPointer<QAction>> m_boundActions;
    QHash<int, QPointer<QAction>> m_defaultActions;
};

} // namespace Tessary

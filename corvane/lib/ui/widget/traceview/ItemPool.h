#pragma once
// Thread: GUI thread only.

#include <QList>

namespace Corvane {

/**
 * Makes @p n items of a pool active: surplus active items are hidden and
 * parked at the end of @p spare, parked items come back (shown) before
 * @p create makes new ones. @p create returns the new item, or null when it
 * cannot make one, which ends the growth. Axis marks and grid lines keep
 * their items this way, so a rebuild that needs as many as before creates
 * and deletes nothing.
 */
template <typename Item, typename Create>
void resizeItemPool(QList<Item*>& active, QList<Item*>& spare, int n, Create create)
{
    while (active.size() > n) {
        Item* item = active.takeLast();
        item->hide();
        spare.append(item);
    }
    while (active.size() < n && !spare.isEmpty()) {
        Item* item = spare.takeLast();
        item->show();
        active.append(item);
    }
    while (active.size() < n) {
        Item* item = create();
        if (!item)
            return;
        active.append(item);
    }
}

} // namespace Corvane

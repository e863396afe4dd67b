/*
 * Sorts applets by giving each the index of its name in the configured order and sorting on that
 * number. The input list is left as it is, and a changed order takes effect at the next sort()
 * call.
 */
#include "corvane/lib/application/AppletSorter.h"

#include "corvane/lib/applet/AbstractApplet.h"

#include <algorithm>
#include <climits>

namespace Corvane {

AppletSorter::AppletSorter(const QStringList& appletOrder)
    : m_appletOrder(appletOrder)
{
}

AppletSorter::~AppletSorter() = default;

void AppletSorter::setAppletOrder(const QStringList& appletOrder)
{
    m_appletOrder = appletOrder;
}

QStringList AppletSorter::appletOrder() const
{
    return m_appletOrder;
}

QList<AbstractApplet*> AppletSorter::sort(const QList<AbstractApplet*>& applets) const
{
    // Positions are looked up once per applet; a null entry sorts last with
    // the unlisted names instead of being dereferenced.
    QVector<QPair<int, AbstractApplet*>> keyed;
    keyed.reserve(applets.size());
    for (AbstractApplet* applet : applets) {
        const int position = applet ? m_appletOrder.indexOf(applet->name()) : -1;
        // With the order "system", "vfl", the applets vfl, other, system get 1, INT_MAX and 0, and
        // come out as system, vfl, other.
        keyed.append(qMakePair(position < 0 ? INT_MAX : position, applet));
    }
    // Stability keeps applets with equal keys, such as unlisted ones, in their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const QPair<int, AbstractApplet*>& a, const QPair<int, AbstractApplet*>& b) {
                         return a.first < b.first;
                     });
    QList<AbstractApplet*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed)
        sorted.append(entry.second);
    return sorted;
}

} // namespace Corvane

#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/application/AbstractAppletSorter.h"

#include <QStringList>

namespace Corvane {

/**
 * Orders applets by the position of their name in a list of applet names
 * (the system setting "appletOrder"). Names are compared exactly; applets
 * whose name is not listed come after every listed one, in no defined order
 * among themselves.
 */
class CORVANE_EXPORT AppletSorter : public AbstractAppletSorter
{
public:
    AppletSorter() = default;
    explicit AppletSorter(const QStringList& appletOrder);
    AppletSorter(const AppletSorter& other) = default;
    AppletSorter& operator=(const AppletSorter& other) = default;
    ~AppletSorter() override;

    void setAppletOrder(const QStringList& appletOrder);
    QStringList appletOrder() const;

    QList<AbstractApplet*> sort(const QList<AbstractApplet*>& applets) const override;

private:
    QStringList m_appletOrder;
};

} // namespace Corvane

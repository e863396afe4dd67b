#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QList>

namespace Corvane {

class AbstractApplet;

/**
 * Puts the installed applets into display order. The application object
 * calls sort() each time an applet joins its list; the sorter stays owned by
 * its creator.
 */
class CORVANE_EXPORT AbstractAppletSorter
{
public:
    virtual ~AbstractAppletSorter() = default;

    /// The same applets in display order (a new list).
    virtual QList<AbstractApplet*> sort(const QList<AbstractApplet*>& applets) const = 0;
};

} // namespace Corvane

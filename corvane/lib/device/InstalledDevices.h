#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QList>

namespace Corvane {

class AbstractDevice;

/**
 * The devices the application has installed, in its order, for code on the
 * floors below the application (applets binding the devices already there
 * when they are set up). The application object installs the lookup when it
 * is built; without one, or without an application, the list is empty.
 */
class CORVANE_EXPORT InstalledDevices
{
public:
    static QList<AbstractDevice*> list();

    using Lookup = QList<AbstractDevice*> (*)();
    static void setLookup(Lookup lookup);
};

} // namespace Corvane

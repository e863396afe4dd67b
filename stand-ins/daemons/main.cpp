// tessary-simd: the platform's power, display and module-control daemons,
// simulated, on the bus named by DBUS_SYSTEM_BUS_ADDRESS (a private bus; it
// refuses to start without one). Prints "ready" on standard output once it
// owns its service names.

#include "SimulatedPlatform.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS")) {
        std::fprintf(stderr, "tessary-simd: DBUS_SYSTEM_BUS_ADDRESS must name a private bus\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "tessary-simd: cannot connect to the bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }

    SimulatedPlatform platform;
    if (!platform.loadError().isEmpty()) {
        std::fprintf(stderr, "tessary-simd: %s", qPrintable(platform.loadError()));
        return 1;
    }
    if (!bus.registerVirtualObject(QStringLiteral("/"), &platform, QDBusConnection::SubPath)) {
        std::fprintf(stderr, "tessary-simd: cannot register the objects\n");
        return 1;
    }
    for (const char* name : {"com.vexo.Tessary.PowerManager", "com.vexo.Tessary.DisplayManager",
                             "com.vexo.Tessary.ModuleManager", "com.vexo.Tessary.Simulation"}) {
        if (!bus.registerService(QLatin1String(name))) {
            std::fprintf(stderr, "tessary-simd: cannot own %s: %s\n", name,
                         qPrintable(bus.lastError().message()));
            return 1;
        }
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

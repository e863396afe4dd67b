#pragma once
// The system applet of the UI tests, installed from its loader file with
// the other applets of the UI harness; with its storage places, "mmc" (the
// internal storage "/media/mmc/data") and "usb" below the test's "/media",
// the place group. GUI thread only; the UI harness must exist.

#include "UiHarness.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/SystemPath.h"

#include <QDir>
#include <QSettings>

namespace Tessary {
namespace Test {

/// The system applet's settings file, in the harness application's applets folder.
inline QString systemAppletSettingsFile()
{
    return UiHarness::application()->location(Corvane::CorvaneApplication::AppletsLocation)
           + QStringLiteral("/system.settings");
}

/**
 * Installs the system applet from the loader file @p plugin; with
 * @p storagePlaces, the folders of both places are made and the applet
 * restores them from its settings. An empty text when all went well, else
 * why not.
 */
inline QString installSystemApplet(const QString& plugin, bool storagePlaces)
{
    if (storagePlaces) {
        for (const char* place : {"/media/mmc/data", "/media/usb"}) {
            if (!QDir().mkpath(Corvane::systemPath(QLatin1String(place))))
                return QStringLiteral("cannot make the storage place %1").arg(QLatin1String(place));
        }
        QSettings settings(systemAppletSettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("paths/placeGroups"), QStringLiteral("/media"));
        settings.setValue(QStringLiteral("paths/internalStorage"), QStringLiteral("/media/mmc/data"));
    }
    if (!UiHarness::addAppletPlugin(QStringLiteral("system"), plugin))
        return QStringLiteral("no loader file for the system applet");
    UiHarness::installApplets();
    Corvane::CorvaneSystemApplet* system = UiHarness::application()->systemApplet();
    if (!system)
        return QStringLiteral("the system applet was not installed");
    if (!storagePlaces)
        return QString();
    if (!system->restore())
        return QStringLiteral("the system applet did not restore its settings");
    if (!system->fileSystemPlaces() || system->fileSystemPlaces()->rowCount() != 2)
        return QStringLiteral("the system applet has not both places");
    return QString();
}

} // namespace Test
} // namespace Tessary

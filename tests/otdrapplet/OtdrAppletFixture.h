#pragma once
// The OTDR applet as the product builds it, on the product's user interface,
// for tests of its screens: the UI tests' system applet with the storage
// places "mmc" and "usb" below the test's "/media", a fake OTDR device, and
// the applet made by the plug-in's factory and installed by the application.
// GUI thread only; one fixture at a time.

#include "UiHarness.h"
#include "../applet/FakeOtdrApplet.h"

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/device/InstalledDevices.h"

#include <QSettings>

#include <functional>
#include <memory>

namespace OtdrTest {

class OtdrAppletFixture
{
public:
    /**
     * Installs both applets; an empty text when all went well, else why not.
     * @p beforeInstall may add screens under the OTDR root screen, so that
     * they are installed with the tree.
     */
    QString install(const QString& systemPlugin, const QString& analysisPlugin,
                    const std::function<void(Tessary::OtdrRootScreen*)>& beforeInstall = {})
    {
        using namespace Corvane;
        m_harness = std::make_unique<Tessary::Test::UiHarness>();
        for (const char* place : {"/media/mmc/data", "/media/usb"})
            QDir().mkpath(systemPath(QLatin1String(place)));
        const QString applets =
            Tessary::Test::UiHarness::application()->location(CorvaneApplication::AppletsLocation);
        {
            QSettings settings(applets + QStringLiteral("/system.settings"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("paths/placeGroups"), QStringLiteral("/media"));
            settings.setValue(QStringLiteral("paths/internalStorage"), QStringLiteral("/media/mmc/data"));
        }
        if (!Tessary::Test::UiHarness::addAppletPlugin(QStringLiteral("system"), systemPlugin))
            return QStringLiteral("no loader file for the system applet");
        Tessary::Test::UiHarness::installApplets();
        // The places come from the settings written above.
        if (!systemApplet() || !systemApplet()->restore())
            return QStringLiteral("the system applet did not restore its settings");
        if ( !systemApplet()->fileSystemPlaces() || systemApplet()->fileSystemPlaces()->rowCount() != 2)
            return QStringLiteral("the system applet has not both places");

        m_otdr = std::make_unique<FakeOtdr>(QStringLiteral("otdr"));
        device() = m_otdr.get();
        InstalledDevices::setLookup(&installedDevices);

        Settings settings(Test::Environment::instance()->root() + QStringLiteral("/otdr.settings"));
        settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
        settings.setValue(QStringLiteral("analysisPlugin"), analysisPlugin);
        m_factory = std::make_unique<Tessary::OtdrAppletFactory>();
        if (!m_factory->create(settings) || !applet())
            return QStringLiteral("the factory built no applet");
        if (beforeInstall) {
            if (!root())
                return QStringLiteral("the factory built no OTDR root screen");
            beforeInstall(root());
        }
        if (!Tessary::Test::UiHarness::application()->installApplet(applet()))
            return QStringLiteral("the OTDR applet was not installed");
        QCoreApplication::processEvents();
        if (!root() || !root()->isInstalled())
            return QStringLiteral("the OTDR root screen is not installed");
        return QString();
    }

    ~OtdrAppletFixture()
    {
        if (m_factory && applet())
            Tessary::Test::UiHarness::application()->uninstallApplet(applet());
        m_factory.reset();
        m_harness.reset();
        Corvane::InstalledDevices::setLookup(nullptr);
        device() = nullptr;
        m_otdr.reset();
    }

    Tessary::Test::UiHarness* ui() const { return m_harness.get(); }
    Corvane::CorvaneSystemApplet* systemApplet() const
    {
        return Tessary::Test::UiHarness::application()->systemApplet();
    }
    Corvane::OtdrApplet* applet() const { return qobject_cast<Corvane::OtdrApplet*>(m_factory->applet()); }
    Tessary::OtdrRootScreen* root() const
    {
        auto* tessaryUi = applet() ? static_cast<Tessary::TessaryUi*>(applet()->ui()) : nullptr;
        return tessaryUi ? qobject_cast<Tessary::OtdrRootScreen*>(tessaryUi->rootScreen()) : nullptr;
    }

private:
    // The OTDR device the applet binds at setup, so that it opens.
    static FakeOtdr*& device()
    {
        static FakeOtdr* otdr = nullptr;
        return otdr;
    }
    static QList<Corvane::AbstractDevice*> installedDevices()
    {
        return device() ? QList<Corvane::AbstractDevice*>{device()} : QList<Corvane::AbstractDevice*>();
    }

    std::unique_ptr<Tessary::Test::UiHarness> m_harness;
    std::unique_ptr<FakeOtdr> m_otdr;
    std::unique_ptr<Tessary::OtdrAppletFactory> m_factory;
};

} // namespace OtdrTest

#pragma once
// The OTDR applet as the product builds it, on the product's user interface,
// for tests of its screens: the UI tests' system applet (with the storage
// places "mmc" and "usb" below the test's "/media" unless told otherwise), a
// fake OTDR device, and the applet made by the plug-in's factory and
// installed by the application. The steps it is made of are here too, for
// tests that build the rest themselves. GUI thread only; one fixture at a
// time.

#include "SystemAppletPlaces.h"
#include "UiHarness.h"
#include "../applet/FakeOtdrApplet.h"

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace OtdrTest {

/**
 * Gives the application the look of the style sheet in @p file, as the
 * system applet does on the instrument; an empty text when it did, else why
 * not. The test clears it again (an empty sheet) when it ends.
 */
inline QString useStyleSheet(const QString& file)
{
    QFile sheet(file);
    if (!sheet.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the style sheet %1: %2").arg(file, sheet.errorString());
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return QString();
}

/// The storage places the system applet lists.
enum class Places {
    /// Its defaults: nothing is made, nothing restored.
    Default,
    /// "mmc" (the internal storage, "/media/mmc/data") and "usb" below the
    /// test's "/media", restored from the applet's settings.
    MmcAndUsb,
};

/**
 * Installs the system applet from the loader file @p plugin with the other
 * applets of the UI harness, with the storage @p places; an empty text when
 * all went well, else why not. The UI harness must exist.
 */
inline QString installSystemApplet(const QString& plugin, Places places)
{
    return Tessary::Test::installSystemApplet(plugin, places == Places::MmcAndUsb);
}

/**
 * Makes @p otdr the one installed device, the one an OTDR applet binds at
 * its setup, for as long as this object lives.
 */
class InstalledOtdr
{
public:
    explicit InstalledOtdr(FakeOtdr* otdr)
    {
        device() = otdr;
        Corvane::InstalledDevices::setLookup(&installedDevices);
    }
    ~InstalledOtdr()
    {
        Corvane::InstalledDevices::setLookup(nullptr);
        device() = nullptr;
    }
    InstalledOtdr(const InstalledOtdr&) = delete;
    InstalledOtdr& operator=(const InstalledOtdr&) = delete;

private:
    static FakeOtdr*& device()
    {
        static FakeOtdr* otdr = nullptr;
        return otdr;
    }
    static QList<Corvane::AbstractDevice*> installedDevices()
    {
        return device() ? QList<Corvane::AbstractDevice*>{device()} : QList<Corvane::AbstractDevice*>();
    }
};

/// What OtdrAppletFixture builds; every part left at its default is not done.
struct OtdrAppletOptions
{
    /// The loader file of the system applet.
    QString systemPlugin;
    /// The analysis plug-in the applet's settings name; none when empty.
    QString analysisPlugin;
    /// A style sheet file the application takes before anything is built.
    QString styleSheet;
    /// The storage places of the system applet.
    Places places = Places::MmcAndUsb;
    /// The system applet's distance units, set before the OTDR applet is built.
    QString distanceUnits;
    /// The application's serializer registry while the fixture lives.
    Corvane::SerializerFactoryManager::RegistryLookup serializers = nullptr;
    /// Values of "ui.settings" in the working directory, by key.
    QVariantMap uiSettings;
    /// The fake device's fibre modes.
    QList<Corvane::FiberMode> fiberModes{Corvane::Singlemode};
    /// The device library's scanners for the fake device (else it makes none).
    bool realScanners = false;
    /// Sets the fake device up (its lists, its start) before the applet binds it.
    std::function<void(FakeOtdr*)> setUpDevice;
    /// Installs the devices the applet binds in place of the fake device,
    /// and makes them the installed devices; an empty text when all went
    /// well, else why not.
    std::function<QString()> installDevices;
    /// Undoes installDevices, once the applet is gone.
    std::function<void()> uninstallDevices;
    /// Values of the applet's settings besides its name and analysis plug-in, by key.
    QVariantMap appletSettings;
    /// May add screens under the OTDR root screen, so that they are installed with the tree.
    std::function<void(Tessary::OtdrRootScreen*)> beforeInstall;
};

class OtdrAppletFixture
{
public:
    OtdrAppletFixture() = default;
    OtdrAppletFixture(const OtdrAppletFixture&) = delete;
    OtdrAppletFixture& operator=(const OtdrAppletFixture&) = delete;
    ~OtdrAppletFixture() { uninstall(); }

    /**
     * Installs both applets with the storage places; an empty text when all
     * went well, else why not. @p beforeInstall may add screens under the
     * OTDR root screen, so that they are installed with the tree.
     */
    QString install(const QString& systemPlugin, const QString& analysisPlugin,
                    const std::function<void(Tessary::OtdrRootScreen*)>& beforeInstall = {})
    {
        OtdrAppletOptions options;
        options.systemPlugin = systemPlugin;
        options.analysisPlugin = analysisPlugin;
        options.beforeInstall = beforeInstall;
        return install(options);
    }

    /// Builds and installs what @p options say; an empty text when all went well, else why not.
    QString install(const OtdrAppletOptions& options)
    {
        using namespace Corvane;
        m_harness = std::make_unique<Tessary::Test::UiHarness>();
        if (!options.styleSheet.isEmpty()) {
            m_styled = true;
            const QString failure = useStyleSheet(options.styleSheet);
            if (!failure.isEmpty())
                return failure;
        }
        const QString failure = installSystemApplet(options.systemPlugin, options.places);
        if (!failure.isEmpty())
            return failure;
        if (!options.distanceUnits.isEmpty())
            systemApplet()->setDistanceUnits(options.distanceUnits);
        if (options.serializers) {
            m_serializers = true;
            SerializerFactoryManager::setApplicationRegistryLookup(options.serializers);
        }
        if (!options.uiSettings.isEmpty()) {
            QSettings ui(QStringLiteral("ui.settings"), QSettings::IniFormat);
            for (auto it = options.uiSettings.cbegin(); it != options.uiSettings.cend(); ++it)
                ui.setValue(it.key(), it.value());
        }

        if (options.installDevices) {
            m_uninstallDevices = options.uninstallDevices;
            const QString failure = options.installDevices();
            if (!failure.isEmpty())
                return failure;
        } else {
            m_otdr = std::make_unique<FakeOtdr>(QStringLiteral("otdr"), options.fiberModes);
            if (options.realScanners)
                m_otdr->useRealScanners();
            if (options.setUpDevice)
                options.setUpDevice(m_otdr.get());
            m_installed = std::make_unique<InstalledOtdr>(m_otdr.get());
        }

        Settings settings(Test::Environment::instance()->root() + QStringLiteral("/otdr.settings"));
        settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
        if (!options.analysisPlugin.isEmpty())
            settings.setValue(QStringLiteral("analysisPlugin"), options.analysisPlugin);
        for (auto it = options.appletSettings.cbegin(); it != options.appletSettings.cend(); ++it)
            settings.setValue(it.key(), it.value());
        m_factory = std::make_unique<Tessary::OtdrAppletFactory>();
        if (!m_factory->create(settings) || !applet())
            return QStringLiteral("the factory built no applet");
        if (options.beforeInstall) {
            if (!root())
                return QStringLiteral("the factory built no OTDR root screen");
            options.beforeInstall(root());
        }
        if (!Tessary::Test::UiHarness::application()->installApplet(applet()))
            return QStringLiteral("the OTDR applet was not installed");
        QCoreApplication::processEvents();
        if (!root() || !root()->isInstalled())
            return QStringLiteral("the OTDR root screen is not installed");
        return QString();
    }

    /// Undoes install(), the last step first; the destructor does it when no one did.
    void uninstall()
    {
        if (m_factory && applet())
            Tessary::Test::UiHarness::application()->uninstallApplet(applet());
        m_factory.reset();
        if (m_uninstallDevices)
            m_uninstallDevices();
        m_uninstallDevices = nullptr;
        m_harness.reset();
        m_installed.reset();
        m_otdr.reset();
        if (m_serializers)
            Corvane::SerializerFactoryManager::setApplicationRegistryLookup(nullptr);
        m_serializers = false;
        if (m_styled)
            qApp->setStyleSheet(QString());
        m_styled = false;
    }

    Tessary::Test::UiHarness* ui() const { return m_harness.get(); }
    FakeOtdr* otdr() const { return m_otdr.get(); }
    Corvane::CorvaneSystemApplet* systemApplet() const
    {
        return Tessary::Test::UiHarness::application()->systemApplet();
    }
    Corvane::OtdrApplet* applet() const
    {
        return m_factory ? qobject_cast<Corvane::OtdrApplet*>(m_factory->applet()) : nullptr;
    }
    Tessary::OtdrRootScreen* root() const
    {
        auto* tessaryUi = applet() ? static_cast<Tessary::TessaryUi*>(applet()->ui()) : nullptr;
        return tessaryUi ? qobject_cast<Tessary::OtdrRootScreen*>(tessaryUi->rootScreen()) : nullptr;
    }
    Tessary::OtdrMainScreen* main() const { return root() ? root()->mainScreen() : nullptr; }
    Corvane::StandardOtdrAppletModel* model() const { return main() ? main()->model() : nullptr; }
    /// The main screen's soft keys, a column a page.
    Corvane::ActionTable* keys() const
    {
        return main() ? main()->actions(Corvane::AbstractScreen::SoftKeyTable) : nullptr;
    }

private:
    std::unique_ptr<Tessary::Test::UiHarness> m_harness;
    std::unique_ptr<FakeOtdr> m_otdr;
    std::unique_ptr<InstalledOtdr> m_installed;
    std::unique_ptr<Tessary::OtdrAppletFactory> m_factory;
    std::function<void()> m_uninstallDevices;
    bool m_serializers = false;
    bool m_styled = false;
};

} // namespace OtdrTest

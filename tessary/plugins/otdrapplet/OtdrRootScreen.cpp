#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/widget/otdr/TraceEventIconProvider.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsScreen.h"
#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "corvane/lib/applet/AbstractUi.h"
#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/FileSystemPlace.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/FiberListModel.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QCoreApplication>
#include <QTimer>

namespace Tessary {

using namespace Corvane;

namespace {

const QString ConfirmClosingKey = QStringLiteral("confirmClosingTraces");
const QString LastDirectoryKey = QStringLiteral("paths/lastDirectory");
const QString LastPlaceKey = QStringLiteral("paths/lastPlace");

} // namespace

OtdrRootScreen::OtdrRootScreen(OtdrApplet* applet, const Settings& uiSettings)
    : OtdrScreen(applet->name(), applet, uiSettings, AppletRootRole, new StandardOtdrAppletModel(nullptr))
{
    FileSystemPlace::registerMetaType();
    StandardOtdrAppletModel* appletModel = model();
    appletModel->setParent(this);
    connect(applet, SIGNAL(fiberModeChanged(Corvane::FiberMode)), appletModel, SLOT(refresh()),
            Qt::UniqueConnection);
    connect(applet, SIGNAL(fiberModeChanged(Corvane::FiberMode)), this, SLOT(scheduleRefresh()),
            Qt::UniqueConnection);
    appletModel->setApplet(applet);
    // The applet saves a finished test's trace before it reports the end; a
    // trace without a file then is one auto-save could not write. It stays
    // open, and the box says so until a key answers it (queued: the test's
    // end is handled first).
    connect(applet, &OtdrApplet::scanFinished, this, [applet](Corvane::Trace* trace) {
        Corvane::TraceFileManager* files = applet->fileManager();
        if (!trace || !files || !applet->isAutoSaveEnabled() || files->isOpen(trace))
            return;
        // Named as the save named it (a taken name gets "_1"), by its place:
        // the applet has logged the whole path.
        const QString shown = shownTraceFilePath(files->lastSaveFilePath());
        const QString reason = files->errorString();
        QTimer::singleShot(0, files, [shown, reason] {
            MessageBox::critical(QStringLiteral("Failed To Save File\n") + shown
                                     + (reason.isEmpty() ? QString()
                                                         : QStringLiteral("\n") + reason.left(1).toUpper() + reason.mid(1)),
                                 Dialog::Okay, QString());
        });
    });

    m_mainScreen = new OtdrMainScreen(QStringLiteral("main"), this);
    m_settingsScreen = new OtdrSettingsScreen(QStringLiteral("settings"), this);
}

OtdrRootScreen::~OtdrRootScreen() = default;

CorvaneSystemApplet* OtdrRootScreen::systemApplet() const
{
    auto* application = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    return application ? application->systemApplet() : nullptr;
}

void OtdrRootScreen::setup()
{
    OtdrScreen::setup();
    addRelated(SettingsRole, m_settingsScreen);
    setupSinglemodeModel();
    setupMultimodeModel();

    StandardOtdrAppletModel* appletModel = model();
    CorvaneSystemApplet* system = systemApplet();
    if (system) {
        connect(system, SIGNAL(distanceUnitsChanged(QString)), appletModel, SLOT(setDistanceUnits(QString)),
                Qt::UniqueConnection);
        appletModel->setDistanceUnits(system->distanceUnits());
    } else {
        // The host installs the system applet first; without one the
        // screens keep the model's own units and no places.
        CLOG(WARNING, "default") << "missing systemApplet: the OTDR screens keep their distance units";
    }

    OtdrUiSharedData* shared = sharedData();
    if (TraceListModel* traces = appletModel->traces()) {
        // A provider from an earlier installation goes with the new one.
        if (m_iconProvider && traces->eventIconProvider() == m_iconProvider)
            m_iconProvider->deleteLater();
        m_iconProvider = shared->iconProviderFactory() ? shared->iconProviderFactory()->create(traces) : nullptr;
        traces->setEventIconProvider(m_iconProvider);
    }

    const QIcon icon = applet() ? applet()->ui()->icon() : QIcon();
    m_mainScreen->setIcon(icon);
    m_settingsScreen->setIcon(icon);
    m_mainScreen->addRelated(SettingsRole, m_settingsScreen);

    shared->setIconProviderFactory(new TraceEventIconProviderFactory(this));
    shared->setClosingConfirmed(settings().value(ConfirmClosingKey, true).toBool());

    FileDialogInitializer* files = shared->fileDialogInitializer();
    if (system) {
        const FileDialogInitializer* systemFiles = system->fileDialogInitializer();
        files->places = systemFiles->places;
        files->defaultDirectory = systemFiles->defaultDirectory;
        files->defaultPlace = systemFiles->defaultPlace;
    }
    files->lastDirectory = settings().value(LastDirectoryKey, QString()).toString();
    const QVariant lastPlace = settings().value(LastPlaceKey);
    files->lastPlace = lastPlace.userType() == qMetaTypeId<FileSystemPlace>() ? lastPlace.value<FileSystemPlace>()
                                                                               : FileSystemPlace();
}

void OtdrRootScreen::setupSinglemodeModel()
{
    CorvaneSystemApplet* system = systemApplet();
    setupDataModel(QStringLiteral("singlemode"), model()->singlemode(), system ? system->singlemodeFibers() : nullptr,
                   "missing systemApplet.singlemodeFibers");
}

void OtdrRootScreen::setupMultimodeModel()
{
    CorvaneSystemApplet* system = systemApplet();
    setupDataModel(QStringLiteral("multimode"), model()->multimode(), system ? system->multimodeFibers() : nullptr,
                   "missing systemApplet.multimodeFibers");
}

void OtdrRootScreen::setupDataModel(const QString& mode, StandardOtdrAppletDataModel* data, FiberListModel* fibers,
                                    const char* missing)
{
    if (!data)
        return;
    // A single number counts as a list of one; entries that are no numbers
    // count as 0.
    data->durations()->setDurations(settings().list<int>(mode + QStringLiteral("/durations")));
    keepOfferedDuration(mode, data);
    data->macrobends()->setMacrobends(settings().list<float>(mode + QStringLiteral("/macrobends")));

    if (fibers) {
        // The data model adopts the list it shows; the system applet keeps it.
        QObject* owner = fibers->QObject::parent();
        data->setFibers(fibers);
        fibers->setParent(owner);
    } else {
        CLOG(WARNING, "default") << missing;
    }
}

// A stored duration the duration list does not offer (a file from another
// instrument, a hand edit) would run every test for that long, with no way
// to pick it again: the test takes the default duration instead, or the
// first offered, and the log names the key.
void OtdrRootScreen::keepOfferedDuration(const QString& mode, StandardOtdrAppletDataModel* data)
{
    StandardOtdrAppletData* values = data->appletData();
    DurationListModel* durations = data->durations();
    if (!values || durations->rowCount() == 0 || data->duration().isValid())
        return;
    const int defaultDuration = 10; // both modes' default
    QModelIndex used = durations->indexOf(defaultDuration);
    if (!used.isValid())
        used = durations->index(0, 0);
    const QString key = mode + QStringLiteral("/duration");
    const QString root = applet() ? applet()->settings().root() : QString();
    CLOG(WARNING, "applet-otdr") << "the stored test parameter" << qUtf8Printable(root.isEmpty() ? key : root + QLatin1Char('/') + key)
                                 << "=" << values->duration() << "is not an offered duration -" << durations->at(used)
                                 << "s is used";
    data->setDuration(used);
}

void OtdrRootScreen::teardown()
{
    const OtdrUiSharedData* shared = sharedData();
    Settings ui = settings();
    ui.setValue(ConfirmClosingKey, shared->isClosingConfirmed());
    ui.setValue(LastDirectoryKey, shared->fileDialogInitializer()->lastDirectory);
    ui.setValue(LastPlaceKey, QVariant::fromValue(shared->fileDialogInitializer()->lastPlace));
}

void OtdrRootScreen::activate() {}

void OtdrRootScreen::deactivate() {}

} // namespace Tessary

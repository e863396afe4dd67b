#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"
#include "tessary/lib/ui/widget/otdr/EventTableView.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"
#include "tessary/lib/ui/widget/otdrindicator/OtdrIndicator.h"
#include "tessary/plugins/otdrapplet/MacroBendTest.h"
#include "tessary/plugins/otdrapplet/OtdrHeaderScreen.h"
#include "tessary/plugins/otdrapplet/OtdrParameterDialog.h"
#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/applet/otdr/ProxySelectionModel.h"
#include "corvane/lib/applet/otdr/RangeListModel.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/IndicatorBar.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/screen/ScreenSwitcher.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"
#include "corvane/lib/ui/widget/menubar/MenuBarFrame.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace Tessary {

using namespace Corvane;

namespace {

// The status line while the screen is ready, and after a test whose fibre
// went on past the range (the analysis found no end within it).
const QString ReadyStatus = QStringLiteral("Press Test To Start");
const QString PastTheRangeStatus = QStringLiteral("Fiber Runs Past The Range");

// Soft-key pages.
constexpr int ParametersPage = 0;
constexpr int ViewPage = 1;
constexpr int FilePage = 2;

// Hard keys of the instrument.
constexpr int ScanModeKey = 0;
constexpr int RealTimeKey = 1;
constexpr int FileKey = 2;
constexpr int TestKey = 6;

const QString HighDynamicRangeNotice =
    QStringLiteral("Auto-Switching to Hi Dynamic Range Mode\nShoot 2 Traces\nSecond is Hi DR Composite)");
const QString TestFile = QStringLiteral("/media/mmc/data/test.sor");
const QString FileManagerScreen = QStringLiteral("/system/fileManager");
const QString HeaderScreen = QStringLiteral("header");

// How long the notice of how a test ended may stay at most: it is taken
// back at the next test, or when the screen is left.
constexpr int EndNoticeMsecs = 24 * 60 * 60 * 1000;

// The width of the plot without traces is the range; its height in dB.
constexpr qreal EmptyContentsHeight = 35;

QString displayText(const QModelIndex& index)
{
    return index.data(Qt::DisplayRole).toString();
}

CorvaneSystemApplet* systemApplet()
{
    auto* application = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    return application ? application->systemApplet() : nullptr;
}

} // namespace

void delay()
{
    // One loop for the whole second, on a timer of its own that goes with
    // it. A loop that ends before the timer has ended it was ended by the
    // application quitting (exit() ends every loop of the thread, and a
    // loop begun after it returns at once): the wait ends there too, since
    // nothing it waited for will be delivered any more.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool elapsed = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop, &elapsed] {
        elapsed = true;
        loop.quit();
    });
    timer.start(1000);
    loop.exec();
    if (!elapsed)
        CLOG(DEBUG, "default") << "a wait ended early: the application quits";
}

namespace {

// The file path line: a path too long for the line loses its middle, so
// that the place and the file name stay; the whole path is its tool tip. A
// trace changed since it was saved gets a raised "*" after the path.
class FilePathLabel : public QLabel
{
public:
    explicit FilePathLabel(QWidget* parent)
        : QLabel(parent)
    {
        // The line takes the width the screen gives it, whatever the path.
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }

    void setPath(const QString& path, bool modified)
    {
        m_path = path;
        m_modified = modified;
        setToolTip(path);
        fill();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fill();
    }

    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fill();
    }

private:
    void fill()
    {
        if (m_path.isEmpty()) {
            clear();
            return;
        }
        const QString marker = m_modified ? QStringLiteral("<sup>*</sup>") : QString();
        qreal room = contentsRect().width() - 2 * margin();
        if (!marker.isEmpty()) {
            QTextDocument document;
            document.setDefaultFont(font());
            document.setDocumentMargin(0);
            document.setHtml(marker);
            room -= document.idealWidth();
        }
        const QString shown = QFontMetricsF(font(), this).elidedText(m_path, Qt::ElideMiddle, std::max<qreal>(room, 0));
        setText(shown.toHtmlEscaped() + marker);
    }

    QString m_path;
    bool m_modified = false;
};

} // namespace

OtdrMainScreen::OtdrMainScreen(const QString& name, OtdrScreen* parent)
    : OtdrScreen(name, parent, MainRole)
    , m_headerScreen(new OtdrHeaderScreen(HeaderScreen, this))
    , m_otdrWidget(new OtdrWidget(this))
    , m_indicator(new OtdrIndicator(this))
    , m_filePathLabel(new FilePathLabel(this))
    , m_macroBendTest(new MacroBendTest(this))
{
    m_otdrWidget->setObjectName(QStringLiteral("otdrView"));
    m_filePathLabel->setObjectName(QStringLiteral("filePathView"));
    m_filePathLabel->setProperty("modified", false);
    m_filePathLabel->hide();
    m_indicator->hide();
    // The test's first trace is saved: the keys follow what it changed.
    connect(m_macroBendTest, &MacroBendTest::firstTraceSaved, this, [this] { refresh(); });
}

OtdrMainScreen::~OtdrMainScreen() = default;

int OtdrMainScreen::macroBendStep() const
{
    return m_macroBendTest->step();
}

int OtdrMainScreen::indexMacroBendTrace() const
{
    return m_macroBendTest->indexTrace();
}

bool OtdrMainScreen::isMenuEnabledForState(int state)
{
    return state == AbstractOtdrApplet::Unknown || state == AbstractOtdrApplet::Ready;
}

bool OtdrMainScreen::runsPastTheRange(const Trace* trace)
{
    const EventTable* table = trace ? trace->eventTable() : nullptr;
    return table && !table->isEmpty() && !table->endOfFiber()
        && table->at(table->size() - 1)->placement() == TraceEvent::OutOfRange;
}

bool OtdrMainScreen::menusEnabled() const
{
    return applet() && isMenuEnabledForState(applet()->state());
}

QModelIndex OtdrMainScreen::currentTraceIndex() const
{
    QItemSelectionModel* selection = model() ? model()->traceSelection() : nullptr;
    return selection ? selection->currentIndex() : QModelIndex();
}

bool OtdrMainScreen::hasCurrentTrace() const
{
    return currentTraceIndex().isValid();
}

// --- Setup -------------------------------------------------------------------

void OtdrMainScreen::setup()
{
    OtdrScreen::setup();
    setTitle(QStringLiteral("OTDR"));
    setIconText(QStringLiteral("OTDR"));
    setTitleVisible(false);

    if (AbstractScreen* settingsScreen = relatedScreen(SettingsRole))
        m_headerScreen->addRelated(SettingsRole, settingsScreen);

    if (!layout()) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(m_filePathLabel, 0);
        box->addWidget(m_otdrWidget, 100);
    }

    setupMenu();
    setupHardKeys();

    if (StyleSheetableTraceViewStyle* style = sharedData()->traceViewStyle())
        m_otdrWidget->traceView()->setTraceViewStyle(style);
    m_otdrWidget->activateMeasurements();

    const auto unique = Qt::UniqueConnection;
    connect(m_otdrWidget->eventTableView(), SIGNAL(currentRowChanged(QModelIndex)), this,
            SLOT(updateRemoveAndEditEventActions()), unique);
    connect(m_otdrWidget, SIGNAL(eventTableViewActivated()), this, SLOT(updateOtdrViewMenuItems()), unique);
    connect(m_otdrWidget, SIGNAL(measurementViewActivated()), this, SLOT(updateOtdrViewMenuItems()), unique);
    connect(m_otdrWidget->traceView(), SIGNAL(viewModeChanged(Corvane::ViewportManager::ViewMode)), this,
            SLOT(updateViewFrom()), unique);
    connect(m_otdrWidget, SIGNAL(mainCursorsLockedChanged(bool)), this, SLOT(updateLockMainCursors()), unique);
    connect(m_otdrWidget, SIGNAL(rangeCursorsLockedChanged(bool)), this, SLOT(updateLockRangeCursors()), unique);

    m_filePathLabel->setTextFormat(Qt::RichText);
    m_filePathLabel->setProperty("modified", false);
    m_filePathLabel->style()->unpolish(m_filePathLabel);
    m_filePathLabel->style()->polish(m_filePathLabel);

    if (OtdrApplet* otdr = applet()) {
        connect(otdr, SIGNAL(scanUpdated(Corvane::Trace*,int,int)), this,
                SLOT(updateScanProgress(Corvane::Trace*,int,int)), unique);
        connect(otdr, SIGNAL(wavelengthChanged(int)), this, SLOT(updateParameters()), unique);
        connect(otdr, SIGNAL(wavelengthChanged(int)), this, SLOT(updateWavelength()), unique);
        connect(otdr, SIGNAL(pulseWidthChanged(int)), this, SLOT(updateParameters()), unique);
        connect(otdr, SIGNAL(rangeChanged(qreal)), this, SLOT(updateParameters()), unique);
        connect(otdr, SIGNAL(durationChanged(qreal)), this, SLOT(updateDuration()), unique);
        connect(otdr, SIGNAL(rangeChanged(qreal)), this, SLOT(updateOtdrViewEmptyContents()), unique);
        connect(otdr, SIGNAL(pulseWidthChanged(int)), this, SLOT(selectResolution()), unique);
        connect(otdr, SIGNAL(rangeChanged(qreal)), this, SLOT(selectResolution()), unique);
        connect(otdr, SIGNAL(scanModeChanged(Corvane::OtdrApplet::ScanMode)), this, SLOT(updateScanMode()), unique);
        connect(otdr, SIGNAL(realtimeChanged(bool)), this, SLOT(updateRealtime(bool)), unique);
        connect(otdr, SIGNAL(stateChanged(int,int,QString)), this, SLOT(countTestTurns(int,int)), unique);
        TraceFileManager* files = otdr->fileManager();
        connect(files, SIGNAL(opened(Corvane::Trace*,QString)), this, SLOT(traceOpened(Corvane::Trace*)), unique);
        connect(files, SIGNAL(modified(Corvane::Trace*)), this, SLOT(updateSaveAction()), unique);
        connect(files, SIGNAL(saved(Corvane::Trace*,QString)), this, SLOT(updateSaveAction()), unique);
        if (TraceAnalyzer* analyzer = otdr->analyzer()) {
            connect(analyzer, SIGNAL(started(Corvane::Trace*)), this, SLOT(onAnalyzerStarted()), unique);
            connect(analyzer, SIGNAL(finished(Corvane::Trace*,bool)), this, SLOT(onAnalyzerFinished()), unique);
        }
    }

    setupIndicator();
    refreshModels();

    setFocusPolicy(Qt::StrongFocus);
    if (!findChild<QShortcut*>(QStringLiteral("testFileShortcut"))) {
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
        shortcut->setObjectName(QStringLiteral("testFileShortcut"));
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, SIGNAL(activated()), this, SLOT(openTestFile()));
    }
    // The keys were built afresh: their labels and values follow at the
    // next activation (at once when the screen is shown).
    scheduleRefresh();
}

void OtdrMainScreen::setupMenu()
{
    ActionTable* table = actions(SoftKeyTable);
    // A new installation builds the pages afresh.
    const QList<QAction*> previous = {m_wavelengthAction,       m_parametersAction,      m_durationAction,
                                      m_viewFromAction,         m_eventTableAction,      m_headerAction,
                                      m_lossModeAction,         m_lockMainCursorsAction, m_lockRangeCursorsAction,
                                      m_insertEventAction,      m_removeEventAction,     m_editEventAction,
                                      m_saveAction,             m_saveAsAction,          m_openAction,
                                      m_macroBendAction,        m_switchAction,          m_fileManagerAction.data()};
    table->clear();
    qDeleteAll(previous);

    m_wavelengthAction = table->add(QStringLiteral("Wavelength"), this, SLOT(onWavelength()));
    m_parametersAction =
        table->add(QStringLiteral("Range & Pulse Width"), this, SLOT(onParameters()));
    m_durationAction = table->add(QStringLiteral("Duration"), this, SLOT(onDuration()));
    m_viewFromAction =
        table->add(QStringLiteral("View From"), m_otdrWidget, SLOT(cycleViewMode()));
    m_eventTableAction = table->add(QStringLiteral("Event Table"), this, SLOT(onEventTable()));
    m_macroBendAction = table->add(MacroBendTest::testKeyLabel(applet()), this, SLOT(onMacroBendStart()));
    m_switchAction = table->add(MacroBendTest::switchKeyLabel(applet()), this, SLOT(onMacroBendSwitch()));
    m_switchAction->setEnabled(false);

    table->insertColumn(ViewPage);
    table->insertColumn(FilePage);

    m_headerAction = table->append(ViewPage, QStringLiteral("Header"), m_headerScreen, SLOT(showScreen()));
    m_insertEventAction = table->insert(1, ViewPage, QStringLiteral("Insert Event"), m_otdrWidget, SLOT(insertEvent()));
    m_removeEventAction = table->insert(2, ViewPage, QStringLiteral("Remove Event"), m_otdrWidget, SLOT(removeEvent()));
    m_editEventAction = table->insert(3, ViewPage, QStringLiteral("Edit Event"), m_otdrWidget, SLOT(editEvent()));
    m_lossModeAction = table->replace(1, ViewPage, QStringLiteral("Loss Method"), this, SLOT(onLossMode()));
    m_lockMainCursorsAction =
        table->replace(2, ViewPage, QStringLiteral("Lock Main Cursors"), m_otdrWidget, SLOT(toggleLockMainCursors()));
    m_lockRangeCursorsAction = table->replace(3, ViewPage, QStringLiteral("Lock Range Cursors"), m_otdrWidget,
                                              SLOT(toggleLockRangeCursors()));

    m_saveAction = table->append(FilePage, QStringLiteral("Save"), this, SLOT(onSave()));
    m_saveAsAction = table->append(FilePage, QStringLiteral("Save As"), this, SLOT(onSaveAs()));
    m_openAction = table->append(FilePage, QStringLiteral("Open"), this, SLOT(onOpen()));
    if (AbstractScreen* fileManager = screenAt(FileManagerScreen)) {
        m_fileManagerAction = new ScreenSwitcher(fileManager, this);
        m_fileManagerAction->setText(QStringLiteral("File Manager"));
        table->append(FilePage, m_fileManagerAction.data());
    }
    m_macroBendTest->setKeys(m_macroBendAction, m_switchAction, m_saveAsAction);
}

void OtdrMainScreen::setupHardKeys()
{
    setHardKey(TestKey, this, SLOT(onStartScan()));
    setHardKey(ScanModeKey, this, SLOT(onScanMode()));
    setHardKey(RealTimeKey, this, SLOT(onRealTime()));
    setHardKey(FileKey, this, SLOT(onFile()));
}

void OtdrMainScreen::setupIndicator()
{
    if (!m_indicator->state(AbstractOtdrApplet::Ready)) {
        m_indicator->setupDefault();
        m_indicator->addState(AbstractOtdrApplet::Ready, ReadyStatus, 0);
        m_indicator->addState(AbstractOtdrApplet::Diagnosing, QStringLiteral("Checking Connector (Press Test To Abort)"),
                              0);
        m_indicator->addState(AbstractOtdrApplet::Preparing, QStringLiteral("Preparing (Press Test To Abort)"), 0);
        m_indicator->addState(AbstractOtdrApplet::Scanning, QStringLiteral("Scanning (Press Test To Abort)"), 0);
        m_indicator->addState(AbstractOtdrApplet::Processing, QStringLiteral("Processing"), 0);
        m_indicator->addState(AbstractOtdrApplet::Analyzing, QStringLiteral("Analyzing"), 0);
        m_indicator->setInitialState(m_indicator->state(AbstractOtdrApplet::Ready));
    }
    if (StatusBar* bar = statusBar()) {
        bar->systemTray()->indicators()->prepend(m_indicator);
        connect(bar, SIGNAL(messageChanged(QString)), this, SLOT(showLastingStatus()), Qt::UniqueConnection);
    }
    if (!m_indicator->isRunning())
        m_indicator->start();
    m_indicator->hide();
    if (applet())
        connect(applet(), SIGNAL(stateChanged(int,int,QString)), m_indicator, SLOT(onOtdrStateChanged(int,int,QString)),
                Qt::UniqueConnection);
}

void OtdrMainScreen::teardown()
{
    if (StatusBar* bar = statusBar()) {
        bar->systemTray()->indicators()->remove(m_indicator);
        disconnect(bar, SIGNAL(messageChanged(QString)), this, SLOT(showLastingStatus()));
    }
    OtdrScreen::teardown();
}

void OtdrMainScreen::activate()
{
    OtdrScreen::activate();
    m_indicator->show();
    if (applet()) {
        IndicatorState* state = m_indicator->state(applet()->state());
        if (state && state->statusDuration() == 0 && statusBar())
            statusBar()->showMessage(state->status());
    }
    if (model() && !model()->range().isValid())
        model()->resetRangeToNearest();
    m_otdrWidget->setFocus(Qt::OtherFocusReason);
    catchUpWithApplet();
}

void OtdrMainScreen::showLastingStatus()
{
    // Hidden, the indicator is the screen's that is not shown (or is being
    // left: deactivate() empties the line on purpose).
    StatusBar* bar = statusBar();
    if (!bar || !applet() || !m_indicator->isVisible() || !bar->currentMessage().isEmpty())
        return;
    IndicatorState* state = m_indicator->state(applet()->state());
    // A state without a text of its own leaves the line empty, as its
    // indicator left it.
    if (state && state->statusDuration() == 0 && !state->status().isEmpty())
        bar->showMessage(state->status());
}

void OtdrMainScreen::updateReadyStatus()
{
    IndicatorState* ready = m_indicator->state(AbstractOtdrApplet::Ready);
    if (!ready)
        return;
    const QString before = ready->status();
    const QString now = runsPastTheRange(model() ? model()->currentTrace() : nullptr) ? PastTheRangeStatus : ReadyStatus;
    if (now == before)
        return;
    ready->setStatus(now, 0);
    // Shown now, the line changes with it; a text of another kind stays.
    StatusBar* bar = statusBar();
    if (bar && applet() && applet()->state() == AbstractOtdrApplet::Ready && m_indicator->isVisible()
        && bar->currentMessage() == before)
        bar->showMessage(now);
}

void OtdrMainScreen::catchUpWithApplet()
{
    // The applet's changes of state reach only the screen on top: an end
    // that came while another applet's screen was shown (a test finished
    // or failed meanwhile) is taken up now, so that Test works again.
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    // No restart from an abort whose end the screen did not see.
    if (!otdr->isRunning())
        m_abortBehavior = StopTest;
    switch (otdr->state()) {
    case AbstractOtdrApplet::Finished:
        m_otdrWidget->activateEventTable();
        otdr->makeReady();
        break;
    case AbstractOtdrApplet::Aborted:
        otdr->makeReady();
        leaveRealtime();
        break;
    case AbstractOtdrApplet::Error:
        tellHowTheTestEnded(otdr->errorMessage());
        recoverFromError();
        break;
    default:
        break;
    }
    setMenuEnabledForState(otdr->state());
}

void OtdrMainScreen::deactivate()
{
    m_indicator->hide();
    if (statusBar())
        statusBar()->clearMessage();
    OtdrScreen::deactivate();
    // A dialog over the screen deactivates it too: whether another screen
    // took its place is known once the change is complete.
    QMetaObject::invokeMethod(this, "stopRealtimeOutOfSight", Qt::QueuedConnection);
    // How the last test ended is this screen's to tell, not another's.
    QMetaObject::invokeMethod(this, [this] {
        if (!controller() || controller()->topScreen() != this)
            withdrawEndNotice();
    }, Qt::QueuedConnection);
}

void OtdrMainScreen::tellHowTheTestEnded(const QString& text)
{
    if (text.isEmpty())
        return;
    // The reason stays until the next test or until the user leaves the
    // screen: a trace with no events and nothing saying why is a puzzle
    // once a notice of a few seconds has gone.
    withdrawEndNotice();
    m_endNotice = text;
    // A repeat of the same text is shown again: the one before is closing.
    postMessage(text, EndNoticeMsecs, true);
}

void OtdrMainScreen::withdrawEndNotice()
{
    if (m_endNotice.isEmpty())
        return;
    if (controller() && controller()->notificationShade())
        controller()->notificationShade()->withdrawNotification(m_endNotice);
    m_endNotice.clear();
}

bool OtdrMainScreen::isTestRecord(Trace* trace) const
{
    return m_macroBendTest->holdsFileOf(trace);
}

bool OtdrMainScreen::isShown() const
{
    // A dialog opened as a popup leaves the screen in sight under it; one
    // that takes the screen's place (the help pages) hides it.
    return controller() && controller()->topScreen() == this && !isHidden();
}

void OtdrMainScreen::stopRealtimeOutOfSight()
{
    OtdrApplet* otdr = applet();
    if (!otdr || !otdr->isRealtime() || isShown())
        return;
    // The laser does not go on measuring where nobody sees it: the scan
    // ends, and real-time mode with it.
    CLOG(DEBUG, "default") << "real-time mode ends: the screen is no longer shown";
    if (otdr->isRunning())
        abortScan(StopTest);
    leaveRealtime();
}

void OtdrMainScreen::countTestTurns(int state, int oldState)
{
    const bool begins = oldState == AbstractOtdrApplet::Ready
        && (state == AbstractOtdrApplet::Diagnosing || state == AbstractOtdrApplet::Preparing
            || state == AbstractOtdrApplet::Scanning);
    if (begins || state == AbstractOtdrApplet::Aborted || state == AbstractOtdrApplet::Error)
        ++m_testTurns;
}

void OtdrMainScreen::refresh()
{
    refreshModels();
    updateWavelength();
    updateDuration();
    updateParameters();
    updateViewFrom();
    updateLockMainCursors();
    updateLockRangeCursors();
    updateScanMode();
    updateLossMode();
    updateEventTableAction();
    updateHeaderAction();
    updateSaveAction();
    updateSaveAsAction();
    updateInsertEventAction();
    updateRemoveAndEditEventActions();
    updateOtdrViewMenuItems();
    updateOtdrViewEmptyContents();
    updateFilePath();
    if (OtdrApplet* otdr = applet()) {
        m_indicator->setBusy(otdr->isRealtime());
        m_otdrWidget->setAnalyzer(otdr->analyzer());
    }
}

void OtdrMainScreen::refreshModels()
{
    StandardOtdrAppletModel* appletModel = model();
    TraceListModel* traces = appletModel ? appletModel->traces() : nullptr;
    if (!traces)
        return;
    auto* otdrModel = m_otdrWidget->model();
    if (!otdrModel || otdrModel->traceListSource() != traces) {
        if (otdrModel) {
            otdrModel->setSourceModel(traces);
        } else {
            otdrModel = new OtdrModel(traces, this);
            m_otdrWidget->setModel(otdrModel);
            QItemSelectionModel* selection = appletModel->traceSelection();
            QItemSelectionModel* old = m_otdrWidget->tracesSelectionModel();
            if (selection && old != selection) {
                m_otdrWidget->setTracesSelectionModel(new ProxySelectionModel(otdrModel, selection, otdrModel));
                if (old)
                    old->deleteLater();
            }
            connect(traces, SIGNAL(rowsInserted(QModelIndex,int,int)), appletModel,
                    SLOT(onTraceListRowsInserted(QModelIndex,int,int)), Qt::UniqueConnection);
        }
    }

    const auto unique = Qt::UniqueConnection;
    if (OtdrApplet* otdr = applet()) {
        otdrModel->setMeasurementMode(otdr->measurementMode());
        connect(otdr, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), otdrModel,
                SLOT(setMeasurementMode(Corvane::TraceMeasurementMode)), unique);
    }
    connect(otdrModel, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this, SLOT(updateLossMode()),
            unique);
    if (QItemSelectionModel* selection = appletModel->traceSelection()) {
        for (const char* slot : {SLOT(updateEventTableAction()), SLOT(updateHeaderAction()), SLOT(updateSaveAction()),
                                 SLOT(updateSaveAsAction()), SLOT(updateInsertEventAction()), SLOT(updateFilePath())})
            connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, slot, unique);
    }
    connect(traces, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this, SLOT(updateFilePath(QModelIndex,QModelIndex)),
            unique);
    // Remove Event and Edit Event need an event row, and the status line
    // tells whether the shown trace runs past the range: both follow the
    // rows as they come and go (the list emptied, an event removed), once
    // the views have taken the change up.
    for (const char* slot : {SLOT(updateRemoveAndEditEventActions()), SLOT(updateReadyStatus())}) {
        connect(otdrModel, SIGNAL(rowsInserted(QModelIndex,int,int)), this, slot, unique);
        connect(otdrModel, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, slot, unique);
        connect(otdrModel, SIGNAL(modelReset()), this, slot, unique);
        connect(otdrModel, SIGNAL(layoutChanged()), this, slot, unique);
        if (QItemSelectionModel* selection = appletModel->traceSelection())
            connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, slot, unique);
    }
    // An event edited into or out of the range.
    connect(otdrModel, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this, SLOT(updateReadyStatus()), unique);
    connect(traces, SIGNAL(distanceUnitsChanged(QString,QString)), this, SLOT(updateOtdrViewEmptyContents()), unique);
}

// --- Enabling ------------------------------------------------------------------

void OtdrMainScreen::setMenuEnabledForState(int state)
{
    // View From, Loss Method and the cursor locks keep their state.
    const bool enabled = isMenuEnabledForState(state);
    setSettingsEnabled(enabled);
    if (!m_wavelengthAction)
        return;
    const bool manual = applet() && applet()->scanMode() == OtdrApplet::ManualScan;
    const bool trace = hasCurrentTrace();
    Trace* current = model() ? model()->currentTrace() : nullptr;
    TraceFileManager* files = applet() ? applet()->fileManager() : nullptr;
    const bool eventTable = m_otdrWidget->isEventTableViewActive();
    m_wavelengthAction->setEnabled(enabled);
    m_parametersAction->setEnabled(enabled && manual);
    m_durationAction->setEnabled(enabled);
    m_eventTableAction->setEnabled(enabled && trace);
    m_headerAction->setEnabled(enabled && trace);
    m_openAction->setEnabled(enabled);
    m_saveAction->setEnabled(enabled && current && files && files->isOpen(current) && files->isModified(current));
    m_saveAsAction->setEnabled(enabled && current);
    if (m_fileManagerAction)
        m_fileManagerAction->setEnabled(enabled);
    m_insertEventAction->setEnabled(enabled && eventTable && trace);
    m_removeEventAction->setEnabled(enabled && eventTable && m_otdrWidget->currentEventIndex().isValid());
    m_editEventAction->setEnabled(m_removeEventAction->isEnabled());
}

void OtdrMainScreen::updateEventTableAction()
{
    if (m_eventTableAction)
        m_eventTableAction->setEnabled(menusEnabled() && hasCurrentTrace());
}

void OtdrMainScreen::updateHeaderAction()
{
    if (m_headerAction)
        m_headerAction->setEnabled(menusEnabled() && hasCurrentTrace());
}

void OtdrMainScreen::updateSaveAction()
{
    if (!m_saveAction)
        return;
    Trace* trace = model() ? model()->currentTrace() : nullptr;
    TraceFileManager* files = applet() ? applet()->fileManager() : nullptr;
    m_saveAction->setEnabled(menusEnabled() && trace && files && files->isOpen(trace) && files->isModified(trace));
}

void OtdrMainScreen::updateSaveAsAction()
{
    if (m_saveAsAction)
        m_saveAsAction->setEnabled(menusEnabled() && model() && model()->currentTrace());
}

void OtdrMainScreen::updateInsertEventAction()
{
    if (m_insertEventAction)
        m_insertEventAction->setEnabled(menusEnabled() && m_otdrWidget->isEventTableViewActive() && hasCurrentTrace());
}

void OtdrMainScreen::updateRemoveAndEditEventActions()
{
    if (!m_removeEventAction)
        return;
    m_removeEventAction->setEnabled(menusEnabled() && m_otdrWidget->isEventTableViewActive()
                                    && m_otdrWidget->currentEventIndex().isValid());
    m_editEventAction->setEnabled(m_removeEventAction->isEnabled());
}

void OtdrMainScreen::updateOtdrViewMenuItems()
{
    if (!m_eventTableAction)
        return;
    ActionTable* table = actions(SoftKeyTable);
    if (m_otdrWidget->isEventTableViewActive()) {
        m_eventTableAction->setText(QStringLiteral("Hide\nEvent Table"));
        table->replace(1, ViewPage, m_insertEventAction);
        table->replace(2, ViewPage, m_removeEventAction);
        table->replace(3, ViewPage, m_editEventAction);
    } else if (m_otdrWidget->isMeasurementViewActive()) {
        m_eventTableAction->setText(QStringLiteral("Show\nEvent Table"));
        table->replace(1, ViewPage, m_lossModeAction);
        table->replace(2, ViewPage, m_lockMainCursorsAction);
        table->replace(3, ViewPage, m_lockRangeCursorsAction);
    } else {
        return;
    }
    m_macroBendTest->labelKeys();
    updateInsertEventAction();
    updateRemoveAndEditEventActions();
}

// --- Values ----------------------------------------------------------------------

void OtdrMainScreen::updateWavelength()
{
    if (m_wavelengthAction && model())
        m_wavelengthAction->setStatusTip(displayText(model()->wavelength()));
    updateParameters();
}

void OtdrMainScreen::updateDuration()
{
    if (m_durationAction && model())
        m_durationAction->setStatusTip(displayText(model()->duration()));
}

void OtdrMainScreen::updateParameters()
{
    if (!m_parametersAction || !applet() || !model())
        return;
    if (applet()->scanMode() == OtdrApplet::AutoScan) {
        m_parametersAction->setStatusTip(QStringLiteral("Automatic"));
        return;
    }
    StandardOtdrAppletModel* appletModel = model();
    const QString pulseWidth = displayText(appletModel->pulseWidth());
    const QString range = displayText(appletModel->range());
    const QString wavelength = displayText(appletModel->wavelength());
    CLOG(DEBUG, "default") << "pulse width =" << qUtf8Printable(pulseWidth) << "range =" << qUtf8Printable(range)
                           << "wavelength =" << qUtf8Printable(wavelength);

    if (pulseWidth == QLatin1String("20000 ns") && range == QLatin1String("200 km")
        && wavelength == QLatin1String("1550 nm")) {
        const QModelIndex rangeIndex =
            appletModel->ranges() ? appletModel->ranges()->indexOf(20000, 200.0f) : QModelIndex();
        const QModelIndex pulseIndex =
            appletModel->pulseWidths() ? appletModel->pulseWidths()->indexOf(20000) : QModelIndex();
        m_parametersAction->setStatusTip(
            QStringLiteral("%1 / %2").arg(displayText(rangeIndex), displayText(pulseIndex)));
        postMessage(HighDynamicRangeNotice, 0, false);
    } else {
        m_parametersAction->setStatusTip(QStringLiteral("%1 / %2").arg(range, pulseWidth));
    }
}

void OtdrMainScreen::updateViewFrom()
{
    if (!m_viewFromAction)
        return;
    switch (m_otdrWidget->traceView()->viewMode()) {
    case ViewportManager::FromOrigin:
        m_viewFromAction->setStatusTip(QStringLiteral("Origin"));
        break;
    case ViewportManager::FromLeftCursor:
        m_viewFromAction->setStatusTip(QStringLiteral("Cursor A"));
        break;
    case ViewportManager::FromRightCursor:
        m_viewFromAction->setStatusTip(QStringLiteral("Cursor B"));
        break;
    case ViewportManager::FromCenter:
        m_viewFromAction->setStatusTip(QStringLiteral("Center"));
        break;
    default:
        break;
    }
}

void OtdrMainScreen::updateLockMainCursors()
{
    if (!m_lockMainCursorsAction)
        return;
    const bool locked = m_otdrWidget->isMainCursorLocked();
    m_lockMainCursorsAction->setText(locked ? QStringLiteral("Unlock Main Cursors") : QStringLiteral("Lock Main Cursors"));
    m_lockMainCursorsAction->setStatusTip(locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"));
}

void OtdrMainScreen::updateLockRangeCursors()
{
    if (!m_lockRangeCursorsAction)
        return;
    const bool locked = m_otdrWidget->isRangeCursorsLocked();
    m_lockRangeCursorsAction->setText(locked ? QStringLiteral("Unlock Range Cursors")
                                             : QStringLiteral("Lock Range Cursors"));
    m_lockRangeCursorsAction->setStatusTip(locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"));
}

void OtdrMainScreen::updateLossMode()
{
    if (!m_lossModeAction || !m_otdrWidget->model())
        return;
    switch (m_otdrWidget->model()->measurementMode()) {
    case TwoPointLoss:
    case UnknownMeasurement:
        m_lossModeAction->setStatusTip(QStringLiteral("2 Point"));
        m_lockMainCursorsAction->setEnabled(true);
        m_lockRangeCursorsAction->setEnabled(false);
        break;
    case FourPointLoss:
        m_lossModeAction->setStatusTip(QStringLiteral("4 Point"));
        m_lockMainCursorsAction->setEnabled(true);
        m_lockRangeCursorsAction->setEnabled(true);
        break;
    case LsaLoss:
        m_lossModeAction->setStatusTip(QStringLiteral("LSA"));
        m_lockMainCursorsAction->setEnabled(false);
        m_lockRangeCursorsAction->setEnabled(false);
        break;
    default:
        break;
    }
}

void OtdrMainScreen::updateScanMode()
{
    if (m_parametersAction && applet())
        m_parametersAction->setEnabled(applet()->scanMode() == OtdrApplet::ManualScan && menusEnabled());
    updateParameters();
}

void OtdrMainScreen::updateRealtime(bool realtime)
{
    m_indicator->setBusy(realtime);
}

void OtdrMainScreen::updateOtdrViewEmptyContents()
{
    if (!applet() || !model() || !model()->traces())
        return;
    const float factor = Measurement::conversionFactor(QStringLiteral("km"), model()->traces()->distanceUnits());
    m_otdrWidget->traceView()->setEmptyContentsRect(QRectF(0, 0, applet()->range() * factor, EmptyContentsHeight));
}

void OtdrMainScreen::onEventTable()
{
    if (m_otdrWidget->isEventTableViewActive())
        m_otdrWidget->activateMeasurements();
    else
        m_otdrWidget->activateEventTable();
}

void OtdrMainScreen::onFile()
{
    // Page 0 takes two pages of the bar: the file page is the bar's page of
    // its first key, found by cutting the table into pages as the bar does
    // (a frame off the bar's stack fills no buttons).
    Corvane::MenuBar* bar = controller() ? controller()->menuBar() : nullptr;
    ActionTable* table = actions(SoftKeyTable);
    int page = -1;
    if (bar && bar->items() == table && table->columnCount() > FilePage && table->rowCount(FilePage) > 0) {
        const Corvane::MenuBarFrame pages(bar, table);
        page = pages.mapIndexToPage(FilePage, 0);
    }
    scrollMenuToPage(page >= 0 ? page : FilePage);
}

// --- Choices ----------------------------------------------------------------------

void OtdrMainScreen::onWavelength()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    const QList<int> wavelengths = otdr->wavelengths();
    const int i = wavelengths.indexOf(otdr->wavelength());
    if (i < 0)
        return;
    otdr->setWavelength(wavelengths.at((i + 1) % wavelengths.size()));
}

void OtdrMainScreen::onParameters()
{
    StandardOtdrAppletModel* appletModel = model();
    if (!appletModel || !appletModel->pulseWidths() || !appletModel->ranges())
        return;
    OtdrParameterDialog dialog;
    dialog.setTitle(QStringLiteral("Scan Parameters"));
    dialog.pulseWidths()->setModel(appletModel->pulseWidths());
    dialog.pulseWidths()->setCurrentIndex(appletModel->pulseWidth());
    QModelIndex range = appletModel->range();
    if (!range.isValid())
        range = appletModel->resetRangeToNearest();
    dialog.ranges()->setModel(appletModel->ranges());
    dialog.ranges()->setRootIndex(range.parent());
    dialog.ranges()->setCurrentIndex(range);
    dialog.resize(400, 240);
    dialog.popup();
    if (!dialog.isAccepted())
        return;
    appletModel->setPulseWidth(dialog.pulseWidths()->currentIndex());
    appletModel->setRange(dialog.ranges()->currentIndex());
    updateParameters();
}

void OtdrMainScreen::onDuration()
{
    StandardOtdrAppletModel* appletModel = model();
    if (!appletModel || !appletModel->current())
        return;
    ListViewDialog dialog(appletModel->current()->durations(), Dialog::AcceptCancel);
    dialog.view()->setCurrentIndex(appletModel->duration());
    dialog.setTitle(QStringLiteral("Durations"));
    dialog.setLabel(nullptr);
    dialog.resize(90, 180);
    dialog.popup();
    if (dialog.isAccepted())
        appletModel->setDuration(dialog.view()->currentIndex());
}

void OtdrMainScreen::onLossMode()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    switch (otdr->measurementMode()) {
    case TwoPointLoss:
        otdr->setMeasurementMode(FourPointLoss);
        break;
    case Reflectance:
        break;
    default:
        otdr->setMeasurementMode(TwoPointLoss);
        break;
    }
}

void OtdrMainScreen::selectResolution()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    const QList<float> resolutions = otdr->resolutions(otdr->pulseWidth(), otdr->range());
    if (!resolutions.isEmpty())
        otdr->setResolution(resolutions.first());
}

// --- Test flow --------------------------------------------------------------------------

bool OtdrMainScreen::prepareToStartScan()
{
    if (!prepareToCloseTraces())
        return false;
    if (OtdrApplet* otdr = applet())
        otdr->traces()->clear();
    // The test shows its own trace as the result: a macrobend result shown
    // until now has left the list with the others.
    m_macroBendTest->leaveResult();
    return true;
}

void OtdrMainScreen::onStartScan()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    CLOG(DEBUG, "default") << "current trace index =" << currentTraceIndex().row();
    const quint64 press = ++m_keyPresses;
    if (otdr->isRealtime()) {
        if (otdr->isRunning()) {
            stopRealtimeScan(press);
            return;
        }
        // In real-time mode the key stops real time: one whose scan has
        // not started yet is taken back, and nothing starts in its place.
        if (m_realtimeStartPending)
            leaveRealtime();
        return;
    }
    if (otdr->isRunning()) {
        // A macrobend test's scan is not for this key to end.
        if (m_macroBendTest->isRunning())
            return;
        const quint64 turns = m_testTurns;
        delay();
        // Only the test the key was pressed for is aborted. One that
        // finished within that second keeps its trace (the abort empties
        // the list, and nobody was asked); one that another key ended, or
        // started, is not this key's. A key pressed within that second
        // decides instead of this one.
        if (press == m_keyPresses && otdr->isRunning() && turns == m_testTurns)
            abortScan(StopTest);
        return;
    }
    if (isClosing())
        return;
    // A macrobend test's scans keep the list it builds; any other test
    // starts on an empty one.
    if (!m_macroBendTest->isRunning() && !prepareToStartScan())
        return;
    startTest();
}

void OtdrMainScreen::onRealTime()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    const quint64 press = ++m_keyPresses;
    if (!otdr->isRealtime()) {
        if (otdr->isRunning()) {
            const quint64 turns = m_testTurns;
            delay();
            // Real-time mode came within that second (the restart an earlier
            // press asked for), another key ended the test or started
            // another one, or a key pressed within that second decides
            // instead of this one: the key has nothing left to do.
            if (press != m_keyPresses || otdr->isRealtime() || turns != m_testTurns)
                return;
            if (otdr->isRunning()) {
                abortScan(RestartRealtime);
                return;
            }
            // The test finished within that second: real-time mode starts
            // as from an idle applet, which asks before the trace goes.
            if (otdr->state() != AbstractOtdrApplet::Ready || !isShown())
                return;
        }
        if (isClosing() || !prepareToStartScan())
            return;
        if (m_macroBendAction)
            m_macroBendAction->setEnabled(false);
        otdr->setRealtime(true);
        const quint64 turns = m_testTurns;
        m_realtimeStartPending = true;
        delay();
        m_realtimeStartPending = false;
        // The scan starts only while it is still wanted and can be seen:
        // within that second Test or this key may have taken real time back,
        // another screen may have taken this one's place, or a test begun.
        const bool wanted = press == m_keyPresses && otdr->isRealtime() && turns == m_testTurns
            && otdr->state() == AbstractOtdrApplet::Ready && !isClosing();
        if (!wanted || !isShown()) {
            if (otdr->isRealtime() && !otdr->isRunning())
                leaveRealtime();
            return;
        }
        startTest();
        delay();
        return;
    }
    if (otdr->isRunning()) {
        stopRealtimeScan(press);
        return;
    }
    // Pressed again before its test started: real time is taken back.
    if (m_realtimeStartPending)
        leaveRealtime();
}

void OtdrMainScreen::endTestForLaterKey()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    // Test or the real-time key still waiting to act does nothing once its
    // wait is over: this key came later.
    ++m_keyPresses;
    if (otdr->isRunning()) {
        // Stops, also a test whose abort asked for real time to start again.
        abortScan(StopTest);
        return;
    }
    if (otdr->isRealtime())
        leaveRealtime();
}

bool OtdrMainScreen::isClosing() const
{
    const OtdrApplet* otdr = applet();
    return otdr && otdr->isClosing();
}

bool OtdrMainScreen::isMacroBendTestRunning() const
{
    return m_macroBendTest->isActive();
}

void OtdrMainScreen::stopRealtimeScan(quint64 press)
{
    if (m_macroBendAction)
        m_macroBendAction->setEnabled(true);
    const quint64 turns = m_testTurns;
    delay();
    // A scan that ended within that second (an error, another key) has
    // nothing left to abort, a test begun since is not this key's, and a
    // key pressed meanwhile decides instead of this one.
    if (press == m_keyPresses && applet() && applet()->isRunning() && turns == m_testTurns)
        abortScan(StopTest);
    delay();
}

void OtdrMainScreen::startTest()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    if (isClosing()) {
        if (otdr->isRealtime())
            leaveRealtime();
        return;
    }
    // The notice of how the last test ended has served.
    withdrawEndNotice();
    const int listed = otdr->traces()->size();
    otdr->start();
    // A start that failed has left the error behind it by now.
    recoverFromError();
    // One that failed without an error (the applet has said so) took its
    // trace back and left nothing running: real-time mode, which lives on
    // its running scan, ends with it, so that Test and the real-time key
    // work again.
    const bool started = otdr->isRunning() || otdr->traces()->size() > listed;
    if (!started && otdr->isRealtime() && otdr->state() == AbstractOtdrApplet::Ready && !isDeviceScanning()) {
        CLOG(DEBUG, "default") << "real-time mode ends: its scan did not start";
        leaveRealtime();
    }
}

bool OtdrMainScreen::isDeviceScanning() const
{
    const AbstractDevice* device = applet() ? applet()->device() : nullptr;
    return device && device->isBusy(QString());
}

void OtdrMainScreen::leaveRealtime()
{
    if (m_macroBendAction && m_macroBendTest->step() <= 0)
        m_macroBendAction->setEnabled(true);
    if (applet())
        applet()->setRealtime(false);
}

void OtdrMainScreen::recoverFromError()
{
    OtdrApplet* otdr = applet();
    if (!otdr || otdr->state() != AbstractOtdrApplet::Error)
        return;
    // The scan the error came from is being told to quit: its Aborted,
    // which follows, leaves the error.
    if (isDeviceScanning())
        return;
    // The message has been shown; the user must be able to try again.
    leaveRealtime();
    otdr->clearError();
}

void OtdrMainScreen::onScanMode()
{
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    // Pressed during a test the key ends it, as Escape does, and does no
    // more: the mode the next test runs in is changed only where the user
    // sees it change, and the partial trace goes with the test.
    if (otdr->isRunning()) {
        abortScan(StopTest);
        return;
    }
    otdr->setScanMode(otdr->scanMode() == OtdrApplet::ManualScan ? OtdrApplet::AutoScan : OtdrApplet::ManualScan);
}

void OtdrMainScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && applet() && applet()->isRunning()) {
        abortScan(StopTest);
        event->accept();
        return;
    }
    // Everything else, Escape while idle too, goes on to the parent widget.
    event->ignore();
}

void OtdrMainScreen::abortScan(AbortBehavior behaviour)
{
    m_abortBehavior = behaviour;
    OtdrApplet* otdr = applet();
    if (!otdr)
        return;
    otdr->abort();
    otdr->traces()->clear();
    refresh();
    fitInView(currentTraceIndex());
}

void OtdrMainScreen::stateChangeEvent(OtdrStateChangeEvent* event)
{
    const int state = event->newState();
    const int oldState = event->oldState();
    CLOG(DEBUG, "default") << "newState =" << state << "oldState =" << oldState;
    setMenuEnabledForState(state);
    OtdrApplet* otdr = applet();
    switch (state) {
    case AbstractOtdrApplet::Diagnosing:
    case AbstractOtdrApplet::Preparing:
        if (IndicatorState* ready = m_indicator->state(AbstractOtdrApplet::Ready))
            ready->setStatus(ReadyStatus, 0);
        m_otdrWidget->activateMeasurements();
        break;
    case AbstractOtdrApplet::Finished:
        // A test that finished before the abort asked of it came through
        // spends the abort's behaviour as well.
        m_abortBehavior = StopTest;
        m_otdrWidget->activateEventTable();
        // The ready state that follows says whether the fibre went on past
        // the range, until the next test.
        if (IndicatorState* ready = m_indicator->state(AbstractOtdrApplet::Ready))
            ready->setStatus(runsPastTheRange(event->trace()) ? PastTheRangeStatus : ReadyStatus, 0);
        if (otdr)
            otdr->makeReady();
        break;
    case AbstractOtdrApplet::Aborted: {
        if (!otdr)
            break;
        // The behaviour belongs to the abort this screen asked for; an abort
        // from elsewhere (the scan mode key) stops.
        const AbortBehavior behaviour = m_abortBehavior;
        m_abortBehavior = StopTest;
        // A test that ended without a result says why (the analysis refused
        // its trace); the text stays until the user acts.
        if (!event->message().isEmpty())
            tellHowTheTestEnded(event->message());
        otdr->makeReady();
        if (oldState == AbstractOtdrApplet::Error) {
            if (Trace* trace = model()->currentTrace())
                otdr->traces()->remove(trace);
            otdr->clearError();
            leaveRealtime();
        } else if (behaviour == StopTest) {
            // A test aborted before its first acquisition has nothing to
            // show. From the event loop: others still hear of the abort.
            const QPointer<Trace> ended = event->trace();
            if (ended && ended->isEmpty()) {
                QMetaObject::invokeMethod(this, [this, ended]() {
                    OtdrApplet* now = applet();
                    if (ended && ended->isEmpty() && now && now->traces()->find(ended).isValid())
                        now->traces()->remove(ended);
                }, Qt::QueuedConnection);
            }
            fitInView(currentTraceIndex());
            leaveRealtime();
        } else if (behaviour == RestartRealtime) {
            if (Trace* trace = model()->currentTrace())
                otdr->traces()->remove(trace);
            // Real time starts only where it is seen, and not once the
            // program closes.
            if (isShown() && !isClosing()) {
                otdr->setRealtime(true);
                startTest();
            } else {
                leaveRealtime();
            }
        }
        break;
    }
    case AbstractOtdrApplet::Error:
        m_abortBehavior = StopTest;
        tellHowTheTestEnded(event->message());
        // Once the failed scan has ended the screen is Ready again, with the
        // error cleared. From the event loop: the applet is still in the
        // middle of reporting the error.
        QMetaObject::invokeMethod(this, [this]() { recoverFromError(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    event->accept();
}

void OtdrMainScreen::updateScanProgress(Trace* trace, int current, int total)
{
    Q_UNUSED(trace);
    CLOG(DEBUG, "default") << "current =" << current << "total =" << total;
    if (applet() && !applet()->isRealtime() && total > 0)
        m_indicator->setScanningProgress(qreal(current + 1) / qreal(total));
    if (current == 0)
        fitInView(currentTraceIndex());
}

void OtdrMainScreen::fitInView(const QModelIndex& traceIndex)
{
    OtdrModel* otdrModel = m_otdrWidget->model();
    if (!otdrModel)
        return;
    const QModelIndex index = otdrModel->mapFromSource(traceIndex);
    m_otdrWidget->traceView()->fitInView(index, Qt::Horizontal | Qt::Vertical);
    // During a macrobend test the shown trace follows its file once it has
    // changed. Any other file, and one opened and left as it was, is not
    // written: the rewrite would drop whatever the writer does not carry over.
    if (m_macroBendTest->step() != 0 && applet() && model()) {
        Trace* trace = model()->currentTrace();
        TraceFileManager* files = applet()->fileManager();
        if (m_macroBendTest->holdsFileOf(trace) && holdsChanges(files, trace))
            files->save(trace);
    }
}

void OtdrMainScreen::onAnalyzerStarted()
{
    CLOG(DEBUG, "default") << "analyzer started";
}

void OtdrMainScreen::onAnalyzerFinished()
{
    Trace* trace = model() ? model()->currentTrace() : nullptr;
    CLOG(DEBUG, "default") << "analyzer finished"
                           << qUtf8Printable(trace ? trace->eventTable()->toString() : QString());
}

// --- Trace files ---------------------------------------------------------------------------

QString OtdrMainScreen::placeRelativePath(const QString& path) const
{
    CorvaneSystemApplet* system = systemApplet();
    const QString relative =
        system && system->fileSystemPlaces() ? system->fileSystemPlaces()->placeList().formatRelativePath(path) : QString();
    return relative;
}

void OtdrMainScreen::reportSaveFailure(const QString& path) const
{
    const TraceFileManager* files = applet() ? applet()->fileManager() : nullptr;
    const QString reason = files ? files->errorString() : QString();
    CLOG(ERROR, "applet-otdr") << qUtf8Printable(QStringLiteral("FAILED to save the trace file ") + path
                                                 + (reason.isEmpty() ? QString() : QStringLiteral(" - ") + reason));
    // Told as every other failed save of a trace is: the file by its
    // storage place and why, until a key answers it.
    const QString reasonLine =
        reason.isEmpty() ? QString() : QStringLiteral("\n") + reason.left(1).toUpper() + reason.mid(1);
    MessageBox::critical(QStringLiteral("Failed To Save File\n") + shownTraceFilePath(path) + reasonLine, Dialog::Okay,
                         QString());
}

void OtdrMainScreen::onOpen()
{
    FileDialog dialog(sharedData()->fileDialogInitializer(), QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("*.sor")});
    dialog.exec();
    if (!dialog.isAccepted())
        return;
    const QString path = dialog.selectedFilePath();
    QString reason;
    if (openTrace(path, &reason))
        return;
    const QString shown = dialog.currentPlace().formatRelativePath(path);
    CLOG(ERROR, "applet-otdr") << qUtf8Printable(QStringLiteral("FAILED to open the trace file ") + path
                                                 + (reason.isEmpty() ? QString() : QStringLiteral(" - ") + reason));
    postError(QStringLiteral("Could Not Open ") + Corvane::displayedFileName(shown.isEmpty() ? path : shown)
                  + (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason.left(1).toUpper() + reason.mid(1)),
              0, false);
}

bool OtdrMainScreen::openTrace(const QString& path, QString* reason)
{
    OtdrApplet* otdr = applet();
    if (path.isEmpty() || !otdr)
        return false;
    TraceFileManager* files = otdr->fileManager();
    // Open already, unless the file was replaced or changed since: then it
    // is read anew.
    if (files->isOpen(path) && !files->isFileChanged(path))
        return true;
    if (!prepareToCloseTraces())
        return false;
    Trace* opened = files->open(path);
    if (!opened) {
        if (reason)
            *reason = files->errorString();
        return false;
    }
    TraceListModel* traces = otdr->traces();
    for (int row = traces->size() - 1; row >= 0; --row) {
        if (traces->at(row) != opened)
            traces->removeAt(row);
    }
    return true;
}

void OtdrMainScreen::onSave()
{
    OtdrApplet* otdr = applet();
    Trace* trace = model() ? model()->currentTrace() : nullptr;
    if (!otdr || !trace)
        return;
    TraceFileManager* files = otdr->fileManager();
    if (!files->save(trace))
        reportSaveFailure(files->filePathOf(trace));
}

void OtdrMainScreen::onSaveAs()
{
    OtdrApplet* otdr = applet();
    FileDialog dialog(sharedData()->fileDialogInitializer(), QFileDialog::AcceptSave, QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("*.sor")});
    dialog.setDefaultSuffix(QStringLiteral("sor"));
    dialog.exec();
    if (!dialog.isAccepted() || !otdr)
        return;
    Trace* trace = model() ? model()->currentTrace() : nullptr;
    if (!trace)
        return;
    const QString path = dialog.selectedFilePath();
    if (!otdr->fileManager()->saveAs(trace, path))
        reportSaveFailure(path);
}

void OtdrMainScreen::openTestFile()
{
    if (OtdrApplet* otdr = applet())
        otdr->fileManager()->open(systemPath(TestFile));
}

void OtdrMainScreen::traceOpened(Trace* trace)
{
    StandardOtdrAppletModel* appletModel = model();
    if (!appletModel || !appletModel->traces())
        return;
    const QModelIndex index = appletModel->traces()->find(trace);
    if (!index.isValid())
        return;
    if (!m_otdrWidget->model())
        refreshModels();
    if (QItemSelectionModel* selection = appletModel->traceSelection())
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fitInView(index);
    // A file's events are there before its trace is shown: its first event
    // becomes current, as on a trace a test brings, so the cursors stand on
    // it and not at the trace's first sample.
    if (Corvane::OtdrModel* rows = m_otdrWidget->model()) {
        const QModelIndex events = rows->eventTableRoot(m_otdrWidget->currentTraceIndex());
        if (events.isValid() && rows->rowCount(events) > 0)
            m_otdrWidget->eventTableView()->setCurrentIndex(rows->index(0, 0, events));
    }
    m_otdrWidget->activateEventTable();
}

void OtdrMainScreen::updateFilePath()
{
    const QModelIndex index = currentTraceIndex();
    if (!index.isValid()) {
        static_cast<FilePathLabel*>(m_filePathLabel)->setPath(QString(), false);
        m_filePathLabel->setVisible(false);
        return;
    }
    const bool modified = index.data(TraceListModel::ModifiedRole).toBool();
    const QString path = index.data(TraceListModel::FilePathRole).toString();
    if (m_filePathLabel->property("modified").toBool() != modified) {
        m_filePathLabel->setProperty("modified", modified);
        m_filePathLabel->style()->unpolish(m_filePathLabel);
        m_filePathLabel->style()->polish(m_filePathLabel);
    }
    const QString shown = Corvane::displayedFileName(placeRelativePath(path));
    static_cast<FilePathLabel*>(m_filePathLabel)->setPath(shown, modified);
    m_filePathLabel->setVisible(!shown.isEmpty());
}

void OtdrMainScreen::updateFilePath(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (QItemSelection(topLeft, bottomRight).contains(currentTraceIndex()))
        updateFilePath();
}

// --- Macrobend test ---------------------------------------------------------------------

void OtdrMainScreen::onMacroBendStart()
{
    m_macroBendTest->start();
}

void OtdrMainScreen::onMacroBendSwitch()
{
    m_macroBendTest->showNext();
}

} // namespace Tessary

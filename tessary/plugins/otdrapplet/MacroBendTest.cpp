#include "tessary/plugins/otdrapplet/MacroBendTest.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/NotificationShade.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <functional>
#include <utility>

namespace Tessary {

using namespace Corvane;

namespace {

const QString MacroBendClearLabel = QStringLiteral("CLEAR\nMacrobend Test");
const QString MacroBendUnderway = QStringLiteral("\nMACROBEND TESTING UNDERWAY.\n\n\n\n\n\n\nDO NOT INTERRUPT");
constexpr int MacroBendUnderwayMsecs = 25000;
const QString EventCountsDiffer = QStringLiteral(
    "Event tables are different sizes; inspect with SWITCH, then CLEAR and try a different pulse width.");
constexpr int EventCountsDifferMsecs = 4000;
const QString NoMacroBendThreshold = QStringLiteral("No Macrobend Threshold");
const QString PastTheRange =
    QStringLiteral("Fiber Runs Past The Range: No Macrobend Results\nChoose a longer range and test again.");
const QString MacroBendFailed = QStringLiteral("Macrobend Test Failed\n");
// Codes of the first and the last event of a macrobend result.
constexpr float FirstEventCode = 1234.0f;
constexpr float LastEventCode = 1235.0f;
// Losses are kept to 0.001 dB: a difference this close to the threshold
// equals it.
constexpr float LossDifferenceTolerance = 1e-4f;
// Rounds of delay() a device has to stop after an aborted macrobend scan.
constexpr int AbortRounds = 10;
// How long a running test has to end before the macrobend test begins. An
// abort ends a scan within moments; a start under way (a connection check,
// a preparation that makes its test acquisitions) ends first, within the
// device's own bounds. Past them the device has failed to end it.
// Meanwhile every key but Escape and Test is swallowed; those two give up
// the macrobend test, and the running test ends all the same.
constexpr int RunningTestEndLimitMs =
    AbstractOtdrDevice::StartLimitMs + AbstractOtdrDevice::PreparationLimitMs + int(AbstractOtdrDevice::JoinLimitMs);

bool isMultimode(const OtdrApplet* otdr)
{
    return otdr && otdr->fiberMode() == Multimode;
}

// The fixed files of the first and the second wavelength, as the system
// names them.
QStringList macroBendFiles(const OtdrApplet* otdr)
{
    if (isMultimode(otdr))
        return {QStringLiteral("/media/tessary/data/850X.sor"), QStringLiteral("/media/tessary/data/1300X.sor")};
    return {QStringLiteral("/media/tessary/data/1310X.sor"), QStringLiteral("/media/tessary/data/1550X.sor")};
}

MacrobendResultsModel* macroBendResults(const StandardOtdrAppletModel* appletModel, const OtdrApplet* otdr)
{
    StandardOtdrAppletDataModel* data = isMultimode(otdr) ? appletModel->multimode() : appletModel->singlemode();
    return data ? data->macrobendResults() : nullptr;
}

/**
 * One code per event: 1234 the first, 1235 the last, and for event k in
 * between 100 x (k + 1), plus the loss difference of the two traces when it
 * reaches @p threshold.
 */
QList<float> macroBendCodes(const EventTable* first, const EventTable* second, float threshold)
{
    QList<float> codes;
    const int n = first->size();
    for (int k = 0; k < n; ++k) {
        if (k == 0) {
            codes.append(FirstEventCode);
        } else if (k == n - 1) {
            codes.append(LastEventCode);
        } else {
            const float difference = std::fabs(first->at(k)->loss() - second->at(k)->loss());
            const float code = 100.0f * float(k + 1);
            codes.append(difference + LossDifferenceTolerance >= threshold ? code + difference : code);
        }
    }
    return codes;
}

void logEvents(const char* which, const EventTable* events)
{
    for (int i = 0; i < events->size(); ++i) {
        const TraceEvent* event = events->at(i);
        CLOG(DEBUG, "default") << which << "event" << i << "type" << int(event->type()) << "placement"
                               << int(event->placement()) << "location" << event->location() << "loss"
                               << event->loss() << "reflectance" << event->reflectance();
    }
}

QModelIndex currentTraceIndex(const OtdrMainScreen* screen)
{
    QItemSelectionModel* selection = screen->model() ? screen->model()->traceSelection() : nullptr;
    return selection ? selection->currentIndex() : QModelIndex();
}

/**
 * Every listed trace selected: the view draws the current trace and the
 * selected ones, and each trace opened became the only selected one.
 */
void selectListedTraces(const OtdrMainScreen* screen)
{
    StandardOtdrAppletModel* appletModel = screen->model();
    QItemSelectionModel* selection = appletModel ? appletModel->traceSelection() : nullptr;
    TraceListModel* list = appletModel ? appletModel->traces() : nullptr;
    if (!selection || !list || list->rowCount() == 0)
        return;
    const QItemSelection rows(list->index(0, 0), list->index(list->rowCount() - 1, 0));
    selection->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

/// False once the application is quitting: its event loops no longer turn.
bool eventLoopsTurn()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, SLOT(quit()));
    return probe.exec() == 0;
}

} // namespace

/**
 * Swallows the user's input while a macrobend test runs: key presses and
 * releases, the shortcuts behind the soft and hard keys, the wheel and
 * mouse clicks, application-wide. Escape and Test call the abort instead. Lives on
 * the stack of the test; inactive while the test's dialogs ask.
 */
class MacroBendInputGuard : public QObject
{
public:
    explicit MacroBendInputGuard(std::function<void()> onAbort)
        : m_onAbort(std::move(onAbort))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~MacroBendInputGuard() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }
    void setActive(bool active) { m_active = active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        Q_UNUSED(watched);
        if (!m_active)
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken here, so no shortcut fires and the key comes as a press.
            event->accept();
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Escape, and Test (F13, the Test hard key), which the status
            // line names as the key that aborts.
            const bool aborts = key->key() == Qt::Key_Escape || key->key() == Qt::Key_F13;
            if (aborts && !key->isAutoRepeat() && m_onAbort)
                m_onAbort();
            return true;
        }
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }

private:
    std::function<void()> m_onAbort;
    bool m_active = true;
};

MacroBendTest::MacroBendTest(OtdrMainScreen* screen)
    : QObject(screen)
    , m_screen(screen)
    , m_waitLimit(new QTimer(this))
{
    m_waitLimit->setSingleShot(true);
    m_waitLimit->setInterval(RunningTestEndLimitMs);
    connect(m_waitLimit, &QTimer::timeout, this, &MacroBendTest::runningTestDidNotEnd);
}

MacroBendTest::~MacroBendTest() = default;

QString MacroBendTest::testKeyLabel(const OtdrApplet* otdr)
{
    return isMultimode(otdr) ? QStringLiteral("MacroBend Test\n850/1300nm") : QStringLiteral("MacroBend Test\n1310/1550nm");
}

QString MacroBendTest::switchKeyLabel(const OtdrApplet* otdr)
{
    return isMultimode(otdr) ? QStringLiteral("SWITCH\nDual|850|1300") : QStringLiteral("SWITCH\nDual|1310|1550");
}

void MacroBendTest::setKeys(QAction* testKey, QAction* switchKey, QAction* saveAsKey)
{
    m_testKey = testKey;
    m_switchKey = switchKey;
    m_saveAsKey = saveAsKey;
    m_indexTrace = 0;
}

void MacroBendTest::labelKeys()
{
    if (!m_testKey)
        return;
    m_testKey->setText(testKeyLabel(m_screen->applet()));
    m_switchKey->setText(switchKeyLabel(m_screen->applet()));
}

void MacroBendTest::start()
{
    if (!m_screen->applet() || !m_screen->model() || !m_testKey || m_active || m_screen->isClosing())
        return;
    if (m_step > 0) {
        // CLEAR: what else came into the list since (a file opened, a
        // trace measured) goes only once the closing check let it go.
        if (m_screen->prepareToCloseTraces())
            end();
        return;
    }
    m_aborted = false;
    if (isAppletIdle()) {
        // Test or the real-time key may still wait to act on a test that
        // ended within their wait: this key came later, and decides. Theirs
        // is over, also when the question before this test is cancelled.
        m_screen->endTestForLaterKey();
        begin();
    } else {
        endRunningTest();
    }
}

bool MacroBendTest::isAppletIdle() const
{
    const OtdrApplet* otdr = m_screen->applet();
    if (!otdr || otdr->isRunning() || otdr->isRealtime())
        return false;
    return otdr->state() == AbstractOtdrApplet::Ready || otdr->state() == AbstractOtdrApplet::Unknown;
}

void MacroBendTest::endRunningTest()
{
    // The test empties the trace list and sets the wavelength: neither may
    // happen under a running scan. The key came last, so the test stops
    // now; but its end is not waited for here: the key may have come inside
    // the loop of a connection check, which can only end once the key has
    // returned.
    CLOG(DEBUG, "default") << "macrobend test ends the running test first";
    m_active = true;
    m_waitGuard = std::make_unique<MacroBendInputGuard>([this] { abort(); });
    m_guard = m_waitGuard.get();
    // From the event loop: the screen takes up each state first.
    m_waitForState = connect(m_screen->applet(), &AbstractOtdrApplet::stateChanged, this,
                             &MacroBendTest::takeUpRunningTestEnd, Qt::QueuedConnection);
    m_waitLimit->start();
    m_screen->endTestForLaterKey();
    // The end may have come inside already.
    QMetaObject::invokeMethod(this, &MacroBendTest::takeUpRunningTestEnd, Qt::QueuedConnection);
}

void MacroBendTest::takeUpRunningTestEnd()
{
    if (!m_waitGuard)
        return;
    // The program may have begun to close meanwhile (the end then comes in
    // the event processing of the shut-down): nothing begins any more.
    if (m_screen->isClosing()) {
        CLOG(DEBUG, "default") << "macrobend test given up: the applet is closing";
        stopWaiting();
        return;
    }
    if (!isAppletIdle())
        return;
    stopWaiting();
    begin();
}

void MacroBendTest::runningTestDidNotEnd()
{
    if (!m_waitGuard)
        return;
    if (isAppletIdle() || m_screen->isClosing()) {
        takeUpRunningTestEnd();
        return;
    }
    stopWaiting();
    CLOG(WARNING, "default") << "FAILED macrobend test: the running test did not end";
    m_screen->postError(MacroBendFailed + QStringLiteral("Running Test Did Not End"), 0, false);
}

void MacroBendTest::stopWaiting()
{
    disconnect(m_waitForState);
    m_waitLimit->stop();
    // Possibly called from inside the guard's own filter (Escape): it goes
    // from the event loop, and takes no key meanwhile.
    if (m_waitGuard) {
        m_waitGuard->setActive(false);
        m_waitGuard.release()->deleteLater();
    }
    m_guard = nullptr;
    m_active = false;
}

void MacroBendTest::begin()
{
    if (m_screen->isClosing())
        return;
    m_active = true;
    m_aborted = false;
    const auto guarded = [this](const std::function<bool()>& work) {
        MacroBendInputGuard guard([this] { abort(); });
        m_guard = &guard;
        const bool done = work();
        m_guard = nullptr;
        return done;
    };
    // The test empties the trace list: a measurement not saved yet is
    // decided on first, as before any test, with the keys free for the
    // question.
    if (m_screen->prepareToCloseTraces())
        guarded([this] { run(); return true; });
    // Whatever way the run ended.
    withdrawUnderwayNotice();
}

void MacroBendTest::withdrawUnderwayNotice()
{
    // The notice asks not to interrupt the scans; once they are over it
    // would only cover the questions that follow, or whatever screen the
    // user goes to next.
    if (m_screen->controller() && m_screen->controller()->notificationShade())
        m_screen->controller()->notificationShade()->withdrawNotification(MacroBendUnderway);
    m_active = false;
}

void MacroBendTest::run()
{
    OtdrApplet* otdr = m_screen->applet();
    StandardOtdrAppletModel* appletModel = m_screen->model();
    CLOG(DEBUG, "default") << "macrobend test, fibre mode" << int(otdr->fiberMode());

    m_testKey->setEnabled(false);
    m_testKey->setText(MacroBendClearLabel);
    otdr->traces()->clear();
    // No codes of an earlier fibre stay to be read as this one's.
    MacrobendResultsModel* results = macroBendResults(appletModel, otdr);
    if (results)
        results->setMacrobendResults({});

    const QList<int> wavelengths = otdr->wavelengths();
    if (wavelengths.size() < 2) {
        fail(QStringLiteral("Two Wavelengths Needed"));
        return;
    }
    m_files = macroBendFiles(otdr);
    otdr->setWavelength(wavelengths.at(0));
    m_screen->postMessage(MacroBendUnderway, MacroBendUnderwayMsecs, false);
    m_step = 1;

    if (!scanTrace(wavelengths.at(0), m_files.at(0)))
        return;
    emit firstTraceSaved();
    otdr->traces()->clear();
    otdr->setWavelength(wavelengths.at(1));
    const bool scanned = scanTrace(wavelengths.at(1), m_files.at(1));
    withdrawUnderwayNotice();
    if (!scanned)
        return;

    // Both traces as their files keep them.
    otdr->traces()->clear();
    QList<QPointer<Trace>> traces;
    for (const QString& file : qAsConst(m_files)) {
        Trace* trace = otdr->fileManager()->open(systemPath(file));
        if (!trace) {
            fail(QStringLiteral("Could Not Open ") + file);
            return;
        }
        traces.append(trace);
    }
    selectListedTraces(m_screen);
    m_indexTrace = 1;
    m_switchKey->setEnabled(true);
    m_testKey->setText(MacroBendClearLabel);

    // A trace whose fibre goes on past the range has no end of the fibre:
    // its last event would be called the end, and what lies beyond the
    // range (a bend too) was never measured. Nothing is compared, so no
    // threshold is asked for; the traces stay to be looked at, and the
    // notice stays until the user acts.
    for (const QPointer<Trace>& trace : qAsConst(traces)) {
        if (trace && OtdrMainScreen::runsPastTheRange(trace)) {
            CLOG(DEBUG, "default") << "macrobend test compares nothing: the fibre runs past the range at"
                                   << trace->wavelength() << "nm";
            m_screen->tellHowTheTestEnded(PastTheRange);
            m_testKey->setEnabled(true);
            return;
        }
    }

    StandardOtdrAppletDataModel* data = appletModel->current();
    MacrobendListModel* thresholds = data ? data->macrobends() : nullptr;
    QString thresholdText;
    if (thresholds) {
        ListViewDialog dialog(thresholds, Dialog::AcceptCancel);
        dialog.view()->setCurrentIndex(appletModel->macrobend());
        dialog.view()->setCurrentIndex(thresholds->index(2, 0));
        dialog.setTitle(QStringLiteral("Macrobend Thresh/dB"));
        dialog.setLabel(nullptr);
        dialog.resize(300, 180);
        m_guard->setActive(false);
        dialog.popup();
        m_guard->setActive(true);
        if (dialog.isAccepted())
            appletModel->setMacrobend(dialog.view()->currentIndex());
        thresholdText = dialog.view()->currentIndex().data(Qt::DisplayRole).toString();
    }
    QString number = thresholdText;
    number.remove(QRegularExpression(QStringLiteral("[dB].")));
    bool isNumber = false;
    const float threshold = number.trimmed().toFloat(&isNumber);
    CLOG(DEBUG, "default") << "threshold text" << qUtf8Printable(thresholdText) << "value" << threshold;

    if (m_aborted || traces.at(0).isNull() || traces.at(1).isNull()) {
        end();
        return;
    }
    const EventTable* first = traces.at(0)->eventTable();
    const EventTable* second = traces.at(1)->eventTable();
    logEvents("first", first);
    logEvents("second", second);
    if (first->size() != second->size()) {
        m_screen->postMessage(EventCountsDiffer, EventCountsDifferMsecs, false);
        delay();
        if (m_aborted) {
            end();
            return;
        }
        // Both traces stay; the key waits for the first SWITCH.
        m_switchKey->setEnabled(true);
        return;
    }
    // Without a threshold every difference would count as a bend.
    if (!isNumber || !std::isfinite(threshold)) {
        m_screen->postWarning(NoMacroBendThreshold, 0, false);
        m_switchKey->setEnabled(true);
        m_testKey->setEnabled(true);
        return;
    }

    const QList<float> codes = macroBendCodes(first, second, threshold);
    CLOG(DEBUG, "default") << "macrobend results" << codes;
    if (results) {
        results->setMacrobendResults(codes, threshold);
        ListViewDialog dialog(results, Dialog::AcceptCancel);
        dialog.setTitle(QStringLiteral("Macrobend Results"));
        dialog.setLabel(nullptr);
        dialog.resize(90, 180);
        m_guard->setActive(false);
        dialog.popup();
        m_guard->setActive(true);
    }

    m_switchKey->setEnabled(true);
    m_testKey->setText(MacroBendClearLabel);
    m_indexTrace = 2;
    showNext();
}

bool MacroBendTest::scanTrace(int wavelength, const QString& file)
{
    StandardOtdrAppletModel* appletModel = m_screen->model();
    const QModelIndex duration = appletModel->duration();
    CLOG(DEBUG, "default") << "macrobend scan at" << wavelength << "nm, duration row" << duration.row();
    // Closing, the applet starts nothing: the test ends without a word.
    if (m_screen->isClosing()) {
        CLOG(DEBUG, "default") << "macrobend test ends: the applet is closing";
        end();
        return false;
    }
    if (duration.row() > 0 && appletModel->current())
        appletModel->setDuration(appletModel->current()->durations()->index(0, 0));

    m_screen->onStartScan();
    const QPointer<Trace> trace = appletModel->currentTrace();
    OtdrApplet* otdr = waitForScan() ? m_screen->applet() : nullptr;
    if (!otdr) {
        end();
        return false;
    }
    // A start the device refused leaves an empty trace, a failed scan the
    // error state; a scan the device aborted (a reset) leaves the part it
    // measured, which is no measurement to keep in a wavelength file.
    if (!trace || trace->isEmpty() || otdr->state() != AbstractOtdrApplet::Ready
        || !otdr->traces()->find(trace).isValid() || !otdr->isFinishedMeasurement(trace)) {
        fail(QStringLiteral("No Trace At %1 nm").arg(wavelength));
        return false;
    }
    if (m_saveAsKey)
        m_saveAsKey->setEnabled(true);
    if (!otdr->fileManager()->saveAs(trace, systemPath(file))) {
        fail(QStringLiteral("Could Not Save ") + file);
        return false;
    }
    return true;
}

bool MacroBendTest::waitForScan()
{
    int roundsAfterAbort = 0;
    while (m_screen->applet() && m_screen->applet()->isRunning()) {
        // A device that never reports the abort does not hold the test.
        if (m_aborted && ++roundsAfterAbort > AbortRounds)
            break;
        delay();
        if (!eventLoopsTurn()) {
            CLOG(DEBUG, "default") << "macrobend test ends: the application is quitting";
            m_aborted = true;
            break;
        }
    }
    return !m_aborted;
}

void MacroBendTest::abort()
{
    if (!m_guard || m_aborted)
        return;
    CLOG(DEBUG, "default") << "macrobend test aborted";
    if (m_waitGuard) {
        // Before it began: the running test ends as it was asked to, and
        // nothing follows it.
        stopWaiting();
        return;
    }
    m_aborted = true;
    if (m_screen->applet() && m_screen->applet()->isRunning())
        m_screen->abortScan(OtdrMainScreen::StopTest);
}

bool MacroBendTest::holdsFileOf(Trace* trace) const
{
    OtdrApplet* otdr = m_screen->applet();
    if (!trace || !otdr || m_step <= 0)
        return false;
    const QString path = otdr->fileManager()->filePathOf(trace);
    for (const QString& file : m_files) {
        if (!path.isEmpty() && path == systemPath(file))
            return true;
    }
    return false;
}

void MacroBendTest::leaveResult()
{
    if (m_step > 0 && !m_guard && m_testKey)
        resetKeys();
}

void MacroBendTest::withdrawPastTheRangeNotice()
{
    if (m_screen->controller() && m_screen->controller()->notificationShade())
        m_screen->controller()->notificationShade()->withdrawNotification(PastTheRange);
}

void MacroBendTest::resetKeys()
{
    // The user acted on what the test told.
    withdrawPastTheRangeNotice();
    m_step = 0;
    m_indexTrace = 0;
    m_switchKey->setEnabled(false);
    m_testKey->setText(testKeyLabel(m_screen->applet()));
    m_testKey->setEnabled(true);
}

void MacroBendTest::end()
{
    resetKeys();
    if (OtdrApplet* otdr = m_screen->applet())
        otdr->traces()->clear();
    m_screen->fitInView(currentTraceIndex(m_screen));
}

void MacroBendTest::fail(const QString& reason)
{
    withdrawUnderwayNotice();
    CLOG(WARNING, "default") << "FAILED macrobend test:" << qUtf8Printable(QString(reason).replace('\n', ' '));
    m_screen->postError(MacroBendFailed + reason, 0, false);
    end();
}

void MacroBendTest::showNext()
{
    OtdrApplet* otdr = m_screen->applet();
    if (!otdr || !m_testKey)
        return;
    // Pressed by the user, the key lets the listed traces go only through
    // the closing check; at the end of a test only its own files are listed.
    if (!m_guard && !m_screen->prepareToCloseTraces())
        return;
    withdrawPastTheRangeNotice();
    m_screen->onEventTable();
    m_screen->onEventTable();
    m_testKey->setText(MacroBendClearLabel);
    // The files of the test shown, even when the fibre mode changed since.
    const QStringList files = m_files.isEmpty() ? macroBendFiles(otdr) : m_files;
    QStringList shown;
    switch (m_indexTrace) {
    case 0:
        shown = QStringList{files.at(0)};
        m_indexTrace = 1;
        break;
    case 1:
        shown = QStringList{files.at(1)};
        m_indexTrace = 2;
        break;
    default:
        shown = files;
        m_indexTrace = 0;
        break;
    }
    CLOG(DEBUG, "default") << "indexMacroBendTrace" << m_indexTrace;
    otdr->traces()->clear();
    for (const QString& file : qAsConst(shown)) {
        if (!otdr->fileManager()->open(systemPath(file)))
            m_screen->postError(QStringLiteral("Could Not Open ") + file, 0, false);
    }
    selectListedTraces(m_screen);
    m_screen->onEventTable();
    m_screen->onEventTable();
    m_testKey->setText(MacroBendClearLabel);
    m_testKey->setEnabled(true);
}

} // namespace Tessary

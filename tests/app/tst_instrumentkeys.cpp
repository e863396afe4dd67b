// The whole instrument worked from its keys. The test's main starts the
// program in this process as tessaryapp's main does (runTessaryApp), on a
// copy of the built tree as TESSARY_ROOT, with the simulated hardware
// preloaded, the simulated platform daemons on their private bus and the jog
// wheel on tessary-wheel's pseudo-terminal, and drives it from the event
// loop with key presses and wheel steps only, rendering the window after
// every step. The simulated module measures a 12 km single-mode fibre: a
// splice of 0.30 dB at 3 km, a connector of 0.50 dB and -45 dB at 6 km, a bend
// at 9 km (0.2 dB at 1310 nm, 1.0 dB at 1550 nm) and a reflective end at
// 12 km. Ctrl+Q ends the run; the program's log then shows the shut-down in
// order.

#include "KeySteps.h"
#include "NoFileOverride.h"
#include "ProcessOutput.h"
#include "RenderImage.h"
#include "SimBus.h"

#include "tessary/app/MainWindow.h"
#include "tessary/app/TessaryAppMain.h"
#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/widget/battery/PowerIndicator.h"
#include "tessary/lib/ui/widget/listview/TableView.h"
#include "tessary/lib/ui/widget/otdr/EventTableView.h"
#include "tessary/lib/ui/widget/otdr/OtdrLinkInformationView.h"
#include "tessary/lib/ui/widget/otdr/OtdrMeasurementView.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"
#include "tessary/lib/ui/widget/otdrindicator/OtdrIndicator.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"

#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/applet/system/DistanceUnitsListModel.h"
#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/screen/AbstractScreen.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"
#include "corvane/lib/ui/widget/menubar/MenuBarButton.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"

#include "stand-ins/sim/SimOtdrModule.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <functional>
#include <memory>
#include <utility>

#include <sys/stat.h>

namespace {

// The fibre of every scan of this run.
const char scenario[] = R"([fiber]
lengthKm=12
groupIndex=1.4682
frontReflectance=-45
endReflectance=-14
connected=true
echoes=false

[attenuation]
1550=0.19
1310=0.33

[backscatter]
1550=-81.7
1310=-79.4

[splice]
distanceKm=3
loss=0.30

[connector]
distanceKm=6
loss=0.50
reflectance=-45

[bend]
distanceKm=9
loss1310=0.2
loss1550=1.0

[receiver]
temperature=25
adcBits=10
dark=40
noise=2
apdGain=1
signal=300
seed=7
timeScale=0.1
)";

// Light's speed in fibre of the scenario's group index, km per ns.
constexpr double kmPerNs = 299792.458e-9 / 1.4682;

/**
 * What the program runs on, made before it starts: the copy of the built
 * tree, the module's fibre, the jog wheel helper and the program's options.
 */
class Fixture
{
public:
    ~Fixture()
    {
        if (m_wheel.state() != QProcess::NotRunning) {
            m_wheel.write("quit\n");
            m_wheel.closeWriteChannel();
            if (!m_wheel.waitForFinished(5000)) {
                m_wheel.kill();
                m_wheel.waitForFinished(5000);
            }
        }
    }

    bool make()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        const QString tree = qEnvironmentVariable("CORVANE_TREE");
        if (tree.isEmpty() || !copyTree(tree))
            return fail(QStringLiteral("cannot copy the built tree %1").arg(tree));
        if (!writeLoggingConf(tree + QStringLiteral("/etc/tessary/logging.conf")))
            return fail(QStringLiteral("cannot write the logging configuration"));
        if (!writeUiSettings())
            return fail(QStringLiteral("cannot write the UI settings"));
        if (!setScenario())
            return false;
        return startWheel();
    }

    QString root() const { return m_root; }
    QString etc() const { return m_root + QStringLiteral("/etc/tessary"); }
    QString logFile() const { return m_root + QStringLiteral("/var/log/tessaryapp.log"); }
    QString error() const { return m_error; }
    QString wheelPath() const { return m_wheelPath; }

    /// Types one line to the wheel helper ("cw" or "ccw").
    bool turn(const QByteArray& step)
    {
        return m_wheel.state() == QProcess::Running && m_wheel.write(step + '\n') == step.size() + 1
               && m_wheel.waitForBytesWritten(5000);
    }

    QByteArray log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    bool fail(const QString& error)
    {
        m_error = error;
        return false;
    }

    // The tree as installed, without what runs left in it (settings,
    // traces, logs); the program itself is this process, so its binaries
    // and libraries stay where they are.
    bool copyTree(const QString& tree)
    {
        QDirIterator it(tree, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString relative = file.mid(tree.size());
            if (relative.startsWith(QLatin1String("/usr/bin/")) || relative.startsWith(QLatin1String("/media/"))
                || relative.startsWith(QLatin1String("/var/"))
                || (relative.startsWith(QLatin1String("/usr/lib/")) && relative.count(QLatin1Char('/')) == 3)
                || (relative.startsWith(QLatin1String("/etc/")) && relative != QLatin1String("/etc/tessary/logging.conf")))
                continue;
            const QString target = m_root + relative;
            if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
                return false;
        }
        // The storage places, the macro-bend results' one ("tessary") too.
        for (const char* folder :
             {"/media/mmc/data", "/media/usb", "/media/test", "/media/tessary", "/var/log", "/etc/tessary/debug"})
            QDir().mkpath(m_root + QLatin1String(folder));
        return true;
    }

    // The shipped configuration, with every logger also writing to the log
    // file and the program's debug lines on.
    bool writeLoggingConf(const QString& shipped)
    {
        QFile in(shipped);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray conf = in.readAll();
        conf.replace("    TO_FILE              = false",
                     "    TO_FILE              = true\n    FILENAME             = \"" + logFile().toUtf8() + '"');
        const int section = conf.indexOf("-- tessaryapp");
        const QByteArray off = "* DEBUG:\n    ENABLED              = false";
        const int debug = section < 0 ? -1 : conf.indexOf(off, section);
        if (debug < 0)
            return false;
        conf.replace(debug, off.size(), "* DEBUG:\n    ENABLED              = true");
        return AppTest::writeFile(etc() + QStringLiteral("/logging.conf"), conf);
    }

    // The shared UI settings as the system applet ships them: the macrobend
    // thresholds are the shipped ones.
    bool writeUiSettings()
    {
        const QString ui = etc() + QStringLiteral("/ui.settings");
        return QFile::copy(m_root + QStringLiteral("/usr/lib/tessary/applets/system/ui.defaults"), ui);
    }

    bool setScenario()
    {
        const QString path = m_root + QStringLiteral("/fibre.ini");
        if (!AppTest::writeFile(path, scenario))
            return fail(QStringLiteral("cannot write the scenario"));
        auto module = std::dynamic_pointer_cast<Sim::SimulatedOtdrModule>(Sim::device(QStringLiteral("sim:otdr0")));
        if (!module)
            return fail(QStringLiteral("no simulated module on sim:otdr0: is the simulated hardware preloaded?"));
        Sim::OtdrScenario fibre;
        QString error;
        if (!Sim::OtdrScenario::load(path, fibre, &error))
            return fail(error);
        module->setScenario(fibre);
        return true;
    }

    bool startWheel()
    {
        m_wheel.start(QStringLiteral(WHEEL_HELPER), QStringList());
        if (!m_wheel.waitForStarted(10000))
            return fail(QStringLiteral("the wheel helper did not start"));
        QByteArray out;
        QDeadlineTimer deadline(10000);
        while (!out.contains('\n') && !deadline.hasExpired() && m_wheel.state() == QProcess::Running) {
            m_wheel.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            out += m_wheel.readAllStandardOutput();
        }
        m_wheelPath = QString::fromLocal8Bit(out.left(out.indexOf('\n')).trimmed());
        return !m_wheelPath.isEmpty() || fail(QStringLiteral("the wheel helper named no terminal"));
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_error;
    QProcess m_wheel;
    QString m_wheelPath;
};

Fixture* s_fixture = nullptr;

// A file as a write would change it: its inode (a replacement is a new
// file), its modification time and its bytes.
struct FileStamp
{
    explicit FileStamp(const QString& path)
    {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return;
        inode = quint64(info.st_ino);
        modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    bool exists() const { return inode != 0; }
    bool operator==(const FileStamp& other) const
    {
        return inode == other.inode && modified == other.modified && bytes == other.bytes;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }

    quint64 inode = 0;
    qint64 modified = 0;
    QByteArray bytes;
};

// What the run inside the event loop left for the checks after it.
int s_stepFailures = -1;
bool s_quitPressed = false;
int s_exitStatus = -1;
// The screen shown as the steps began.
QString s_startScreen;
// The failures the steps caused on purpose, as the log has them.
QStringList s_causedFailures;

// The bound of a wait for what a key or a wheel step brings: it only ends a
// wait whose end never comes, so it is long; under load the program takes
// seconds for what it does at once on an idle machine.
constexpr int KeyLimitMs = 120000;
// The bound of a test of the instrument (its scans, the analysis, the
// save), or of a macrobend test's two. With the wait for the parameters
// before it, it stays within the five minutes QtTest gives a step: a step
// that waits in vain fails and the run goes on to its end, rather than
// being aborted and leaving its copy of the tree and its bus behind.
constexpr int TestLimitMs = 150000;

Tessary::TessaryApplication* application()
{
    return qobject_cast<Tessary::TessaryApplication*>(QCoreApplication::instance());
}

Tessary::MainWindow* mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* main = qobject_cast<Tessary::MainWindow*>(window))
            return main;
    }
    return nullptr;
}

Tessary::UiController* controller()
{
    return application() ? application()->controller() : nullptr;
}

QString topScreenPath()
{
    Corvane::AbstractScreen* top = controller() ? controller()->topScreen() : nullptr;
    return top ? top->path() : QString();
}

Corvane::AbstractDialog* topDialog()
{
    if (!controller())
        return nullptr;
    const QVector<Corvane::AbstractDialog*> stack = controller()->dialogStack();
    return stack.isEmpty() || !stack.last()->isRunning() ? nullptr : stack.last();
}

// Label (first line) and value line of soft key @p i.
QString softKey(int i)
{
    Corvane::MenuBar* bar = mainWindow() ? mainWindow()->menuBar() : nullptr;
    if (!bar || i >= bar->numberOfButtons())
        return QString();
    QAction* action = bar->button(i)->action();
    return action ? action->text() : QString();
}

QString softKeyValue(int i)
{
    Corvane::MenuBar* bar = mainWindow() ? mainWindow()->menuBar() : nullptr;
    if (!bar || i >= bar->numberOfButtons())
        return QString();
    QAction* action = bar->button(i)->action();
    return action ? action->statusTip() : QString();
}

bool softKeyEnabled(int i)
{
    Corvane::MenuBar* bar = mainWindow() ? mainWindow()->menuBar() : nullptr;
    QAction* action = bar && i < bar->numberOfButtons() ? bar->button(i)->action() : nullptr;
    return action && action->isEnabled();
}

QStringList softKeys()
{
    QStringList texts;
    for (int i = 0; i < 6; ++i)
        texts.append(softKey(i));
    return texts;
}

// The texts of the notices on screen now.
QStringList notices()
{
    QStringList texts;
    Corvane::NotificationShade* shade = controller() ? controller()->notificationShade() : nullptr;
    if (!shade)
        return texts;
    for (Corvane::NotificationPanel* panel : shade->findChildren<Corvane::NotificationPanel*>()) {
        if (panel->isVisible() && panel->state() != Corvane::NotificationPanel::Closed)
            texts.append(panel->text());
    }
    return texts;
}

QString statusMessage()
{
    return mainWindow() ? mainWindow()->statusBar()->currentMessage() : QString();
}

// Presses @p key as the keyboard would: on the focus widget, else on the
// active window, else on the main window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow() ? QApplication::activeWindow() : mainWindow();
    QTest::keyClick(target, key, modifiers);
}

Tessary::OtdrWidget* otdrWidget()
{
    return mainWindow() ? mainWindow()->findChild<Tessary::OtdrWidget*>(QStringLiteral("otdrView")) : nullptr;
}

QLabel* labelNamed(QWidget* in, const char* name)
{
    return in ? in->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

QString labelText(QWidget* in, const char* name)
{
    QLabel* label = labelNamed(in, name);
    return label ? label->text() : QString();
}

// The event rows of the event table as the table shows them, with the events
// behind them (role 38).
QList<Corvane::TraceEvent*> tableEvents()
{
    Tessary::OtdrWidget* widget = otdrWidget();
    if (!widget)
        return {};
    Tessary::TableView* table = widget->eventTableView()->table();
    QAbstractItemModel* model = table->model();
    QList<Corvane::TraceEvent*> events;
    if (!model)
        return events;
    for (int row = 0; row < model->rowCount(table->rootIndex()); ++row)
        events.append(model->index(row, 0, table->rootIndex()).data(38).value<Corvane::TraceEvent*>());
    return events;
}

// The verdict the event table shows for each event row: the name of the
// pass or fail icon of the qualification column.
QStringList tableVerdicts()
{
    Tessary::OtdrWidget* widget = otdrWidget();
    if (!widget)
        return {};
    Tessary::TableView* table = widget->eventTableView()->table();
    QAbstractItemModel* model = table->model();
    QStringList verdicts;
    for (int row = 0; model && row < model->rowCount(table->rootIndex()); ++row)
        verdicts.append(model->index(row, 1, table->rootIndex()).data(Qt::DecorationRole).value<QIcon>().name());
    return verdicts;
}

// Cursor A's position in kilometres (the OTDR model's cursor cell, role 32).
double cursorAKm()
{
    Tessary::OtdrWidget* widget = otdrWidget();
    if (!widget || !widget->model())
        return qQNaN();
    return widget->model()->positionA(widget->currentTraceIndex()).data(32).toDouble();
}

int currentTableRow()
{
    Tessary::OtdrWidget* widget = otdrWidget();
    return widget ? widget->eventTableView()->currentIndex().row() : -1;
}

double number(const QString& text)
{
    static const QRegularExpression first(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    const QRegularExpressionMatch match = first.match(text);
    return match.hasMatch() ? match.captured().toDouble() : qQNaN();
}

QImage image(const QString& name)
{
    return Corvane::Test::renderImage(mainWindow(), name);
}

/**
 * One answer of a chain of modal dialogs that a key opens: the title the
 * dialog shows and what to do with it. Each look for the next dialog is a
 * timer of its own, since an answer may open a nested loop of its own.
 */
struct DialogStep
{
    QString title;
    std::function<void(Corvane::AbstractDialog*)> answer;
};

// Presses @p key and answers the dialogs it brings up, in order, counting
// the answers in @p answered. A watchdog rejects whatever dialog is still up
// after @p msecs, so a missing answer fails the step instead of hanging.
void pressAndAnswer(Qt::Key key, const QList<DialogStep>& steps, int* answered, int msecs = KeyLimitMs)
{
    auto count = std::make_shared<int>(0);
    auto last = std::make_shared<QPointer<Corvane::AbstractDialog>>();
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [steps, count, last, self] {
        const std::shared_ptr<std::function<void()>> next = self.lock();
        if (!next || *count >= steps.size())
            return;
        QTimer::singleShot(20, *next);
        Corvane::AbstractDialog* top = topDialog();
        if (!top || last->data() == top || top->title() != steps.at(*count).title || !QApplication::activeWindow())
            return;
        *last = top;
        steps.at((*count)++).answer(top);
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        while (Corvane::AbstractDialog* top = topDialog())
            top->reject();
    });
    watchdog.start(msecs);
    QTimer::singleShot(20, *poll);
    press(key);
    *answered = *count;
    // The key's own work may still run after the last dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!topDialog() || *count >= steps.size(), msecs);
    *answered = *count;
}

} // namespace

// Ends the calling step function when a helper it called failed.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

/**
 * The steps. Each begins by bringing the instrument, by keys, to where it
 * begins, from wherever the steps run before it left it: in the order
 * written, each finds what the one before left and does nothing more; run
 * alone or in another order, a step does the earlier steps' work it needs
 * itself (a test measured, the parameters chosen, the OTDR screen shown).
 * What a step changes that another step reads (the distance units) it puts
 * back in cleanup(), whether it passed or failed. The run ends with Ctrl+Q
 * once the steps are over.
 */
class TestInstrumentKeys : public QObject
{
    Q_OBJECT

private:
    // The trace of the last test of the Test key, as measured and saved.
    QString m_tracePath;
    QList<double> m_eventsKm;
    double m_toleranceKm = 0.0;
    // What the running step changed that it must put back.
    std::function<void()> m_putBack;

private slots:
    // Each step begins with the main window shown and active.
    void init()
    {
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isVisible(), KeyLimitMs);
        QVERIFY(QTest::qWaitForWindowActive(mainWindow(), KeyLimitMs));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && mainWindow())
            image(QStringLiteral("failed-%1").arg(QLatin1String(QTest::currentTestFunction())));
        // A failed step may leave a dialog up: no key reaches the screens under it.
        const QVector<Corvane::AbstractDialog*> dialogs =
            controller() ? controller()->dialogStack() : QVector<Corvane::AbstractDialog*>();
        for (Corvane::AbstractDialog* dialog : dialogs) {
            if (dialog->isRunning())
                dialog->reject();
        }
        if (m_putBack)
            std::exchange(m_putBack, nullptr)();
    }

    // Ctrl+Q ends the run, after a failed step too; the order of the
    // shut-down is checked after the run.
    void cleanupTestCase()
    {
        QVERIFY(QTest::qWaitForWindowActive(mainWindow(), KeyLimitMs));
        quit();
    }

    // The program came up at home, every part created, with nothing failed
    // on the way.
    void startsAtHome()
    {
        QVERIFY(controller());
        QVERIFY2(s_startScreen.startsWith(QLatin1String("/system")), qPrintable(s_startScreen));
        const QByteArray log = s_fixture->log();
        const int started = log.indexOf("start screen =");
        QVERIFY2(started >= 0, log.right(3000).constData());
        const QByteArray startUp = log.left(started);
        for (const char* line : {"creating device: otdr", "creating applet: system", "creating applet: otdr"})
            QVERIFY2(startUp.contains(line), line);
        QVERIFY2(!startUp.contains("FAILED"), startUp.constData());
        // The status bar's power indicator runs on the platform's power
        // manager once the window is up, and its start logs no warning.
        QVERIFY(mainWindow()->powerIndicator()->powerManager());
        QVERIFY(mainWindow()->powerIndicator()->isRunning());
        QVERIFY2(!startUp.contains("without setting the power manager"), startUp.constData());
        // The offscreen screen is larger than the instrument's: the program
        // shows its window at the instrument's 640 x 480, as under xcb.
        QTRY_COMPARE_WITH_TIMEOUT(mainWindow()->size(), QSize(640, 480), KeyLimitMs);
        STEP(goHome());
        QCOMPARE(topScreenPath(), s_startScreen);
        image(QStringLiteral("01-home"));
    }

    // F17, the OTDR key, at home: the OTDR main screen, waiting for Test.
    void otdrKey()
    {
        STEP(showOtdrMain());
        STEP(goHome());
        press(Qt::Key_F17);
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/otdr/main"), KeyLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), QStringLiteral("Press Test To Start"), KeyLimitMs);
        image(QStringLiteral("02-otdr"));
    }

    // The battery changing its level on the OTDR main screen: the power
    // indicator's states have no text of their own and empty the status
    // line; the line asks for the next test again all the same.
    void batteryLevelKeepsReadyStatus()
    {
        STEP(showOtdrMain());
        Corvane::PowerIndicator* power = mainWindow()->powerIndicator();
        auto isCurrent = [power](const char* name) {
            auto* state = qobject_cast<Corvane::AbstractIndicatorState*>(power->state(QLatin1String(name)));
            return state && power->isCurrentState(state);
        };
        // The simulated platform's battery: low (3), then back to normal (4)
        // as it started, for the steps that follow.
        auto setBattery = [](int level) {
            QDBusMessage change = QDBusMessage::createMethodCall(
                QStringLiteral("com.vexo.Tessary.Simulation"), QStringLiteral("/simulation"),
                QStringLiteral("com.vexo.Tessary.Simulation"), QStringLiteral("changeBatteryState"));
            change.setArguments({level});
            return QDBusConnection::systemBus().call(change, QDBus::Block).type() == QDBusMessage::ReplyMessage;
        };
        QTRY_VERIFY_WITH_TIMEOUT(isCurrent("batteryNormal"), KeyLimitMs);
        m_putBack = [setBattery] { setBattery(4); };
        QVERIFY(setBattery(3));
        QTRY_VERIFY_WITH_TIMEOUT(isCurrent("batteryLow"), KeyLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), QStringLiteral("Press Test To Start"), KeyLimitMs);
        image(QStringLiteral("02a-battery-low"));
        m_putBack = nullptr;
        QVERIFY(setBattery(4));
        QTRY_VERIFY_WITH_TIMEOUT(isCurrent("batteryNormal"), KeyLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), QStringLiteral("Press Test To Start"), KeyLimitMs);
    }

    // F1, Wavelength: from 1550 nm (the stored one, in the order written)
    // on to 1310 nm.
    void wavelengthKey()
    {
        STEP(showOtdrMain());
        STEP(chooseWavelength(QStringLiteral("1550 nm")));
        QCOMPARE(softKey(0), QStringLiteral("Wavelength"));
        QCOMPARE(softKeyValue(0), QStringLiteral("1550 nm"));
        press(Qt::Key_F1);
        QTRY_COMPARE_WITH_TIMEOUT(softKeyValue(0), QStringLiteral("1310 nm"), KeyLimitMs);
        image(QStringLiteral("03-wavelength"));
    }

    // F2, Range & Pulse Width: 20 km and 100 ns in the scan parameters,
    // Accept.
    void scanParametersKey()
    {
        STEP(showOtdrMain());
        QVERIFY(goToSoftKey(QStringLiteral("Wavelength")));
        QCOMPARE(softKey(1), QStringLiteral("Range & Pulse Width"));
        bool picked = false;
        int answered = 0;
        pressAndAnswer(Qt::Key_F2, {{QStringLiteral("Scan Parameters"), [&](Corvane::AbstractDialog* dialog) {
            image(QStringLiteral("04-scan-parameters"));
            picked = pickScanParameters(dialog, QStringLiteral("100 ns"), QStringLiteral("20 km"));
            image(QStringLiteral("05-scan-parameters-picked"));
            pressSoftKey(QStringLiteral("Accept"));
        }}}, &answered);
        QCOMPARE(answered, 1);
        QVERIFY(picked);
        QTRY_COMPARE_WITH_TIMEOUT(softKeyValue(1), QStringLiteral("20 km / 100 ns"), KeyLimitMs);
        image(QStringLiteral("06-parameters-accepted"));
    }

    // F13, Test, at 1310 nm over 20 km with 100 ns: the scan runs with its
    // progress, then the event table shows the five events and the link
    // length.
    void testKey()
    {
        STEP(readyToMeasure());
        Tessary::OtdrIndicator* indicator = mainWindow()->findChild<Tessary::OtdrIndicator*>();
        QVERIFY(indicator);
        QStringList statuses;
        connect(mainWindow()->statusBar(), &QStatusBar::messageChanged, this,
                [&](const QString& text) { statuses.append(text); });
        QList<int> progress;
        bool scanningImage = false;
        connect(indicator->progressBar(), &QProgressBar::valueChanged, this, [&](int value) {
            progress.append(value);
            if (!scanningImage && value > 0 && value < 100) {
                scanningImage = true;
                image(QStringLiteral("07-scanning"));
            }
        });
        const auto stopListening = qScopeGuard([&] {
            disconnect(mainWindow()->statusBar(), nullptr, this, nullptr);
            disconnect(indicator->progressBar(), nullptr, this, nullptr);
        });
        STEP(measure());
        QVERIFY2(statuses.contains(QStringLiteral("Scanning (Press Test To Abort)")), qPrintable(statuses.join('|')));
        QVERIFY2(scanningImage, "no progress between 0 and 100 while scanning");
        // The bar grew pass by pass (the indicator empties it once the test is over).
        QList<int> shownProgress;
        std::copy_if(progress.cbegin(), progress.cend(), std::back_inserter(shownProgress), [](int v) { return v > 0; });
        QVERIFY2(shownProgress.size() >= 2 && std::is_sorted(shownProgress.cbegin(), shownProgress.cend())
                     && shownProgress.first() < shownProgress.last(),
                 qPrintable(QStringList([&] { QStringList l; for (int v : progress) l << QString::number(v); return l; }()).join(' ')));

        // Events within two pulse lengths and a sample of where the fibre has them.
        QStringList shown;
        for (double km : qAsConst(m_eventsKm))
            shown.append(QString::number(km, 'f', 4));
        const QList<double> expected = {0.0, 3.0, 6.0, 9.0, 12.0};
        QCOMPARE(m_eventsKm.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(m_eventsKm.at(i) - expected.at(i)) <= m_toleranceKm,
                     qPrintable(QStringLiteral("event %1 at %2 km; tolerance %3 km").arg(i + 1).arg(shown.join(", ")).arg(m_toleranceKm)));
        image(QStringLiteral("08-event-table"));
        // The instrument's first test on its shipped settings: no limit is
        // set, and no event fails.
        const QStringList verdicts = tableVerdicts();
        QCOMPARE(verdicts.size(), m_eventsKm.size());
        QVERIFY2(!verdicts.contains(QStringLiteral("status-fail")), qPrintable(verdicts.join(' ')));
        QCOMPARE(verdicts.count(QStringLiteral("status-pass")), m_eventsKm.size());
        const QString length = labelText(otdrWidget()->linkView(), "distanceView");
        QVERIFY2(qAbs(number(length) - 12.0) <= m_toleranceKm, qPrintable(length));
        // The link loses what the fibre does: 12 km at 0.33 dB/km, the
        // splice, the connector and the bend, 4.96 dB in all.
        const QString loss = labelText(otdrWidget()->linkView(), "lossView");
        QVERIFY2(qAbs(number(loss) - 4.96) <= 0.6, qPrintable(loss));
    }

    // The test was saved by its template; the file holds the same events and
    // the path line above the plot names it.
    void savedTrace()
    {
        STEP(needTraceAsMeasured());
        const QString folder = s_fixture->root() + QStringLiteral("/media/mmc/data/20km/100ns/10s/");
        QVERIFY2(m_tracePath.startsWith(folder), qPrintable(m_tracePath));
        const QString name = QFileInfo(m_tracePath).fileName();
        QVERIFY2(name.startsWith(QLatin1String("trace_1310nm_20km_100ns_10s")) && name.endsWith(QLatin1String(".sor")),
                 qPrintable(name));
        const QList<double> saved = eventsOf(m_tracePath);
        QCOMPARE(saved.size(), m_eventsKm.size());
        for (int i = 0; i < saved.size(); ++i)
            QVERIFY(qAbs(saved.at(i) - m_eventsKm.at(i)) <= m_toleranceKm);
        // A path longer than the line loses its middle; the tool tip keeps it whole.
        const QString line = labelText(mainWindow(), "filePathView");
        QVERIFY2(pathLineNames(m_tracePath), qPrintable(pathLineToolTip()));
        QVERIFY2(line.endsWith(name.right(19)), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("<sup>*</sup>")), qPrintable(line));
    }

    // The wheel on the event table: the test ends on the first row; "cw"
    // makes row 2 current and cursor A stands on its event.
    void wheelMovesToTheNextEvent()
    {
        STEP(needTraceAsMeasured());
        // Where a test leaves the screen: a step before may have moved on.
        if (!otdrWidget()->isEventTableViewActive() || currentTableRow() != 0) {
            STEP(readyToMeasure());
            STEP(measure());
        }
        QCOMPARE(currentTableRow(), 0);
        QVERIFY(s_fixture->turn("cw"));
        QTRY_COMPARE_WITH_TIMEOUT(currentTableRow(), 1, KeyLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(cursorAKm() - m_eventsKm.value(1)) <= 0.0005,
                                  qPrintable(QString::number(cursorAKm())), KeyLimitMs);
        image(QStringLiteral("09-wheel-second-event"));
    }

    // Event Table hides the table; "cw" then moves cursor A, whose read-out
    // changes.
    void wheelMovesCursorA()
    {
        STEP(needTraceAsMeasured());
        STEP(showEventTable(true));
        QVERIFY2(softKey(4).contains(QLatin1String("Event Table")), qPrintable(softKeys().join('|')));
        press(Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(otdrWidget()->isMeasurementViewActive(), KeyLimitMs);
        const QString before = labelText(otdrWidget()->measurementView(), "aView");
        const double km = cursorAKm();
        image(QStringLiteral("10-measurement"));
        QVERIFY(s_fixture->turn("cw"));
        QTRY_VERIFY2_WITH_TIMEOUT(labelText(otdrWidget()->measurementView(), "aView") != before, qPrintable(before),
                                  KeyLimitMs);
        QVERIFY(cursorAKm() > km);
        image(QStringLiteral("11-cursor-a-moved"));
    }

    // Event Table shows the table again; Remove Event marks the trace
    // modified (the star on the path line); the file key's Save writes it,
    // one event fewer.
    void removeEventAndSave()
    {
        STEP(needTraceAsMeasured());
        STEP(showEventTable(false));
        press(Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(otdrWidget()->isEventTableViewActive(), KeyLimitMs);
        const int events = tableEvents().size();
        QVERIFY(goToSoftKey(QStringLiteral("Remove Event")));
        image(QStringLiteral("12-page-1"));
        pressSoftKey(QStringLiteral("Remove Event"));
        QTRY_COMPARE_WITH_TIMEOUT(tableEvents().size(), events - 1, KeyLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(labelText(mainWindow(), "filePathView").endsWith(QLatin1String("<sup>*</sup>")),
                                 KeyLimitMs);
        image(QStringLiteral("13-event-removed"));

        press(Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(softKeys().contains(QStringLiteral("Save")), KeyLimitMs);
        image(QStringLiteral("14-file-page"));
        // With the trace's folder closed to writes the save fails and says
        // why, on screen in a box naming the file by its place until Okay
        // answers it, and in the log; the trace stays modified.
        const QString refused = QStringLiteral("FAILED to save the trace file ") + m_tracePath
            + QStringLiteral(" - writing there is not allowed");
        const QString mmc = QStringLiteral("/media/mmc/");
        const QString shown = QStringLiteral("mmc:/") + m_tracePath.mid(m_tracePath.indexOf(mmc) + mmc.size());
        QString said;
        {
            Corvane::Test::NoFileOverride closed(QFileInfo(m_tracePath).path());
            QVERIFY(closed.isActive());
            s_causedFailures.append(refused);
            int answered = 0;
            pressAndAnswer(Qt::Key(Qt::Key_F1 + softKeyIndex(QStringLiteral("Save"))),
                           {{QString(), [&](Corvane::AbstractDialog* box) {
                                 auto* message = box->findChild<Corvane::MessageBoxWidget*>();
                                 said = message ? message->text() : QString();
                                 QTRY_VERIFY(message && message->isVisible());
                                 image(QStringLiteral("14-save-refused"));
                                 pressSoftKey(QStringLiteral("Okay"));
                             }}},
                           &answered, 30000);
            QCOMPARE(answered, 1);
        }
        QCOMPARE(said, QStringLiteral("Failed To Save File\n") + shown + QStringLiteral("\nWriting there is not allowed"));
        QVERIFY2(s_fixture->log().contains(refused.toUtf8()), s_fixture->log().right(3000).constData());
        QVERIFY(labelText(mainWindow(), "filePathView").endsWith(QLatin1String("<sup>*</sup>")));
        QVERIFY(!topDialog());
        pressSoftKey(QStringLiteral("Save"));
        QTRY_VERIFY_WITH_TIMEOUT(!labelText(mainWindow(), "filePathView").contains(QLatin1String("<sup>*</sup>")),
                                 KeyLimitMs);
        QCOMPARE(eventsOf(m_tracePath).size(), events - 1);
        image(QStringLiteral("15-saved"));
    }

    // F10 on the OTDR screen: its settings, on the shipped values. The Fiber
    // page names the fibre the tests use, with its parameters per
    // wavelength (the field shows the fibre list's text, role 34); the Event
    // page shows every limit as "None". Escape goes
    // back to the trace.
    void settingsOnShippedValues()
    {
        STEP(showOtdrMain());
        press(Qt::Key_F10);
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/otdr/settings"), KeyLimitMs);
        QWidget* fiberPage = mainWindow()->findChild<QWidget*>(QStringLiteral("fiberSection"));
        QVERIFY(fiberPage);
        QTRY_VERIFY_WITH_TIMEOUT(fiberPage->isVisible(), KeyLimitMs);
        image(QStringLiteral("15a-settings-fiber"));
        auto* fiberView = fiberPage->findChild<QAbstractItemView*>(QStringLiteral("fiberView"));
        QVERIFY(fiberView);
        const QString fiber = fiberView->currentIndex().data(34).toString();
        QVERIFY2(fiber.startsWith(QLatin1String("SMF-28e Corning")), qPrintable(fiber));
        auto* parameters = fiberPage->findChild<QAbstractItemView*>(QStringLiteral("parametersTable"));
        QVERIFY(parameters && parameters->model());
        const int rows = parameters->model()->rowCount(parameters->rootIndex());
        QCOMPARE(rows, 2);
        for (int row = 0; row < rows; ++row)
            QVERIFY(!parameters->model()->headerData(row, Qt::Vertical).toString().trimmed().isEmpty());

        pressSoftKey(QStringLiteral("Event"));
        QWidget* eventPage = mainWindow()->findChild<QWidget*>(QStringLiteral("eventSection"));
        QVERIFY(eventPage);
        QTRY_VERIFY_WITH_TIMEOUT(eventPage->isVisible(), KeyLimitMs);
        image(QStringLiteral("15b-settings-event"));
        for (const char* name : {"reflectiveLossEdit", "nonreflectiveLossEdit", "reflectanceEdit"}) {
            auto* edit = eventPage->findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY(edit);
            QVERIFY2(edit->text().isEmpty(), qPrintable(QLatin1String(name) + QLatin1Char(' ') + edit->text()));
            QCOMPARE(edit->placeholderText(), QStringLiteral("None"));
        }
        press(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/otdr/main"), KeyLimitMs);
    }

    // MacroBend Test over 20 km with 100 ns: two scans, the thresholds (0.5
    // made current), Accept; the results name the bend at event 4, over
    // 0.5 dB by 0.8 dB. The notice asking not to interrupt the scans goes
    // once they are over: the threshold is asked for without it.
    void macrobendTest()
    {
        STEP(showOtdrMain());
        STEP(chooseScanParameters(QStringLiteral("100 ns"), QStringLiteral("20 km")));
        const QStringList before = savedTraces();
        MacrobendRun run;
        STEP(runMacrobend(&run, true));
        QCOMPARE(run.answered, 2);
        QVERIFY2(run.noticeGone, "the notice of the scans stayed under the threshold");
        QVERIFY2(run.threshold.contains(QLatin1String("0.5")), qPrintable(run.threshold));
        const QStringList& results = run.results;
        QCOMPARE(results.size(), 5);
        QCOMPARE(results.first(), QStringLiteral("Event 1 Start"));
        QCOMPARE(results.last(), QStringLiteral("Event End of Fiber"));
        const QString bend = results.at(3);
        QVERIFY2(bend.startsWith(QLatin1String("At Event 4 loss  > thresh by")), qPrintable(results.join('|')));
        // The bend loses 0.8 dB more at 1550 nm: 0.3 dB over the threshold.
        QVERIFY2(qAbs(number(bend.mid(bend.indexOf(QLatin1String("by")))) - 0.3) <= 0.1, qPrintable(bend));
        QVERIFY2(bend.endsWith(QLatin1String("(BEND)")), qPrintable(bend));
        // The splice and the connector lose alike at both wavelengths.
        for (int i : {1, 2})
            QVERIFY2(results.at(i).endsWith(QLatin1String("(no bend)")), qPrintable(results.join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(softKeys().contains(QStringLiteral("CLEAR\nMacrobend Test")), KeyLimitMs);
        // Both traces are drawn.
        Corvane::TracePlot* plot = otdrWidget()->traceView()->plot();
        int drawn = 0;
        for (int row = 0; row < 2; ++row)
            drawn += plot->paneAt(row) && plot->paneAt(row)->isVisible() ? 1 : 0;
        QCOMPARE(drawn, 2);
        // Each scan was auto-saved under a name with its wavelength.
        QStringList saved;
        for (const QString& path : savedTraces()) {
            if (!before.contains(path))
                saved << QFileInfo(path).fileName();
        }
        QVERIFY2(saved.filter(QStringLiteral("trace_1550nm_")).size() == 1, qPrintable(saved.join(' ')));
        QVERIFY2(saved.filter(QStringLiteral("trace_1310nm_")).size() == 1, qPrintable(saved.join(' ')));
        image(QStringLiteral("19-macrobend-done"));
    }

    // CLEAR on the macrobend results: the traces go and the key reads as before.
    void clearKey()
    {
        STEP(showOtdrScreen());
        if (!goToSoftKey(QStringLiteral("CLEAR\nMacrobend Test"))) {
            STEP(showOtdrMain());
            STEP(chooseScanParameters(QStringLiteral("100 ns"), QStringLiteral("20 km")));
            MacrobendRun run;
            STEP(runMacrobend(&run, false));
            QCOMPARE(run.answered, 2);
        }
        STEP(clearMacrobendResult());
        QTRY_VERIFY_WITH_TIMEOUT(tableEvents().isEmpty(), KeyLimitMs);
        image(QStringLiteral("20-cleared"));
    }

    // The shipped 5 km and 50 ns, shorter than the 12 km fibre: MacroBend
    // Test scans both wavelengths and compares nothing (no threshold asked
    // for, no results), since the bends beyond the range were never
    // measured and no row is the fibre's end; it says so until the user
    // acts. The table's last row is out of the range, the status line says
    // the fibre runs past the range; CLEAR ends it.
    void macrobendTestPastTheRange()
    {
        STEP(showOtdrMain());
        STEP(chooseScanParameters(QStringLiteral("50 ns"), QStringLiteral("5 km")));
        MacrobendRun run;
        STEP(runMacrobend(&run, false));
        QVERIFY2(run.answered == 0 && run.results.isEmpty(),
                 qPrintable(QStringLiteral("compared: ") + run.results.join(" / ")));
        const QString notice =
            QStringLiteral("Fiber Runs Past The Range: No Macrobend Results\nChoose a longer range and test again.");
        // Open in full, for the image.
        const auto displayed = [&notice] {
            Corvane::NotificationShade* shade = controller()->notificationShade();
            for (Corvane::NotificationPanel* panel : shade->findChildren<Corvane::NotificationPanel*>()) {
                if (panel->text() == notice && panel->state() == Corvane::NotificationPanel::Displaying)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(displayed(), qPrintable(notices().join('|')), KeyLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), QStringLiteral("Fiber Runs Past The Range"), KeyLimitMs);
        const QList<Corvane::TraceEvent*> events = tableEvents();
        QVERIFY(!events.isEmpty() && events.last());
        QCOMPARE(events.last()->placement(), Corvane::TraceEvent::OutOfRange);
        QVERIFY(softKeys().contains(QStringLiteral("CLEAR\nMacrobend Test")));
        image(QStringLiteral("20a-macrobend-past-the-range"));

        STEP(clearMacrobendResult());
        QTRY_VERIFY_WITH_TIMEOUT(!notices().contains(notice), KeyLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), QStringLiteral("Press Test To Start"), KeyLimitMs);
        image(QStringLiteral("20b-past-the-range-cleared"));
    }

    // F12, F10: the system settings. The distance units' list opens over the
    // form without writing it; a unit picked there (the next one) is written
    // when the form is left (F12). The unit before is picked again at the
    // end, for the steps after, which read kilometres.
    void systemSettingsSavedOnLeaving()
    {
        STEP(showSystemSettings());
        const QString path = s_fixture->etc() + QStringLiteral("/applets/system.settings");
        const FileStamp before(path);
        QVERIFY(before.exists());
        Corvane::LineView* units = nullptr;
        STEP(focusDistanceUnits(&units));
        const QString unit = units->currentIndex().data().toString();
        bool untouched = false;
        int answered = 0;
        m_putBack = [this, unit] { pickDistanceUnit(unit); };
        pressAndAnswer(Qt::Key_Return, {{QStringLiteral("Choose Distance Units"), [&](Corvane::AbstractDialog*) {
            untouched = FileStamp(path) == before;
            image(QStringLiteral("21-distance-units"));
            press(Qt::Key_Down);
            pressSoftKey(QStringLiteral("Accept"));
        }}}, &answered);
        QCOMPARE(answered, 1);
        QVERIFY2(untouched, "the settings were written when the list opened");
        QVERIFY2(FileStamp(path) == before, "the settings were written before the form was left");
        press(Qt::Key_F12);
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/system/mainmenu"), KeyLimitMs);
        QVERIFY(FileStamp(path) != before);
        QVERIFY2(FileStamp(path).bytes.contains("current=ft"), FileStamp(path).bytes.constData());
    }

    // The shipped fibre lists, unchanged, are not written when the form is
    // left: with their folder closed to writes (as on an instrument) no
    // failure is told and the lists stay as they are.
    void unchangedFiberListsAreNotWritten()
    {
        STEP(showSystemSettings());
        const QString folder = s_fixture->root() + QStringLiteral("/usr/share/tessary");
        const FileStamp single(folder + QStringLiteral("/singlemode.fiberlist"));
        const FileStamp multi(folder + QStringLiteral("/multimode.fiberlist"));
        QVERIFY(single.exists() && multi.exists());
        int answered = 0;
        {
            Corvane::Test::NoFileOverride closed(folder);
            QVERIFY(closed.isActive());
            // A failure box, were one shown, is answered after 5 s.
            pressAndAnswer(Qt::Key_F12, {}, &answered, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/system/mainmenu"), KeyLimitMs);
        const QByteArray log = s_fixture->log();
        QVERIFY2(!log.contains("FAILED to save fiber list"), log.right(3000).constData());
        QVERIFY2(!log.contains("FAILED to save the system settings"), log.right(3000).constData());
        QVERIFY(FileStamp(folder + QStringLiteral("/singlemode.fiberlist")) == single);
        QVERIFY(FileStamp(folder + QStringLiteral("/multimode.fiberlist")) == multi);
    }

public:
    // Ctrl+Q, as the user ends the run: the loop ends once the steps return.
    static void quit()
    {
        press(Qt::Key_Q, Qt::ControlModifier);
        s_quitPressed = true;
    }

private:
    // --- Where a step begins ----------------------------------------------------

    // Home (F12): the system applet's main menu.
    static void goHome()
    {
        if (topScreenPath() != QLatin1String("/system/mainmenu"))
            press(Qt::Key_F12);
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/system/mainmenu"), KeyLimitMs);
    }

    // The system settings, from home (F10).
    static void showSystemSettings()
    {
        STEP(goHome());
        press(Qt::Key_F10);
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/system/settings"), KeyLimitMs);
    }

    // The OTDR main screen (F17).
    static void showOtdrScreen()
    {
        if (topScreenPath() != QLatin1String("/otdr/main"))
            press(Qt::Key_F17);
        QTRY_COMPARE_WITH_TIMEOUT(topScreenPath(), QStringLiteral("/otdr/main"), KeyLimitMs);
    }

    // The OTDR main screen, ready for a test, without a macrobend result
    // (CLEAR).
    static void showOtdrMain()
    {
        STEP(showOtdrScreen());
        if (goToSoftKey(QStringLiteral("CLEAR\nMacrobend Test")))
            STEP(clearMacrobendResult());
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), QStringLiteral("Press Test To Start"), KeyLimitMs);
    }

    // CLEAR on the macrobend result shown: the key is MacroBend Test again.
    static void clearMacrobendResult()
    {
        pressSoftKey(QStringLiteral("CLEAR\nMacrobend Test"));
        QTRY_VERIFY_WITH_TIMEOUT(softKeys().contains(QStringLiteral("MacroBend Test\n1310/1550nm")), KeyLimitMs);
    }

    // F1 (Wavelength) until it reads @p wavelength.
    static void chooseWavelength(const QString& wavelength)
    {
        QVERIFY(goToSoftKey(QStringLiteral("Wavelength")));
        const int key = softKeyIndex(QStringLiteral("Wavelength"));
        if (softKeyValue(key) != wavelength)
            press(Qt::Key(Qt::Key_F1 + key));
        QTRY_COMPARE_WITH_TIMEOUT(softKeyValue(key), wavelength, KeyLimitMs);
    }

    // The pulse width and the range picked in the scan parameters, by keys.
    static bool pickScanParameters(Corvane::AbstractDialog* dialog, const QString& pulseWidth, const QString& range)
    {
        auto* pulseWidths = dialog->findChild<QListView*>(QStringLiteral("pulseWidths"));
        auto* ranges = dialog->findChild<QListView*>(QStringLiteral("ranges"));
        // The lists by keys: the wheel's neighbours Up and Down within a
        // list, Tab from one list to the other.
        return pulseWidths && ranges && stepTo(pulseWidths, pulseWidth) && stepTo(ranges, range);
    }

    // Range & Pulse Width until it reads @p range and @p pulseWidth.
    static void chooseScanParameters(const QString& pulseWidth, const QString& range)
    {
        const QString label = QStringLiteral("Range & Pulse Width");
        QVERIFY(goToSoftKey(label));
        const int key = softKeyIndex(label);
        const QString value = range + QStringLiteral(" / ") + pulseWidth;
        if (softKeyValue(key) == value)
            return;
        bool picked = false;
        int answered = 0;
        pressAndAnswer(Qt::Key(Qt::Key_F1 + key), {{QStringLiteral("Scan Parameters"), [&](Corvane::AbstractDialog* dialog) {
            picked = pickScanParameters(dialog, pulseWidth, range);
            pressSoftKey(QStringLiteral("Accept"));
        }}}, &answered);
        QCOMPARE(answered, 1);
        QVERIFY(picked);
        QTRY_COMPARE_WITH_TIMEOUT(softKeyValue(key), value, KeyLimitMs);
    }

    // The OTDR main screen ready for the Test key's test: 1310 nm, 20 km
    // with 100 ns.
    static void readyToMeasure()
    {
        STEP(showOtdrMain());
        STEP(chooseWavelength(QStringLiteral("1310 nm")));
        STEP(chooseScanParameters(QStringLiteral("100 ns"), QStringLiteral("20 km")));
    }

    // The traces saved in the internal storage.
    static QStringList savedTraces()
    {
        QStringList paths;
        QDirIterator it(s_fixture->root() + QStringLiteral("/media/mmc/data"), {QStringLiteral("*.sor")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        return paths;
    }

    static QString pathLineToolTip()
    {
        QLabel* label = labelNamed(mainWindow(), "filePathView");
        return label ? label->toolTip() : QString();
    }

    // Whether the path line names the file @p path of the internal storage
    // (as "mmc:" and the path below it).
    static bool pathLineNames(const QString& path)
    {
        const QString storage = s_fixture->root() + QStringLiteral("/media/mmc");
        return path.startsWith(storage + QLatin1Char('/'))
            && pathLineToolTip() == QStringLiteral("mmc:") + path.mid(storage.size());
    }

    // Test (F13), and the wait until the test has ended: its trace
    // analysed, saved to a file of its own and shown with its events, and
    // the screen ready for the next (its keys back, the status line asking
    // for Test). The trace is the one the steps after it look at.
    void measure()
    {
        const QStringList before = savedTraces();
        m_tracePath.clear();
        m_eventsKm.clear();
        press(Qt::Key_F13);
        const auto saved = [&before] {
            const QStringList now = savedTraces();
            for (const QString& path : now) {
                if (!before.contains(path))
                    return path;
            }
            return QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!saved().isEmpty() && pathLineNames(saved()) && otdrWidget()->isEventTableViewActive()
                                      && !tableEvents().isEmpty() && softKeyEnabled(0)
                                      && statusMessage() == QLatin1String("Press Test To Start"),
                                  qPrintable(statusMessage() + QLatin1Char('|') + pathLineToolTip()), TestLimitMs);
        m_tracePath = saved();
        Corvane::Trace* trace = otdrWidget()->currentTrace();
        QVERIFY(trace);
        const double sampleKm = trace->size() > 1 ? double(trace->calculateLocationOf(1) - trace->calculateLocationOf(0))
                                                   : 0.0;
        m_toleranceKm = 2 * 100 * kmPerNs + sampleKm;
        for (Corvane::TraceEvent* event : tableEvents()) {
            QVERIFY(event);
            m_eventsKm.append(event->location());
        }
    }

    // The trace of the last test shown as it was measured and saved: named
    // on the path line, unchanged, with its events. Else a test is run for it.
    void needTraceAsMeasured()
    {
        STEP(showOtdrMain());
        const bool asMeasured = !m_tracePath.isEmpty() && pathLineNames(m_tracePath)
            && !labelText(mainWindow(), "filePathView").contains(QLatin1String("<sup>*</sup>"))
            && eventsOf(m_tracePath).size() == m_eventsKm.size();
        if (!asMeasured) {
            STEP(readyToMeasure());
            STEP(measure());
        }
    }

    // The event table (or, @p shown false, the measurements in its place)
    // on the first page of the soft keys, where Event Table switches them.
    static void showEventTable(bool shown)
    {
        QVERIFY(goToSoftKey(QStringLiteral("Wavelength")));
        if (otdrWidget()->isEventTableViewActive() != shown)
            press(Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(otdrWidget()->isEventTableViewActive(), shown, KeyLimitMs);
    }

    // What a macrobend test showed and was answered.
    struct MacrobendRun
    {
        int answered = 0;
        bool noticeGone = false;
        QString threshold;
        QStringList results;
    };

    // MacroBend Test on the OTDR main screen: its threshold and results
    // accepted, should it come to them.
    static void runMacrobend(MacrobendRun* run, bool images)
    {
        const QString label = QStringLiteral("MacroBend Test\n1310/1550nm");
        QVERIFY(goToSoftKey(label));
        if (images)
            image(QStringLiteral("16-page-0"));
        // Shown, or on its way in or out; a closed panel goes later, once
        // the loop it closed in deletes it.
        const auto underway = [] {
            Corvane::NotificationShade* shade = controller() ? controller()->notificationShade() : nullptr;
            for (Corvane::NotificationPanel* panel :
                 shade ? shade->findChildren<Corvane::NotificationPanel*>() : QList<Corvane::NotificationPanel*>()) {
                if (panel->text().contains(QLatin1String("MACROBEND TESTING UNDERWAY"))
                    && panel->state() != Corvane::NotificationPanel::Closed)
                    return true;
            }
            return false;
        };
        const int key = softKeyIndex(label);
        QVERIFY(key >= 0);
        pressAndAnswer(Qt::Key(Qt::Key_F1 + key), {
            {QStringLiteral("Macrobend Thresh/dB"), [&](Corvane::AbstractDialog* dialog) {
                 auto* view = dialog->findChild<QAbstractItemView*>();
                 run->threshold = view ? view->currentIndex().data().toString() : QString();
                 // Withdrawn, the notice closes.
                 run->noticeGone = QTest::qWaitFor([&] { return !underway(); }, KeyLimitMs);
                 if (images)
                     image(QStringLiteral("17-macrobend-threshold"));
                 pressSoftKey(QStringLiteral("Accept"));
             }},
            {QStringLiteral("Macrobend Results"), [&](Corvane::AbstractDialog* dialog) {
                 auto* view = dialog->findChild<QAbstractItemView*>();
                 for (int row = 0; view && view->model() && row < view->model()->rowCount(view->rootIndex()); ++row)
                     run->results.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
                 if (images)
                     image(QStringLiteral("18-macrobend-results"));
                 pressSoftKey(QStringLiteral("Accept"));
             }},
        }, &run->answered, TestLimitMs);
    }

    // The system settings' distance units field, with the focus.
    static void focusDistanceUnits(Corvane::LineView** units)
    {
        *units = nullptr;
        for (Corvane::LineView* field : controller()->topScreen()->findChildren<Corvane::LineView*>()) {
            if (qobject_cast<Corvane::DistanceUnitsListModel*>(field->model()))
                *units = field;
        }
        QVERIFY(*units);
        (*units)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT((*units)->hasFocus(), KeyLimitMs);
    }

    // The distance unit @p unit picked in the system settings, and the
    // form left (home).
    static void pickDistanceUnit(const QString& unit)
    {
        STEP(showSystemSettings());
        Corvane::LineView* units = nullptr;
        STEP(focusDistanceUnits(&units));
        int answered = 0;
        bool picked = false;
        pressAndAnswer(Qt::Key_Return, {{QStringLiteral("Choose Distance Units"), [&](Corvane::AbstractDialog* dialog) {
            auto* list = dialog->findChild<QListView*>();
            picked = list && stepTo(list, unit);
            pressSoftKey(QStringLiteral("Accept"));
        }}}, &answered);
        QCOMPARE(answered, 1);
        QVERIFY2(picked, qPrintable(unit));
        QTRY_COMPARE_WITH_TIMEOUT(units->currentIndex().data().toString(), unit, KeyLimitMs);
        STEP(goHome());
    }

    // The events of the trace file @p path, read through the program's
    // serializers.
    static QList<double> eventsOf(const QString& path)
    {
        Corvane::TraceFileManager files;
        files.setSerializerFactories(Tessary::TessaryApplication::serializerFactories());
        Corvane::Trace* trace = files.open(path);
        QList<double> locations;
        if (!trace)
            return locations;
        for (int i = 0; i < trace->eventTable()->size(); ++i)
            locations.append(trace->eventTable()->at(i)->location());
        return locations;
    }

    // Moves the current entry of @p list to the entry reading @p text with
    // keys: Tab until the list has the focus, then Down (or Up at the end).
    static bool stepTo(QListView* list, const QString& text)
    {
        return Corvane::Test::stepListTo(list, text, [](Qt::Key key) { press(key); });
    }

    static int softKeyIndex(const QString& text)
    {
        return softKeys().indexOf(text);
    }

    // Scrolls the soft keys page by page (the last soft key, "More") until
    // one reads @p text; false when none does.
    static bool goToSoftKey(const QString& text)
    {
        for (int page = 0; page < 6 && softKeyIndex(text) < 0 && softKey(5) == QLatin1String("More"); ++page) {
            press(Qt::Key_F6);
            QCoreApplication::processEvents();
        }
        return softKeyIndex(text) >= 0;
    }

    static void pressSoftKey(const QString& text)
    {
        const int key = softKeyIndex(text);
        QVERIFY2(key >= 0, qPrintable(softKeys().join('|')));
        press(Qt::Key(Qt::Key_F1 + key));
    }
};

// After the run: Ctrl+Q ended it with status 0, the applets and then the
// devices shut down and went, in order.
class TestInstrumentShutdown : public QObject
{
    Q_OBJECT

private slots:
    void ranFromTheKeys()
    {
        QVERIFY2(s_stepFailures >= 0, "the program ended before the steps ran");
        QCOMPARE(s_stepFailures, 0);
        QVERIFY(s_quitPressed);
    }

    void shutsDownInOrder()
    {
        QCOMPARE(s_exitStatus, 0);
        const QByteArray log = s_fixture->log();
        // Applets shut down (the system applet last), then they and the
        // devices are uninstalled.
        QVERIFY2(AppTest::inOrder(log, {"shutting down applet otdr", "shutting down applet system",
                                        "Uninstalling Applets...", "destroying applet: otdr", "Uninstalling Devices...",
                                        "destroying device: otdr", "finished uninstalling all devices"}),
                 log.right(6000).constData());
        QCOMPARE(log.lastIndexOf("shutting down applet "), log.lastIndexOf("shutting down applet system"));
        // The failures the steps caused (the refused save) are the only ones.
        QByteArray rest = log;
        for (const QString& caused : qAsConst(s_causedFailures)) {
            QCOMPARE(rest.count(caused.toUtf8()), 1);
            rest.replace(caused.toUtf8(), QByteArray());
        }
        QVERIFY2(!rest.contains("FAILED"), log.constData());
    }
};

// The arguments of one of the two QtTest runs: the options (with their
// values) and the test functions named that are @p object's. None when
// functions are named and none is its.
std::vector<char*> argumentsFor(const QObject& object, int argc, char* argv[], bool* runs)
{
    // QtTest's options that take the argument after them.
    static const QSet<QByteArray> withValue = {"-o",           "-maxwarnings", "-eventdelay", "-keydelay",
                                               "-mousedelay",  "-iterations",  "-median",     "-minimumvalue",
                                               "-minimumtotal", "-seed",       "-platform"};
    std::vector<char*> arguments{argv[0]};
    bool named = false;
    bool own = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith('-')) {
            arguments.push_back(argv[i]);
            if (withValue.contains(argument) && i + 1 < argc)
                arguments.push_back(argv[++i]);
            continue;
        }
        named = true;
        const QByteArray function = argument.split(':').first();
        if (object.metaObject()->indexOfMethod(function + "()") >= 0) {
            own = true;
            arguments.push_back(argv[i]);
        }
    }
    *runs = !named || own;
    arguments.push_back(nullptr);
    return arguments;
}

int main(int argc, char* argv[])
{
    // This program's own bus and simulated daemons, before the program in
    // this process opens its system bus.
    Tessary::Test::SimBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(bus.error()));
        return 1;
    }
    Fixture fixture;
    s_fixture = &fixture;
    if (!fixture.make()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(fixture.error()));
        return 1;
    }
    qputenv("TESSARY_ROOT", fixture.root().toLocal8Bit());
    // As the run command starts it: in the tree's etc/tessary, where the
    // applets keep their shared UI settings.
    QDir::setCurrent(fixture.etc());

    QByteArrayList options = {"tessaryapp", "--spi", "sim:otdr0", "--i2c", "sim:i2c0",
                              "--wheel", fixture.wheelPath().toLocal8Bit()};
    std::vector<char*> programArgv;
    for (QByteArray& option : options)
        programArgv.push_back(option.data());
    programArgv.push_back(nullptr);
    int programArgc = int(options.size());

    // The test functions named on the command line go to the run they
    // belong to; the shut-down is checked after any steps, all of it when
    // none of its functions is named.
    TestInstrumentKeys steps;
    TestInstrumentShutdown after;
    bool runSteps = false;
    bool runAfter = false;
    std::vector<char*> stepArguments = argumentsFor(steps, argc, argv, &runSteps);
    std::vector<char*> afterArguments = argumentsFor(after, argc, argv, &runAfter);
    if (!runSteps && !runAfter) {
        std::fprintf(stderr, "FAIL: no test function of this name\n");
        return 1;
    }
    s_exitStatus = Tessary::runTessaryApp(programArgc, programArgv.data(), [&] {
        s_startScreen = topScreenPath();
        if (runSteps) {
            s_stepFailures = QTest::qExec(&steps, int(stepArguments.size()) - 1, stepArguments.data());
        } else {
            s_stepFailures = 0;
            TestInstrumentKeys::quit();
        }
        // A run that did not end by Ctrl+Q ends here.
        if (!s_quitPressed)
            QCoreApplication::quit();
    });
    const int failures = QTest::qExec(&after, int(afterArguments.size()) - 1, afterArguments.data());
    return failures + qMax(0, s_stepFailures);
}

#include "tst_instrumentkeys.moc"

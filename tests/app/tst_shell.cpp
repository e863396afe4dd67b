// The program's shell in process: the main window with its controller, the
// splash screen, the launch keys, the help dialog and the decoration of the
// popup windows. Two screen applets come in from loader files ("system" with
// /system/mainmenu and /system/settings, "alpha" with /alpha/main,
// /alpha/second and /alpha/settings).

#include "../platform/LogCapture.h"
#include "../ui/FakePower.h"
#include "UiHarness.h"

#include "tessary/app/HelpDialog.h"
#include "tessary/app/HelpSystem.h"
#include "tessary/app/HelpView.h"
#include "tessary/app/MainWindow.h"
#include "tessary/app/OtdrQuickLauncher.h"
#include "tessary/app/SettingsNotice.h"
#include "tessary/app/TessaryDecoration.h"
#include "tessary/app/TessarySplashScreen.h"
#include "tessary/lib/ui/HardKeyController.h"
#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/widget/battery/PowerIndicator.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/otdr/AbstractOtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/applet/vfl/VflApplet.h"
#include "corvane/lib/applet/videoprobe/VideoProbeApplet.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/screen/AbstractScreen.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"
#include "corvane/lib/ui/widget/menubar/MenuBarButton.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>

using Tessary::Test::UiHarness;

namespace {

QString newestNotification(Tessary::UiController* controller)
{
    Corvane::NotificationPanel* panel = controller->notificationShade()->newestPanel();
    return panel ? panel->text() : QString();
}

void pressOn(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A stand-in OTDR applet with a root and a main screen: the launcher knows
// OTDR applets by their base.
class TestOtdrApplet : public Corvane::AbstractOtdrApplet
{
public:
    explicit TestOtdrApplet(const Corvane::Settings& settings)
        : AbstractOtdrApplet(settings)
    {
        auto* root = new Tessary::Screen(name(), this, settings, Corvane::AbstractScreen::AppletRootRole);
        new Tessary::Screen(QStringLiteral("main"), root, Corvane::AbstractScreen::MainRole);
        new Tessary::TessaryUi(this, root);
    }
};

// Counts the show events a widget gets, and those it gets as a window.
class ShowWatcher : public QObject
{
public:
    int shows = 0;
    int showsAsWindow = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            ++shows;
            if (static_cast<QWidget*>(watched)->isWindow())
                ++showsAsWindow;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private:
    Tessary::MainWindow* m_window = nullptr;
    Tessary::UiController* m_controller = nullptr;
    Tessary::TessarySplashScreen* m_splash = nullptr;
    QStringList m_splashMessages;
    Corvane::VflApplet* m_vfl = nullptr;
    Tessary::OtdrQuickLauncher* m_launcher = nullptr;
    QString m_helpDir;
    FakePower::Manager m_power;

    Corvane::AbstractScreen* screen(const QString& path) const
    {
        return m_controller->rootScreen()->screenAt(path);
    }

    void writeHelp(const QString& name, const QString& body)
    {
        QFile file(m_helpDir + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("<html><body>" + body + "</body></html>").toUtf8());
    }

    // Runs the help key with the dialog open and @p inside called from its loop.
    void withHelpOpen(Tessary::HelpSystem& help, const std::function<void(Tessary::HelpDialog*)>& inside)
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(help.dialog() && help.dialog()->isRunning(), 5000);
            auto* dialog = qobject_cast<Tessary::HelpDialog*>(help.dialog());
            QVERIFY(dialog);
            // Polled, not waited on with a signal spy: the web engine ends a
            // load through deferred deletes posted when the key made the
            // view, which an event loop nested in this call never delivers
            // (QTest's waits deliver them; the dialog's own loop does too).
            QSignalSpy loaded(dialog->view(), SIGNAL(loadFinished(bool)));
            // A page still loading is the empty document.
            if (dialog->view()->page()->mainFrame()->toHtml().size() < 40)
                QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 5000);
            inside(dialog);
            ran = true;
            // The second press of the key closes the dialog.
            pressOn(m_window, Qt::Key_F11);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [&] {
            if (help.dialog())
                help.dialog()->cancel();
        });
        watchdog.start(10000);
        pressOn(m_window, Qt::Key_F11);
        QVERIFY(ran);
        QVERIFY(watchdog.isActive());
        QVERIFY(!help.dialog());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(UiHarness::addAppletPlugin(QStringLiteral("system"), QStringLiteral(SCREENAPPLET_SYSTEM)));
        QVERIFY(UiHarness::addAppletPlugin(QStringLiteral("alpha"), QStringLiteral(SCREENAPPLET_ALPHA)));
        QIcon::setThemeSearchPaths({Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/share/tessary/icons")});
        QIcon::setThemeName(QStringLiteral("corvane"));
        m_helpDir = QDir::currentPath() + QStringLiteral("/help");
        QVERIFY(QDir().mkpath(m_helpDir));

        // A VFL applet installed before the launcher exists.
        m_vfl = new Corvane::VflApplet(UiHarness::application()->settings().rootedAt(QStringLiteral("vfl")));
        m_vfl->setObjectName(QStringLiteral("vfl"));
        QVERIFY(UiHarness::application()->installApplet(m_vfl));

        m_splash = new Tessary::TessarySplashScreen(
            QPixmap(Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/share/tessary/images/splash.png")));
        connect(m_splash, &QSplashScreen::messageChanged, this, [this](const QString& text) { m_splashMessages << text; });
        m_splash->show();

        m_window = new Tessary::MainWindow;
        m_window->powerIndicator()->setPowerManager(&m_power);
        m_controller = new Tessary::UiController(
            QStringLiteral("root"), UiHarness::application()->settings().rootedAt(QStringLiteral("ui")));
        UiHarness::application()->setController(m_controller);
        m_window->setController(m_controller);
        m_launcher = new Tessary::OtdrQuickLauncher(this);
        m_launcher->setController(m_controller);
        // The instrument's screen is 640 x 480; the offscreen one is larger.
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(640, 480);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        UiHarness::installApplets();
        m_controller->showHome();
        QCoreApplication::processEvents();
    }

    void cleanupTestCase()
    {
        // The window last: closing it uninstalls every screen.
        QVERIFY(screen(QStringLiteral("/alpha/main"))->isInstalled());
        const QList<Corvane::AbstractScreen*> screens = {screen(QStringLiteral("/system/mainmenu")),
                                                         screen(QStringLiteral("/alpha/main"))};
        m_window->close();
        QVERIFY(!m_controller->isInstalled());
        for (Corvane::AbstractScreen* each : screens)
            QVERIFY(!each->isInstalled());
        UiHarness::uninstallApplets();
        UiHarness::application()->uninstallApplet(m_vfl);
        QVERIFY(!m_vfl->isInstalled());
        delete m_vfl;
        delete m_window;
        delete m_splash;
    }

    void splashNamesEachApplet()
    {
        QVERIFY2(m_splashMessages.contains(QStringLiteral("Loading App:  system")), qPrintable(m_splashMessages.join('|')));
        QVERIFY(m_splashMessages.contains(QStringLiteral("Loading App:  alpha")));
        m_splash->onInstallingDevices();
        QCOMPARE(m_splash->shownMessage(), QStringLiteral("Loading Devices..."));
        m_splash->onInstallingApplets();
        QCOMPARE(m_splash->shownMessage(), QStringLiteral("Loading Apps..."));

        // The splash alone, without the main window that lies over it now.
        const QImage image = m_splash->grab().toImage();
        image.save(Corvane::Test::imageDirectory() + QStringLiteral("/splash.png"));
        // A card in the middle of the screen, no bigger than the image that is loaded first.
        QCOMPARE(image.size(), QSize(480, 230));
        QCOMPARE(QColor(image.pixel(5, 5)).green(), 0);
        // The message, centred in the text colour, on the light band across the middle of the
        // dark red card, where it reads.
        const QColor ink = m_splash->palette().color(QPalette::WindowText);
        const int middle = image.height() / 2;
        bool text = false;
        for (int x = image.width() / 2 - 80; x < image.width() / 2 + 80 && !text; ++x)
            text = near(image.pixel(x, middle), ink, 40);
        QVERIFY(text);
        const QColor band(image.pixel(4, middle));
        QVERIFY2(qAbs(band.lightness() - ink.lightness()) > 150,
                 qPrintable(QStringLiteral("%1 on %2").arg(ink.name(), band.name())));
        // The longest message the shipped plug-ins give fits on the band.
        QFont font = m_splash->font();
        font.setPointSize(16);
        const QFontMetrics metrics(font);
        const QRect longest = metrics.boundingRect(QStringLiteral("Loading Device:  videoprobe"));
        QVERIFY2(longest.width() < image.width() - 20, qPrintable(QString::number(longest.width())));
        for (int y : {middle - longest.height() / 2, middle + longest.height() / 2})
            QCOMPARE(QColor(image.pixel(4, y)), band);
        // The program finishes it on the main window once the start screen is up.
        m_splash->finish(m_window);
        QVERIFY(!m_splash->isVisible());
    }

    // On a screen larger than the instrument's (the offscreen one here, a
    // desktop under xcb) the window opens at the instrument's size, not at
    // the least size of its layout nor over the whole screen.
    void mainWindowAtTheInstrumentSize()
    {
        QVERIFY(QGuiApplication::primaryScreen()->size().width() > 640);
        Tessary::MainWindow window;
        window.show();
        QCOMPARE(window.size(), QSize(640, 480));
        QVERIFY(!window.isFullScreen());
    }

    // The tray shows the power indicator but gives it back when it goes:
    // the window deletes it, with its items, states and battery meter.
    void mainWindowDeletesItsPowerIndicator()
    {
        auto* window = new Tessary::MainWindow;
        const QPointer<Corvane::PowerIndicator> indicator = window->powerIndicator();
        QVERIFY(indicator);
        QVERIFY(indicator->parent());
        delete window;
        QVERIFY(indicator.isNull());
    }

    // The bars are shown as the window's children only: shown before they
    // join its grid, each would open a window of its own for a moment.
    void barsNeverShownAsWindows()
    {
        Tessary::MainWindow window;
        const QList<QWidget*> bars = {window.menuBar(), window.statusBar(), window.titleBar()};
        QList<ShowWatcher*> watchers;
        for (QWidget* bar : bars) {
            watchers << new ShowWatcher;
            watchers.last()->setParent(&window);
            bar->installEventFilter(watchers.last());
        }
        auto* controller = new Tessary::UiController(
            QStringLiteral("other"), UiHarness::application()->settings().rootedAt(QStringLiteral("otherUi")));
        window.setController(controller);
        window.show();
        for (int i = 0; i < bars.size(); ++i) {
            QVERIFY(bars.at(i)->isVisible());
            QCOMPARE(bars.at(i)->parentWidget(), &window);
            QVERIFY(watchers.at(i)->shows > 0);
            QCOMPARE(watchers.at(i)->showsAsWindow, 0);
        }
        window.close();
        QVERIFY(!controller->isInstalled());
    }

    void mainWindowLayout()
    {
        QCOMPARE(m_window->objectName(), QStringLiteral("embeddedMainWindow"));
        QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
        const QRect menu = m_window->menuBar()->geometry();
        const QRect controller = m_controller->geometry();
        const QRect title = m_window->titleBar()->geometry();
        const QRect status = m_window->statusBar()->geometry();
        // The soft keys at the right, beside title and controller. Their
        // buttons grow both ways, so the column takes its share of the
        // width up to its maximum of 120 pixels.
        QCOMPARE(menu.width(), 120);
        QCOMPARE(menu.height(), 370); // fixed by the controller
        QCOMPARE(menu.right(), m_window->width() - 1);
        // Six soft keys of 370 / 6 = 61 pixels, one under the other.
        Corvane::MenuBar* keys = m_window->menuBar();
        QCOMPARE(keys->numberOfButtons(), 6);
        for (int i = 0; i < 6; ++i) {
            QWidget* key = keys->button(i);
            QCOMPARE(key->geometry(), QRect(0, 61 * i, 120, 61));
        }
        QCOMPARE(controller.left(), 0);
        QCOMPARE(controller.right() + 1, menu.left());
        QVERIFY(title.bottom() < controller.top());
        QVERIFY(controller.bottom() < status.top());
        QCOMPARE(status.width(), m_window->width());
        QCOMPARE(m_controller->menuBar(), m_window->menuBar());
        QCOMPARE(m_controller->statusBar(), m_window->statusBar());
        QCOMPARE(m_controller->titleBar(), m_window->titleBar());
        QVERIFY(m_window->powerIndicator()->isRunning());
        QVERIFY(m_window->statusBar()->systemTray()->isAncestorOf(m_window->powerIndicator()));

        int rendered = 0;
        QList<Corvane::AbstractScreen*> screens = m_controller->rootScreen()->childScreens();
        while (!screens.isEmpty()) {
            Corvane::AbstractScreen* each = screens.takeFirst();
            screens += each->childScreens();
            if (!each->showScreen())
                continue;
            QCoreApplication::processEvents();
            QCOMPARE(m_controller->topScreen(), each);
            Corvane::Test::renderImage(m_window, QStringLiteral("window") + each->path().replace('/', '-'));
            ++rendered;
        }
        QCOMPARE(rendered, 7); // two applet roots and their five screens
        m_controller->showHome();
    }

    void notInstalledKeys_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("F14") << Qt::Key_F14 << QStringLiteral("Power Meter & Light Source Is Not Installed");
        QTest::newRow("F15") << Qt::Key_F15 << QStringLiteral("Video Probe Is Not Installed");
        QTest::newRow("F17") << Qt::Key_F17 << QStringLiteral("OTDR Is Not Installed");
    }

    void notInstalledKeys()
    {
        QFETCH(Qt::Key, key);
        QFETCH(QString, message);
        pressOn(m_window, key);
        QCOMPARE(newestNotification(m_controller), message);
        if (key == Qt::Key_F17) {
            // The notice opens after those before it; it is drawn while it
            // is shown, fully open.
            Corvane::NotificationPanel* panel = m_controller->notificationShade()->newestPanel();
            QSignalSpy opened(panel, SIGNAL(openingFinished(Corvane::NotificationPanel*)));
            QVERIFY(opened.wait(10000));
            const QImage image = Corvane::Test::renderImage(m_window, QStringLiteral("not-installed"));
            const QRect shown(panel->mapTo(m_window, QPoint(0, 0)), panel->size());
            QVERIFY(shown.height() > 20);
            QVERIFY(m_controller->geometry().contains(shown));
            QCOMPARE(image.size(), m_window->size());
        }
    }

    void otdrKeyFollowsInstall()
    {
        Corvane::Settings settings = UiHarness::application()->settings().rootedAt(QStringLiteral("otdrtest"));
        settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
        auto* applet = new TestOtdrApplet(settings);
        QVERIFY(UiHarness::application()->installApplet(applet));
        m_controller->showHome();
        QCoreApplication::processEvents();

        Tessary::Launcher* launcher = m_launcher->launcher(Tessary::OtdrQuickLauncher::OtdrKey);
        QVERIFY(launcher->isEnabled());
        pressOn(m_window, Qt::Key_F17);
        QCOMPARE(m_controller->topScreen()->path(), QStringLiteral("/otdr/main"));

        QVERIFY(UiHarness::application()->uninstallApplet(applet));
        delete applet;
        m_controller->showHome();
        pressOn(m_window, Qt::Key_F17);
        QCOMPARE(newestNotification(m_controller), QStringLiteral("OTDR Is Not Installed"));
        QCOMPARE(m_controller->topScreen()->path(), QStringLiteral("/system/mainmenu"));
    }

    void vflKeyCyclesState()
    {
        // Installed before the launcher was made: the key is enabled anyway.
        Tessary::Launcher* launcher = m_launcher->launcher(Tessary::OtdrQuickLauncher::VflKey);
        QVERIFY(launcher->isEnabled());
        QCOMPARE(launcher->targetObject(), m_vfl);
        const QString before = newestNotification(m_controller);
        LogCapture log;
        pressOn(m_window, Qt::Key_F16);
        QVERIFY(log.contains(QStringLiteral("applet-vfl"), QStringLiteral("cycleState")));
        // Without a device the laser's state is unknown and stays so.
        QCOMPARE(newestNotification(m_controller), before);

        // Each state the laser takes is shown, so the user knows whether
        // it is on.
        const std::pair<Corvane::VflApplet::State, const char*> states[] = {
            {Corvane::VflApplet::Constant, "VFL On"},
            {Corvane::VflApplet::Modulated, "VFL Modulated"},
            {Corvane::VflApplet::Off, "VFL Off"},
        };
        for (const auto& state : states) {
            QVERIFY(QMetaObject::invokeMethod(m_vfl, "stateChanged", Q_ARG(Corvane::VflApplet::State, state.first)));
            QCOMPARE(newestNotification(m_controller), QString::fromLatin1(state.second));
        }

        QVERIFY(UiHarness::application()->uninstallApplet(m_vfl));
        QVERIFY(!launcher->isEnabled());
        pressOn(m_window, Qt::Key_F16);
        QCOMPARE(newestNotification(m_controller), QStringLiteral("Visible Fault Locator (VFL) Is Not Installed"));
    }

    void videoProbeKeyFollowsInstall()
    {
        Tessary::Launcher* launcher = m_launcher->launcher(Tessary::OtdrQuickLauncher::VideoProbeKey);
        QVERIFY(!launcher->isEnabled());
        Corvane::VideoProbeApplet probe(UiHarness::application()->settings().rootedAt(QStringLiteral("videoprobe")));
        probe.setObjectName(QStringLiteral("videoprobe"));
        QVERIFY(UiHarness::application()->installApplet(&probe));
        QVERIFY(launcher->isEnabled());
        // Not taken for the generic launch keys of the other applets.
        QVERIFY(!m_launcher->launcher(Tessary::OtdrQuickLauncher::OtdrKey)->isEnabled());
        // An applet without a screen of its own says so rather than leave
        // the key looking dead.
        const QString top = m_controller->topScreen()->path();
        pressOn(m_window, Qt::Key_F15);
        QCOMPARE(newestNotification(m_controller), QStringLiteral("Video Probe Has No Screen"));
        QCOMPARE(m_controller->topScreen()->path(), top);

        QVERIFY(UiHarness::application()->uninstallApplet(&probe));
        QVERIFY(!launcher->isEnabled());
    }

    void helpOpensOnContextAndCloses()
    {
        writeHelp(QStringLiteral("index.html"), QStringLiteral("<a href='screen.html'>screen</a> <a href='b.html'>b</a>"));
        writeHelp(QStringLiteral("screen.html"),
                  QStringLiteral("<p>screen</p><a href='index.html'>one</a><div style='height:2000px'></div>"
                                 "<a name='part' href='index.html'>part</a> <a href='b.html'>two</a>"));
        writeHelp(QStringLiteral("widget.html"), QStringLiteral("<p>widget</p>"));
        const QString base = QUrl::fromLocalFile(m_helpDir).toString();

        // The alpha main screen's settings name its help pages; the screen is
        // installed before help comes, as at start-up.
        Corvane::AbstractScreen* main = screen(QStringLiteral("/alpha/main"));
        QVERIFY(main->isInstalled());
        Corvane::Settings settings = main->settings();
        settings.setValue(QStringLiteral("helpUrl"), QUrl(base + QStringLiteral("/screen.html")));
        QLineEdit* edit = main->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->setObjectName(QStringLiteral("otdrView"));
        settings.setValue(QStringLiteral("helpUrl/otdrView"), QUrl(base + QStringLiteral("/widget.html")));
        settings.setValue(QStringLiteral("helpUrl/noSuchWidget"), QUrl(base + QStringLiteral("/b.html")));

        Tessary::HelpSystem help;
        help.setViewerLibrary(QStringLiteral(HELP_VIEWER));
        help.setHome(QUrl::fromLocalFile(m_helpDir + QStringLiteral("/index.html")));
        help.setUiController(m_controller);
        QVERIFY(help.isInstalled());
        QVERIFY(m_controller->hardKeys()->bindKey(Tessary::UiController::HelpKey, &help, help.toggleAction()));
        QCOMPARE(edit->property("helpUrl").toUrl(), QUrl(base + QStringLiteral("/widget.html")));
        QCOMPARE(main->property("helpUrl").toUrl(), QUrl(base + QStringLiteral("/screen.html")));

        // Home screen: no help URL anywhere, so the home page. The notices
        // of the cases before have closed: the image shows the dialog alone.
        m_controller->showHome();
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->notificationShade()->newestPanel(), 20000);
        withHelpOpen(help, [&](Tessary::HelpDialog* dialog) {
            QCOMPARE(dialog->current(), help.pageUrl());
            QVERIFY(!dialog->backAction()->isEnabled());
            Corvane::Test::renderImage(m_window, QStringLiteral("help-dialog"));
        });

        // The focused widget has its own page.
        QVERIFY(main->showScreen());
        edit->setFocus();
        QCoreApplication::processEvents();
        withHelpOpen(help, [&](Tessary::HelpDialog* dialog) {
            QCOMPARE(dialog->current().fileName(), QStringLiteral("widget.html"));
        });

        // A focused widget without one: the screen's page; an anchor in the
        // path scrolls and focuses the named link; Left and Right move
        // between links; Back follows a link.
        edit->setProperty("helpUrl", QVariant());
        edit->setObjectName(QStringLiteral("plainEdit"));
        settings.setValue(QStringLiteral("helpUrl"), QUrl::fromLocalFile(m_helpDir + QStringLiteral("/screen.html#part")));
        help.prepareHelpForScreen(main);
        edit->setFocus();
        withHelpOpen(help, [&](Tessary::HelpDialog* dialog) {
            QWebFrame* frame = dialog->page()->mainFrame();
            QCOMPARE(dialog->current().fileName(), QStringLiteral("screen.html"));
            QVERIFY(frame->scrollPosition().y() > 1000);
            const auto focused = [frame] {
                return frame->evaluateJavaScript(QStringLiteral("document.activeElement.textContent")).toString();
            };
            QCOMPARE(focused(), QStringLiteral("part"));

            dialog->view()->setFocus();
            QTest::keyClick(dialog->view(), Qt::Key_Right);
            QCOMPARE(focused(), QStringLiteral("two"));
            QTest::keyClick(dialog->view(), Qt::Key_Left);
            QCOMPARE(focused(), QStringLiteral("part"));

            QSignalSpy loaded(dialog->view(), SIGNAL(loadFinished(bool)));
            dialog->view()->setUrl(QUrl::fromLocalFile(m_helpDir + QStringLiteral("/widget.html")));
            QVERIFY(loaded.wait(5000));
            QVERIFY(dialog->backAction()->isEnabled());
            QVERIFY(!dialog->forwardAction()->isEnabled());
        });
        m_controller->hardKeys()->unbindKey(Tessary::UiController::HelpKey, &help);
        m_controller->showHome();
    }

    // Every settings key that begins with "helpUrl" sets a help page: its
    // first part names the screen, the rest a widget below it. Case counts.
    void helpKeysBeginningWithHelpUrl_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("target");
        QTest::newRow("helpUrl") << QStringLiteral("helpUrl") << QStringLiteral("screen");
        QTest::newRow("helpUrl and more") << QStringLiteral("helpUrlOld") << QStringLiteral("screen");
        QTest::newRow("helpUrl and more, a widget") << QStringLiteral("helpUrlOld/helpEdit")
                                                    << QStringLiteral("widget");
        QTest::newRow("other case") << QStringLiteral("helpurl") << QString();
        QTest::newRow("helpUrl inside") << QStringLiteral("theHelpUrl") << QString();
    }

    void helpKeysBeginningWithHelpUrl()
    {
        QFETCH(QString, key);
        QFETCH(QString, target);
        Corvane::AbstractScreen* main = screen(QStringLiteral("/alpha/main"));
        QLineEdit* edit = main->findChild<QLineEdit*>();
        QVERIFY(edit);
        const QString name = edit->objectName();
        edit->setObjectName(QStringLiteral("helpEdit"));
        Corvane::Settings settings = main->settings();
        const QStringList before = settings.keys();
        for (const QString& old : before) {
            if (old.contains(QLatin1String("elpUrl")) || old.contains(QLatin1String("elpurl")))
                settings.remove(old);
        }
        main->setProperty("helpUrl", QVariant());
        edit->setProperty("helpUrl", QVariant());
        const QUrl page = QUrl::fromLocalFile(m_helpDir + QStringLiteral("/page.html"));
        settings.setValue(key, page);

        Tessary::HelpSystem help;
        help.prepareHelpForScreen(main);
        QCOMPARE(main->property("helpUrl").toUrl(), target == QLatin1String("screen") ? page : QUrl());
        QCOMPARE(edit->property("helpUrl").toUrl(), target == QLatin1String("widget") ? page : QUrl());
        settings.remove(key);
        edit->setObjectName(name);
    }

    // Up, Down and the jog wheel scroll the page; the arrows stay the view's.
    void helpScrollsByKeysAndWheel()
    {
        writeHelp(QStringLiteral("long.html"),
                  QStringLiteral("<p>top</p><div style='height:4000px'></div><p>bottom</p>"));
        Tessary::HelpSystem help;
        help.setViewerLibrary(QStringLiteral(HELP_VIEWER));
        help.setHome(QUrl::fromLocalFile(m_helpDir + QStringLiteral("/long.html")));
        help.setUiController(m_controller);
        QVERIFY(m_controller->hardKeys()->bindKey(Tessary::UiController::HelpKey, &help, help.toggleAction()));
        m_controller->showHome();
        withHelpOpen(help, [&](Tessary::HelpDialog* dialog) {
            QWebFrame* frame = dialog->page()->mainFrame();
            const auto y = [frame] { return frame->scrollPosition().y(); };
            QCOMPARE(y(), 0);
            // The help's one control has the focus and the keys.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->view()));
            pressOn(m_window, Qt::Key_Down);
            pressOn(m_window, Qt::Key_Down);
            QCOMPARE(y(), 2 * dialog->view()->scrollStep());
            pressOn(m_window, Qt::Key_Up);
            QCOMPARE(y(), dialog->view()->scrollStep());
            UiHarness::turnWheel(dialog->view(), 3 * 120);
            QCOMPARE(y(), 4 * dialog->view()->scrollStep());
            UiHarness::turnWheel(dialog->view(), -120);
            QCOMPARE(y(), 3 * dialog->view()->scrollStep());
            Corvane::Test::renderImage(m_window, QStringLiteral("help-scrolled"));
        });
        m_controller->hardKeys()->unbindKey(Tessary::UiController::HelpKey, &help);
        m_controller->showHome();
    }

    // The applets share one UI settings file: a screen finds the help keys
    // of another applet's namesake screen (the system and OTDR applets both
    // have a "settings" screen, and both roots read the top level), but it
    // does not take a page of that applet's help folder; its own applet's
    // screens do.
    void helpOfAnotherAppletIsNotTaken()
    {
        QVERIFY(QDir().mkpath(m_helpDir + QStringLiteral("/alpha")));
        writeHelp(QStringLiteral("alpha/settings.html"), QStringLiteral("<p>alpha settings</p>"));
        writeHelp(QStringLiteral("alpha/index.html"), QStringLiteral("<p>alpha</p>"));
        writeHelp(QStringLiteral("home.html"), QStringLiteral("<p>home</p>"));
        const QUrl alphaSettings = QUrl::fromLocalFile(m_helpDir + QStringLiteral("/alpha/settings.html"));
        const QUrl alphaMain = QUrl::fromLocalFile(m_helpDir + QStringLiteral("/alpha/index.html"));

        Tessary::HelpSystem help;
        help.setAppletSource([&] {
            return QVector<Tessary::HelpApplet>{
                {QStringLiteral("alpha"), QUrl::fromLocalFile(m_helpDir + QStringLiteral("/alpha")).toString()},
                {QStringLiteral("system"), QString()}};
        });
        help.setViewerLibrary(QStringLiteral(HELP_VIEWER));
        help.setHome(QUrl::fromLocalFile(m_helpDir + QStringLiteral("/home.html")));
        Corvane::AbstractScreen* systemRoot = screen(QStringLiteral("/system"));
        Corvane::AbstractScreen* systemSettings = screen(QStringLiteral("/system/settings"));
        Corvane::AbstractScreen* alphaSettingsScreen = screen(QStringLiteral("/alpha/settings"));
        QVERIFY(systemRoot && systemSettings && alphaSettingsScreen);
        Corvane::Settings rootKeys = systemRoot->settings();
        Corvane::Settings systemKeys = systemSettings->settings();
        Corvane::Settings alphaKeys = alphaSettingsScreen->settings();
        rootKeys.setValue(QStringLiteral("helpUrl"), alphaMain);
        systemKeys.setValue(QStringLiteral("helpUrl"), alphaSettings);
        alphaKeys.setValue(QStringLiteral("helpUrl"), alphaSettings);
        const auto cleanup = qScopeGuard([&] {
            rootKeys.remove(QStringLiteral("helpUrl"));
            systemKeys.remove(QStringLiteral("helpUrl"));
            alphaKeys.remove(QStringLiteral("helpUrl"));
            for (Corvane::AbstractScreen* each : {systemRoot, systemSettings, alphaSettingsScreen})
                each->setProperty("helpUrl", QVariant());
        });
        for (Corvane::AbstractScreen* each : {systemRoot, systemSettings, alphaSettingsScreen})
            help.prepareHelpForScreen(each);
        QVERIFY(!systemRoot->property("helpUrl").toUrl().isValid());
        QVERIFY(!systemSettings->property("helpUrl").toUrl().isValid());
        QCOMPARE(alphaSettingsScreen->property("helpUrl").toUrl(), alphaSettings);

        // Home and the system settings open the help's home page; the
        // alpha settings their own.
        for (const QString& path : {QStringLiteral("/system/mainmenu"), QStringLiteral("/system/settings")}) {
            QVERIFY(screen(path)->showScreen());
            QCOMPARE(help.contextUrl(), help.pageUrl());
        }
        QVERIFY(alphaSettingsScreen->showScreen());
        QCOMPARE(help.contextUrl(), alphaSettings);
        m_controller->showHome();
    }

    // The help names every key the README names.
    void helpNamesEveryKeyOfTheReadme()
    {
        QFile readme(QStringLiteral(README_FILE));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(readme.readAll());
        const int table = text.indexOf(QStringLiteral("| PC key | instrument key |"));
        QVERIFY(table >= 0);
        const int end = text.indexOf(QStringLiteral("\n\n"), table);
        const QStringList rows = text.mid(table, end - table).split(QLatin1Char('\n')).mid(2);
        QVERIFY(rows.size() >= 10);
        QString pages;
        for (const char* page : {"/usr/share/tessary/help/index.html", "/usr/lib/tessary/applets/otdr/help/index.html"}) {
            QFile file(Corvane::Test::Environment::builtTree() + QLatin1String(page));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            pages += QString::fromUtf8(file.readAll());
        }
        static const QRegularExpression keyName(QStringLiteral("F[0-9]+|Left|Right|Up|Down|Return|Escape|Ctrl\\+Q|`cw`"));
        QStringList missing;
        for (const QString& row : rows) {
            const QString keys = row.section(QLatin1Char('|'), 1, 1);
            QRegularExpressionMatchIterator it = keyName.globalMatch(keys);
            QVERIFY2(it.hasNext(), qPrintable(row));
            while (it.hasNext()) {
                const QString key = it.next().captured();
                const QString named = key == QLatin1String("`cw`") ? QStringLiteral("wheel") : key;
                const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(named)),
                                              QRegularExpression::CaseInsensitiveOption);
                if (!word.match(pages).hasMatch())
                    missing.append(named);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    void helpPagesOfTheInstalledTree_data()
    {
        QTest::addColumn<QString>("written");  // the settings' address, "ROOT" for TESSARY_ROOT
        QTest::addColumn<QString>("resolved"); // where help looks
        // The shipped settings name the pages by the installed tree.
        QTest::newRow("plug-in folder") << "file:///usr/lib/tessary/applets/otdr/help/index.html#main"
                                        << "file://ROOT/usr/lib/tessary/applets/otdr/help/index.html#main";
        QTest::newRow("shared pages") << "file:///usr/share/tessary/help/index.html"
                                      << "file://ROOT/usr/share/tessary/help/index.html";
        // Pages found elsewhere are where they are written.
        QTest::newRow("below the root") << "file://ROOT/usr/lib/tessary/applets/otdr/help/settings.html#fiber"
                                        << "file://ROOT/usr/lib/tessary/applets/otdr/help/settings.html#fiber";
        QTest::newRow("other folder") << "file:///opt/manuals/otdr.html" << "file:///opt/manuals/otdr.html";
        QTest::newRow("not a file") << "http://example.org/otdr.html" << "http://example.org/otdr.html";
    }

    void helpPagesOfTheInstalledTree()
    {
        QFETCH(QString, written);
        QFETCH(QString, resolved);
        const QString root = Corvane::systemRoot();
        QVERIFY(!root.isEmpty());
        written.replace(QStringLiteral("ROOT"), root);
        resolved.replace(QStringLiteral("ROOT"), root);
        Corvane::AbstractScreen* main = screen(QStringLiteral("/alpha/main"));
        Corvane::Settings settings = main->settings();
        settings.setValue(QStringLiteral("helpUrl"), QUrl(written));
        Tessary::HelpSystem help;
        // The page is the screen's own applet's.
        help.setAppletSource([&] { return QVector<Tessary::HelpApplet>{{main->applet()->name(), written}}; });
        help.prepareHelpForScreen(main);
        QCOMPARE(main->property("helpUrl").toUrl(), QUrl(resolved));
        // The home script gets the applet's page the same way.
        QVERIFY2(help.buildHomeJsonObject().contains(QStringLiteral("\"url\":\"%1\"").arg(resolved)),
                 qPrintable(help.buildHomeJsonObject()));
        settings.remove(QStringLiteral("helpUrl"));
        main->setProperty("helpUrl", QVariant());
    }

    // The program frames its popups with a filter on the whole application:
    // it sees every object of the process, the web engine's own among them,
    // while the help view builds its page. Under the sanitizer build a look
    // at such an object stops the program.
    void helpUnderTheDecorationFramer()
    {
        writeHelp(QStringLiteral("framed.html"), QStringLiteral("<p>framed page</p><a href='framed.html'>again</a>"));
        Tessary::TessaryDecoration decoration;
        Tessary::DecorationFramer framer(&decoration);
        Tessary::HelpSystem help;
        help.setViewerLibrary(QStringLiteral(HELP_VIEWER));
        help.setHome(QUrl::fromLocalFile(m_helpDir + QStringLiteral("/framed.html")));
        help.setUiController(m_controller);
        QVERIFY(help.isInstalled());
        QVERIFY(m_controller->hardKeys()->bindKey(Tessary::UiController::HelpKey, &help, help.toggleAction()));
        m_controller->showHome();
        for (int round = 0; round < 2; ++round) {
            withHelpOpen(help, [&](Tessary::HelpDialog* dialog) {
                QCOMPARE(dialog->current(), help.pageUrl());
                QVERIFY(dialog->page()->mainFrame()->toPlainText().contains(QStringLiteral("framed page")));
                // A popup shown meanwhile is framed as ever.
                QDialog popup(m_window);
                popup.setWindowTitle(QStringLiteral("Over the help"));
                popup.resize(200, 100);
                popup.show();
                QVERIFY(framer.frameOf(&popup));
                QVERIFY(framer.frameOf(&popup)->isVisible());
            });
        }
        m_controller->hardKeys()->unbindKey(Tessary::UiController::HelpKey, &help);
    }

    void helpNotInstalled()
    {
        Tessary::HelpSystem help;
        help.setViewerLibrary(QStringLiteral(HELP_VIEWER));
        help.setHome(QUrl::fromLocalFile(m_helpDir + QStringLiteral("/missing.html")));
        help.setUiController(m_controller);
        QVERIFY(!help.isInstalled());
        QVERIFY(m_controller->hardKeys()->bindKey(Tessary::UiController::HelpKey, &help, help.toggleAction()));
        withHelpOpen(help, [&](Tessary::HelpDialog* dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->page()->mainFrame()->toPlainText().contains(
                                         QStringLiteral("Help Is Not Installed")), 5000);
        });
        m_controller->hardKeys()->unbindKey(Tessary::UiController::HelpKey, &help);
    }

    // The viewer library is loaded when help first opens; without it the
    // key opens nothing and says why.
    void helpViewerMissing()
    {
        Tessary::HelpSystem help;
        help.setViewerLibrary(QDir::currentPath() + QStringLiteral("/no/such/tessaryhelp"));
        help.setHome(QUrl::fromLocalFile(m_helpDir + QStringLiteral("/index.html")));
        help.setUiController(m_controller);
        QVERIFY(help.isInstalled());
        QVERIFY(m_controller->hardKeys()->bindKey(Tessary::UiController::HelpKey, &help, help.toggleAction()));
        LogCapture log;
        pressOn(m_window, Qt::Key_F11);
        QVERIFY(!help.dialog());
        QVERIFY(!m_controller->topDialog());
        QVERIFY(log.contains(QStringLiteral("tessaryapp"), QStringLiteral("FAILED to load the help viewer")));
        QCOMPARE(newestNotification(m_controller), QStringLiteral("Help Is Not Installed"));
        m_controller->hardKeys()->unbindKey(Tessary::UiController::HelpKey, &help);
    }

    void decorationPaint()
    {
        Tessary::TessaryDecoration decoration;
        QDialog popup;
        popup.setWindowTitle(QStringLiteral("Popup"));
        popup.resize(200, 100);
        QVERIFY(popup.windowFlags() & Qt::WindowTitleHint);

        const int height = decoration.titleHeight(&popup);
        const int border = Tessary::TessaryDecoration::borderWidth(&popup);
        QVERIFY(height > 0);
        const QRect outer = decoration.outerRect(&popup);
        QCOMPARE(outer, QRect(-border, -height - border, 200 + 2 * border, 100 + height + 2 * border));

        QImage image(outer.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.translate(-outer.topLeft());
            QVERIFY(decoration.paint(&painter, &popup));
            QVERIFY(!decoration.paint(&painter, &popup, Tessary::TessaryDecoration::None));
        }
        image.save(Corvane::Test::imageDirectory() + QStringLiteral("/decoration.png"));
        const QPoint origin = -outer.topLeft();
        // Title strip, title in the pen colour and centred, border colour.
        QCOMPARE(QColor(image.pixel(origin + QPoint(3, -height / 2))), QColor(100, 0, 0));
        int left = 1000, right = -1;
        for (int x = 0; x < 200; ++x) {
            for (int y = -height; y < 0; ++y) {
                if (QColor(image.pixel(origin + QPoint(x, y))) == QColor(220, 220, 220)) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        QVERIFY(right > left);
        QVERIFY2(qAbs((left + right) / 2 - 100) <= 3, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
        // The style draws its frame lines over the border's outer pixels.
        QCOMPARE(border, 4);
        QCOMPARE(QColor(image.pixel(origin + QPoint(-2, 50))), QColor(100, 0, 0));
        QCOMPARE(QColor(image.pixel(origin + QPoint(201, 50))), QColor(100, 0, 0));
        // The inside of the window is not painted.
        QCOMPARE(QColor(image.pixel(origin + QPoint(100, 50))), QColor(Qt::white));

        // No buttons: their regions are empty; the title has one.
        const QRect rect = popup.rect();
        QVERIFY(decoration.region(&popup, rect, Tessary::TessaryDecoration::Close).isEmpty());
        QVERIFY(decoration.region(&popup, rect, Tessary::TessaryDecoration::Help).isEmpty());
        QVERIFY(!decoration.region(&popup, rect, Tessary::TessaryDecoration::Title).isEmpty());
        QVERIFY(decoration.region(&popup, rect, Tessary::TessaryDecoration::All).intersected(rect).isEmpty());

        // The main window is frameless: no frame drawn around it.
        QVERIFY(!Tessary::DecorationFramer::wantsFrame(m_window));
        QVERIFY(Tessary::DecorationFramer::wantsFrame(&popup));
    }

    void decorationFramesPopups()
    {
        Tessary::TessaryDecoration decoration;
        decoration.setBorderColor(QColor(0, 0, 160));
        Tessary::DecorationFramer framer(&decoration);
        QDialog popup;
        popup.setWindowTitle(QStringLiteral("Decorated"));
        popup.resize(300, 160);
        popup.move(170, 160);
        popup.show();
        QCoreApplication::processEvents();
        QWidget* frame = framer.frameOf(&popup);
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->geometry(), decoration.outerRect(&popup).translated(popup.geometry().topLeft()));
        popup.move(100, 120);
        QCoreApplication::processEvents();
        QCOMPARE(frame->geometry(), decoration.outerRect(&popup).translated(popup.geometry().topLeft()));
        QImage image = frame->grab().toImage();
        {
            QPainter painter(&image);
            painter.drawPixmap(-decoration.outerRect(&popup).topLeft(), popup.grab());
        }
        image.save(Corvane::Test::imageDirectory() + QStringLiteral("/decorated-popup.png"));
        QCOMPARE(QColor(image.pixel(5, decoration.titleHeight(&popup) / 2)), QColor(100, 0, 0));
        popup.hide();
        QVERIFY(!frame->isVisible());
    }

    // A message box shown by the controller is framed; the title strip
    // stands above it only when it has a title to show.
    void messageBoxDecoration_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("no title") << QString();
        QTest::newRow("titled") << QStringLiteral("Delete Confirmation");
    }

    void messageBoxDecoration()
    {
        QFETCH(QString, title);
        const QColor border(0, 0, 160);
        const QColor strip(0, 160, 0);
        Tessary::TessaryDecoration decoration;
        decoration.setBorderColor(border);
        decoration.setTitleBackground(strip);
        Tessary::DecorationFramer framer(&decoration);
        m_controller->showHome();
        // Notices of earlier cases run their time first: the screen is
        // rendered whole.
        Corvane::NotificationShade* shade = m_controller->notificationShade();
        const auto noticeShown = [shade] {
            for (Corvane::NotificationPanel* panel = shade->newestPanel(); panel; panel = panel->previous()) {
                if (panel->isVisible())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!noticeShown(), 20000);

        bool looked = false;
        QTimer::singleShot(0, this, [&] {
            Corvane::AbstractDialog* box = m_controller->topDialog();
            QTRY_VERIFY(box && box->isVisible() && framer.frameOf(box) && framer.frameOf(box)->isVisible());
            const int width = Tessary::TessaryDecoration::borderWidth(box);
            const int above = width + (title.isEmpty() ? 0 : decoration.titleHeight(box));
            QTRY_COMPARE(framer.frameOf(box)->geometry(), box->geometry().adjusted(-width, -above, width, width));
            const QImage image = Corvane::Test::renderImage(
                m_window, QStringLiteral("message-box-") + (title.isEmpty() ? QStringLiteral("untitled")
                                                                             : QStringLiteral("titled")));
            // Just above the box, near its left end (away from a centred
            // title): the strip when titled, else the border; above the
            // whole frame the screen below.
            const QPoint topLeft = box->geometry().topLeft() - m_window->geometry().topLeft();
            const QColor justAbove = image.pixelColor(topLeft + QPoint(6, -2));
            QVERIFY2(justAbove == (title.isEmpty() ? border : strip), qPrintable(justAbove.name()));
            const QColor beyond = image.pixelColor(topLeft + QPoint(6, -above - 2));
            QVERIFY2(beyond != strip && beyond != border, qPrintable(beyond.name()));
            looked = true;
            pressOn(m_window, Qt::Key_Return);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [this] {
            if (Corvane::AbstractDialog* open = m_controller->topDialog())
                open->cancel();
        });
        watchdog.start(10000);
        const int result = Tessary::MessageBox::critical(
            QStringLiteral("Failed To Save Settings\nThe values are kept for another try."), Tessary::Dialog::Okay,
            title);
        QVERIFY(looked);
        QVERIFY(watchdog.isActive());
        QCOMPARE(result, int(Corvane::AbstractDialog::Accepted));
    }

    // The notice of settings files not read, with every file of the system
    // refused: each named from the settings folder with why, as a sentence;
    // named by their whole paths when they lie elsewhere. On the 640 x 480
    // screen the box and its frame stand within the window, and every line
    // of its text can be read there: what does not fit at once scrolls by
    // the Down key, to the last line. The box stays until a key answers it.
    void settingsNoticeFitsTheScreen_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("files");
        QTest::newRow("in the settings folder") << QStringLiteral("/etc/tessary") << QStringLiteral("/etc/tessary");
        QTest::newRow("elsewhere, by long paths")
            << QStringLiteral("/etc/tessary")
            << QStringLiteral("/media/usb/a rather long folder name/and another one below it/etc/tessary");
    }

    void settingsNoticeFitsTheScreen()
    {
        QFETCH(QString, folder);
        QFETCH(QString, files);
        const QStringList names{QStringLiteral("tessaryapp.settings"), QStringLiteral("ui.settings"),
                                QStringLiteral("applets/system.settings"), QStringLiteral("applets/otdr.settings"),
                                QStringLiteral("devices/otdr.settings")};
        const QStringList reasons{
            QStringLiteral("it does not exist and cannot be created (/etc/tessary: Permission denied)"),
            QStringLiteral("it is a link that leads out of its folder"),
            QStringLiteral("line 1 holds a zero byte outside a value, as UTF-16 and UTF-32 text do"),
            QStringLiteral("it is not a settings file"), QStringLiteral("longer than 4194304 bytes")};
        QList<Corvane::SettingsRefusal> refusals;
        for (int i = 0; i < names.size(); ++i)
            refusals.append(Corvane::SettingsRefusal{files + QLatin1Char('/') + names.at(i), reasons.at(i)});
        const QString text = Tessary::settingsRefusalNotice(refusals, folder);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), names.size() + 2);
        QCOMPARE(lines.first(), QStringLiteral("Settings Not Read"));
        const QString shownFolder = files == folder ? QString() : files + QLatin1Char('/');
        for (int i = 0; i < names.size(); ++i) {
            const QString& reason = reasons.at(i);
            QCOMPARE(lines.at(i + 1),
                     shownFolder + names.at(i) + QStringLiteral(": ") + reason.left(1).toUpper() + reason.mid(1));
        }

        Tessary::TessaryDecoration decoration;
        Tessary::DecorationFramer framer(&decoration);
        m_controller->showHome();
        bool read = false;
        QTimer::singleShot(0, this, [&] {
            // A failed check leaves the box: it is answered all the same.
            const auto answer = qScopeGuard([&] {
                if (Corvane::AbstractDialog* open = m_controller->topDialog(); open && !read)
                    open->cancel();
            });
            auto* box = qobject_cast<Tessary::MessageBox*>(m_controller->topDialog());
            QVERIFY(box && box->isVisible() && framer.frameOf(box) && framer.frameOf(box)->isVisible());
            QVERIFY2(m_window->geometry().contains(framer.frameOf(box)->geometry()),
                     qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                    .arg(framer.frameOf(box)->width())
                                    .arg(framer.frameOf(box)->height())
                                    .arg(framer.frameOf(box)->x())
                                    .arg(framer.frameOf(box)->y())));
            Corvane::MessageBoxWidget* message = box->messageWidget();
            QCOMPARE(message->text(), text);
            QCOMPARE(message->height(), message->heightForWidth(message->width()));
            Corvane::Test::renderImage(m_window, QStringLiteral("settings-notice-%1").arg(QTest::currentDataTag()));
            QScrollBar* bar = box->messageArea()->verticalScrollBar();
            for (int step = 0; step < 100 && bar->value() < bar->maximum(); ++step)
                pressOn(m_window, Qt::Key_Down);
            // The text's end in sight.
            const QRect shown = box->messageArea()->viewport()->rect();
            const QRect end(message->mapTo(box->messageArea()->viewport(), QPoint(0, message->height() - 1)),
                            QSize(1, 1));
            QVERIFY(shown.contains(end));
            Corvane::Test::renderImage(m_window,
                                       QStringLiteral("settings-notice-%1-end").arg(QTest::currentDataTag()));
            QCOMPARE(m_controller->topDialog(), box);
            read = true;
            pressOn(m_window, Qt::Key_Return);
        });
        const int result = Tessary::MessageBox::warning(text, Tessary::Dialog::Okay, QString());
        QVERIFY(read);
        QCOMPARE(result, int(Corvane::AbstractDialog::Accepted));
    }

    void decorationStyleSheet_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("changes");
        QTest::newRow("pen notation") << QVariant(QStringList{"pen", "2px, yellow"}) << true;
        QTest::newRow("colour only") << QVariant(QStringLiteral("yellow")) << false;
        QTest::newRow("number") << QVariant(3) << false;
        QTest::newRow("other constructor") << QVariant(QStringList{"font", "bold"}) << false;
    }

    void decorationStyleSheet()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, changes);
        Tessary::TessaryDecoration decoration;
        const QPen before = decoration.titlePen();
        decoration.styleSheetAdapter()->setProperty("titlePen", value);
        if (changes) {
            QCOMPARE(decoration.titlePen().color(), QColor(Qt::yellow));
            QCOMPARE(decoration.titlePen().widthF(), 2.0);
        } else {
            QCOMPARE(decoration.titlePen(), before);
        }
    }

    void decorationFromApplicationStyleSheet()
    {
        const QString previous = qApp->styleSheet();
        qApp->setStyleSheet(QStringLiteral(
            "Tessary--DecorationStyleSheetAdapter { qproperty-borderColor: #00ff00; qproperty-titleBackground: #0000ff;"
            " qproperty-titlePen: pen(3px, #ff00ff); }"));
        Tessary::TessaryDecoration decoration;
        decoration.styleSheetAdapter()->repolish();
        QCOMPARE(decoration.borderColor(), QColor(0, 255, 0));
        QCOMPARE(decoration.titleBackground().color(), QColor(0, 0, 255));
        QCOMPARE(decoration.titlePen().color(), QColor(255, 0, 255));
        qApp->setStyleSheet(previous);
    }

    // Last of the tests that need the loop: Ctrl+Q ends it.
    void ctrlQQuits()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTimer::singleShot(0, this, [this] { QTest::keyClick(m_window, Qt::Key_Q, Qt::ControlModifier); });
        QTimer watchdog;
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

TESSARY_UI_TEST_MAIN(TestShell)
#include "tst_shell.moc"

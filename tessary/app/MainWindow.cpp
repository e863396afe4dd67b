#include "tessary/app/MainWindow.h"

#include "tessary/lib/ui/BatteryMeter.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/widget/battery/PowerIndicator.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/IndicatorBar.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShortcut>

namespace Tessary {

namespace {

const QSize InstrumentScreen(640, 480);

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , m_powerIndicator(new Corvane::PowerIndicator(new BatteryMeter))
    , m_statusBar(new StatusBar)
    , m_menuBar(new Corvane::MenuBar(6, Corvane::MenuBar::ForwardOnly))
    , m_titleBar(new QLabel)
{
    setObjectName(QStringLiteral("embeddedMainWindow"));
    // Without a window manager a full-screen request is not carried out and
    // the window would keep the least size of its layout; on a desktop it
    // would fill a screen the screens were never laid out for.
    resize(InstrumentScreen);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || (screen->size().width() <= InstrumentScreen.width()
                    && screen->size().height() <= InstrumentScreen.height()))
        showFullScreen();
    else
        show();

    m_menuBar->setMinimumSize(0, 400);
    m_menuBar->setMaximumSize(120, 400);
    m_menuBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setContentsMargins(0, 0, 0, 0);
    m_statusBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_statusBar->systemTray()->indicators()->append(m_powerIndicator);

    auto* quit = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q), this);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, SIGNAL(activated()), qApp, SLOT(quit()));

    setContentsMargins(0, 0, 0, 0);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
}

MainWindow::~MainWindow()
{
    // The power indicator is the window's own: the tray only shows it, and
    // when the tray goes it hands the indicator back to the parent it had,
    // which is none. Deleted here, it leaves the tray while the tray stands.
    delete m_powerIndicator;
    // Bars that never joined the layout have no parent to delete them.
    for (QWidget* widget : {static_cast<QWidget*>(m_menuBar), static_cast<QWidget*>(m_statusBar),
                            static_cast<QWidget*>(m_titleBar)}) {
        if (!widget->parent())
            delete widget;
    }
}

Corvane::PowerIndicator* MainWindow::powerIndicator() const
{
    CLOG(TRACE, "tessaryapp") << "MainWindow::powerIndicator";
    return m_powerIndicator;
}

void MainWindow::setController(UiController* controller)
{
    m_controller = controller;
    if (!controller)
        return;
    controller->setMinimumSize(480, 400);
    controller->setMaximumSize(640, 480);
    controller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    controller->setMenuBar(m_menuBar);
    controller->setStatusBar(m_statusBar);
    controller->setTitleBar(m_titleBar);

    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_titleBar, 0, 0);
    grid->addWidget(controller, 1, 0);
    grid->addWidget(m_menuBar, 0, 1, 2, 1);
    grid->addWidget(m_statusBar, 2, 0, 1, 2);
    // Shown once they are the window's children: a bar shown before would
    // become a window of its own for a moment, and the move into the grid
    // would polish it all over again.
    m_menuBar->setVisible(true);
    m_statusBar->setVisible(true);
    m_titleBar->setVisible(true);

    controller->install();
    controller->setVisible(true);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without its power manager the indicator cannot run yet; it is started
    // when it is given one (see the main program).
    if (!m_powerIndicator->isRunning() && m_powerIndicator->powerManager())
        m_powerIndicator->start();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_controller)
        m_controller->uninstall();
    event->accept();
}

} // namespace Tessary

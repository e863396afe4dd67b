#include "tessary/app/TessarySplashScreen.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <QCoreApplication>
#include <QPainter>

namespace Tessary {

TessarySplashScreen::TessarySplashScreen(const QPixmap& pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
    connectSignals();
}

TessarySplashScreen::TessarySplashScreen(QWidget* parent, const QPixmap& pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
    // QSplashScreen takes a screen, not a parent, in Qt 5.15.
    setParent(parent, windowFlags());
    connectSignals();
}

void TessarySplashScreen::connectSignals()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, SIGNAL(aboutToInstallApplet(Corvane::AbstractApplet*)), this,
                SLOT(onInstallingApplet(Corvane::AbstractApplet*)));
    connect(this, SIGNAL(messageChanged(QString)), this, SLOT(onMessageChanged(QString)));
}

void TessarySplashScreen::showAndPump(const QString& message, int passes)
{
    showMessage(message);
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

void TessarySplashScreen::onInstallingApplets()
{
    showAndPump(QStringLiteral("Loading Apps..."), 4);
}

void TessarySplashScreen::onInstallingApplet(Corvane::AbstractApplet* applet)
{
    if (!applet)
        return;
    CLOG(DEBUG, "tessaryapp") << "applet.name =" << applet->name();
    showAndPump(QStringLiteral("Loading App:  ") + applet->name(), 5);
}

void TessarySplashScreen::onInstallingDevices()
{
    showAndPump(QStringLiteral("Loading Devices..."), 1);
}

void TessarySplashScreen::onInstallingDevice(Corvane::AbstractDevice* device)
{
    if (!device)
        return;
    showAndPump(QStringLiteral("Loading Device:  ") + device->name(), 1);
}

void TessarySplashScreen::onMessageChanged(const QString& message)
{
    m_message = message;
    QCoreApplication::processEvents();
}

void TessarySplashScreen::drawContents(QPainter* painter)
{
    painter->save();
    QFont font = painter->font();
    font.setPointSize(16);
    painter->setFont(font);
    painter->drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, m_message);
    painter->restore();
}

} // namespace Tessary

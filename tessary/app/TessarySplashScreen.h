#pragma once
// Thread: GUI thread only.

#include <QSplashScreen>

namespace Corvane {
class AbstractApplet;
class AbstractDevice;
} // namespace Corvane

namespace Tessary {

/**
 * The start-up image, naming each applet and device while it installs.
 * The message is drawn centred in 16 pt in the text colour. Each slot pumps
 * the event loop afterwards, so the message shows while the install goes
 * on. The applet slot follows the application's aboutToInstallApplet()
 * from construction on.
 */
class TessarySplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit TessarySplashScreen(const QPixmap& pixmap = QPixmap(), Qt::WindowFlags flags = Qt::WindowFlags());
    TessarySplashScreen(QWidget* parent, const QPixmap& pixmap, Qt::WindowFlags flags = Qt::WindowFlags());

    QString shownMessage() const { return m_message; }

public slots:
    void onInstallingApplets();
    void onInstallingApplet(Corvane::AbstractApplet* applet);
    void onInstallingDevices();
    void onInstallingDevice(Corvane::AbstractDevice* device);
    void onMessageChanged(const QString& message);

protected:
    void drawContents(QPainter* painter) override;

private:
    void connectSignals();
    void showAndPump(const QString& message, int passes);

    QString m_message;
};

} // namespace Tessary

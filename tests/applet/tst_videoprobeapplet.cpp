// The video-probe applet on a fake probe (the lock, streaming, captures
// across closing, the buttons, a second probe), then on the simulated probe
// with its graph: frames reach the output at the probe's frame rate and a
// capture gives a 640 x 480 picture.

#include "corvane/lib/applet/videoprobe/VideoProbeApplet.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/video/VideoNodes.h"
#include "corvane/lib/video/VideoProbeGraph.h"

#include "../device/FakeDevice.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QPluginLoader>
#include <QSignalSpy>

#include <memory>

using namespace Corvane;

namespace {

// Stands in for probe hardware. The tests drive it through send(), press() and release(), and each
// call emits its signal at once, so results can be compared without waiting on an event loop.
class FakeProbe : public FakeDevice, public Implements<IVideoProbe>
{
    Q_OBJECT

public:
    FakeProbe() { Interface<IVideoProbe>::bind(this); }

    // Calls in the order they came, so a test can compare the whole sequence and notice a second
    // start or a stray stop.
    QStringList commands;
    bool streaming = false;

    void start() override
    {
        // The flag changes before the signal goes out, so a directly connected slot that asks
        // isStreaming() already gets the new state. stop() keeps the same order.
        commands << QStringLiteral("start");
        streaming = true;
        emit started();
    }
    void stop() override
    {
        commands << QStringLiteral("stop");
        streaming = false;
        emit stopped();
    }
    bool isStreaming() const override { return streaming; }

    // Emits whatever the streaming flag says, which lets a test offer a frame to a closed applet
    // and check that it goes no further.
    void send(const QImage& picture) { emit frameAvailable(QVideoFrame(picture)); }
    void press(int button) { emit buttonPressed(button); }
    void release(int button) { emit buttonReleased(button); }

signals:
    void started();
    void stopped();
    void frameAvailable(const QVideoFrame& frame);
    void buttonPressed(int button);
    void buttonReleased(int button);
};

// The lookup is a free function without arguments, so the list it answers with lives outside the
// test object. install() fills it and cleanup() empties it.
QList<AbstractDevice*> installed;
QList<AbstractDevice*> installedDevices() { return installed; }

// One colour throughout, so the single pixel at (0, 0) is enough to tell which frame a capture
// came from.
QImage picture(QRgb colour)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestVideoProbeApplet : public QObject
{
    Q_OBJECT

private:
    // Declared before m_applet: members are destroyed in reverse order, so the applet goes before
    // the probe even without cleanup().
    std::unique_ptr<FakeProbe> m_probe;
    std::unique_ptr<VideoProbeApplet> m_applet;
    VideoProbeGraph* m_graph = nullptr;

    // The device list must be filled and the graph set before install() runs on the applet. A case
    // may call this again to replace what init() set up; reset() then deletes the earlier applet
    // after the new one has been constructed.
    void install(QList<AbstractDevice*> devices)
    {
        installed = devices;
        m_applet.reset(new VideoProbeApplet(Settings(QStringLiteral("videoprobe.settings"))));
        m_graph = new VideoProbeGraph(m_applet.get());
        m_applet->setVideoGraph(m_graph);
        m_applet->install();
    }

private slots:
    void initTestCase() { InstalledDevices::setLookup(&installedDevices); }
    void cleanupTestCase() { InstalledDevices::setLookup(nullptr); }

    void init()
    {
        m_probe.reset(new FakeProbe);
        install({m_probe.get()});
    }
    void cleanup()
    {
        // The applet goes first, while the probe it may still be streaming from or holding a lock
        // on exists.
        m_applet.reset();
        m_probe.reset();
        installed.clear();
    }

    void openStreamsAndCloseStops()
    {
        QSignalSpy started(m_applet.get(), SIGNAL(started()));
        QSignalSpy stopped(m_applet.get(), SIGNAL(stopped()));
        QSignalSpy output(m_graph->output(), SIGNAL(frameAvailable(QVideoFrame)));
        // The same frame is sent before opening, while open and after closing. Only the middle one
        // may reach the output, so the count reads 0, 1, 1.
        m_probe->send(picture(qRgb(1, 1, 1)));
        QCOMPARE(output.count(), 0);
        QVERIFY(m_applet->open());
        QCOMPARE(m_probe->commands, QStringList{"start"});
        QCOMPARE(started.count(), 1);
        QVERIFY(m_applet->isStreaming());
        m_probe->send(picture(qRgb(1, 1, 1)));
        QCOMPARE(output.count(), 1);
        QVERIFY(m_applet->close());
        QCOMPARE(m_probe->commands, (QStringList{"start", "stop"}));
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!m_applet->isStreaming());
        m_probe->send(picture(qRgb(1, 1, 1)));
        QCOMPARE(output.count(), 1);
    }

    void probeHeldElsewhereStaysSilent()
    {
        // Another handle takes the lock before the applet opens. Opening still succeeds, but the
        // applet must neither start the probe nor pass on its frames and buttons.
        Device<IVideoProbe> other(m_probe.get());
        QVERIFY(other.lock());
        QSignalSpy output(m_graph->output(), SIGNAL(frameAvailable(QVideoFrame)));
        QSignalSpy pressed(m_applet.get(), SIGNAL(videoProbeButtonPressed(int)));
        QVERIFY(m_applet->open());
        QVERIFY(m_probe->commands.isEmpty());
        QVERIFY(!m_applet->isStreaming());
        m_probe->send(picture(qRgb(1, 1, 1)));
        m_probe->press(1);
        QCOMPARE(output.count(), 0);
        QCOMPARE(pressed.count(), 0);
        // A capture request without a stream must not start the probe either; the empty command
        // list after closing covers this call too.
        m_applet->capture();
        QVERIFY(m_applet->close());
        QVERIFY(m_probe->commands.isEmpty());
        // Closing must not release a lock that the applet did not get itself.
        QVERIFY(other.isLocked());
    }

    void captureSurvivesClosing()
    {
        QSignalSpy captured(m_applet.get(), SIGNAL(captured(QImage)));
        QVERIFY(m_applet->open());
        m_probe->send(picture(qRgb(10, 20, 30)));
        // A capture takes the next frame, not the one already shown: the request comes after (10,
        // 20, 30), and the picture holds (40, 50, 60).
        m_applet->capture();
        m_probe->send(picture(qRgb(40, 50, 60)));
        QCOMPARE(captured.count(), 1);
        QCOMPARE(captured.at(0).at(0).value<QImage>().pixel(0, 0), qRgb(40, 50, 60));
        QVERIFY(m_applet->isCaptured());
        QVERIFY(m_applet->close());
        QVERIFY(m_applet->isCaptured());
        QVERIFY(m_graph->input()->frame().isValid());
        // Reopened with an image on show: no streaming until started.
        m_probe->commands.clear();
        QVERIFY(m_applet->open());
        QVERIFY(m_probe->commands.isEmpty());
        // An explicit start discards the captured image and streams again.
        m_applet->start();
        QVERIFY(!m_applet->isCaptured());
        QCOMPARE(m_probe->commands, QStringList{"start"});
    }

    void closingWithoutCaptureResetsTheGraph()
    {
        QVERIFY(m_applet->open());
        m_probe->send(picture(qRgb(10, 20, 30)));
        // Checked before closing, so that the invalid frame found afterwards is known to come from
        // the reset and not from a frame that never arrived.
        QVERIFY(m_graph->input()->frame().isValid());
        QVERIFY(m_applet->close());
        QVERIFY(!m_graph->input()->frame().isValid());
        QVERIFY(!m_graph->capture()->frame().isValid());
    }

    void buttonsReachTheApplet()
    {
        QSignalSpy pressed(m_applet.get(), SIGNAL(videoProbeButtonPressed(int)));
        QSignalSpy released(m_applet.get(), SIGNAL(videoProbeButtonReleased(int)));
        QVERIFY(m_applet->open());
        m_probe->press(2);
        m_probe->release(2);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toInt(), 2);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(0).toInt(), 2);
    }

    void secondProbeIgnored()
    {
        FakeProbe second;
        m_applet->handleDeviceInstalled(&second);
        QVERIFY(m_applet->open());
        QCOMPARE(m_probe->commands, QStringList{"start"});
        QVERIFY(second.commands.isEmpty());
        // Removing a probe that the applet does not use must leave the stream alone; removing its
        // own one ends it.
        m_applet->handleDeviceUninstalled(&second);
        QVERIFY(m_applet->isStreaming());
        m_applet->handleDeviceUninstalled(m_probe.get());
        QVERIFY(!m_applet->isStreaming());
        // The applet is still open here, so a successful lock shows that losing the device
        // released it, not close().
        Device<IVideoProbe> other(m_probe.get());
        QVERIFY(other.lock());
    }

    void simulatedProbeStreamsAndCaptures()
    {
        QPluginLoader loader(QStringLiteral(SIM_VIDEOPROBE_PLUGIN));
        auto* factory = qobject_cast<IDeviceFactory*>(loader.instance());
        QVERIFY2(factory, qPrintable(loader.errorString()));
        Settings settings(QStringLiteral("simvideoprobe.settings"));
        const int rate = 20;
        settings.setValue(QStringLiteral("frameRate"), rate);
        QVERIFY(factory->create(settings));
        AbstractDevice* probe = factory->device();
        QVERIFY(probe);
        install({probe});

        QSignalSpy output(m_graph->output(), SIGNAL(frameAvailable(QVideoFrame)));
        QVERIFY(m_applet->open());
        QVERIFY(m_applet->isStreaming());
        QElapsedTimer clock;
        clock.start();
        // Eleven frames span ten intervals. Each wait gives up after 5 s without a frame, and the
        // loop ends after 20 s in total.
        while (output.count() < 11 && clock.elapsed() < 20000)
            QVERIFY(output.wait(5000));
        const qint64 elapsed = clock.elapsed();
        // Paced by the configured rate: ten intervals of 50 ms cannot pass
        // in less than half that time unless the stream runs free. A stall
        // fails the bounded waits above.
        QVERIFY2(elapsed >= 10 * 1000 / rate / 2, qPrintable(QString::number(elapsed)));
        const QVideoFrame frame = output.last().at(0).value<QVideoFrame>();
        QCOMPARE(frame.size(), QSize(640, 480));
        QCOMPARE(frame.pixelFormat(), QVideoFrame::Format_RGB32);

        QSignalSpy captured(m_applet.get(), SIGNAL(captured(QImage)));
        m_applet->capture();
        QVERIFY(captured.wait(5000));
        const QImage image = captured.at(0).at(0).value<QImage>();
        QCOMPARE(image.size(), QSize(640, 480));
        // The core is bright, the ferrule dark.
        QVERIFY(qGray(image.pixel(320, 240)) > 200);
        QVERIFY(qGray(image.pixel(10, 10)) < 60);

        QSignalSpy pressed(m_applet.get(), SIGNAL(videoProbeButtonPressed(int)));
        // Called by name through the meta-object, since the test knows the plug-in's device just
        // as an AbstractDevice.
        QVERIFY(QMetaObject::invokeMethod(probe, "pressButton", Q_ARG(int, 1)));
        QCOMPARE(pressed.count(), 1);

        QVERIFY(m_applet->close());
        Device<IVideoProbe> handle(probe);
        QVERIFY(handle.boundInterface());
        QVERIFY(!handle.boundInterface()->isStreaming());
        // The applet is deleted before the factory is told to destroy, so it does not outlive its
        // device. The reset in cleanup() then finds a null pointer.
        m_applet.reset();
        factory->destroy();
    }
};

CORVANE_TEST_MAIN(TestVideoProbeApplet)
#include "tst_videoprobeapplet.moc"

// The simulated fibre inspection probe: while started it streams RGB32
// frames of 640 x 480 showing a connector end face (a bright core inside the
// cladding on a dark ferrule, with seeded dust specks and a scratch) at the
// frame rate of its settings, and it presses and releases its buttons on
// request (the invokable pressButton(int) and releaseButton(int)).
//
// Plug-in settings (loader variables): "frameRate" (frames per second, 1 to
// 60, 15), "seed" (the dust and scratch, 7).

#include "SimDeviceFactory.h"

#include "corvane/lib/device/IVideoProbe.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QVideoFrame>

#include <cmath>

namespace {

QImage endFace(quint32 seed)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(38, 36, 34)); // ferrule
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(320, 240);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 118, 112)); // cladding
    painter.drawEllipse(centre, 150, 150);
    QRadialGradient glow(centre, 16);
    glow.setColorAt(0, QColor(250, 250, 245));
    glow.setColorAt(1, QColor(200, 200, 190));
    painter.setBrush(glow); // core
    painter.drawEllipse(centre, 14, 14);

    QRandomGenerator random(seed);
    for (int i = 0; i < 24; ++i) {
        const qreal angle = random.bounded(6.2831853);
        const qreal distance = random.bounded(140.0);
        const QPointF speck = centre + QPointF(distance * std::cos(angle), distance * std::sin(angle));
        const int grey = random.bounded(2) ? 20 : 230;
        painter.setBrush(QColor(grey, grey, grey));
        painter.drawEllipse(speck, 1.0 + random.bounded(3.0), 1.0 + random.bounded(3.0));
    }
    painter.setPen(QPen(QColor(70, 68, 64), 2.0));
    const qreal y = 160 + random.bounded(160.0);
    painter.drawLine(QPointF(200, y - 60), QPointF(440, y + 40));
    return picture;
}

class SimVideoProbe : public Tessary::Sim::SimModule, public Corvane::Implements<Corvane::IVideoProbe>
{
    Q_OBJECT

public:
    explicit SimVideoProbe(const Corvane::Settings& settings)
        : SimModule(settings)
        , m_picture(endFace(settings.value(QStringLiteral("seed"), 7).toUInt()))
    {
        Corvane::Interface<Corvane::IVideoProbe>::bind(this);
        const int rate = qBound(1, settings.value(QStringLiteral("frameRate"), 15).toInt(), 60);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1000 / rate);
        connect(&m_timer, &QTimer::timeout, this, &SimVideoProbe::sendFrame);
    }

    void start() override
    {
        if (m_timer.isActive())
            return;
        m_timer.start();
        emit started();
    }
    void stop() override
    {
        if (!m_timer.isActive())
            return;
        m_timer.stop();
        emit stopped();
    }
    bool isStreaming() const override { return m_timer.isActive(); }

    Q_INVOKABLE void pressButton(int button) { emit buttonPressed(button); }
    Q_INVOKABLE void releaseButton(int button) { emit buttonReleased(button); }

signals:
    void started();
    void stopped();
    void frameAvailable(const QVideoFrame& frame);
    void buttonPressed(int button);
    void buttonReleased(int button);

protected:
    bool performShutdown() override
    {
        stop();
        return true;
    }

private:
    // Frames share the one picture; a node that changes a frame copies it.
    void sendFrame() { emit frameAvailable(QVideoFrame(m_picture)); }

    const QImage m_picture;
    QTimer m_timer;
};

} // namespace

class SimVideoProbeFactory : public Tessary::Sim::SimDeviceFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IDEVICEFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IDeviceFactory)

protected:
    Corvane::AbstractDevice* build(const Corvane::Settings& settings) override { return new SimVideoProbe(settings); }
};

#include "SimVideoProbe.moc"

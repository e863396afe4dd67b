// HairlineRaster sets the pixels Qt's raster engine sets for an aliased
// cosmetic hairline along an open polyline: every case is drawn both ways
// and compared pixel for pixel, for lines that meet the engine's rounding
// and join rules (column and row edges, reversals, flat runs, lines that
// leave the device, dense noisy traces), with both hairline widths, both
// cap kinds and the plot's flipped, fractionally placed transformations.

#include "UiTestMain.h"

#include "corvane/lib/ui/widget/traceview/HairlineRaster.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <random>
#include <vector>

using namespace Corvane;

Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {

using Points = std::vector<QPointF>;

const QSize device(160, 100);
const QRgb pen = qRgb(0xff, 0xff, 0x40);

/// Seeded families of polylines, in device pixels before the transformation.
Points generated(const QString& family, unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Points points;
    double x = 5 + unit(random) * 20;
    double y = 10 + unit(random) * 80;
    for (int i = 0; i < count; ++i) {
        points.emplace_back(x, y);
        if (family == QLatin1String("anywhere")) {
            // Long lines in every direction, many of them leaving the device.
            x = unit(random) * (device.width() + 60) - 30;
            y = unit(random) * (device.height() + 60) - 30;
        } else if (family == QLatin1String("noise")) {
            // An OTDR trace's far end at fit-all: hundreds of samples per
            // pixel column, each a few rows away from the last.
            x += unit(random) * 0.004;
            y = 50 + (unit(random) - 0.5) * 60;
        } else if (family == QLatin1String("dense")) {
            // Samples closer than a 64th of a pixel, drifting.
            x += unit(random) * 0.02;
            y += (unit(random) - 0.5) * 0.1;
        } else if (family == QLatin1String("steps")) {
            // On the half-pixel grid, where rounding ties are decided.
            x += std::floor(unit(random) * 3) * 0.5;
            y += std::floor((unit(random) - 0.5) * 7) * 0.5;
        } else if (family == QLatin1String("edges")) {
            // Within a 64th of pixel column edges and centres.
            const double offsets[] = {-1.0 / 64, 0.0, 1.0 / 64, 0.5 - 1.0 / 64, 0.5, 0.5 + 1.0 / 64};
            x = std::floor(x) + (unit(random) < 0.3 ? 1 : 0) + offsets[random() % 6];
            y += (unit(random) - 0.5) * 9;
        } else if (family == QLatin1String("wander")) {
            // Short lines turning back and forth on both axes.
            x += (unit(random) - 0.3) * 2.5;
            y += (unit(random) - 0.5) * 2.5;
        }
        if (family != QLatin1String("anywhere"))
            y = std::max(-20.0, std::min(120.0, y));
    }
    return points;
}

/// A column of samples: down, up and down again in one pixel column with
/// the extremes at its first and last samples, then on to the next columns.
Points zigzagColumns()
{
    Points points;
    for (int column = 0; column < 12; ++column) {
        const double left = 20 + column;
        points.emplace_back(left + 0.02, 30 + column);
        points.emplace_back(left + 0.3, 70);
        points.emplace_back(left + 0.5, 40);
        points.emplace_back(left + 0.7, 60);
        points.emplace_back(left + 0.98, 25 + 2 * column);
    }
    return points;
}

/// Runs of equal samples, as a flat trace stored in whole hundredths of a dB.
Points flatRuns()
{
    Points points;
    for (int i = 0; i < 400; ++i)
        points.emplace_back(10 + i * 0.3, 40 + std::floor(i / 37) * 0.25 + ((i % 53) == 0 ? 6 : 0));
    return points;
}

/// One spike of a single sample every few columns, up and down.
Points spikes()
{
    Points points;
    for (int i = 0; i < 3000; ++i) {
        const double x = 5 + i * 0.05;
        const double y = 50 + ((i % 211) == 0 ? ((i / 211) % 2 ? 35 : -35) : 0.3 * std::sin(i * 0.1));
        points.emplace_back(x, y);
    }
    return points;
}

QPainterPath pathThrough(const Points& points)
{
    QPainterPath path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

/// The points the path keeps: it drops a point equal to the one before.
Points pointsOf(const QPainterPath& path)
{
    Points points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i));
    return points;
}

QImage drawnByTheEngine(const QPainterPath& path, const QTransform& transform, qreal width, Qt::PenCapStyle cap)
{
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPen hairline(QColor(pen), width);
    hairline.setCosmetic(true);
    hairline.setCapStyle(cap);
    QPainter painter(&image);
    painter.setPen(hairline);
    painter.setTransform(transform);
    painter.drawPath(path);
    return image;
}

} // namespace

class TestHairlineRaster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!HairlineRaster::followsTheEngine())
            QSKIP("The Qt in use strokes hairlines by other rules than Qt 5.15's; the curve draws them through Qt");
    }

    void setsTheEnginesPixels_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("cap");

        const QTransform none;
        // The plot's: y grows upwards, the window sits at a fractional place.
        const QTransform plot(1, 0, 0, -1, 0.37, 99.81);
        const QTransform scaled(1.7, 0, 0, -0.6, -3.2, 80.05);
        const int square = Qt::SquareCap;
        const int flat = Qt::FlatCap;

        QTest::newRow("one steep line") << Points{{10.3, 5.2}, {14.9, 80.7}} << none << 0.0 << square;
        QTest::newRow("one flat line") << Points{{3.6, 40.1}, {150.2, 47.9}} << none << 1.0 << square;
        QTest::newRow("one line at 45 degrees, flat caps") << Points{{10.5, 10.5}, {70.5, 70.5}} << none << 0.0 << flat;
        QTest::newRow("turning back vertically") << Points{{20.2, 10.1}, {20.6, 60.3}, {20.9, 30.4}, {21.3, 70.8}} << none
                                                 << 0.0 << square;
        QTest::newRow("turning back horizontally") << Points{{10.1, 20.2}, {60.7, 20.9}, {30.3, 21.4}, {80.2, 22.6}}
                                                   << none << 1.0 << square;
        QTest::newRow("zig-zag in single columns") << zigzagColumns() << none << 0.0 << square;
        QTest::newRow("zig-zag in single columns, plot transformation") << zigzagColumns() << plot << 1.0 << square;
        QTest::newRow("flat runs") << flatRuns() << plot << 0.0 << square;
        QTest::newRow("flat runs, flat caps") << flatRuns() << scaled << 1.0 << flat;
        QTest::newRow("one-sample spikes") << spikes() << plot << 0.0 << square;
        QTest::newRow("one-sample spikes, scaled") << spikes() << scaled << 1.0 << square;
        QTest::newRow("leaving and entering the device")
            << Points{{-40, 50}, {30.2, 50.7}, {80.4, -30}, {90.6, 140}, {200, 60.3}, {120.1, 40.2}, {170, -5}}
            << none << 0.0 << square;
        QTest::newRow("starting and ending outside, flat caps")
            << Points{{-10.4, -7.3}, {50.5, 20.5}, {90.1, 20.8}, {165.3, 101.2}} << plot << 1.0 << flat;
        QTest::newRow("ending where it starts but one sample") << Points{{10, 10}, {50.3, 60.2}, {90.7, 10.4}, {10, 10.001}}
                                                              << none << 0.0 << square;

        const struct
        {
            const char* family;
            int count;
        } families[] = {{"anywhere", 40}, {"noise", 30000}, {"dense", 6000}, {"steps", 300}, {"edges", 400}, {"wander", 500}};
        for (const auto& f : families) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                const QTransform transform = seed % 2 ? plot : (seed == 2 ? none : scaled);
                const qreal width = seed <= 2 ? 0.0 : 1.0;
                const int cap = seed == 4 ? flat : square;
                QTest::addRow("%s, seed %u", f.family, seed)
                    << generated(QLatin1String(f.family), seed, f.count) << transform << width << cap;
            }
        }
    }

    void setsTheEnginesPixels()
    {
        QFETCH(Points, points);
        QFETCH(QTransform, transform);
        QFETCH(qreal, width);
        QFETCH(int, cap);

        const QPainterPath path = pathThrough(points);
        const QImage engine = drawnByTheEngine(path, transform, width, Qt::PenCapStyle(cap));
        const Points kept = pointsOf(path);
        QImage raster(device, QImage::Format_ARGB32_Premultiplied);
        raster.fill(Qt::transparent);
        HairlineRaster hairline(&raster, pen);
        QVERIFY(hairline.strokePolyline(kept.data(), int(kept.size()), transform, cap != Qt::FlatCap));
        QImage composed(device, QImage::Format_ARGB32_Premultiplied);
        composed.fill(Qt::black);
        QPainter(&composed).drawImage(0, 0, raster);

        int drawn = 0;
        int differing = 0;
        QPoint firstDifference;
        QRect bounds;
        for (int y = 0; y < device.height(); ++y) {
            for (int x = 0; x < device.width(); ++x) {
                const QRgb expected = engine.pixel(x, y);
                if (expected != qRgb(0, 0, 0)) {
                    ++drawn;
                    bounds |= QRect(x, y, 1, 1);
                }
                if (composed.pixel(x, y) != expected && differing++ == 0)
                    firstDifference = QPoint(x, y);
            }
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2 pixels differ, the first at (%3, %4)")
                                                .arg(differing)
                                                .arg(drawn)
                                                .arg(firstDifference.x())
                                                .arg(firstDifference.y())));
        QVERIFY2(drawn >= 10, qPrintable(QString::number(drawn)));
        // The touched rectangle holds every pixel set.
        QVERIFY(hairline.touched().contains(bounds));
    }

    void refusesWhatTheEngineDrawsOtherwise_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QTransform>("transform");
        QTest::newRow("one point") << Points{{10, 10}} << QTransform();
        QTest::newRow("closed polyline") << Points{{10, 10}, {50.3, 60.2}, {90.7, 10.4}, {10, 10}} << QTransform();
        QTest::newRow("rotated") << Points{{10, 10}, {50.3, 60.2}} << QTransform().rotate(10);
    }

    void refusesWhatTheEngineDrawsOtherwise()
    {
        QFETCH(Points, points);
        QFETCH(QTransform, transform);
        QImage raster(device, QImage::Format_ARGB32_Premultiplied);
        raster.fill(Qt::transparent);
        HairlineRaster hairline(&raster, pen);
        QVERIFY(!hairline.strokePolyline(points.data(), int(points.size()), transform, true));
        QVERIFY(hairline.touched().isEmpty());
        QImage clear(device, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QCOMPARE(raster, clear);
    }
};

CORVANE_UI_TEST_MAIN(TestHairlineRaster)
#include "tst_hairlineraster.moc"

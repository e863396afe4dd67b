// The start-up's image reading: a PNG is read without Qt's image-format
// plug-ins, anything else the general way, and the plug-ins that the screens
// need later load on a thread of their own and work on the GUI thread.
//
// The cases run in the order written: the first needs a process in which no
// image-format plug-in is loaded yet, the second loads them.

#include "tessary/app/StartupImages.h"

#include <QtTest>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QIconEnginePlugin>
#include <QImage>
#include <QImageIOPlugin>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <thread>

namespace {

// 3 x 2 pixels: red, green, blue over yellow, cyan, magenta.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00"
    "\x03\x00\x00\x00\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d\x00\x00\x00\x15\x49"
    "\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\x00\xc1\xff\x81\xd4\x7f\x20\xf1\x1f"
    "\x00\x4a\xc9\x08\xf8\xee\x68\x40\xb6\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82";

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The plug-in files of @p kind ("imageformats", "iconengines") in Qt's
// library paths whose interface is @p iid and, when @p key is given, whose
// keys name it.
QStringList pluginFiles(const QString& kind, const QString& iid, const QString& key = QString())
{
    QStringList found;
    for (const QString& directory : QCoreApplication::libraryPaths()) {
        for (const QFileInfo& file : QDir(directory + QLatin1Char('/') + kind).entryInfoList(QDir::Files)) {
            const QJsonObject data = QPluginLoader(file.absoluteFilePath()).metaData();
            const QJsonArray keys =
                data.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
            if (data.value(QLatin1String("IID")).toString() == iid && (key.isEmpty() || keys.contains(key)))
                found.append(file.canonicalFilePath());
        }
    }
    return found;
}

// Which of @p files the process has mapped.
QStringList mapped(const QStringList& files)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLocal8Bit(maps.readAll());
    QStringList result;
    for (const QString& file : files) {
        if (text.contains(file))
            result.append(file);
    }
    return result;
}

QStringList imagePlugins()
{
    return pluginFiles(QStringLiteral("imageformats"), QStringLiteral(QImageIOHandlerFactoryInterface_iid));
}

QStringList svgIconEngines()
{
    return pluginFiles(QStringLiteral("iconengines"), QStringLiteral(QIconEngineFactoryInterface_iid),
                       QStringLiteral("svg"));
}

} // namespace

class TestStartupImages : public QObject
{
    Q_OBJECT

private slots:
    void pngIsReadWithoutImagePlugins()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("splash.png"));
        QVERIFY(write(path, QByteArray(kPng, sizeof kPng - 1)));

        const QImage image = Tessary::StartupImages::readPng(path).toImage();
        QCOMPARE(image.size(), QSize(3, 2));
        QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(2, 0)), QColor(Qt::blue));
        QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::cyan));
        QCOMPARE(mapped(imagePlugins()), QStringList());
    }

    void pluginsLoadOnAnotherThreadAndServeTheGuiThread()
    {
        const QStringList images = imagePlugins();
        const QStringList engines = svgIconEngines();
        if (images.isEmpty() && engines.isEmpty())
            QSKIP("Qt has no image-format plug-in and no SVG icon engine here");
        QCOMPARE(mapped(images), QStringList());
        QCOMPARE(mapped(engines), QStringList());

        std::thread helper(&Tessary::StartupImages::loadPlugins);
        helper.join();
        QCOMPARE(mapped(images), images);
        QCOMPARE(mapped(engines), engines);

        if (engines.isEmpty())
            return;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString svg = dir.filePath(QStringLiteral("square.svg"));
        QVERIFY(write(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                           "<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>"));
        const QImage drawn = QIcon(svg).pixmap(QSize(16, 16)).toImage();
        QCOMPARE(drawn.size(), QSize(16, 16));
        QCOMPARE(QColor(drawn.pixel(8, 8)), QColor(Qt::red));
    }

    void otherFilesAreReadTheGeneralWay()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Named like the splash image, holding a bitmap.
        const QString path = dir.filePath(QStringLiteral("splash.png"));
        QImage bitmap(4, 3, QImage::Format_RGB32);
        bitmap.fill(QColor(Qt::green));
        QVERIFY(bitmap.save(path, "BMP"));

        const QImage image = Tessary::StartupImages::readPng(path).toImage();
        QCOMPARE(image.size(), QSize(4, 3));
        QCOMPARE(QColor(image.pixel(3, 2)), QColor(Qt::green));

        QVERIFY(Tessary::StartupImages::readPng(dir.filePath(QStringLiteral("missing.png"))).isNull());
    }
};

QTEST_MAIN(TestStartupImages)
#include "tst_startupimages.moc"

#include "tessary/app/StartupImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIconEnginePlugin>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QPluginLoader>
#include <QString>

namespace Tessary {

namespace StartupImages {

QPixmap readPng(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QImageReader png(&file, "png");
        png.setAutoDetectImageFormat(false);
        const QImage image = png.read();
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    return QPixmap(path);
}

void loadPlugins()
{
    // Asks every image-format plug-in what it reads, which loads them all.
    QImageReader::supportedImageFormats();
    // Loaded here, the engine is made on the GUI thread when the first icon
    // asks for it; the loader shares the library with Qt's own.
    for (const QString& directory : QCoreApplication::libraryPaths()) {
        const QFileInfoList files = QDir(directory + QStringLiteral("/iconengines")).entryInfoList(QDir::Files);
        for (const QFileInfo& file : files) {
            QPluginLoader loader(file.absoluteFilePath());
            const QJsonObject data = loader.metaData();
            const QJsonArray keys =
                data.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
            if (data.value(QLatin1String("IID")).toString() == QLatin1String(QIconEngineFactoryInterface_iid)
                && keys.contains(QLatin1String("svg")))
                loader.load();
        }
    }
}

} // namespace StartupImages

} // namespace Tessary

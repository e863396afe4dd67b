#include "corvane/lib/core/FileSystemPlace.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSharedData>

namespace Corvane {

class FileSystemPlaceData : public QSharedData
{
public:
    QString name;
    QUrl url;
};

FileSystemPlace::FileSystemPlace()
    : d(new FileSystemPlaceData)
{
    registerMetaType();
}

FileSystemPlace::FileSystemPlace(const QString& name, const QString& url)
    : FileSystemPlace(name, QUrl::fromUserInput(url))
{
}

FileSystemPlace::FileSystemPlace(const QString& name, const QUrl& url)
    : d(new FileSystemPlaceData)
{
    registerMetaType();
    d->name = name;
    d->url = url;
}

FileSystemPlace::FileSystemPlace(const QString& url)
    : FileSystemPlace(QUrl::fromUserInput(url))
{
}

FileSystemPlace::FileSystemPlace(const QUrl& url)
    : d(new FileSystemPlaceData)
{
    registerMetaType();
    d->url = url;
    setNameFromUrl();
}

FileSystemPlace::FileSystemPlace(const FileSystemPlace& other)
    : d(other.d)
{
    registerMetaType();
}

FileSystemPlace& FileSystemPlace::operator=(const FileSystemPlace& other) = default;

FileSystemPlace::~FileSystemPlace() = default;

QString FileSystemPlace::name() const
{
    return d->name;
}

void FileSystemPlace::setName(const QString& name)
{
    d->name = name;
}

QUrl FileSystemPlace::url() const
{
    return d->url;
}

void FileSystemPlace::setUrl(const QUrl& url)
{
    d->url = url;
}

bool FileSystemPlace::isUsable() const
{
    return !d->name.isEmpty() && d->url.isValid();
}

void FileSystemPlace::setNameFromUrl()
{
    if (d->url.isValid())
        setName(createNameFromUrl());
}

QString FileSystemPlace::createNameFromUrl() const
{
    if (!d->url.isValid())
        return QString();
    if (d->url.scheme() == QLatin1String("file"))
        return QFileInfo(d->url.toLocalFile()).baseName();
    return d->url.adjusted(QUrl::RemoveAuthority | QUrl::StripTrailingSlash).toString();
}

QString FileSystemPlace::rootPath() const
{
    if (!isUsable())
        return QString();
    const QString path = d->url.path();
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

namespace {

// Whether the cleaned path is the root or lies below it, by whole components.
bool liesIn(const QString& cleaned, const QString& root)
{
    if (root.isEmpty() || !cleaned.startsWith(root))
        return false;
    return cleaned.size() == root.size() || root.endsWith(QLatin1Char('/')) || cleaned.at(root.size()) == QLatin1Char('/');
}

} // namespace

bool FileSystemPlace::isRelativePath(const QString& path) const
{
    return !path.isEmpty() && liesIn(QDir::cleanPath(path), rootPath());
}

QString FileSystemPlace::formatRelativePath(const QString& path) const
{
    if (!isRelativePath(path))
        return QString();
    const QString root = rootPath();
    QString below = QDir::cleanPath(path).mid(root.size());
    if (root.endsWith(QLatin1Char('/')) && !below.isEmpty())
        below.prepend(QLatin1Char('/'));
    return d->name + QLatin1Char(':') + below;
}

QString FileSystemPlace::toAbsolutePath(const QString& text) const
{
    if (text.isEmpty())
        return QString();
    const QString root = rootPath();
    if (root.isEmpty())
        return QString();
    const QString placeName = parsePlaceName(text);
    if (!placeName.isEmpty() && placeName != d->name)
        return QString();
    const QString absolute = QDir::cleanPath(root + QLatin1Char('/') + parsePath(text));
    return liesIn(absolute, root) ? absolute : QString();
}

QString FileSystemPlace::toString() const
{
    return d->name + QStringLiteral(": ") + d->url.toString();
}

QString FileSystemPlace::parsePlaceName(const QString& text)
{
    static const QRegularExpression expression(QStringLiteral("^(\\w+):/.*"));
    const QRegularExpressionMatch match = expression.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString FileSystemPlace::parsePath(const QString& text)
{
    static const QRegularExpression expression(QStringLiteral("(?:(/.*)+)"));
    const QRegularExpressionMatch match = expression.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool FileSystemPlace::parse(const QString& text, QString& name, QString& path)
{
    name = parsePlaceName(text);
    path = parsePath(text);
    return !name.isEmpty() && !path.isEmpty();
}

void FileSystemPlace::registerMetaType()
{
    static const int id = [] {
        const int type = qRegisterMetaType<FileSystemPlace>("Corvane::FileSystemPlace");
        qRegisterMetaType<FileSystemPlace>("FileSystemPlace");
        qRegisterMetaTypeStreamOperators<FileSystemPlace>("FileSystemPlace");
        return type;
    }();
    Q_UNUSED(id)
}

uint qHash(const FileSystemPlace& place, uint seed)
{
    const uint h = qHash(place.url().toEncoded(QUrl::FormattingOptions(0x100)), seed);
    return qHash(place.name(), seed) ^ ((h >> 16) | (h << 16));
}

QDataStream& operator<<(QDataStream& stream, const FileSystemPlace& place)
{
    const QUrl url = place.url();
    stream << place.name() << (url.isEmpty() ? QByteArray() : url.toEncoded());
    return stream;
}

QDataStream& operator>>(QDataStream& stream, FileSystemPlace& place)
{
    QString name;
    QByteArray url;
    stream >> name >> url;
    if (stream.status() != QDataStream::Ok)
        return stream;
    place.setName(name);
    place.setUrl(QUrl::fromEncoded(url));
    return stream;
}

FileSystemPlaceList::FileSystemPlaceList(const QList<FileSystemPlace>& places)
    : QList<FileSystemPlace>(places)
{
}

bool FileSystemPlaceList::isRelativePath(const QString& path) const
{
    return findRelativeTo(path) >= 0;
}

QString FileSystemPlaceList::formatRelativePath(const QString& path) const
{
    const int index = findRelativeTo(path);
    return index < 0 ? QString() : at(index).formatRelativePath(path);
}

QString FileSystemPlaceList::toAbsolutePath(const QString& text) const
{
    for (const FileSystemPlace& place : *this) {
        const QString path = place.toAbsolutePath(text);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

int FileSystemPlaceList::findRelativeTo(const QString& path) const
{
    if (path.isEmpty())
        return -1;
    for (int i = 0; i < size(); ++i) {
        if (at(i).isRelativePath(path))
            return i;
    }
    return -1;
}

} // namespace Corvane

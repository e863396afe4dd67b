#pragma once
// Thread: any; a value copied between threads, one copy changed by one thread at a time.

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QDataStream;
QT_END_NAMESPACE

namespace Corvane {

class FileSystemPlaceData;

/**
 * A named storage place: a display name and the URL of its root (a local
 * file URL for real places). A path inside the place has the relative form
 * "name:/path below the place" ("mmc:/data/x.sor" for "/media/mmc/data/x.sor"
 * in the place "mmc" at "/media/mmc").
 *
 * A place contains a path only by whole components: "/media/usb2/a" does not
 * lie inside "/media/usb". A relative text never resolves to a path outside
 * its place ("mmc:/../../etc/passwd" resolves to nothing).
 *
 * A place is usable when its name is not empty and its URL is valid; an
 * unusable place contains nothing and resolves nothing. Implicitly shared.
 * Registered as the meta type "Corvane::FileSystemPlace" (alias
 * "FileSystemPlace") with its stream operators, so it can be kept in
 * settings.
 */
class CORVANE_EXPORT FileSystemPlace
{
public:
    FileSystemPlace();
    FileSystemPlace(const QString& name, const QString& url);
    FileSystemPlace(const QString& name, const QUrl& url);
    explicit FileSystemPlace(const QString& url);
    explicit FileSystemPlace(const QUrl& url);
    FileSystemPlace(const FileSystemPlace& other);
    FileSystemPlace& operator=(const FileSystemPlace& other);
    ~FileSystemPlace();

    QString name() const;
    void setName(const QString& name);
    QUrl url() const;
    void setUrl(const QUrl& url);

    bool isUsable() const;

    /// Names the place after its URL (the base name of a local directory).
    void setNameFromUrl();
    QString createNameFromUrl() const;

    bool isRelativePath(const QString& path) const;
    /// "name:" and the cleaned path below the place; empty outside it.
    QString formatRelativePath(const QString& path) const;
    /// The absolute path of a relative text of this place, or of a path
    /// text without a place name; empty when it would leave the place.
    QString toAbsolutePath(const QString& text) const;

    /// "name: url".
    QString toString() const;

    static QString parsePlaceName(const QString& text);
    static QString parsePath(const QString& text);
    /// Both parts of a relative text; true only when both are non-empty.
    static bool parse(const QString& text, QString& name, QString& path);

    static void registerMetaType();

private:
    /// The place's directory, cleaned; empty for an unusable place.
    QString rootPath() const;

    QSharedDataPointer<FileSystemPlaceData> d;
};

CORVANE_EXPORT uint qHash(const FileSystemPlace& place, uint seed = 0);
CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const FileSystemPlace& place);
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, FileSystemPlace& place);

/// Places in the order of whoever filled the list; every lookup takes the
/// first place that matches.
class CORVANE_EXPORT FileSystemPlaceList : public QList<FileSystemPlace>
{
public:
    FileSystemPlaceList() = default;
    FileSystemPlaceList(const QList<FileSystemPlace>& places);

    bool isRelativePath(const QString& path) const;
    QString formatRelativePath(const QString& path) const;
    QString toAbsolutePath(const QString& text) const;
    /// Index of the first place that contains the path; -1 for none.
    int findRelativeTo(const QString& path) const;
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::FileSystemPlace)

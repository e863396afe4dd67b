#include "corvane/lib/core/FileSystemPlace.h"
#include "corvane/lib/core/MountTable.h"
#include "corvane/lib/core/SystemPath.h"

#include "TestMain.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

using Corvane::FileSystemPlace;
using Corvane::FileSystemPlaceList;

class TestFileSystemPlace : public QObject
{
    Q_OBJECT

private slots:
    void construction_data()
    {
        QTest::addColumn<FileSystemPlace>("place");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("from a directory") << FileSystemPlace(QStringLiteral("/media/usb")) << "usb"
                                          << "usb: file:///media/usb";
        QTest::newRow("named") << FileSystemPlace(QStringLiteral("Data"), QStringLiteral("/media/mmc/data")) << "Data"
                               << "Data: file:///media/mmc/data";
        QTest::newRow("dotted directory") << FileSystemPlace(QStringLiteral("/media/card.1")) << "card"
                                          << "card: file:///media/card.1";
        QTest::newRow("trailing slash") << FileSystemPlace(QUrl(QStringLiteral("file:///media/usb/"))) << ""
                                        << ": file:///media/usb/";
        QTest::newRow("other scheme") << FileSystemPlace(QUrl(QStringLiteral("ftp://user:pw@host:21/pub/")))
                                      << "ftp:/pub" << "ftp:/pub: ftp://user:pw@host:21/pub/";
    }
    void construction()
    {
        QFETCH(FileSystemPlace, place);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(place.name(), name);
        QCOMPARE(place.toString(), text);
    }

    void relativePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("relative");
        QTest::newRow("file below") << "/media/mmc/data/x.sor" << true << "mmc:/data/x.sor";
        QTest::newRow("the place itself") << "/media/mmc" << true << "mmc:";
        QTest::newRow("with a trailing slash") << "/media/mmc/" << true << "mmc:";
        QTest::newRow("unclean inside") << "/media/mmc//data/./y/../x.sor" << true << "mmc:/data/x.sor";
        QTest::newRow("sibling with the same prefix") << "/media/mmc2/a" << false << "";
        QTest::newRow("other place") << "/media/usb/x" << false << "";
        QTest::newRow("climbing out") << "/media/mmc/../usb/x" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void relativePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QFETCH(QString, relative);
        const FileSystemPlace mmc(QStringLiteral("mmc"), QStringLiteral("/media/mmc"));
        QCOMPARE(mmc.isRelativePath(path), inside);
        QCOMPARE(mmc.formatRelativePath(path), relative);
        if (inside)
            QCOMPARE(mmc.toAbsolutePath(relative), QDir::cleanPath(path));
    }

    void absolutePaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("absolute");
        QTest::newRow("relative text") << "mmc:/data/x.sor" << "/media/mmc/data/x.sor";
        QTest::newRow("the place") << "mmc:" << "/media/mmc";
        QTest::newRow("plain path") << "/x" << "/media/mmc/x";
        QTest::newRow("name with a blank") << "SD Card:/x" << "/media/mmc/x";
        QTest::newRow("another place") << "usb:/a.sor" << "";
        QTest::newRow("leaving the place") << "mmc:/../../etc/passwd" << "";
        QTest::newRow("leaving by a plain path") << "/../mmc2/x" << "";
        QTest::newRow("empty") << "" << "";
    }
    void absolutePaths()
    {
        QFETCH(QString, text);
        QFETCH(QString, absolute);
        const FileSystemPlace mmc(QStringLiteral("mmc"), QStringLiteral("/media/mmc"));
        QCOMPARE(mmc.toAbsolutePath(text), absolute);
    }

    void unusablePlaceResolvesNothing_data()
    {
        QTest::addColumn<FileSystemPlace>("place");
        QTest::newRow("default") << FileSystemPlace();
        QTest::newRow("empty name") << FileSystemPlace(QString(), QStringLiteral("/media/mmc"));
    }
    void unusablePlaceResolvesNothing()
    {
        QFETCH(FileSystemPlace, place);
        QVERIFY(!place.isRelativePath(QStringLiteral("/media/mmc/x")));
        QVERIFY(place.formatRelativePath(QStringLiteral("/media/mmc/x")).isEmpty());
        QVERIFY(place.toAbsolutePath(QStringLiteral("mmc:/x")).isEmpty());
        QVERIFY(place.toAbsolutePath(QStringLiteral("/x")).isEmpty());
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("complete");
        QTest::newRow("relative") << "mmc:/data" << "mmc" << "/data" << true;
        QTest::newRow("plain") << "/data" << "" << "/data" << false;
        QTest::newRow("place only") << "mmc:" << "" << "" << false;
        QTest::newRow("blank in the name") << "SD Card:/x" << "" << "/x" << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(bool, complete);
        QString parsedName = QStringLiteral("x");
        QString parsedPath = QStringLiteral("x");
        QCOMPARE(FileSystemPlace::parse(text, parsedName, parsedPath), complete);
        QCOMPARE(parsedName, name);
        QCOMPARE(parsedPath, path);
    }

    void listTakesTheFirstMatchingPlace()
    {
        const FileSystemPlaceList places({FileSystemPlace(QStringLiteral("mmc"), QStringLiteral("/media/mmc")),
                                          FileSystemPlace(QStringLiteral("usb"), QStringLiteral("/media/usb")),
                                          FileSystemPlace(QStringLiteral("root"), QStringLiteral("/"))});
        QCOMPARE(places.toAbsolutePath(QStringLiteral("usb:/a")), QStringLiteral("/media/usb/a"));
        QCOMPARE(places.toAbsolutePath(QStringLiteral("/a")), QStringLiteral("/media/mmc/a"));
        QCOMPARE(places.formatRelativePath(QStringLiteral("/media/usb/b/c")), QStringLiteral("usb:/b/c"));
        QCOMPARE(places.formatRelativePath(QStringLiteral("/etc/x")), QStringLiteral("root:/etc/x"));
        QCOMPARE(places.findRelativeTo(QStringLiteral("/media/usb2/a")), 2);
        QCOMPARE(places.findRelativeTo(QString()), -1);
        QVERIFY(!places.isRelativePath(QString()));
    }

    void streamsAndSettings_data()
    {
        QTest::addColumn<FileSystemPlace>("place");
        QTest::newRow("usable") << FileSystemPlace(QStringLiteral("mmc"), QStringLiteral("/media/mmc"));
        QTest::newRow("null name") << FileSystemPlace(QString(), QUrl(QStringLiteral("file:///media/x")));
        QTest::newRow("default") << FileSystemPlace();
    }
    void streamsAndSettings()
    {
        QFETCH(FileSystemPlace, place);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << place;
        }
        if (place.name().isNull())
            QCOMPARE(bytes.left(4), QByteArray("\xff\xff\xff\xff", 4));
        FileSystemPlace back(QStringLiteral("other"), QStringLiteral("/other"));
        QDataStream in(bytes);
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(back.name(), place.name());
        QCOMPARE(back.name().isNull(), place.name().isNull());
        QCOMPARE(back.url(), place.url());

        // Kept in a settings file through its meta type.
        const QString file = QDir::current().filePath(QStringLiteral("places.ini"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("place"), QVariant::fromValue(place));
        }
        QSettings settings(file, QSettings::IniFormat);
        const FileSystemPlace stored = settings.value(QStringLiteral("place")).value<FileSystemPlace>();
        QCOMPARE(stored.name(), place.name());
        QCOMPARE(stored.url(), place.url());
    }

    void metaTypeNames()
    {
        FileSystemPlace place;
        QCOMPARE(QMetaType::type("Corvane::FileSystemPlace"), qMetaTypeId<FileSystemPlace>());
        QCOMPARE(QMetaType::type("FileSystemPlace"), qMetaTypeId<FileSystemPlace>());
    }

    void copiesShareUntilChanged()
    {
        const FileSystemPlace a(QStringLiteral("mmc"), QStringLiteral("/media/mmc"));
        FileSystemPlace b = a;
        b.setName(QStringLiteral("card"));
        QCOMPARE(a.name(), QStringLiteral("mmc"));
        QCOMPARE(b.name(), QStringLiteral("card"));
        QVERIFY(qHash(a) != qHash(b));
        QCOMPARE(qHash(a), qHash(FileSystemPlace(QStringLiteral("mmc"), QStringLiteral("/media/mmc"))));
    }

    // A storage place may be written while its folder is there and, where
    // the system's table of file systems mounts one on it, while that is
    // mounted (never here: a test mounts nothing).
    void placeProblems_data()
    {
        QTest::addColumn<QByteArray>("fstab");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("problem");
        QTest::newRow("plain folder") << QByteArray() << true << QString();
        QTest::newRow("gone") << QByteArray() << false << "the storage my stick is not there";
        QTest::newRow("listed, not mounted") << QByteArray("/dev/sda1\t/media/my\\040stick  vfat noauto 0 0\n")
                                             << true << "the storage my stick is not mounted";
        QTest::newRow("listed in a comment") << QByteArray("# /dev/sda1 /media/my\\040stick vfat noauto 0 0\n")
                                             << true << QString();
        QTest::newRow("another folder listed") << QByteArray("/dev/sda1 /media/usb vfat noauto 0 0\n") << true
                                               << QString();
    }

    void placeProblems()
    {
        QFETCH(QByteArray, fstab);
        QFETCH(bool, present);
        QFETCH(QString, problem);
        const QString place = Corvane::systemPath(QStringLiteral("/media/my stick"));
        const QString table = Corvane::systemPath(QStringLiteral("/etc/fstab"));
        QVERIFY(QDir().mkpath(QFileInfo(table).path()));
        QFile::remove(table);
        if (!fstab.isEmpty()) {
            QFile file(table);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fstab);
        }
        QDir(place).removeRecursively();
        if (present)
            QVERIFY(QDir().mkpath(place));
        QCOMPARE(Corvane::storagePlaceProblem(place), problem);
        QVERIFY(!Corvane::isMountPoint(place));
        QVERIFY(Corvane::isMountPoint(QStringLiteral("/proc")) || !QFileInfo(QStringLiteral("/proc/self")).exists());
        QDir(place).removeRecursively();
        QFile::remove(table);
    }
};

CORVANE_TEST_MAIN(TestFileSystemPlace)
#include "tst_filesystemplace.moc"

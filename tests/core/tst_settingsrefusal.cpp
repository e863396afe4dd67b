// Settings files the handle must leave alone: a file it cannot read as a
// whole (refused for every later handle too, as QSettings would hand a later
// reader an empty file), a link that leads out of its folder, and the lock
// file a killed save leaves behind; and a save that fails is told.

#include "corvane/lib/core/IniCodec.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/SettingsFiles.h"

#include "FullDisk.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Corvane::Settings;

namespace {

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int refusalsOf(const QString& fileName)
{
    int n = 0;
    for (const Corvane::SettingsRefusal& refusal : Corvane::refusedSettingsFiles())
        n += refusal.fileName == fileName ? 1 : 0;
    return n;
}

} // namespace

class TestSettingsRefusal : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_file;

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_file = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/app.settings");
    }

    // Every handle on a file that cannot be read starts empty, keeps its
    // values in memory and never writes the file; the refusal is recorded
    // once, with its reason.
    void unreadableFileIsNeverWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unclosed section") << QByteArray("[a]\nkey=1\n[broken\nother=2\n")
                                          << QStringLiteral("not a settings file");
        QTest::newRow("too long") << QByteArray("[a]\nkey=1\n;" + QByteArray(Corvane::Ini::MaxFileBytes, 'x') + "\n")
                                  << QStringLiteral("longer than 4194304 bytes");
    }
    void unreadableFileIsNeverWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(writeFile(m_file, content));
        for (int handle = 0; handle < 3; ++handle) {
            Settings settings(m_file);
            QVERIFY(settings.isValid());
            QVERIFY(settings.status() != QSettings::NoError);
            QVERIFY2(Corvane::settingsRefusalReason(settings).contains(reason),
                     qPrintable(Corvane::settingsRefusalReason(settings)));
            QCOMPARE(settings.value(QStringLiteral("a/key"), 7).toInt(), 7);
            settings.setValue(QStringLiteral("a/key"), 5);
            settings.setValue(QStringLiteral("b/c/d"), 6);
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 5);
            QCOMPARE(settings.rootedAt(QStringLiteral("b")).keys(), QStringList{QStringLiteral("c/d")});
            settings.remove(QStringLiteral("b"));
            QVERIFY(!settings.contains(QStringLiteral("b/c/d")));
            QVERIFY(Corvane::syncSettings(settings));
        }
        QCOMPARE(fileContent(m_file), content);
        QCOMPARE(refusalsOf(m_file), 1);
    }

    // A file mended by hand is read again by the next handle.
    void mendedFileIsReadAgain()
    {
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n[broken\n"));
        QVERIFY(Corvane::settingsRefusalReason(Settings(m_file)).size() > 0);
        QVERIFY(writeFile(m_file, "[a]\nkey=2\n[fixed]\nother=3\n"));
        Settings settings(m_file);
        QCOMPARE(settings.status(), QSettings::NoError);
        QVERIFY(Corvane::settingsRefusalReason(settings).isEmpty());
        QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 2);
        QCOMPARE(refusalsOf(m_file), 0);
    }

    // A link that leads out of the file's folder is not written through; a
    // link within the folder is an ordinary settings file.
    void linksOutOfTheFolderAreRefused()
    {
        const QString outside = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/outside");
        const QString inside = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/etc");
        QVERIFY(QDir().mkpath(outside) && QDir().mkpath(inside));
        const QByteArray passwd = "root:x:0:0:root:/root:/bin/sh\n";
        QVERIFY(writeFile(outside + QStringLiteral("/passwd"), passwd));
        const QString link = inside + QStringLiteral("/linked.settings");
        QVERIFY(QFile::link(outside + QStringLiteral("/passwd"), link));
        {
            Settings settings(link);
            QVERIFY(settings.isValid());
            QVERIFY2(Corvane::settingsRefusalReason(settings).contains(QStringLiteral("link")),
                     qPrintable(Corvane::settingsRefusalReason(settings)));
            settings.setValue(QStringLiteral("key"), 1);
            settings.sync();
        }
        QCOMPARE(fileContent(outside + QStringLiteral("/passwd")), passwd);
        QVERIFY(QFileInfo(link).isSymLink());

        const QString target = inside + QStringLiteral("/real.settings");
        QVERIFY(writeFile(target, "[a]\nkey=1\n"));
        const QString near = inside + QStringLiteral("/near.settings");
        QVERIFY(QFile::link(target, near));
        {
            Settings settings(near);
            QCOMPARE(settings.status(), QSettings::NoError);
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
            settings.setValue(QStringLiteral("a/key"), 2);
            QVERIFY(Corvane::syncSettings(settings));
        }
        QVERIFY(fileContent(target).contains("key=2"));
    }

    void linkChecks_data()
    {
        QTest::addColumn<QString>("linkTarget"); // relative to the temporary folder; "" for no link
        QTest::addColumn<bool>("leaves");
        QTest::newRow("no link") << QString() << false;
        QTest::newRow("same folder") << QStringLiteral("etc/other") << false;
        QTest::newRow("subfolder") << QStringLiteral("etc/sub/other") << false;
        QTest::newRow("other folder") << QStringLiteral("outside/other") << true;
        QTest::newRow("parent folder") << QStringLiteral("other") << true;
        QTest::newRow("dangling, outside") << QStringLiteral("outside/missing") << true;
        QTest::newRow("chain leaving and coming back") << QStringLiteral("outside/hop") << true;
    }
    void linkChecks()
    {
        QFETCH(QString, linkTarget);
        QFETCH(bool, leaves);
        const QString top = QFileInfo(m_dir->path()).canonicalFilePath();
        for (const char* folder : {"etc/sub", "outside"})
            QVERIFY(QDir(top).mkpath(QLatin1String(folder)));
        for (const char* file : {"etc/other", "etc/sub/other", "outside/other", "other"})
            QVERIFY(writeFile(top + QLatin1Char('/') + QLatin1String(file), "x"));
        QVERIFY(QFile::link(top + QStringLiteral("/etc/other"), top + QStringLiteral("/outside/hop")));
        const QString path = top + QStringLiteral("/etc/file");
        if (linkTarget.isEmpty())
            QVERIFY(writeFile(path, "x"));
        else
            QVERIFY(QFile::link(top + QLatin1Char('/') + linkTarget, path));
        QCOMPARE(Corvane::linksOutOfFolder(path), leaves);
    }

    // A save killed while it held QSettings' lock leaves the lock file: the
    // next handle removes it. A lock held by a live process stays.
    void staleLockIsRemoved()
    {
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n"));
        const QString lockName = m_file + QStringLiteral(".lock");
        // A process that has ended, for a lock nobody holds any more.
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted(10000));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        {
            QLockFile held(lockName);
            QVERIFY(held.tryLock(0));
            // This process holds it: a new handle leaves it alone.
            Settings settings(m_file);
            QVERIFY(QFileInfo::exists(lockName));
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
            held.unlock();
        }
        QVERIFY(!QFileInfo::exists(lockName));
        // A lock file naming a process that no longer runs.
        QVERIFY(writeFile(lockName, QByteArray::number(deadPid) + "\ntst_settingsrefusal\n"
                                        + QSysInfo::machineHostName().toUtf8() + "\n"));
        Settings settings(m_file);
        QVERIFY2(!QFileInfo::exists(lockName), "the stale lock file is still there");
        QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
    }

    // A save that cannot be written is told; the change stays in the handle
    // and reaches the file once there is room again.
    void failedSaveIsTold()
    {
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n"));
        Settings settings(m_file);
        settings.setValue(QStringLiteral("a/added"), QString(200, QLatin1Char('x')));
        {
            Corvane::Test::FullDisk full(16);
            QVERIFY(full.isActive());
            QVERIFY(!Corvane::syncSettings(settings));
        }
        QCOMPARE(fileContent(m_file), QByteArray("[a]\nkey=1\n"));
        QCOMPARE(settings.status(), QSettings::AccessError);
        QVERIFY(Corvane::syncSettings(settings));
        QVERIFY(fileContent(m_file).contains("added="));
    }
};

CORVANE_TEST_MAIN(TestSettingsRefusal)
#include "tst_settingsrefusal.moc"

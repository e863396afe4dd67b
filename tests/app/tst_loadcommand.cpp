// The load command of the product's plug-ins, run as the loader runs it: in
// the plug-in's folder, with TESSARY_ROOT naming the system's root and the
// replies on its standard input. It asks to load the library only when the
// settings file is in place and was taken, and leaves nothing half made when
// a file cannot be made. (How it makes missing files from the shipped
// defaults is checked with the system applet's plug-in folder.)

#include "ReadOnlyFolder.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write(content) == content.size();
}

} // namespace

class TestLoadCommand : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString plugin() const { return m_dir.path() + QStringLiteral("/plugin"); }
    QString settings() const { return m_dir.path() + QStringLiteral("/root/etc/tessary"); }

    /// Runs the command with @p arguments, answering each line with the next
    /// of @p replies; its output and exit code.
    QPair<QByteArray, int> run(const QStringList& arguments, const QByteArray& replies = "\n\n\n")
    {
        QProcess command;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARY_ROOT"), m_dir.path() + QStringLiteral("/root"));
        command.setProcessEnvironment(env);
        command.setWorkingDirectory(plugin());
        command.start(QStringLiteral(LOAD_COMMAND), arguments);
        if (!command.waitForStarted())
            return {"(not started)", -1};
        command.write(replies);
        command.closeWriteChannel();
        if (!command.waitForFinished())
            return {"(not finished)", -1};
        return {command.readAllStandardOutput(), command.exitCode()};
    }

    /// The names in the settings folders, temporary copies included.
    QStringList settingsFiles() const
    {
        QStringList names;
        for (const QString& folder : {settings(), settings() + QStringLiteral("/applets")}) {
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                names << folder.mid(settings().size() + 1) + (folder == settings() ? QString() : QStringLiteral("/"))
                             + name;
        }
        names.sort();
        return names;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(plugin()));
        QVERIFY(writeFile(plugin() + QStringLiteral("/x.defaults"), "[x]\nshipped=1\n"));
    }

    void refusedSettingsLoadNothing()
    {
        const auto [out, code] = run({QStringLiteral("x.settings"), QStringLiteral("x.defaults"),
                                      QStringLiteral("libx.so")},
                                     "@10 file not found:  could not find settings file\n\n");
        // The reply's reason is told; its quotes cannot end the quoted text.
        QCOMPARE(out, "@use '" + settings().toUtf8() + "/x.settings'\n@fail 'the settings file " + settings().toUtf8()
                          + "/x.settings cannot be used: @10 file not found:  could not find settings file'\n");
        QCOMPARE(code, 1);
        const auto [quoted, quotedCode] = run({QStringLiteral("x.settings"), QStringLiteral("x.defaults"),
                                               QStringLiteral("libx.so")},
                                              "@9 Settings Creation Failed:  it's not\n\n");
        QVERIFY2(quoted.endsWith("cannot be used: @9 Settings Creation Failed:  it\"s not'\n"), quoted.constData());
        QCOMPARE(quotedCode, 1);
    }

    void failuresLoadNothing_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        const QStringList plain = {QStringLiteral("applets/x.settings"), QStringLiteral("x.defaults"),
                                   QStringLiteral("libx.so")};
        const QString made = QStringLiteral("cannot create the settings file %1/applets/x.settings");
        QTest::newRow("no defaults") << QString() << QStringList({plain[0], QStringLiteral("none.defaults"), plain[2]})
                                     << made;
        QTest::newRow("folder is a file") << QStringLiteral("applets") << plain << made;
        QTest::newRow("shared file cannot be made")
            << QString() << plain + QStringList({QStringLiteral("ui.settings"), QStringLiteral("none.defaults")})
            << QStringLiteral("cannot create the settings file %1/ui.settings");
        QTest::newRow("too few arguments")
            << QString() << QStringList(plain.mid(0, 2))
            << QStringLiteral("usage: tessary-load SETTINGS DEFAULTS LIBRARY [FILE FILE-DEFAULTS]...");
    }

    void failuresLoadNothing()
    {
        QFETCH(QString, obstacle);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        if (obstacle.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(settings() + QLatin1Char('/') + obstacle));
        } else if (!obstacle.isEmpty()) {
            QVERIFY(writeFile(settings() + QLatin1Char('/') + obstacle, "not a folder\n"));
        }
        QStringList before = settingsFiles();

        const auto [out, code] = run(arguments);
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(settings());
        QCOMPARE(QString::fromUtf8(out), QStringLiteral("@fail '%1'\n").arg(reason));
        QCOMPARE(code, 1);
        // Nothing half made is left behind; what was there stays.
        QStringList after = settingsFiles();
        after.removeAll(QStringLiteral("applets/x.settings")); // made before a shared file failed
        before.removeAll(QStringLiteral("applets/x.settings"));
        QCOMPARE(after, before);
    }

    // What stands where the settings file belongs and is no file (a folder,
    // a FIFO), and a missing file on a settings folder that takes no new
    // file, are handed on as they are: the main program refuses them without
    // opening them and the plug-in runs on its shipped defaults. Nothing is
    // made, and the FIFO is never opened (that would block).
    void oddEntriesAreHandedOn_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("settings are a folder") << QStringLiteral("folder");
        QTest::newRow("settings are a FIFO") << QStringLiteral("fifo");
        QTest::newRow("read-only settings folder") << QStringLiteral("read-only");
    }

    void oddEntriesAreHandedOn()
    {
        QFETCH(QString, entry);
        const QString folder = settings() + QStringLiteral("/applets");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/x.settings");
        std::unique_ptr<Corvane::Test::ReadOnlyFolder> readOnly;
        QVERIFY(Corvane::Test::placeOddEntry(path, entry, readOnly));
        if (readOnly && !readOnly->isActive())
            QSKIP("this file system cannot make a folder read-only");
        const QStringList before = settingsFiles();
        const auto [out, code] = run({QStringLiteral("applets/x.settings"), QStringLiteral("x.defaults"),
                                      QStringLiteral("libx.so")});
        QCOMPARE(out, "@use '" + settings().toUtf8() + "/applets/x.settings'\n@load libx.so\n");
        QCOMPARE(code, 0);
        QCOMPARE(settingsFiles(), before);
        QCOMPARE(QFileInfo(path).isDir(), entry == QLatin1String("folder"));
    }

    // A link is never replaced or written through, whether its target is
    // missing or not, inside the settings folder or out of it; it is handed
    // on, and the settings reader refuses it when it leads to a missing file
    // or out of its folder (the plug-in then runs on its shipped defaults).
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("targetContent");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        const QStringList plain = {QStringLiteral("applets/x.settings"), QStringLiteral("x.defaults"),
                                   QStringLiteral("libx.so")};
        const QStringList shared = plain + QStringList{QStringLiteral("ui.settings"), QStringLiteral("x.defaults")};
        const QByteArray loaded = "@use '%1/applets/x.settings'\n@load libx.so\n";
        QTest::newRow("settings to a missing file beside them")
            << "applets/x.settings" << "applets/real.settings" << QByteArray() << plain << loaded;
        QTest::newRow("settings to a missing file out of their folder")
            << "applets/x.settings" << "outside/x.settings" << QByteArray() << plain << loaded;
        QTest::newRow("settings to a missing folder out of their folder")
            << "applets/x.settings" << "outside/gone/x.settings" << QByteArray() << plain << loaded;
        QTest::newRow("settings to a file out of their folder")
            << "applets/x.settings" << "outside/x.settings" << QByteArray("[mine]\nkept=1\n") << plain << loaded;
        QTest::newRow("shared file to a missing file beside it")
            << "ui.settings" << "real-ui.settings" << QByteArray() << shared << loaded;
        QTest::newRow("shared file to a missing file out of its folder")
            << "ui.settings" << "outside/ui.settings" << QByteArray() << shared << loaded;
    }

    void linksAreNeverWrittenThrough()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QByteArray, targetContent);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        const QString outside = m_dir.path() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QDir().mkpath(settings() + QStringLiteral("/applets")));
        // Targets are named from the temporary folder: "outside/..." lies
        // beside the root, anything else in the settings folder.
        const QString targetPath = target.startsWith(QLatin1String("outside/"))
                                       ? m_dir.path() + QLatin1Char('/') + target
                                       : settings() + QLatin1Char('/') + target;
        if (!targetContent.isEmpty())
            QVERIFY(writeFile(targetPath, targetContent));
        const QString linkPath = settings() + QLatin1Char('/') + link;
        QVERIFY(QFile::link(targetPath, linkPath));
        const QStringList outsideBefore = QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QStringList before = settingsFiles();

        const auto [output, code] = run(arguments);
        QCOMPARE(output, QByteArray(out).replace("%1", settings().toUtf8()));
        QCOMPARE(code, out.startsWith("@fail") ? 1 : 0);
        // The link is as it was, and so is what it leads to.
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), targetPath);
        if (targetContent.isEmpty()) {
            QVERIFY2(!QFileInfo::exists(targetPath), qPrintable(targetPath));
        } else {
            QFile file(targetPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), targetContent);
        }
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), outsideBefore);
        QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/gone")));
        // Nothing else was made, no copy left beside the link (the plug-in's
        // own file is made when the link is a shared file).
        QStringList after = settingsFiles();
        after.removeAll(QStringLiteral("applets/x.settings"));
        before.removeAll(QStringLiteral("applets/x.settings"));
        QCOMPARE(after, before);
    }
};

CORVANE_TEST_MAIN(TestLoadCommand)
#include "tst_loadcommand.moc"

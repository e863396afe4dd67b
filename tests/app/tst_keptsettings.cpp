// The main program with the built tree's system and OTDR plug-ins on the
// simulated instrument, started and ended as a user would, on settings files,
// fibre lists and stored test parameters that it must keep: files it cannot
// read stay as they were, links are not written through, a fibre list that
// did not load is not saved over, failed saves are told, a NaN launch
// distance neither crashes the end nor reaches the trace, and stored test
// parameters out of range fall back to the defaults with the key named.

#include "FileState.h"
#include "FullDisk.h"
#include "SimulatedInstrument.h"
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WideText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// Shown by the program once its start screen is up.
const QByteArray started = "start screen =";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

// A copy of @p from (files and folders, no links) at @p to.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (info.isFile()) {
            if (!QFile::copy(path, target))
                return false;
        }
    }
    return true;
}

} // namespace

class TestKeptSettings : public QObject
{
    Q_OBJECT

private:
    // This program's own bus and simulated daemons: the programs it starts
    // find them through the environment they inherit.
    Tessary::Test::SimBus m_bus;
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_template; // a root after one plain start and end
    QByteArray m_firstStart; // the output of that start, on a fresh instrument
    QString m_root;
    QString m_etc;

    // Starts the instrument on the current root in its etc/tessary, with
    // more options after its own.
    void start(QProcess& program, const QStringList& arguments = QStringList())
    {
        AppTest::InstrumentLaunch launch(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), m_root);
        launch.setWorkingDirectory(m_etc);
        launch.setArguments(QStringList(), arguments);
        launch.start(program);
    }

    // The program ran and ended well with every plug-in in: the device,
    // both applets and the OTDR screen.
    static void verifyStartedWhole(const QByteArray& out)
    {
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(!out.contains("FAILED TO LOAD PLUGIN"), out.constData());
        QVERIFY2(!out.contains("FAILED loader command"), out.constData());
        QVERIFY2(out.contains("installed device otdr on channel"), out.constData());
        QVERIFY2(out.contains("creating applet: system"), out.constData());
        QVERIFY2(out.contains("creating applet: otdr"), out.constData());
        QVERIFY2(out.contains("start screen = /otdr/main"), out.constData());
    }

    // Runs the instrument until its start screen is up, then ends it with
    // SIGTERM; its whole output, ending in "(ended with status N)".
    QByteArray run(const QStringList& arguments = QStringList())
    {
        QProcess program;
        start(program, arguments);
        if (!program.waitForStarted(30000))
            return "could not start: " + program.errorString().toUtf8();
        QByteArray out;
        if (!AppTest::waitForOutput(program, out, started)) {
            AppTest::finish(program, out, 1000);
            return out + "\n(never showed its start screen)";
        }
        if (program.state() != QProcess::NotRunning)
            ::kill(pid_t(program.processId()), SIGTERM);
        if (!AppTest::finish(program, out))
            return out + "\n(did not end)";
        if (program.exitStatus() != QProcess::NormalExit)
            return out + "\n(crashed)";
        return out + "\n(ended with status " + QByteArray::number(program.exitCode()) + ")";
    }

    QString etc(const QString& name) const { return m_etc + QLatin1Char('/') + name; }

    // Puts a folder or a FIFO where the file @p path is.
    static bool spoilWithEntry(const QString& path, const QString& spoil)
    {
        if (!QFile::remove(path))
            return false;
        if (spoil == QLatin1String("folder"))
            return QDir().mkpath(path + QStringLiteral("/inside"));
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    }

    static bool entryIsLeft(const QString& path, const QString& spoil)
    {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return false;
        return spoil == QLatin1String("folder") ? S_ISDIR(info.st_mode) && QFileInfo::exists(path + QStringLiteral("/inside"))
                                                : S_ISFIFO(info.st_mode);
    }
    QString singlemodeList() const { return m_root + QStringLiteral("/usr/share/tessary/singlemode.fiberlist"); }

private slots:
    void initTestCase()
    {
        APPTEST_START_SIMULATED_PLATFORM(m_bus);
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_template = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/template");
        m_root = m_template;
        m_etc = m_root + QStringLiteral("/etc/tessary");
        QVERIFY(QDir().mkpath(m_etc));
        QVERIFY(AppTest::writeVerboseConf(m_root, {"tessaryapp", "core", "core-plugin", "applet", "applet-otdr",
                                                   "applet-system", "systemapplet", "default", "platform"}));
        QVERIFY(AppTest::copyInstrumentPlugins(Corvane::Test::Environment::builtTree(), m_root, true));
        // The first start makes every settings file from its defaults.
        m_firstStart = run();
        const QByteArray& out = m_firstStart;
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        for (const char* name : {"ui.settings", "applets/system.settings", "applets/otdr.settings",
                                 "devices/otdr.settings"})
            QVERIFY2(QFileInfo(etc(QLatin1String(name))).isFile(), name);
    }

    void init()
    {
        static int n = 0;
        m_root = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/run%1").arg(++n);
        m_etc = m_root + QStringLiteral("/etc/tessary");
        QVERIFY(copyTree(m_template, m_root));
    }

    // A settings file the program cannot read as a whole is never written
    // by it, though the plug-in loader and the applets open it again: the
    // run keeps to defaults, says so in the log and on screen, and the file
    // stays as the user left it.
    void refusedFilesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("spoil");
        for (const char* name : {"ui.settings", "applets/system.settings", "applets/otdr.settings",
                                 "devices/otdr.settings"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1: an unclosed section").arg(QLatin1String(name))))
                << QString::fromLatin1(name) << QByteArray("\n[broken\nvalue=1\n");
        }
        QTest::newRow("devices/otdr.settings: over 4 MiB")
            << QStringLiteral("devices/otdr.settings") << QByteArray("\n;" + QByteArray(4 * 1024 * 1024, 'x') + "\n");
    }
    void refusedFilesAreLeftAlone()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, spoil);
        const QString path = etc(name);
        const QByteArray bytes = readAll(path) + spoil;
        QVERIFY(AppTest::writeFile(path, bytes));
        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(readAll(path) == bytes, qPrintable(name + QStringLiteral(" was written")));
        // Said once, though the file is opened again.
        const QByteArray refusal = "FAILED to read the settings " + QFile::encodeName(path) + " : ";
        int said = 0;
        for (const QByteArray& line : out.split('\n'))
            said += line.contains(refusal) && line.contains("- running on defaults; the file is left as it is");
        QCOMPARE(said, 1);
        // Once on screen, naming the file from the settings folder.
        QCOMPARE(out.count("notice: Settings Not Read"), 1);
        QVERIFY2(out.contains("notice: Settings Not Read\n" + name.toUtf8() + ": "), out.constData());
    }

    // A plug-in settings file that cannot be read as a whole (malformed, too
    // long, a link out of its folder or to a missing file) leaves its
    // plug-in running on what it ships, as on a first run: the OTDR device
    // and applets are installed and the OTDR screen can be shown, the file
    // stays as it was (nothing is made through a link), and the notice
    // that defaults are used is true.
    void refusedPluginSettingsRunOnShippedDefaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("defaults"); // the plug-in folder's shipped file
        QTest::addColumn<QByteArray>("reason");
        const QList<QPair<const char*, const char*>> files = {
            {"devices/otdr.settings", "devices/otdr0/otdr.defaults"},
            {"applets/otdr.settings", "applets/otdr/otdr.defaults"},
            {"applets/system.settings", "applets/system/system.defaults"},
        };
        for (const auto& file : files) {
            const QString name = QLatin1String(file.first);
            const QString defaults = QLatin1String(file.second);
            QTest::newRow(qPrintable(name + QStringLiteral(": an unclosed section")))
                << name << QStringLiteral("unclosed") << defaults << QByteArray("it is not a settings file");
            QTest::newRow(qPrintable(name + QStringLiteral(": a link out of its folder")))
                << name << QStringLiteral("link out") << defaults
                << QByteArray("it is a link that leads out of its folder");
            QTest::newRow(qPrintable(name + QStringLiteral(": a link to a missing file")))
                << name << QStringLiteral("dangling") << defaults << QByteArray("it is a link to a missing file");
            QTest::newRow(qPrintable(name + QStringLiteral(": a folder")))
                << name << QStringLiteral("folder") << defaults << QByteArray("it is a folder");
            QTest::newRow(qPrintable(name + QStringLiteral(": a FIFO")))
                << name << QStringLiteral("fifo") << defaults << QByteArray("it is a FIFO");
        }
        QTest::newRow("devices/otdr.settings: over 4 MiB")
            << QStringLiteral("devices/otdr.settings") << QStringLiteral("huge")
            << QStringLiteral("devices/otdr0/otdr.defaults") << QByteArray("longer than 4194304 bytes");
    }
    void refusedPluginSettingsRunOnShippedDefaults()
    {
        QFETCH(QString, name);
        QFETCH(QString, spoil);
        QFETCH(QString, defaults);
        QFETCH(QByteArray, reason);
        const QString path = etc(name);
        const QString target = m_root + QStringLiteral("/outside/") + QFileInfo(name).fileName();
        QByteArray bytes = readAll(path);
        if (spoil == QLatin1String("unclosed") || spoil == QLatin1String("huge")) {
            bytes += spoil == QLatin1String("huge") ? "\n;" + QByteArray(4 * 1024 * 1024, 'x') + "\n"
                                                    : QByteArray("\n[unclosed\n");
            QVERIFY(AppTest::writeFile(path, bytes));
        } else if (spoil == QLatin1String("folder") || spoil == QLatin1String("fifo")) {
            QVERIFY(spoilWithEntry(path, spoil));
        } else {
            QVERIFY(QFile::remove(path));
            if (spoil == QLatin1String("link out"))
                QVERIFY(AppTest::writeFile(target, bytes));
            QVERIFY(QFile::link(spoil == QLatin1String("link out") ? target : path + QStringLiteral(".gone"), path));
        }
        const QByteArray out = run({QStringLiteral("--start-at"), QStringLiteral("/otdr/main")});
        verifyStartedWhole(out);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!out.contains("startup screen does not exist"), out.constData());
        // On the shipped defaults of its plug-in.
        QVERIFY2(out.contains("settings " + QFile::encodeName(path) + " : running on the shipped defaults "
                              + QFile::encodeName(QFileInfo(m_root + QLatin1Char('/') + defaults)
                                                      .canonicalFilePath())),
                 out.constData());
        // Told once, with its reason, and the file left as it was.
        QVERIFY2(out.contains("FAILED to read the settings " + QFile::encodeName(path) + " : " + reason),
                 out.constData());
        QCOMPARE(out.count("notice: Settings Not Read"), 1);
        if (spoil == QLatin1String("unclosed") || spoil == QLatin1String("huge")) {
            QVERIFY2(readAll(path) == bytes, "the file was written");
        } else if (spoil == QLatin1String("folder") || spoil == QLatin1String("fifo")) {
            QVERIFY2(entryIsLeft(path, spoil), "the entry was replaced");
        } else {
            QVERIFY2(QFileInfo(path).isSymLink(), "the link was replaced");
            if (spoil == QLatin1String("link out"))
                QVERIFY2(readAll(target) == bytes, "written through the link");
            else
                QVERIFY2(!QFileInfo::exists(path + QStringLiteral(".gone")), "a file was made through the link");
        }
    }

    // The shared UI file refused or a link to a missing file: both applets
    // run on the shipped UI defaults whole (the system applet's file holds
    // every screen's keys), it is said, and nothing is written into it.
    void refusedUiSettingsRunOnShippedDefaults_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::newRow("an unclosed section") << QStringLiteral("unclosed");
        QTest::newRow("a link to a missing file") << QStringLiteral("dangling");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a FIFO") << QStringLiteral("fifo");
    }
    void refusedUiSettingsRunOnShippedDefaults()
    {
        QFETCH(QString, spoil);
        const bool dangling = spoil == QLatin1String("dangling");
        const bool entry = spoil == QLatin1String("folder") || spoil == QLatin1String("fifo");
        const QString path = etc(QStringLiteral("ui.settings"));
        const QByteArray bytes = readAll(path) + "\n[unclosed\n";
        if (dangling) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(QStringLiteral("ui.settings.gone"), path));
        } else if (entry) {
            QVERIFY(spoilWithEntry(path, spoil));
        } else {
            QVERIFY(AppTest::writeFile(path, bytes));
        }
        const QByteArray out = run({QStringLiteral("--start-at"), QStringLiteral("/otdr/main")});
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(out.contains("start screen = /otdr/main"), out.constData());
        for (const char* plugin : {"system", "otdr"}) {
            const QString shipped =
                QFileInfo(m_root + QStringLiteral("/applets/%1/ui.defaults").arg(QLatin1String(plugin)))
                    .canonicalFilePath();
            QVERIFY2(out.contains("settings " + QFile::encodeName(path) + " : running on the shipped defaults "
                                  + QFile::encodeName(shipped)),
                     plugin);
        }
        QCOMPARE(out.count("notice: Settings Not Read"), 1);
        QVERIFY2(out.contains("notice: Settings Not Read\nui.settings: "), out.constData());
        // Both applets in, on screen.
        QVERIFY2(out.contains("creating applet: system"), out.constData());
        QVERIFY2(out.contains("creating applet: otdr"), out.constData());
        if (dangling) {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY2(!QFileInfo::exists(etc(QStringLiteral("ui.settings.gone"))), "a file was made through the link");
        } else if (entry) {
            QVERIFY2(entryIsLeft(path, spoil), "the entry was replaced");
        } else {
            QVERIFY2(readAll(path) == bytes, "the file was written");
        }
    }

    // A settings file saved in UTF-16 or UTF-32, as some editors do, is no
    // settings file: read byte by byte its keys hold zero characters, and
    // the program wrote those back over it (the system settings lost, so
    // the clock and the storage places with them, also after a restart).
    // Now it is refused: its plug-in runs on what it ships (the system
    // settings on built-in values), the log and the notice say why, and
    // neither the start nor the end writes the file.
    void filesInOtherEncodingsAreLeftAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width"); // bytes per character
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<bool>("mark"); // with a byte order mark
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QStringList>("defaults"); // the shipped files it runs on, below the root
        const QByteArray utf16 = "it is UTF-16 text (byte order mark FF FE); a settings file is 8-bit text";
        QTest::newRow("tessaryapp.settings in UTF-16")
            << QStringLiteral("tessaryapp.settings") << 2 << false << true << utf16 << QStringList();
        QTest::newRow("ui.settings in UTF-16")
            << QStringLiteral("ui.settings") << 2 << false << true << utf16
            << QStringList{QStringLiteral("applets/system/ui.defaults"), QStringLiteral("applets/otdr/ui.defaults")};
        QTest::newRow("applets/system.settings in UTF-16")
            << QStringLiteral("applets/system.settings") << 2 << false << true << utf16
            << QStringList{QStringLiteral("applets/system/system.defaults")};
        QTest::newRow("applets/otdr.settings in UTF-16")
            << QStringLiteral("applets/otdr.settings") << 2 << false << true << utf16
            << QStringList{QStringLiteral("applets/otdr/otdr.defaults")};
        QTest::newRow("devices/otdr.settings in UTF-16")
            << QStringLiteral("devices/otdr.settings") << 2 << false << true << utf16
            << QStringList{QStringLiteral("devices/otdr0/otdr.defaults")};
        QTest::newRow("applets/system.settings in UTF-16, big-endian, no mark")
            << QStringLiteral("applets/system.settings") << 2 << true << false
            << QByteArray("line 1 holds a zero byte outside a value, as UTF-16 and UTF-32 text do")
            << QStringList{QStringLiteral("applets/system/system.defaults")};
        QTest::newRow("devices/otdr.settings in UTF-32")
            << QStringLiteral("devices/otdr.settings") << 4 << false << true
            << QByteArray("it is UTF-32 text (byte order mark FF FE 00 00)")
            << QStringList{QStringLiteral("devices/otdr0/otdr.defaults")};
    }

    void filesInOtherEncodingsAreLeftAlone()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(bool, bigEndian);
        QFETCH(bool, mark);
        QFETCH(QByteArray, reason);
        QFETCH(QStringList, defaults);
        const QString path = etc(name);
        const QByteArray saved = readAll(path);
        QVERIFY2(saved.contains('='), saved.constData());
        QVERIFY(AppTest::writeFile(path, Corvane::Test::wideText(QString::fromLatin1(saved), width, bigEndian, mark)));
        const Corvane::Test::FileState before = Corvane::Test::FileState::of(path);
        const QByteArray out = run({QStringLiteral("--start-at"), QStringLiteral("/otdr/main")});
        verifyStartedWhole(out);
        if (QTest::currentTestFailed())
            return;
        const Corvane::Test::FileState after = Corvane::Test::FileState::of(path);
        QVERIFY2(after == before, qPrintable(after.describe() + QStringLiteral(", was ") + before.describe()));
        const QByteArray file = QFile::encodeName(path);
        QVERIFY2(out.contains("FAILED to read the settings " + file + " : " + reason), out.constData());
        QCOMPARE(out.count("notice: Settings Not Read"), 1);
        // On screen the reason starts as a sentence does.
        QVERIFY2(out.contains("notice: Settings Not Read\n" + name.toUtf8() + ": " + reason.left(1).toUpper()
                              + reason.mid(1)),
                 out.constData());
        for (const QString& shipped : defaults) {
            const QByteArray shippedFile =
                QFile::encodeName(QFileInfo(m_root + QLatin1Char('/') + shipped).canonicalFilePath());
            QVERIFY2(out.contains("settings " + file + " : running on the shipped defaults " + shippedFile),
                     qPrintable(shipped));
        }
    }

    // Why a load command gives up reaches the log (and the screen): a
    // missing settings file whose shipped defaults are gone too.
    void loadCommandFailuresAreTold()
    {
        const QString path = etc(QStringLiteral("devices/otdr.settings"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::remove(m_root + QStringLiteral("/devices/otdr0/otdr.defaults")));
        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(out.contains("FAILED loader command of otdr : cannot create the settings file " + QFile::encodeName(path)),
                 out.constData());
        QVERIFY2(out.contains("FAILED TO LOAD PLUGIN:"), out.constData());
    }

    // A second program on the tree refuses to start, naming the one that
    // runs; the first goes on undisturbed. Once that one is gone, killed
    // included, a program starts again.
    // A lock file on a run folder that has gone read-only still locks. A
    // lock file that cannot be written holds an earlier program's id: the
    // refusal names no process then, and both say why the id is not there.
    void secondInstanceRefusesToStart_data()
    {
        QTest::addColumn<QString>("readOnly");
        QTest::newRow("run folder writable") << QString();
        QTest::newRow("run folder read-only") << QStringLiteral("run folder");
        QTest::newRow("lock file read-only") << QStringLiteral("lock file");
    }

    void secondInstanceRefusesToStart()
    {
        QFETCH(QString, readOnly);
        const QString runFolder = m_root + QStringLiteral("/var/run");
        const QString lock = runFolder + QStringLiteral("/tessaryapp.lock");
        std::unique_ptr<Corvane::Test::ReadOnlyFolder> readOnlyFolder;
        std::unique_ptr<Corvane::Test::ReadOnlyFile> readOnlyLock;
        if (!readOnly.isEmpty()) {
            // The id of a program long gone, and now another's.
            QVERIFY(AppTest::writeFile(lock, "1\n"));
        }
        if (readOnly == QLatin1String("run folder")) {
            readOnlyFolder = std::make_unique<Corvane::Test::ReadOnlyFolder>(runFolder);
            if (!readOnlyFolder->isActive())
                QSKIP("this file system cannot make a folder read-only");
        } else if (readOnly == QLatin1String("lock file")) {
            readOnlyLock = std::make_unique<Corvane::Test::ReadOnlyFile>(lock);
            if (!readOnlyLock->isActive())
                QSKIP("this file system cannot make a file read-only");
        }
        QProcess first;
        start(first);
        QVERIFY(first.waitForStarted(30000));
        QByteArray firstOut;
        QVERIFY2(AppTest::waitForOutput(first, firstOut, started), firstOut.constData());

        QProcess second;
        start(second);
        QVERIFY(second.waitForStarted(30000));
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        const QByteArray said = second.readAllStandardError();
        if (readOnlyLock) {
            const QByteArray cause = "the instance lock " + QFile::encodeName(lock) + " cannot be written ("
                                     + QByteArray(std::strerror(readOnlyLock->writeError())) + ")";
            QVERIFY2(said.contains("FAILED to start: another program is already running on this tree"),
                     said.constData());
            QVERIFY2(said.contains(cause), said.constData());
            QVERIFY2(!said.contains("(process "), said.constData());
        } else {
            QVERIFY2(said.contains("FAILED to start: tessaryapp (process " + QByteArray::number(first.processId())
                                   + ") is already running on this tree"),
                     said.constData());
        }
        QVERIFY2(!second.readAllStandardOutput().contains("Starting Application"), "the second one started");
        QCOMPARE(first.state(), QProcess::Running);

        // Killed, the first leaves its lock file; it holds nobody back.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(30000));
        if (readOnlyLock) {
            const QByteArray firstSaid = first.readAllStandardError();
            QVERIFY2(firstSaid.contains("cannot write the process id into the instance lock " + QFile::encodeName(lock)
                                        + " (" + QByteArray(std::strerror(readOnlyLock->writeError())) + ")"),
                     firstSaid.constData());
            QVERIFY2(!firstSaid.contains("Invalid argument"), firstSaid.constData());
        }
        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
    }

    // Files a person keeps beside the settings and among the traces stay
    // through the start, whatever their names look like; only the copies
    // that the program's own saves left when a kill cut them short go, each
    // logged: settings saves cut short at their rename (QSettings' copy
    // named by then, and where the file system names it when it is made)
    // and whole-file saves of traces. The saves run in a process of their
    // own that is ended just as it would put its copy in place.
    void keptCopiesSurviveTheStart()
    {
        const QStringList kept = {
            QStringLiteral("etc/tessary/devices/otdr.settings.151226"), QStringLiteral("etc/tessary/ui.settings.240115"),
            QStringLiteral("etc/tessary/ui.settings.ABCDEF"),
            QStringLiteral("etc/tessary/applets/system.settings.v2old1"),
            QStringLiteral("etc/tessary/applets/system.settings.Jan026"),
            QStringLiteral("etc/tessary/ui.settings.backup"), QStringLiteral("etc/tessary/notes.Ab3xYz"),
            QStringLiteral("etc/tessary/applets/otdr.settings.q1W2e3"),
            QStringLiteral("etc/tessary/devices/.otdr.settings.4242"),
            QStringLiteral("media/mmc/data/t1.sor.AbC123"), QStringLiteral("media/mmc/data/t1.sor.8192ab"),
            QStringLiteral("media/usb/keep/.t2.sor.Zz9Zz9")};
        const QString root = m_root + QLatin1Char('/');
        for (const QString& name : kept)
            QVERIFY(AppTest::writeFile(root + name, name.toUtf8()));
        const auto entries = [this] {
            QStringList found;
            QDirIterator it(m_root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
            return found;
        };
        const QStringList before = entries();
        const QList<QStringList> saves = {
            {QStringLiteral("settings"), etc(QStringLiteral("applets/otdr.settings")), QStringLiteral("cut/short"),
             QStringLiteral("1")},
            {QStringLiteral("settings-named"), etc(QStringLiteral("ui.settings")), QStringLiteral("cut/short"),
             QStringLiteral("1")},
            {QStringLiteral("file"), root + QStringLiteral("media/mmc/data/t1.sor"), QStringLiteral("one")},
            {QStringLiteral("file"), root + QStringLiteral("media/usb/keep/t2.sor"), QStringLiteral("two")}};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESSARY_ROOT"), m_root);
        for (const QStringList& arguments : saves) {
            QProcess save;
            save.setProcessEnvironment(environment);
            save.setProcessChannelMode(QProcess::ForwardedChannels);
            save.start(QStringLiteral(CUT_SHORT_SAVE), arguments);
            QVERIFY(save.waitForFinished(60000));
            if (save.exitStatus() == QProcess::NormalExit && save.exitCode() == 4)
                QSKIP("no seccomp filter here: a save cannot be cut short");
            QVERIFY2(save.exitStatus() == QProcess::CrashExit && save.exitCode() == SIGSYS,
                     qPrintable(arguments.join(QLatin1Char(' '))));
        }
        QStringList own = entries();
        for (const QString& entry : before)
            own.removeOne(entry);
        // QSettings' own name for its copy, as a kill at the rename leaves
        // it, is among them.
        QVERIFY2(!own.filter(QRegularExpression(QStringLiteral("/applets/otdr\\.settings\\.[A-Za-z0-9]{6}$"))).isEmpty(),
                 qPrintable(own.join(QLatin1Char(' '))));

        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        for (const QString& name : kept)
            QVERIFY2(readAll(root + name) == name.toUtf8(), qPrintable(name));
        for (const QString& path : qAsConst(own)) {
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
            if (!path.endsWith(QLatin1String("~tessary-save")) && !path.endsWith(QLatin1String(".lock"))
                && !path.contains(QLatin1String("/var/run/")))
                QVERIFY2(out.contains("removed " + QFile::encodeName(path)), qPrintable(path));
        }
    }

    // A lock that cannot be taken safely stops the start, with the reason:
    // a link at the lock's name is not followed (it would lead the
    // program's id wherever it points, and two links to two locks), and a
    // run folder that takes no lock file leaves nothing to keep a second
    // program off the tree.
    void lockThatCannotBeTakenStopsTheStart_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("lock is a link") << QStringLiteral("link") << QByteArray("it is a symbolic link");
        QTest::newRow("run folder read-only, no lock file") << QStringLiteral("read-only") << QByteArray();
    }

    void lockThatCannotBeTakenStopsTheStart()
    {
        QFETCH(QString, obstacle);
        QFETCH(QByteArray, reason);
        const QString run = m_root + QStringLiteral("/var/run");
        const QString lock = run + QStringLiteral("/tessaryapp.lock");
        QVERIFY(QDir().mkpath(run));
        QFile::remove(lock);
        const QString elsewhere = m_root + QStringLiteral("/elsewhere.lock");
        std::unique_ptr<Corvane::Test::ReadOnlyFolder> readOnly;
        if (obstacle == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, lock));
        } else {
            readOnly = std::make_unique<Corvane::Test::ReadOnlyFolder>(run);
            if (!readOnly->isActive())
                QSKIP("this file system cannot make a folder read-only");
        }
        QProcess program;
        start(program);
        QVERIFY(program.waitForStarted(30000));
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(said.contains("FAILED to start: cannot take the instance lock " + QFile::encodeName(lock) + " ("
                               + reason),
                 said.constData());
        QVERIFY2(!program.readAllStandardOutput().contains("Starting Application"), "it started unlocked");
        QVERIFY2(!QFileInfo::exists(elsewhere), "the lock was taken through the link");
    }

    // A tree never started, on storage that takes no new file: every
    // settings file is missing and cannot be made. The program runs on the
    // shipped defaults of each, with every plug-in in, and says so once.
    void freshReadOnlyTreeRunsOnShippedDefaults()
    {
        QVERIFY(QDir(m_etc).removeRecursively());
        QVERIFY(QDir().mkpath(m_etc));
        Corvane::Test::ReadOnlyFolder readOnly(m_etc);
        if (!readOnly.isActive())
            QSKIP("this file system cannot make a folder read-only");
        const QByteArray out = run({QStringLiteral("--start-at"), QStringLiteral("/otdr/main")});
        verifyStartedWhole(out);
        if (QTest::currentTestFailed())
            return;
        for (const char* name : {"ui.settings", "applets/system.settings", "applets/otdr.settings",
                                 "devices/otdr.settings"}) {
            const QByteArray path = QFile::encodeName(etc(QLatin1String(name)));
            QVERIFY2(out.contains("FAILED to read the settings " + path + " : it does not exist and cannot be created"),
                     name);
            QVERIFY2(out.contains("settings " + path + " : running on the shipped defaults"), name);
        }
        QCOMPARE(out.count("notice: Settings Not Read"), 1);
        QCOMPARE(QDir(m_etc).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A tree whose storage went read-only after a run: settings are written
    // only when a value changed, and nothing changed, so no save is tried
    // and none is told as failed; every file stays as it was. So too on a
    // tree moved elsewhere (a copy, a mount): where the program and its
    // plug-ins lie is worked out at every start, held for the run.
    void unchangedSettingsOnAReadOnlyTreeAreNotSaved_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("run here before") << false;
        QTest::newRow("moved here") << true;
    }

    void unchangedSettingsOnAReadOnlyTreeAreNotSaved()
    {
        QFETCH(bool, moved);
        if (!moved) {
            const QByteArray first = run({QStringLiteral("--start-at"), QStringLiteral("/otdr/main")});
            QVERIFY2(first.endsWith("(ended with status 0)"), first.constData());
        }
        // The whole tree but its run folder, where the lock lies: the plug-in
        // folders hold settings too.
        QMap<QString, QByteArray> before;
        QStringList folders{m_root};
        const QString runFolder = m_root + QStringLiteral("/var");
        QDirIterator it(m_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path == runFolder || path.startsWith(runFolder + QLatin1Char('/')) || it.fileInfo().isSymLink())
                continue;
            if (it.fileInfo().isDir())
                folders.append(path);
            else if (path.endsWith(QLatin1String(".settings")) || path.endsWith(QLatin1String(".fiberlist")))
                before.insert(path, readAll(path));
        }
        std::vector<std::unique_ptr<Corvane::Test::ReadOnlyFolder>> readOnly;
        for (const QString& folder : qAsConst(folders)) {
            readOnly.push_back(std::make_unique<Corvane::Test::ReadOnlyFolder>(folder));
            if (!readOnly.back()->isActive())
                QSKIP("this file system cannot make a folder read-only");
        }
        const QByteArray out = run({QStringLiteral("--start-at"), QStringLiteral("/otdr/main")});
        readOnly.clear();
        verifyStartedWhole(out);
        QVERIFY(before.size() >= 5);
        const QList<QByteArray> lines = out.split('\n');
        QByteArrayList failed;
        for (const QByteArray& line : lines) {
            if (line.contains("FAILED to save"))
                failed.append(line);
        }
        QVERIFY2(failed.isEmpty(), failed.join('\n').constData());
        for (auto file = before.cbegin(); file != before.cend(); ++file)
            QVERIFY2(readAll(file.key()) == file.value(), qPrintable(file.key()));
    }

    // The system settings' own probe named no reason ("unknown error").
    void malformedSystemSettingsNameTheReason()
    {
        const QString path = etc(QStringLiteral("tessaryapp.settings"));
        const QByteArray bytes = "[General\nname=x\n";
        QVERIFY(AppTest::writeFile(path, bytes));
        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(out.contains("FAILED to open the system settings \"" + QFile::encodeName(path)
                              + "\" : it is not a settings file - running on defaults"),
                 out.constData());
        QVERIFY2(!out.contains("unknown error"), out.constData());
        QCOMPARE(readAll(path), bytes);
    }

    // A settings file or a fibre list that is a link leading out of its
    // folder (the program runs as root) is not written through.
    void linksOutOfTheFolderAreNotWrittenThrough_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("said");
        for (const char* name : {"ui.settings", "applets/system.settings", "applets/otdr.settings",
                                 "devices/otdr.settings", "tessaryapp.settings"})
            QTest::newRow(name) << QStringLiteral("etc/tessary/") + QLatin1String(name)
                                << QByteArray("it is a link that leads out of its folder");
        // The list read through the link is unchanged: nothing is written,
        // so nothing is refused (a changed one is refused, as the system
        // applet's own test shows).
        QTest::newRow("fibre list") << QStringLiteral("usr/share/tessary/singlemode.fiberlist") << QByteArray();
    }
    void linksOutOfTheFolderAreNotWrittenThrough()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, said);
        const QString path = m_root + QLatin1Char('/') + name;
        const QString target = m_root + QStringLiteral("/outside/") + QFileInfo(name).fileName();
        // What the link leads to: the file as it was, with blank lines that a
        // writer would not give back.
        const QByteArray bytes = readAll(path) + "\n\n\n";
        QVERIFY(AppTest::writeFile(target, bytes));
        QFile::remove(path);
        QVERIFY(QFile::link(target, path));
        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(QFileInfo(path).isSymLink(), "the link was replaced");
        QVERIFY2(readAll(target) == bytes, "written through the link");
        if (said.isEmpty())
            QVERIFY2(!out.contains("FAILED to save"), out.constData());
        else
            QVERIFY2(out.contains(said), out.constData());
    }

    // A fibre list that fails to load is never saved over (it was saved
    // empty at every end), and the reason is logged.
    void unloadedFiberListsAreNotSavedOver_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("reason");
        const QByteArray shipped = readAll(Corvane::Test::Environment::builtTree()
                                         + QStringLiteral("/usr/share/tessary/singlemode.fiberlist"));
        QByteArray badValue = shipped;
        badValue.replace("\"core\": 9.2", "\"core\": \"x\"");
        QByteArray newer = shipped;
        newer.replace("\"version\": \"1.0\"", "\"version\": \"2.0\"");
        const QByteArray unread = "it is no fiber list of a version that can be read, or a value in it is wrong";
        QTest::newRow("a bad value") << badValue << unread;
        QTest::newRow("half the file") << shipped.left(shipped.size() / 2) << unread;
        QTest::newRow("a newer version") << newer << unread;
        QTest::newRow("over 1 MiB") << shipped + QByteArray(1024 * 1024, ' ')
                                    << QByteArray("longer than 1048576 bytes");
    }
    void unloadedFiberListsAreNotSavedOver()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, reason);
        QVERIFY(!list.isEmpty());
        QVERIFY(AppTest::writeFile(singlemodeList(), list));
        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(readAll(singlemodeList()) == list, "the list was saved over");
        QVERIFY2(out.contains("FAILED to load fiber list: /usr/share/tessary/singlemode.fiberlist - " + reason
                              + "; the file is left as it is"),
                 out.constData());
    }

    // With the disk full, the saves at the end fail: each failure is logged
    // with its file (it was not logged at all), and the files stay whole.
    void failedSavesAreTold()
    {
        const QString path = etc(QStringLiteral("applets/system.settings"));
        const QByteArray before = readAll(path);
        QByteArray out;
        {
            Corvane::Test::FullDisk full(0);
            if (!full.isActive())
                QSKIP("the file-size limit cannot be set here");
            out = run();
        }
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(out.contains("FAILED to save the settings " + QFile::encodeName(path)), out.constData());
        QCOMPARE(readAll(path), before);
    }

    // A NaN launch distance: refused with its key at start, and the end of
    // a run showing the trace view (its cursors moved at every change) does
    // not crash.
    void nanLaunchDistance()
    {
        const QString path = etc(QStringLiteral("applets/otdr.settings"));
        QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains("launchDistance=0"));
        bytes.replace("launchDistance=0", "launchDistance=nan");
        QVERIFY(AppTest::writeFile(path, bytes));
        const QByteArray out = run({QStringLiteral("--start-at"), QStringLiteral("/otdr/main")});
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(out.contains("start screen = \"/otdr/main\"") || out.contains("start screen = /otdr/main"),
                 out.constData());
        // Restored twice at setup, told once.
        QVERIFY2(out.count("the stored value singlemode/launchDistance = nan is out of range") == 1, out.constData());
    }

    // A fresh instrument, and every start after it, runs on the shipped
    // defaults as they are: the simulated module offers each of them, so
    // none is refused and replaced, and the end saves them unchanged.
    void shippedDefaultsAreOffered()
    {
        const QByteArray again = run();
        QVERIFY2(again.endsWith("(ended with status 0)"), again.constData());
        for (const QByteArray& out : {m_firstStart, again}) {
            for (const char* refusal : {"the stored test parameter", "the stored value"})
                QVERIFY2(!out.contains(refusal), out.constData());
        }
        const QString shippedFile = Corvane::Test::Environment::builtTree()
                                    + QStringLiteral("/usr/lib/tessary/applets/otdr/otdr.defaults");
        QVERIFY(QFileInfo(shippedFile).isFile());
        const QSettings shipped(shippedFile, QSettings::IniFormat);
        const QSettings saved(etc(QStringLiteral("applets/otdr.settings")), QSettings::IniFormat);
        for (const char* mode : {"singlemode/", "multimode/"}) {
            for (const char* parameter : {"wavelength", "pulseWidth", "range", "duration"}) {
                const QString key = QLatin1String(mode) + QLatin1String(parameter);
                bool number = false;
                const double value = shipped.value(key).toDouble(&number);
                QVERIFY2(number, qPrintable(key));
                QCOMPARE(saved.value(key).toDouble(), value);
            }
        }
    }

    // Stored test parameters out of range fall back to the defaults, each
    // with one line naming its key; the end saves the defaults.
    void outOfRangeTestParameters()
    {
        const QString path = etc(QStringLiteral("applets/otdr.settings"));
        QByteArray bytes = readAll(path);
        const QList<QPair<QByteArray, QByteArray>> spoilt = {
            {"wavelength=1550", "wavelength=-1550"}, {"pulseWidth=50", "pulseWidth=-50"},
            {"duration=10", "duration=-10"},         {"range=5", "range=0.001"},
            {"resolution=1", "resolution=1e300"},
        };
        for (const auto& change : spoilt) {
            const int at = bytes.indexOf("\n" + change.first + "\n", bytes.indexOf("[singlemode]"));
            QVERIFY2(at >= 0, change.first.constData());
            bytes.replace(at + 1, change.first.size(), change.second);
        }
        QVERIFY(AppTest::writeFile(path, bytes));
        const QByteArray out = run();
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        for (const auto& change : spoilt) {
            const QByteArray key = change.second.left(change.second.indexOf('='));
            // Restored twice at setup, told once.
            QVERIFY2(out.count("the stored test parameter singlemode/" + key + " = ") == 1, key.constData());
        }
        const QByteArray saved = readAll(path);
        for (const char* value : {"wavelength=1550\n", "pulseWidth=50\n", "duration=10\n", "range=5\n",
                                  "resolution=1\n"})
            QVERIFY2(saved.contains(value), value);
    }
};

CORVANE_TEST_MAIN(TestKeptSettings)
#include "tst_keptsettings.moc"

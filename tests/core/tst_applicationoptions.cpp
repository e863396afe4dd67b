/*
 * Runs a separate probe program with chosen arguments and checks its exit code, the key=value
 * report it prints, its log text and the files it leaves behind. For each test, init() builds a
 * new directory tree, probe() starts the program in it and parses the output, and cleanup()
 * removes the tree. Table rows name paths by placeholders, which expand() turns into real ones.
 * The rebuild marker test is the exception: it calls static functions inside the test process and
 * works on that process's own root.
 */
#include "tessary/lib/TessaryApplication.h"

#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

using Tessary::TessaryApplication;

// The application object's command line, default paths, system settings keys,
// blacklist files and logging configuration. Each case starts the probe
// program (one application object per process) under a fresh TESSARY_ROOT
// and working directory and reads back what the application made of it.
class TestApplicationOptions : public QObject
{
    Q_OBJECT

private:
    // The result of one probe start. The exit code stays -1 when the program timed out or crashed,
    // so a comparison with 0 fails in those cases too.
    struct Run
    {
        int exitCode = -1;
        QString output;
        QHash<QString, QString> values;
    };

    // Set by init() and emptied by cleanup(). root(), cwd(), up() and expand() dereference it, so
    // they may be called only between the two.
    QScopedPointer<QTemporaryDir> m_dir;

    QString root() const { return m_dir->path() + QStringLiteral("/root"); }
    // The working directory of the probe; its parent stands for "..".
    QString cwd() const { return m_dir->path() + QStringLiteral("/work/app"); }
    QString up() const { return m_dir->path() + QStringLiteral("/work"); }

    // Takes the text by value because replace() edits in place. For example, @UP/tr becomes the
    // temporary directory followed by /work/tr.
    QString expand(QString text) const
    {
        return text.replace(QLatin1String("@ROOT"), root())
            .replace(QLatin1String("@CWD"), cwd())
            .replace(QLatin1String("@UP"), up());
    }

    // A file that cannot be opened gives the same empty array as an empty file, so a caller that
    // must tell them apart has to check for existence itself.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Creates missing parent directories and replaces old contents. The result is true only if
    // write() accepted every byte; the file is closed when the function returns, before a probe
    // can read it.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // Starts the program, waits for it to end and splits its report into values. Every path is
    // taken from the current m_dir, so files a test needs must be written before this call.
    Run probe(const QStringList& arguments) const
    {
        Run run;
        QProcess process;
        // Starting from the inherited environment keeps variables the program may need to load and
        // run; only TESSARY_ROOT is replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESSARY_ROOT"), root());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(cwd());
        // Log messages may go to standard error, and the tests search for them in the same output
        // as the report, so both channels are joined.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(APPPROBE), arguments);
        // Also false when the program could not be started. After a timeout the process is killed
        // and waited for, so that it is not still running when the QProcess is destroyed; the
        // returned Run then has exit code -1 and no output.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return run;
        }
        // exitCode() has a meaning only after a normal exit, so a crash is mapped to -1.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = QString::fromUtf8(process.readAll());
        bool inside = false;
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // Only lines between BEGIN and END belong to the report. Log lines outside the markers
            // stay in run.output but cannot be mistaken for values, even if they contain an equals
            // sign.
            if (line == QLatin1String("BEGIN") || line == QLatin1String("END")) {
                inside = line == QLatin1String("BEGIN");
                continue;
            }
            // Splits at the first equals sign, so a value may contain more of them:
            // appletBlacklist=group = sensor|otdr gives the key appletBlacklist and the value
            // group = sensor|otdr. Lines without a key are skipped, and a repeated key keeps its
            // last value.
            const int equals = line.indexOf(QLatin1Char('='));
            if (inside && equals > 0)
                run.values.insert(line.left(equals), line.mid(equals + 1));
        }
        return run;
    }

private slots:
    // Runs before every test and every table row, so no settings file or blacklist survives from
    // one row to the next. The working directory has to exist because the probe is started in it.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/etc/tessary")));
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/usr/lib/tessary")));
        QVERIFY(QDir().mkpath(cwd()));
    }

    void cleanup() { m_dir.reset(); }

    // Qt Test calls a data function before init(), when m_dir is not set yet. The rows therefore
    // carry placeholders, and options() expands them later.
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("directories"); // made before the start
        QTest::addColumn<QStringList>("expected");    // key=value lines

        // No applets directory is made for this row, so applets is reported empty although
        // applets/path holds the default.
        QTest::newRow("no arguments: the defaults")
            << QStringList() << QStringList()
            << QStringList{"devices=@ROOT/usr/lib/tessary/devices",
                           "devices/path=@ROOT/usr/lib/tessary/devices",
                           "applets=",
                           "applets/path=@ROOT/usr/lib/tessary/applets",
                           "platform/name=corvane",
                           "platformName=corvane",
                           "translations=@CWD/translations",
                           "styles=@ROOT/usr/share/tessary/styles",
                           "settingsFile=@ROOT/etc/tessary/tessaryapp.settings",
                           "settingsValid=true",
                           "location4=",
                           "loggingRepository=shared"};
        // Covers the path cleaning: dev/./x// becomes @CWD/dev/x, ../tr climbs to @UP/tr, and the
        // absolute /opt//styles/../st/ becomes /opt/st without the working directory. The platform
        // name is put in lower case.
        QTest::newRow("every directory option, made absolute and clean")
            << QStringList{"--devices", "dev/./x//", "--applets", "ap/", "--platform", "Tessary-X",
                           "--settings", "conf//s.settings", "--translations", "../tr",
                           "--styles", "/opt//styles/../st/"}
            << QStringList{"@CWD/ap", "@CWD/dev/x"}
            << QStringList{"devices=@CWD/dev/x", "devices/path=@CWD/dev/x", "platformDevices=@CWD/dev/x",
                           "applets=@CWD/ap", "applets/path=@CWD/ap",
                           "platform/name=tessary-x", "platformName=tessary-x",
                           "settingsFile=@CWD/conf/s.settings", "translations=@UP/tr", "styles=/opt/st"};
        QTest::newRow("--devices as the last argument keeps the default")
            << QStringList{"--devices"} << QStringList()
            << QStringList{"devices=@ROOT/usr/lib/tessary/devices"};
        // The unknown argument must not swallow its successor; if it did, --applets would be lost
        // and ap left over.
        QTest::newRow("an unknown argument is dropped alone")
            << QStringList{"--unknown", "--applets", "ap"} << QStringList{"@CWD/ap"}
            << QStringList{"applets=@CWD/ap", "applets/path=@CWD/ap"};
        QTest::newRow("a later option wins")
            << QStringList{"--platform", "one", "--platform", "TWO"} << QStringList()
            << QStringList{"platform/name=two"};
        QTest::newRow("a relative applets directory")
            << QStringList{"--applets", "../plugins"} << QStringList{"@UP/plugins"}
            << QStringList{"applets/path=@UP/plugins", "applets=@UP/plugins"};
        // The cleaning works on the text alone, since the directory called missing does not exist
        // either.
        QTest::newRow("a missing directory is still made absolute")
            << QStringList{"--applets", "missing/../gone"} << QStringList()
            << QStringList{"applets/path=@CWD/gone", "applets="};
        // The argument after an option is taken as its value whatever it looks like, so --devices
        // becomes a styles path here and the devices path keeps its default.
        QTest::newRow("an option's value may look like an option")
            << QStringList{"--styles", "--devices"} << QStringList()
            << QStringList{"styles=@CWD/--devices", "devices=@ROOT/usr/lib/tessary/devices"};
    }

    // Compares just the keys a row lists; other keys in the report are not looked at.
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, directories);
        QFETCH(QStringList, expected);
        for (const QString& directory : qAsConst(directories))
            QVERIFY(QDir().mkpath(expand(directory)));

        const Run run = probe(arguments);
        QCOMPARE(run.exitCode, 0);
        for (const QString& line : qAsConst(expected)) {
            const int equals = line.indexOf(QLatin1Char('='));
            const QString key = line.left(equals);
            // A lookup of an absent key gives an empty string, which would pass for an expected
            // line such as applets= with nothing after it. The presence of the key is therefore
            // checked first.
            QVERIFY2(run.values.contains(key), qPrintable(key + QStringLiteral(" missing in:\n") + run.output));
            QCOMPARE(run.values.value(key), expand(line.mid(equals + 1)));
        }
    }

    // Reads the file back after the probe has exited, which shows that the values were stored on
    // disk in their final form: absolute paths and a lower-case platform name.
    void keysAreWrittenToTheSettingsFile()
    {
        const Run run = probe({"--devices", "d", "--applets", "a", "--platform", "MyBox"});
        QCOMPARE(run.exitCode, 0);
        QSettings written(root() + QStringLiteral("/etc/tessary/tessaryapp.settings"), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("devices/path")).toString(), cwd() + QStringLiteral("/d"));
        QCOMPARE(written.value(QStringLiteral("applets/path")).toString(), cwd() + QStringLiteral("/a"));
        QCOMPARE(written.value(QStringLiteral("platform/name")).toString(), QStringLiteral("mybox"));
    }

    // The keys are written only when they change: a start with the options
    // of the last one leaves the file alone (no rewrite, no flush to the
    // storage), a changed option rewrites it.
    void unchangedKeysLeaveTheSettingsFileUnwritten()
    {
        const QString file = root() + QStringLiteral("/etc/tessary/tessaryapp.settings");
        const QStringList options{"--devices", "d", "--applets", "a", "--platform", "MyBox"};
        QCOMPARE(probe(options).exitCode, 0);
        // The inode number identifies the file itself, not its contents. It changes when a new
        // file is moved into the place of the old one, so an equal number means that no such
        // replacement took place. A failed stat() gives -1.
        const auto identity = [&file] {
            struct stat status {};
            return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? qint64(status.st_ino) : qint64(-1);
        };
        const qint64 written = identity();
        QVERIFY(written >= 0);
        const QByteArray contents = readFile(file);

        QCOMPARE(probe(options).exitCode, 0);
        QCOMPARE(identity(), written);
        // Complements the inode check, which would not notice different bytes written into the
        // same file.
        QCOMPARE(readFile(file), contents);

        // Only the platform differs from the earlier starts. The devices path is read again below
        // to show that the rewrite keeps the unchanged keys.
        QCOMPARE(probe({"--devices", "d", "--applets", "a", "--platform", "Other"}).exitCode, 0);
        QVERIFY(identity() != written);
        QSettings rewritten(file, QSettings::IniFormat);
        QCOMPARE(rewritten.value(QStringLiteral("platform/name")).toString(), QStringLiteral("other"));
        QCOMPARE(rewritten.value(QStringLiteral("devices/path")).toString(), cwd() + QStringLiteral("/d"));
    }

    // Neither new nor new/place exists under the working directory, so the application has to
    // create the parent directories as well as the file.
    void missingSettingsFileIsCreated()
    {
        const QString file = cwd() + QStringLiteral("/new/place/system.settings");
        const Run run = probe({"--settings", file});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.values.value(QStringLiteral("settingsValid")), QStringLiteral("true"));
        QVERIFY2(run.output.contains(QStringLiteral("do not exist yet")), qPrintable(run.output));
        QSettings written(file, QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("platform/name")).toString(), QStringLiteral("corvane"));
    }

    void unreadableSettingsFileIsReportedAndLeftAlone()
    {
        // A directory in the place of the file cannot be read by anyone.
        const QString file = cwd() + QStringLiteral("/settings.d");
        QVERIFY(QDir().mkpath(file));
        const Run run = probe({"--settings", file});
        QCOMPARE(run.exitCode, 0);
        // The handle stands, refused: it runs on defaults and writes nothing.
        QCOMPARE(run.values.value(QStringLiteral("settingsValid")), QStringLiteral("true"));
        QVERIFY2(run.output.contains(QStringLiteral("FAILED to open the system settings")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("it is a folder - running on defaults")), qPrintable(run.output));
        QVERIFY(QFileInfo(file).isDir());
    }

    // The comment and the blank line are passed over silently, while a=b=c with two equals signs
    // and =x with an empty key are each reported as ignored. The two accepted entries come back
    // joined by a bar, and not in file order: group = sensor precedes otdr.
    void appletBlacklistFromTheDefaultFile()
    {
        QVERIFY(writeFile(root() + QStringLiteral("/etc/tessary/applet.blacklist"),
                          "# comment\n\notdr\ngroup = sensor\na=b=c\n=x\n"));
        const Run run = probe({});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.values.value(QStringLiteral("appletBlacklist")), QStringLiteral("group = sensor|otdr"));
        QVERIFY2(run.output.contains(QStringLiteral("ignored line \"a=b=c\"")), qPrintable(run.output));
        QVERIFY(run.output.contains(QStringLiteral("ignored line \"=x\"")));
    }

    // The default file exists and names otdr, so an empty list shows that the option without a
    // value suppresses that file too.
    void appletBlacklistSwitchedOffByTheLastArgument()
    {
        QVERIFY(writeFile(root() + QStringLiteral("/etc/tessary/applet.blacklist"), "otdr\n"));
        const Run run = probe({"--applet-blacklist"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.values.value(QStringLiteral("appletBlacklist")), QString());
    }

    // Covers three things at once: the relative option is resolved against the working directory,
    // the link is followed, and the blanks around vfl are trimmed.
    void appletBlacklistThroughALink()
    {
        QVERIFY(writeFile(cwd() + QStringLiteral("/lists/real.blacklist"), "  vfl  \n"));
        QVERIFY(QFile::link(cwd() + QStringLiteral("/lists/real.blacklist"), cwd() + QStringLiteral("/link.blacklist")));
        const Run run = probe({"--applet-blacklist", "link.blacklist"});
        QCOMPARE(run.values.value(QStringLiteral("appletBlacklist")), QStringLiteral("vfl"));
    }

    void junkBlacklistLines()
    {
        static const char junk[] = "\x01\x02=\xff\xfe=\n\0\0\0\nolts\0trailing\n====\n \t \n";
        // The length is given explicitly because the data contains zero bytes, at which a plain C
        // string would end. One is subtracted for the terminating zero that the compiler appends
        // to the literal.
        QVERIFY(writeFile(cwd() + QStringLiteral("/junk.blacklist"), QByteArray(junk, sizeof(junk) - 1)));
        const Run run = probe({"--applet-blacklist", "junk.blacklist"});
        QCOMPARE(run.exitCode, 0);
        // The line with a zero byte counts up to it; the others are ignored.
        QCOMPARE(run.values.value(QStringLiteral("appletBlacklist")), QStringLiteral("olts"));
        QVERIFY2(run.output.contains(QStringLiteral("applet blacklist: ignored line \"====\"")), qPrintable(run.output));
    }

    // One directory serves as both blacklists. Opening it as a file fails, yet the application
    // must still start and exit normally with both lists empty.
    void unreadableBlacklistIsReported()
    {
        QVERIFY(QDir().mkpath(cwd() + QStringLiteral("/dir.blacklist")));
        const Run run = probe({"--applet-blacklist", "dir.blacklist", "--device-blacklist", "dir.blacklist"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.values.value(QStringLiteral("appletBlacklist")), QString());
        QCOMPARE(run.values.value(QStringLiteral("deviceBlacklist")), QString());
        QVERIFY2(run.output.contains(QStringLiteral("FAILED to read the blacklist")), qPrintable(run.output));
    }

    // A bare line such as otdr is reported under product here, whereas the applet list reports it
    // as a plain name. The line bad = has no value and is ignored with a message.
    void deviceBlacklistGoesToThePlatform()
    {
        QVERIFY(writeFile(root() + QStringLiteral("/etc/tessary/device.blacklist"),
                          "# devices we do not want\notdr\nname = vfl\nbad =\n"));
        const Run run = probe({});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.values.value(QStringLiteral("deviceBlacklist")), QStringLiteral("product = otdr|vfl"));
        QVERIFY2(run.output.contains(QStringLiteral("device blacklist: ignored line \"bad =\"")), qPrintable(run.output));
    }

    void deviceBlacklistOption()
    {
        QVERIFY(writeFile(root() + QStringLiteral("/etc/tessary/device.blacklist"), "otdr\n"));
        QVERIFY(writeFile(cwd() + QStringLiteral("/own.devices"), "vfl\n"));
        // The named file replaces the default one instead of adding to it, so otdr does not
        // appear. The second start gives the option no value and ends up with no list at all.
        Run run = probe({"--device-blacklist", "own.devices"});
        QCOMPARE(run.values.value(QStringLiteral("deviceBlacklist")), QStringLiteral("product = vfl"));
        run = probe({"--device-blacklist"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.values.value(QStringLiteral("deviceBlacklist")), QString());
    }

    void loggingConfiguration_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("defaultFormat");
        QTest::addColumn<bool>("ownFormat");
        QTest::newRow("the default file") << QStringList() << true << false;
        QTest::newRow("--log-conf names another file") << QStringList{"--log-conf", "own.conf"} << false << true;
        QTest::newRow("--log-conf as the last argument switches it off") << QStringList{"--log-conf"} << false << false;
    }

    // Both configuration files exist in every row, so the arguments alone decide which is used.
    // Each format puts its own word before the message, which shows in the output which file took
    // effect.
    void loggingConfiguration()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, defaultFormat);
        QFETCH(bool, ownFormat);
        QVERIFY(writeFile(root() + QStringLiteral("/etc/tessary/logging.conf"),
                          "-- core\n* GLOBAL:\n    FORMAT = \"DEFAULTCONF %msg\"\n"));
        QVERIFY(writeFile(cwd() + QStringLiteral("/own.conf"), "-- core\n* GLOBAL:\n    FORMAT = \"OWNCONF %msg\"\n"));
        const Run run = probe(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output.contains(QStringLiteral("DEFAULTCONF probe line")), defaultFormat);
        QCOMPARE(run.output.contains(QStringLiteral("OWNCONF probe line")), ownFormat);
        // Proves that the message was logged at all; without this, the row expecting neither
        // prefix would also pass for a program that logs nothing.
        QVERIFY2(run.output.contains(QStringLiteral("probe line")), qPrintable(run.output));
    }

    // A configuration that cannot be parsed must not stop the application or silence it: the
    // failure is reported and the probe line still appears.
    void brokenLoggingConfigurationIsReported()
    {
        QVERIFY(writeFile(cwd() + QStringLiteral("/broken.conf"), "FORMAT outside of any logger\n"));
        const Run run = probe({"--log-conf", "broken.conf"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(QStringLiteral("FAILED to configure logging from")), qPrintable(run.output));
        QVERIFY(run.output.contains(QStringLiteral("probe line")));
    }

    // The markers are read from the test program's own TESSARY_ROOT.
    void rebuildMarkers_data()
    {
        // A line counts when the whole of it, without surrounding blanks and regardless of case,
        // equals the name. OTDR between blanks therefore matches otdr, but otdr # rebuild it does
        // not.
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("name in capitals among blanks") << QByteArray("system\n   OTDR \t\n") << "otdr" << true;
        QTest::newRow("name followed by a comment") << QByteArray("otdr # rebuild it\n") << "otdr" << false;
        QTest::newRow("another name") << QByteArray("system\n") << "otdr" << false;
        QTest::newRow("no file") << QByteArray() << "otdr" << false;
    }

    void rebuildMarkers()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(bool, rebuild);
        const QString debug = Corvane::Test::Environment::instance()->root() + QStringLiteral("/etc/tessary/debug/");
        const QString applets = debug + QStringLiteral("rebuildAppletSettings");
        const QString devices = debug + QStringLiteral("rebuildDeviceSettings");
        // This root belongs to the test process and is not renewed by init(), so markers left by
        // an earlier row are removed here. The rename below also needs the target to be absent,
        // since QFile::rename() does not overwrite.
        QFile::remove(applets);
        QFile::remove(devices);
        if (!content.isEmpty())
            QVERIFY(writeFile(applets, content));
        QCOMPARE(TessaryApplication::rebuildAppletSettings(name), rebuild);
        QVERIFY(!TessaryApplication::rebuildDeviceSettings(name));
        if (!content.isEmpty())
            QVERIFY(QFile::rename(applets, devices));
        // The rename turns the applet marker into the device marker, so the two answers must
        // change places. This holds only if the files are read anew at each call, because both
        // rounds run in one process.
        QCOMPARE(TessaryApplication::rebuildDeviceSettings(name), rebuild);
        QVERIFY(!TessaryApplication::rebuildAppletSettings(name));
    }
};

CORVANE_TEST_MAIN(TestApplicationOptions)
#include "tst_applicationoptions.moc"

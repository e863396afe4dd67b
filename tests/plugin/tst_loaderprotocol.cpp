/*
 * Runs plug-in loader commands as real child processes and checks the replies they get, the state
 * of the loader afterwards and what is logged. prepare() fills a temporary folder with a loader
 * file, the recorder and its steps, load() or unload() then runs the command, and recorded() reads
 * back the replies. init() gives each test its own folder, loader and system settings, so nothing
 * carries over between tests or data rows. The order in cleanup() matters, since settings may
 * still be written while their handles go.
 */
#include "corvane/lib/core/plugin/FactoryPluginLoader.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"

#include "LoaderFixture.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using Corvane::FactoryPluginLoader;
using Corvane::Settings;
using namespace LoaderFixture;

// The loader command protocol, served for a real child: a recording sh
// script prints "@" commands and records every reply it receives.
class TestLoaderProtocol : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<FactoryPluginLoader> m_loader;
    // Handle on the same system settings the loader is given in init(). It is kept here so that
    // cleanup() can drop it before the folder.
    Settings m_system;

    // Resolved to a path free of links, because tests compare it with the working directory a
    // child saw. canonicalFilePath() is empty for a path that does not exist, so the folder has to
    // be there first.
    QString dir() const { return QFileInfo(m_dir->path()).canonicalFilePath(); }
    QString file(const QString& name) const { return dir() + QLatin1Char('/') + name; }

    // Fills in the placeholders for paths that are known only at build time or at run time. With a
    // folder /tmp/t, "$DIR/lib/none.so" becomes "/tmp/t/lib/none.so". Loader files, steps and
    // expected replies go through it alike.
    QByteArray expand(QByteArray text) const
    {
        text.replace("$DIR", dir().toUtf8());
        text.replace("$APPLET", TESTAPPLETFACTORY);
        text.replace("$DEVICE", TESTDEVICEFACTORY);
        text.replace("$NOTAFACTORY", TESTNOTAFACTORY);
        return text;
    }

    // Writes the loader file (with the recorder as load command unless
    // @p variables names its own) and the steps, then sets the loader's path.
    void prepare(const QByteArray& steps, const QByteArray& variables = QByteArray(), bool recorderLoads = true)
    {
        // The name shows up again in log lines and messages, as in "Plug-in probe: ...". A test
        // whose variables hold their own load line passes recorderLoads as false, so that the file
        // has just one.
        QByteArray loaderFile = "name = probe\ntargets = corvane\n" + variables;
        if (recorderLoads)
            loaderFile += "load = sh rec.sh steps.txt replies.txt\n";
        // A failing QVERIFY returns from prepare() only. The calling test runs on, although it is
        // already marked as failed.
        QVERIFY(writeFile(file(QStringLiteral("probe.applet")), expand(loaderFile)));
        QVERIFY(writeFile(file(QStringLiteral("rec.sh")), recorderScript()));
        QVERIFY(writeFile(file(QStringLiteral("steps.txt")), expand(steps)));
        // Set last, when the loader file and the files its command needs are complete.
        m_loader->setPath(file(QStringLiteral("probe.applet")));
    }

    // One entry for each reply in the order received. An empty entry is a reply too: it is what a
    // command that succeeds without a value gets.
    QStringList recorded() const { return LoaderFixture::replies(file(QStringLiteral("replies.txt"))); }

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole class, as no test can run its script without sh.
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader scripts");
        LogCapture::install();
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_loader.reset(new FactoryPluginLoader);
        // The settings behind scope 1. Tests that only need some working command read sys/who from
        // it and expect "system".
        const QString systemFile = file(QStringLiteral("system.settings"));
        QVERIFY(writeFile(systemFile, "[sys]\nwho=system\n"));
        m_system = Settings(systemFile);
        QVERIFY(m_system.isValid());
        m_loader->setSystemSettings(m_system);
        // The capture lasts for the whole run. Clearing it here keeps a test from matching a line
        // logged by an earlier one.
        LogCapture::clear();
    }

    void cleanup()
    {
        // The settings handles go before their folder: the last one writes
        // the file when it goes, which would make the folder anew.
        m_loader.reset();
        m_system = Settings();
        m_dir.reset();
    }

    // Each row gives the steps, the content of plugin.settings and the replies in order. The
    // number passed to step() is how many replies the script waits for after printing the text;
    // the doubled backslashes leave the escapes to the script.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("steps");
        QTest::addColumn<QByteArray>("settingsFile");
        QTest::addColumn<QStringList>("expected");

        // Empty content makes replies() create no plugin.settings at all.
        const QByteArray none;
        const QByteArray ini = "[sys]\nkept=old\n";
        // An error reply is "@", a code, a title and then the detail after a colon. Anything else
        // is the value asked for.
        QTest::newRow("unknown command") << step(1, "@frob a\\n") << none
                                         << QStringList{"@1 Unknown Command:  frob"};
        QTest::newRow("command names are case-sensitive") << step(1, "@GET a,1\\n") << none
                                                          << QStringList{"@1 Unknown Command:  GET"};
        // Arguments are counted before the state is looked at: the same command without the
        // argument gets code 6 in a row below.
        QTest::newRow("unload with an argument")
            << step(1, "@unload x\\n") << none
            << QStringList{"@2 Wrong Number Of Arguments:  expected 0 arguments, received 1 arguments"};
        QTest::newRow("use without argument")
            << step(1, "@use\\n") << none
            << QStringList{"@2 Wrong Number Of Arguments:  expected 1 arguments, received 0 arguments"};
        QTest::newRow("unload while nothing is loaded") << step(1, "@unload\\n") << none
                                                        << QStringList{"@6 Plugin Not Loaded:  "};
        QTest::newRow("get before use")
            << step(1, "@get k,0\\n") << none
            << QStringList{"@8 Settings Not Loaded:  plugin settings have not been set"};
        QTest::newRow("set before use")
            << step(1, "@set k,v,0\\n") << none
            << QStringList{"@8 Settings Not Loaded:  plugin settings have not been set"};
        // A scope that is neither 0 nor 1 shares code 8 with settings that were never set; only
        // the detail tells them apart.
        QTest::newRow("scope 2")
            << step(1, "@get k,2\\n") << none
            << QStringList{"@8 Settings Not Loaded:  invalid scope code: 2 (must be 0 for plugin settings or 1 "
                           "for system settings)"};
        QTest::newRow("scope word")
            << step(1, "@set k,v,abc\\n") << none
            << QStringList{"@8 Settings Not Loaded:  invalid scope code: abc (must be 0 for plugin settings or 1 "
                           "for system settings)"};
        // The reply repeats the path as the command gave it, while the row for a missing library
        // expects the full path.
        QTest::newRow("use of a missing file")
            << step(1, "@use nothing/here.settings\\n") << none
            << QStringList{"@10 Settings File Does Not Exist:  could not find settings file nothing/here.settings"};
        // A file that cannot be read as a whole is taken: the handle starts
        // empty and never writes it (its plug-in fills in its defaults).
        QTest::newRow("use of a malformed file")
            << step(1, "@use plugin.settings\\n") + step(1, "@has key,0\\n") + step(1, "@set key,2,0\\n")
                   + step(1, "@get key,0\\n")
            << QByteArray("[broken\nkey=1\n") << QStringList{"", "0", "", "2"};
        // A folder is no settings file: refused without being read, it gives
        // the plug-in its defaults in memory.
        QTest::newRow("use of a folder")
            << step(1, "@use .\\n") + step(1, "@set key,2,0\\n") + step(1, "@get key,0\\n") << none
            << QStringList{"", "", "2"};
        // The relative path is taken from the loader's folder, and the reply names the result in
        // full. $DIR is filled in by replies().
        QTest::newRow("load of a missing library")
            << step(1, "@load lib/none.so\\n") << none
            << QStringList{"@7 File Does Not Exist:  missing plugin file $DIR/lib/none.so"};
        // Scope 1 works without a @use before it. A value just set is seen by the next @get, and
        // @has answers 1 or 0.
        QTest::newRow("system settings")
            << step(1, "@get sys/who,1\\n") + step(1, "@set sys/new,fresh,1\\n")
                   + step(1, "@get sys/new,1\\n") + step(1, "@has sys/new,1\\n")
                   + step(1, "@has sys/none,1\\n")
            << none << QStringList{"system", "", "fresh", "1", "0"};
        // A missing key reads as an empty reply, the same as an empty value; @has is the command
        // that can tell them apart.
        QTest::newRow("plugin settings after use")
            << step(1, "@use plugin.settings\\n") + step(1, "@get sys/kept,0\\n")
                   + step(1, "@get sys/missing,0\\n")
            << ini << QStringList{"", "old", ""};
        QTest::newRow("quoted argument keeps its commas")
            << step(1, "@use plugin.settings\\n") + step(1, "@set k,'a, b',0\\n") + step(1, "@get k,0\\n")
            << ini << QStringList{"", "", "a, b"};
        // The list stops at the empty third argument, so k and v are counted and the 0 behind it
        // is not.
        QTest::newRow("empty argument ends the list")
            << step(1, "@set k,v,,0\\n") << none
            << QStringList{"@2 Wrong Number Of Arguments:  expected 3 arguments, received 2 arguments"};
        QTest::newRow("trailing comma adds nothing")
            << step(1, "@get sys/who,1,\\n") << none << QStringList{"system"};
        // Quoted emptiness does count: @set gets its three arguments and overwrites "system" with
        // an empty value, which the @get then returns.
        QTest::newRow("two quotes are an empty argument")
            << step(1, "@set sys/who,'',1\\n") + step(1, "@get sys/who,1\\n") << none
            << QStringList{"", ""};
        QTest::newRow("UTF-8 both ways")
            << step(1, "@set sys/greeting,Grüße ☺,1\\n") + step(1, "@get sys/greeting,1\\n") << none
            << QStringList{"", "Grüße ☺"};
        // Three lines arrive at once and each gets its own reply, in order. The failing one comes
        // last, after the value set by the first has been read back.
        QTest::newRow("several commands in one write")
            << step(3, "@set a,1,1\\n@get a,1\\n@frob\\n") << none
            << QStringList{"", "1", "@1 Unknown Command:  frob"};
        QTest::newRow("blanks before @ on any line")
            << step(2, "  @set a,2,1\\n   @get a,1\\n") << none << QStringList{"", "2"};
        // Neither the text nor the blank line may be answered. A stray reply would be read in
        // place of "system" by the next step.
        QTest::newRow("messages get no reply")
            << step(0, "hello there\\n\\n") + step(1, "@get sys/who,1\\n") << none
            << QStringList{"system"};
        // If the carriage return stayed on the line, the last argument would no longer be a plain
        // 1 and the scope would be refused.
        QTest::newRow("carriage return before line feed")
            << step(1, "@get sys/who,1\\r\\n") << none << QStringList{"system"};
        // The first write ends in the middle of "@get"; the host has read it
        // before the rest is written, since the script waits for the reply to
        // "@set" in between. The two pieces are one line.
        QTest::newRow("line arriving in two reads")
            << step(1, "@set b,3,1\\n@get b") + step(1, ",1\\n") << none << QStringList{"", "3"};
        // Both commands get an empty reply, and @abort accepts several arguments.
        QTest::newRow("fail and abort") << step(1, "@fail 'went wrong'\\n") + step(1, "@abort x,y,z\\n") << none
                                        << QStringList{"", ""};
    }

    void replies()
    {
        QFETCH(QByteArray, steps);
        QFETCH(QByteArray, settingsFile);
        QFETCH(QStringList, expected);
        if (!settingsFile.isEmpty())
            QVERIFY(writeFile(file(QStringLiteral("plugin.settings")), settingsFile));
        prepare(steps);

        // False in each row, because none of them gets as far as a loaded plug-in. The replies can
        // be read right after it, since load() returns when the command has ended.
        QVERIFY(!m_loader->load());
        // Expanded here and not in the data function: Qt Test calls that one before init(), when
        // there is no folder yet for $DIR.
        QStringList wanted;
        for (const QString& line : expected)
            wanted << QString::fromUtf8(expand(line.toUtf8()));
        QCOMPARE(recorded(), wanted);
    }

    // A settings file that is a link to a missing file is taken, refused by
    // the settings: nothing is ever made through the link.
    void useOfALinkToAMissingFile()
    {
        // The first argument is the target, which is never created; the second is the link that
        // @use will open.
        QVERIFY(QFile::link(file(QStringLiteral("gone.settings")), file(QStringLiteral("plugin.settings"))));
        prepare(step(1, "@use plugin.settings\\n") + step(1, "@set k,v,0\\n") + step(1, "@get k,0\\n"));
        QVERIFY(!m_loader->load());
        // The value set is kept in memory, so @get still finds it although nothing can be written.
        QCOMPARE(recorded(), (QStringList{"", "", "v"}));
        Settings settings = m_loader->settings(FactoryPluginLoader::PluginSettings);
        QVERIFY(settings.isValid());
        // Asks for a write outright. Afterwards the loader and then this last handle are let go,
        // so a write on destruction would also have happened before the checks.
        settings.sync();
        m_loader.reset(new FactoryPluginLoader);
        settings = Settings();
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("gone.settings"))));
        // The link has to survive as well: replacing it with a regular file would pass the check
        // above but not this one.
        QVERIFY(QFileInfo(file(QStringLiteral("plugin.settings"))).isSymLink());
    }

    // Why a command gives up is logged and sent on as a message.
    void failIsTold()
    {
        prepare(step(1, "@fail 'the settings file x is not a file'\\n"));
        // A spy records only what is emitted after its construction, so it has to exist before
        // load().
        QSignalSpy messages(m_loader.data(), &FactoryPluginLoader::messageReceived);
        QVERIFY(!m_loader->load());
        QCOMPARE(recorded(), QStringList{""});
        QVERIFY2(LogCapture::contains(QStringLiteral("FAILED loader command of probe : the settings file x is not a file")),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Plug-in probe: the settings file x is not a file"));
    }

    void loadsAndUnloadsTheFactory()
    {
        QVERIFY(writeFile(file(QStringLiteral("plugin.settings")), "[sys]\nkept=old\n"));
        // The unload command plays its own steps but names the same replies.txt. Its reply
        // therefore becomes the third entry, after the two from loading.
        QVERIFY(writeFile(file(QStringLiteral("unload.steps")), step(1, "@unload\\n")));
        prepare(step(1, "@use plugin.settings\\n") + step(1, "@load $APPLET\\n"),
                "colour = blue\npath = my own\nunload = sh rec.sh unload.steps replies.txt\n");

        // The child runs in the loader's folder, which the check on pwd.txt confirms, while the
        // working directory of the test process must stay as it was.
        const QString before = QDir::currentPath();
        QVERIFY(m_loader->load());
        QCOMPARE(QDir::currentPath(), before);
        QCOMPARE(QString::fromUtf8(readFile(file(QStringLiteral("pwd.txt")))).trimmed(), dir());
        QCOMPARE(recorded(), (QStringList{"", ""}));

        QObject* root = m_loader->plugin();
        QVERIFY(root);
        // These casts ask the root object which interfaces it declares. The applet factory is also
        // a plain IFactory but must not pass as a device factory.
        QVERIFY(qobject_cast<Corvane::IFactory*>(root));
        QVERIFY(qobject_cast<Corvane::IAppletFactory*>(root));
        QVERIFY(!qobject_cast<Corvane::IDeviceFactory*>(root));
        QCOMPARE(root->property("createCount").toInt(), 1);
        // The factory sees the full path, although @use was given just the file name.
        QCOMPARE(root->property("settingsFile").toString(), file(QStringLiteral("plugin.settings")));

        // The loader file's variables reach the plug-in settings, the commands do not.
        const Settings settings = m_loader->settings(FactoryPluginLoader::PluginSettings);
        QCOMPARE(settings.value(QStringLiteral("colour")).toString(), QStringLiteral("blue"));
        QCOMPARE(settings.value(QStringLiteral("name")).toString(), QStringLiteral("probe"));
        QCOMPARE(settings.value(QStringLiteral("path")).toString(), QStringLiteral("my own"));
        QVERIFY(!settings.contains(QStringLiteral("load")));
        QVERIFY(!settings.contains(QStringLiteral("unload")));
        // What the file held before stays beside the variables that were added.
        QCOMPARE(settings.value(QStringLiteral("sys/kept")).toString(), QStringLiteral("old"));

        QVERIFY(m_loader->unload());
        QVERIFY(!m_loader->isPluginLoaded());
        QVERIFY(!m_loader->plugin());
        // Unloading drops the plug-in settings along with the plug-in.
        QVERIFY(!m_loader->areSettingsLoaded());
        QCOMPARE(recorded(), (QStringList{"", "", ""}));
    }

    void loadingTwiceCreatesTwice()
    {
        // Both commands come from one run of the script. The library is loaded once, but each
        // @load calls create on the same root object, hence the count of 2. No @use comes first,
        // so loading does not depend on plug-in settings.
        prepare(step(1, "@load $DEVICE\\n") + step(1, "@load $DEVICE\\n"));
        QVERIFY(m_loader->load());
        QObject* root = m_loader->plugin();
        QVERIFY(qobject_cast<Corvane::IDeviceFactory*>(root));
        QCOMPARE(root->property("createCount").toInt(), 2);
        QCOMPARE(recorded(), (QStringList{"", ""}));
        // Loaded again by a second load command: the same root object.
        QVERIFY(m_loader->load());
        QCOMPARE(m_loader->plugin(), root);
    }

    // Rows that expect code 3 get past loading and fail in create; those with code 4 never yield a
    // usable factory. An empty last column means that the log is not checked.
    void refusedLibraries_data()
    {
        QTest::addColumn<QByteArray>("variables");
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QString>("replyStart");
        QTest::addColumn<QString>("logged");

        QTest::newRow("root object is no factory") << QByteArray() << QByteArray("$NOTAFACTORY")
                                                   << QStringLiteral("@4 Plugin Loading Failed:   - ")
                                                   << QStringLiteral("FAILED TO CAST PLUGIN OBJECT TO IFACTORY");
        // steps.txt exists in the folder, so this gets beyond the check for a missing file, which
        // would answer with code 7.
        QTest::newRow("not a library at all") << QByteArray() << QByteArray("steps.txt")
                                              << QStringLiteral("@4 Plugin Loading Failed:   - ")
                                              << QStringLiteral("FAILED TO CREATE PLUGIN OBJECT");
        // The behaviour variable in the loader file makes the test factory fail or throw on
        // request.
        QTest::newRow("create fails") << QByteArray("behaviour = fail\n") << QByteArray("$APPLET")
                                      << QStringLiteral("@3 Plugin Creatation Failed:  ") << QString();
        QTest::newRow("create throws") << QByteArray("behaviour = throw\n") << QByteArray("$APPLET")
                                       << QStringLiteral("@3 Plugin Creatation Failed:  ")
                                       << QStringLiteral("test factory asked to throw");
    }

    void refusedLibraries()
    {
        QFETCH(QByteArray, variables);
        QFETCH(QByteArray, library);
        QFETCH(QString, replyStart);
        QFETCH(QString, logged);
        QVERIFY(writeFile(file(QStringLiteral("plugin.settings")), "[sys]\n"));
        prepare(step(1, "@use plugin.settings\\n") + step(1, "@load " + library + "\\n"), variables);

        QVERIFY(!m_loader->load());
        QVERIFY(!m_loader->isPluginLoaded());
        QVERIFY(!m_loader->plugin());
        const QStringList got = recorded();
        // Entry 0 answers @use and entry 1 answers @load. The size is checked first so that at(1)
        // below stays in range.
        QCOMPARE(got.size(), 2);
        QVERIFY2(got.at(1).startsWith(replyStart), qPrintable(got.at(1)));
        // Code 3 carries no detail, so the whole reply is known. Code 4 goes on with text that is
        // not fixed here, and only its start is compared.
        if (replyStart.startsWith(QLatin1String("@3")))
            QCOMPARE(got.at(1), replyStart);
        if (!logged.isEmpty())
            QVERIFY2(LogCapture::contains(logged), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    void withoutLoadCommandNothingRuns()
    {
        QVERIFY(writeFile(file(QStringLiteral("empty.txt")), QByteArray()));
        // The steps are written but no load command exists to play them. The unload command gets
        // an empty step file, so it runs without asking for anything.
        prepare(step(1, "@load $APPLET\\n"), "unload = sh rec.sh empty.txt replies.txt\n", false);
        QVERIFY(!m_loader->load());
        QVERIFY(!m_loader->isPluginLoaded());
        // The recorder leaves pwd.txt behind when it runs, so the file serves as proof of whether
        // a command was started.
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("pwd.txt"))));
        // Never loaded: unload is true, and its command runs.
        QVERIFY(m_loader->unload());
        QVERIFY(QFileInfo::exists(file(QStringLiteral("pwd.txt"))));
    }

    void commandIsAnArgumentListNotAShell()
    {
        // Shell syntax is handed to the program as plain arguments.
        prepare(QByteArray(), "load = sh rec.sh steps.txt replies.txt ; touch injected\n", false);
        // prepare() wrote an empty steps.txt, which is replaced here before load(). The recorder
        // uses its first two arguments; a shell would have run the touch and made the file looked
        // for below.
        QVERIFY(writeFile(file(QStringLiteral("steps.txt")), step(1, "@get sys/who,1\\n")));
        QVERIFY(!m_loader->load());
        QCOMPARE(recorded(), QStringList{"system"});
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("injected"))));
    }

    void programThatCannotStart()
    {
        prepare(QByteArray(), "load = ./no-such-program --flag\n", false);
        QVERIFY(!m_loader->load());
        QVERIFY(LogCapture::contains(QStringLiteral("loading process:  failed to start")));
        // The loader is free for the next command.
        prepare(step(1, "@get sys/who,1\\n"));
        // The path is the same as before, so the loader is told to take up the new load line from
        // the rewritten file.
        m_loader->updateVariables();
        QVERIFY(!m_loader->load());
        QCOMPARE(recorded(), QStringList{"system"});
    }

    void overlongProtocolLineIsDiscarded()
    {
        // With "@get " in front and ",1" behind, the line is well over the limit, not just at it.
        const QByteArray huge(FactoryPluginLoader::MaxProtocolLineBytes + 100, 'x');
        QVERIFY(writeFile(file(QStringLiteral("huge.txt")), "@get " + huge + ",1\n"));
        prepare(QByteArray(), "load = sh big.sh\n", false);
        // The script reads a single reply. Had the overlong line been answered, that answer would
        // be recorded in place of "system".
        QVERIFY(writeFile(file(QStringLiteral("big.sh")),
                          "cat huge.txt\nprintf '@get sys/who,1\\n'\nIFS= read -r r\nprintf '%s\\n' \"$r\" > "
                          "replies.txt\n"));
        QVERIFY(!m_loader->load());
        QCOMPARE(recorded(), QStringList{"system"});
        QVERIFY(LogCapture::contains(QStringLiteral("FAILED protocol line")));
    }
};

CORVANE_TEST_MAIN(TestLoaderProtocol)
#include "tst_loaderprotocol.moc"

// The help home-page generator: the interpreter, the exact arguments, the
// JSON text, the page written atomically, and every failure reported with
// start-up going on.

#include "tessary/app/HelpHomeGenerator.h"
#include "tessary/app/HelpSystem.h"

#include "FullDisk.h"
#include "ProcessOutput.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using Tessary::HelpApplet;
using Tessary::HelpHomeGenerator;
using Outcome = Tessary::HelpHomeGenerator::Outcome;

// Checks how the help home page is generated from a script: which interpreter a suffix gets, which
// arguments the script receives, and what becomes of the page and the log when a run goes wrong.
// Scripts and old pages are written to a temporary folder made anew for every test function and
// data row. HelpHomeGenerator is then run directly or through HelpSystem, and the results are read
// back from outcomes, files and captured output. To see the arguments, a recording interpreter is
// put under the real one's name in a folder PATH points at. The metatype declaration lets applet
// lists be a column of test data.
Q_DECLARE_METATYPE(QVector<HelpApplet>)

namespace {

// Replaces what the file held before, since WriteOnly truncates. The folder must already exist: a
// failed open or a short write gives false, which the callers turn into a test failure with
// QVERIFY.
bool writeFile(const QString& fileName, const QByteArray& content, bool executable = false)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    // A missing file gives the marker and an empty file gives an empty array, so a comparison
    // tells the two apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A script that prints a page.
const QByteArray pageScript = "printf '<html>generated</html>\\n'\n";

// A stand-in interpreter that records its arguments in @p dir (with shell
// built-ins only, so that it runs with any PATH) and prints a page.
QByteArray recordingInterpreter(const QString& dir)
{
    // The path goes between single quotes in the script below, so the folder's name must hold none
    // itself.
    const QByteArray d = dir.toLocal8Bit();
    // Printing with '%s' and no newline keeps each argument byte for byte, with its backslashes
    // and quotes untouched. The count does not include the interpreter: "sh index.sh JSON" records
    // 2, with the script's path as arg1 and the JSON as arg2.
    return "#!/bin/sh\n"
           "printf '%s' \"$#\" > '" + d + "/argc'\n"
           "printf '%s' \"$1\" > '" + d + "/arg1'\n"
           "printf '%s' \"$2\" > '" + d + "/arg2'\n"
           "printf '<html>generated</html>\\n'\n";
}

// Sets PATH for as long as it lives.
class PathOverride
{
public:
    explicit PathOverride(const QString& path)
        : m_saved(qgetenv("PATH"))
    {
        // PATH is replaced, not extended, so programs are looked for in this one folder. The
        // change holds for the whole process and for the children it starts.
        qputenv("PATH", path.toLocal8Bit());
    }
    // Restoring in the destructor covers a failed QCOMPARE too, which returns from the test
    // function early and would otherwise leave the later tests with the wrong PATH.
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

const QVector<HelpApplet> twoApplets = {{QStringLiteral("otdr"), QStringLiteral("file:///help/otdr.html")},
                                        {QStringLiteral("system"), QStringLiteral("file:///help/system.html#main")}};

} // namespace

class TestHelpGenerator : public QObject
{
    Q_OBJECT

private:
    // A pointer, so that init() and cleanup() can give every run a folder of its own; a plain
    // member would be shared by all tests of the object.
    QTemporaryDir* m_dir = nullptr;
    // Only joins the name to the folder and creates nothing. Valid between init() and cleanup(),
    // while m_dir is set.
    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init() { m_dir = new QTemporaryDir; }
    void cleanup()
    {
        // Deleting the QTemporaryDir also removes the folder and all files the test left in it.
        delete m_dir;
        m_dir = nullptr;
    }

    // An empty interpreter stands for a type that is not supported. "py" has no row because its
    // answer depends on what PATH holds; pythonFallsBackToPython3() covers it.
    void interpreterBySuffix_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("interpreter");
        QTest::newRow("php") << "php" << "php";
        QTest::newRow("sh") << "sh" << "sh";
        QTest::newRow("html") << "html" << "";
        // The suffix is matched with its case: "sh" is known, "SH" is not.
        QTest::newRow("upper case") << "SH" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("pl") << "pl" << "";
    }

    void interpreterBySuffix()
    {
        QFETCH(QString, type);
        QFETCH(QString, interpreter);
        QCOMPARE(HelpHomeGenerator::interpreterFor(type), interpreter);
    }

    void pythonFallsBackToPython3()
    {
        QVERIFY(writeFile(path("python3"), recordingInterpreter(m_dir->path()), true));
        {
            // From here the folder holds python3 but no python, so the lookup has to fall back.
            // The python file must not be written before this first check.
            PathOverride onlyPython3(m_dir->path());
            QCOMPARE(HelpHomeGenerator::interpreterFor(QStringLiteral("py")), QStringLiteral("python3"));

            // The fake python3 records its arguments and prints the page.
            QVERIFY(writeFile(path("index.py"), "print('unused')\n"));
            HelpHomeGenerator generator;
            QCOMPARE(generator.generate(path("index.py"), QStringLiteral("py"), path("index.html"), twoApplets,
                                        QStringLiteral("home")),
                     Outcome::Generated);
            QCOMPARE(readFile(path("argc")), QByteArray("2"));
            QCOMPARE(readFile(path("arg1")), path("index.py").toLocal8Bit());
            QCOMPARE(readFile(path("index.html")), QByteArray("<html>generated</html>\n"));

            // With both names present, python wins over python3. The body does nothing, as only
            // the lookup is tested from here on.
            QVERIFY(writeFile(path("python"), "#!/bin/sh\nexit 0\n", true));
            QCOMPARE(HelpHomeGenerator::interpreterFor(QStringLiteral("py")), QStringLiteral("python"));
        }
    }

    void homeJson_data()
    {
        QTest::addColumn<QVector<HelpApplet>>("applets");
        QTest::addColumn<QString>("json");
        // The text is compared exactly, so spacing counts: one space after "applets": and none
        // inside the entries.
        QTest::newRow("none") << QVector<HelpApplet>() << "{\"applets\": []}";
        QTest::newRow("two") << twoApplets
                             << "{\"applets\": [{\"name\":\"otdr\",\"url\":\"file:///help/otdr.html\"},"
                                "{\"name\":\"system\",\"url\":\"file:///help/system.html#main\"}]}";
        // Of three applets the first and last have no URL. They must go without leaving a comma
        // behind, so one entry remains.
        QTest::newRow("without help URL left out")
            << QVector<HelpApplet>{{"vfl", ""}, {"otdr", "file:///o.html"}, {"olts", ""}}
            << "{\"applets\": [{\"name\":\"otdr\",\"url\":\"file:///o.html\"}]}";
        QTest::newRow("only without help URL") << QVector<HelpApplet>{{"vfl", ""}} << "{\"applets\": []}";
    }

    void homeJson()
    {
        QFETCH(QVector<HelpApplet>, applets);
        QFETCH(QString, json);
        QCOMPARE(HelpHomeGenerator::homeJson(applets), json);
    }

    void homeJsonEscapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::newRow("quote") << "say \"cheese\"" << "file:///a.html";
        QTest::newRow("backslash") << "back\\slash" << "file:///b\\c.html";
        QTest::newRow("control characters") << "line\none\ttab\x01" << "file:///x.html";
        // Pasted in without escaping, this name would end its string, the entry, the array and the
        // outer object early.
        QTest::newRow("closing brackets") << "\"}]}, {\"name\":\"evil" << "file:///y.html";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Prüfung µ") << QString::fromUtf8("file:///ü.html");
    }

    void homeJsonEscapes()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QJsonParseError error;
        // The text is parsed back instead of compared, so any valid way of escaping passes. The
        // second, plain applet shows that the odd name before it did not disturb what follows.
        const QJsonDocument document = QJsonDocument::fromJson(
            HelpHomeGenerator::homeJson({{name, url}, {"otdr", "file:///o.html"}}).toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray applets = document.object().value("applets").toArray();
        QCOMPARE(applets.size(), 2);
        QCOMPARE(applets.at(0).toObject().value("name").toString(), name);
        QCOMPARE(applets.at(0).toObject().value("url").toString(), url);
        QCOMPARE(applets.at(1).toObject().value("name").toString(), QStringLiteral("otdr"));
    }

    void scriptGetsExactArguments()
    {
        // "sh" is a stand-in here that records what it is given.
        QVERIFY(writeFile(path("sh"), recordingInterpreter(m_dir->path()), true));
        QVERIFY(writeFile(path("index.sh"), pageScript));
        QVERIFY(writeFile(path("index.html"), "old page"));
        {
            PathOverride fakeShell(m_dir->path());
            HelpHomeGenerator generator;
            QCOMPARE(generator.generate(path("index.sh"), QStringLiteral("sh"), path("index.html"), twoApplets,
                                        QStringLiteral("home")),
                     Outcome::Generated);
        }
        QCOMPARE(readFile(path("argc")), QByteArray("2"));
        QCOMPARE(readFile(path("arg1")), path("index.sh").toLocal8Bit());
        QCOMPARE(QString::fromUtf8(readFile(path("arg2"))), HelpHomeGenerator::homeJson(twoApplets));
        QCOMPARE(readFile(path("index.html")), QByteArray("<html>generated</html>\n"));
    }

    void pageIsReplacedWhole()
    {
        QVERIFY(writeFile(path("index.sh"), pageScript));
        // Far longer than the new page of 23 bytes, so writing over it in place without cutting it
        // would leave a tail of x that the exact comparison finds.
        QVERIFY(writeFile(path("index.html"), QByteArray(100000, 'x')));
        HelpHomeGenerator generator;
        QCOMPARE(generator.generate(path("index.sh"), QStringLiteral("sh"), path("index.html"), {},
                                    QStringLiteral("home")),
                 Outcome::Generated);
        QCOMPARE(readFile(path("index.html")), QByteArray("<html>generated</html>\n"));
        // Written to a temporary file that is renamed: nothing is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"index.html", "index.sh"}));
    }

    void failingScriptIsReported()
    {
        // The script prints before it fails, so the test can tell that its output goes to the log
        // and not into the page.
        QVERIFY(writeFile(path("index.sh"), "echo 'first line'\necho 'second line'\nexit 1\n"));
        QVERIFY(writeFile(path("index.html"), "old page"));
        HelpHomeGenerator generator;
        QString log;
        {
            AppTest::StdoutCapture out;
            QCOMPARE(generator.generate(path("index.sh"), QStringLiteral("sh"), path("index.html"), twoApplets,
                                        QStringLiteral("the home")),
                     Outcome::Failed);
            log = out.text();
        }
        QCOMPARE(readFile(path("index.html")), QByteArray("old page"));
        // The last argument of generate() is a label that ends the message, here "the home".
        QVERIFY2(log.contains("help html script failed the home"), qPrintable(log));
        QVERIFY2(log.contains("    exit code = 1 status = 0"), qPrintable(log));
        QVERIFY2(log.contains("    script output:"), qPrintable(log));
        // Both lines carry the four spaces, so the output is indented line by line and not just at
        // its start.
        QVERIFY2(log.contains("    first line") && log.contains("    second line"), qPrintable(log));
    }

    void emptyOutputLeavesPage()
    {
        QVERIFY(writeFile(path("index.sh"), "exit 0\n"));
        QVERIFY(writeFile(path("index.html"), "old page"));
        HelpHomeGenerator generator;
        // Exit code 0 with nothing printed is an outcome of its own, neither Generated nor Failed,
        // and must not replace the page by an empty one.
        QCOMPARE(generator.generate(path("index.sh"), QStringLiteral("sh"), path("index.html"), {}, QStringLiteral("home")),
                 Outcome::NoOutput);
        QCOMPARE(readFile(path("index.html")), QByteArray("old page"));
    }

    void hangingScriptIsBounded()
    {
        // Reads a standard input that never ends; the finish wait is short here
        // instead of the program's 30 s.
        QVERIFY(writeFile(path("index.sh"), "read line\necho never\n"));
        QVERIFY(writeFile(path("index.html"), "old page"));
        // The second argument is the wait for the script to finish, in milliseconds. Were the
        // script's input closed, read would return at once and "never" would become the page
        // instead of a time-out.
        HelpHomeGenerator generator(HelpHomeGenerator::defaultTimeout, 200);
        QString log;
        {
            AppTest::StdoutCapture out;
            QCOMPARE(generator.generate(path("index.sh"), QStringLiteral("sh"), path("index.html"), {},
                                        QStringLiteral("home")),
                     Outcome::TimedOut);
            log = out.text();
        }
        QVERIFY2(log.contains("help html script timed out home"), qPrintable(log));
        QCOMPARE(readFile(path("index.html")), QByteArray("old page"));
    }

    void missingInterpreterIsReported()
    {
        QVERIFY(writeFile(path("index.php"), "<?php echo 'x'; ?>\n"));
        QTemporaryDir emptyPath;
        QString log;
        {
            PathOverride nothing(emptyPath.path());
            AppTest::StdoutCapture out;
            HelpHomeGenerator generator;
            // FailedToStart, not NotSupported: "php" is a known type even where no such program is
            // found, so the fault shows only when the process is started.
            QCOMPARE(generator.generate(path("index.php"), QStringLiteral("php"), path("index.html"), {},
                                        QStringLiteral("home")),
                     Outcome::FailedToStart);
            log = out.text();
        }
        QVERIFY2(log.contains("unable to execute help html script home"), qPrintable(log));
        // 0 is QProcess::FailedToStart.
        QVERIFY2(log.contains("    process.error = 0"), qPrintable(log));
    }

    void unsupportedSuffixIsReported()
    {
        HelpHomeGenerator generator;
        AppTest::StdoutCapture out;
        // No index.pl is written, since the type alone is enough to refuse it.
        QCOMPARE(generator.generate(path("index.pl"), QStringLiteral("pl"), path("index.html"), {}, QStringLiteral("home")),
                 Outcome::NotSupported);
        QVERIFY(out.text().contains("help html script is not supported home"));
    }

    void unwritablePageIsReported()
    {
        QVERIFY(writeFile(path("index.sh"), "echo page\n"));
        HelpHomeGenerator generator;
        AppTest::StdoutCapture out;
        // The script succeeds, but the folder "missing" does not exist, so the page has nowhere to
        // go.
        QCOMPARE(generator.generate(path("index.sh"), QStringLiteral("sh"), path("missing/index.html"), {},
                                    QStringLiteral("home")),
                 Outcome::NotWritten);
        QVERIFY(out.text().contains("FAILED to write the help page"));
    }

    // A page that a full disk cuts short is no page: the old one stays.
    void fullDiskKeepsThePage()
    {
        // Each line is 88 bytes: 3 for the opening tag, 80 digits, 4 for the closing tag and the
        // newline. A hundred lines make 8800, well past the 1000 given to FullDisk below.
        QVERIFY(writeFile(path("index.sh"), "i=0\nwhile [ $i -lt 100 ]; do printf '<p>%080d</p>\\n' $i; i=$((i+1)); done\n"));
        QVERIFY(writeFile(path("index.html"), "old page"));
        HelpHomeGenerator generator;
        // Starts as the opposite of what is expected, and is compared only after the block, once
        // the full disk is over.
        Outcome outcome = Outcome::Generated;
        {
            Corvane::Test::FullDisk full(1000);
            QVERIFY(full.isActive());
            outcome = generator.generate(path("index.sh"), QStringLiteral("sh"), path("index.html"), {},
                                         QStringLiteral("home"));
        }
        QCOMPARE(outcome, Outcome::NotWritten);
        QCOMPARE(readFile(path("index.html")), QByteArray("old page"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"index.html", "index.sh"}));
    }

    void helpSystemGeneratesBesideTheScript()
    {
        QVERIFY(writeFile(path("sh"), recordingInterpreter(m_dir->path()), true));
        QVERIFY(writeFile(path("index.sh"), pageScript));
        PathOverride fakeShell(m_dir->path());
        Tessary::HelpSystem help;
        // Set before the home, so that the list is there when the page is generated. The name
        // mixes both kinds of quotes, which would not survive if a shell took the argument apart
        // on the way.
        help.setAppletSource([] { return QVector<HelpApplet>{{"it's \"quoted\"", "file:///q.html"}}; });
        help.setHome(QUrl::fromLocalFile(path("index.sh")));
        QVERIFY(help.isInstalled());
        QCOMPARE(help.homeType(), QStringLiteral("sh"));
        QCOMPARE(help.pageUrl(), QUrl::fromLocalFile(path("index.html")));
        QCOMPARE(readFile(path("index.html")), QByteArray("<html>generated</html>\n"));
        const QJsonDocument json = QJsonDocument::fromJson(readFile(path("arg2")));
        QCOMPARE(json.object().value("applets").toArray().at(0).toObject().value("name").toString(),
                 QStringLiteral("it's \"quoted\""));
    }

    void helpSystemFixedPage()
    {
        QVERIFY(writeFile(path("index.html"), "fixed"));
        Tessary::HelpSystem help;
        help.setHome(QUrl::fromLocalFile(path("index.html")));
        QVERIFY(help.isInstalled());
        // An html home needs no script: it is itself the page shown, and its content stays as it
        // was.
        QCOMPARE(help.pageUrl(), help.home());
        QCOMPARE(readFile(path("index.html")), QByteArray("fixed"));
    }

    void helpSystemUninstalledOnFailure_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        // Empty content means the file is not written at all, which makes this the row for a
        // missing script.
        QTest::newRow("missing home") << "index.sh" << QByteArray();
        QTest::newRow("failing script") << "index.sh" << QByteArray("exit 2\n");
        QTest::newRow("hanging script") << "index.sh" << QByteArray("read line\n");
        QTest::newRow("unknown suffix") << "index.pl" << QByteArray("print 1;\n");
    }

    void helpSystemUninstalledOnFailure()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        if (!content.isEmpty())
            QVERIFY(writeFile(path(file), content));
        // The 200 bounds the script's run, so the "hanging script" row fails quickly instead of
        // waiting the full default time.
        Tessary::HelpSystem help(nullptr, 200);
        {
            AppTest::StdoutCapture out;
            help.setHome(QUrl::fromLocalFile(path(file)));
        }
        QVERIFY(!help.isInstalled());
        QVERIFY(help.homeType().isEmpty());
        // After a failure the home's URL is kept while its type is cleared, so a caller can still
        // ask which home was set.
        QCOMPARE(help.home(), QUrl::fromLocalFile(path(file)));
        QCOMPARE(help.uninstalledHtml(), QStringLiteral("<html> <body> Help Is Not Installed </body> </html>"));

        // A later refresh knows no type any more and says so.
        AppTest::StdoutCapture out;
        // Even for index.sh the message is now "not supported", since the refresh goes by the
        // cleared type and not by the file's suffix.
        help.refreshHomePageHtml();
        QVERIFY(out.text().contains("help html script is not supported"));
        QVERIFY(!help.isInstalled());
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
CORVANE_TEST_MAIN(TestHelpGenerator)
#include "tst_helpgenerator.moc"

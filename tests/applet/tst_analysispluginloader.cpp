// The OTDR analysis plug-in loader: the stand-in analysis plug-in, files and
// libraries that are no analysis plug-in, plug-ins that give no analyzer,
// and the "analysisPlugin" applet setting.

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "corvane/lib/trace/TraceAnalyzer.h"

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPluginLoader>

#include <memory>

using Corvane::OtdrAnalysisPluginLoader;

namespace {

// Records the lines of the logger "default" while a test runs.
class DefaultLogLines : public el::LogDispatchCallback
{
public:
    // The callback stays installed for the whole run, so init() empties the list here; otherwise a
    // count of one failure line would include lines from earlier rows.
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }
    QStringList lines()
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }

protected:
    // easylogging hands the dispatched lines to this callback whatever their logger. The filter
    // keeps other loggers out, since several tests assert that the list is empty. The message is
    // trimmed, so the recorded text doesn't depend on a trailing line break.
    void handle(const el::LogDispatchData* data) override
    {
        if (data->logMessage()->logger()->id() != "default")
            return;
        QMutexLocker locker(&m_mutex);
        m_lines.append(QString::fromStdString(data->logMessage()->message()).trimmed());
    }

private:
    QMutex m_mutex; // guards m_lines
    QStringList m_lines;
};

// The callback object belongs to easylogging and is found by its id, so the id here must be the
// one initTestCase() installs it under. Before that call there is no object to return.
DefaultLogLines* logLines()
{
    return el::Helpers::logDispatchCallback<DefaultLogLines>("tst-analysispluginloader");
}

QStringList linesStartingWith(const QString& prefix)
{
    QStringList result;
    for (const QString& line : logLines()->lines())
        if (line.startsWith(prefix))
            result.append(line);
    return result;
}

// The "analysisPlugin" value naming a built plug-in: absolute values are
// system paths, so the file is linked into the test's system root.
QString installed(const QString& builtFile)
{
    // The directory part of builtFile is dropped: /b/libx.so becomes the value
    // /usr/lib/tessary/analysis/libx.so, linked at that path below the test root. Two built
    // plug-ins must therefore differ in file name, or the second would get the link of the first.
    const QString value = QStringLiteral("/usr/lib/tessary/analysis/") + QFileInfo(builtFile).fileName();
    const QString place = Corvane::Test::Environment::instance()->root() + value;
    QDir().mkpath(QFileInfo(place).absolutePath());
    // The link stays in place after a test, and QFile::link() does not replace an existing file,
    // so a link from an earlier call is kept. isSymLink() also sees a link whose target is gone,
    // which exists() would not.
    if (!QFileInfo(place).isSymLink())
        QFile::link(builtFile, place);
    return value;
}

// The two prefixes tell the stages apart: either the library or its interface could not be had, or
// the plug-in was there and gave no analyzer. They are matched from the start of the line, so a
// change to the loader's wording must be made here too.
const QString LoadFailure = QStringLiteral("FAILED to load otdr analysis plugin");
const QString CreateFailure = QStringLiteral("FAILED to create otdr analyzer");

} // namespace

class TestAnalysisPluginLoader : public QObject
{
    Q_OBJECT

private:
    // An applet settings file with "analysisPlugin" set (unset for a null
    // value).
    Corvane::Settings appletSettings(const QVariant& value)
    {
        // The same file serves each call, so it is cleared first: a row with a missing key must
        // not find the value a previous row wrote.
        Corvane::Settings settings(QDir::current().absoluteFilePath(QStringLiteral("otdr.settings")));
        settings.clear();
        if (!value.isNull())
            settings.setValue(QStringLiteral("analysisPlugin"), value);
        return settings;
    }

private slots:
    void initTestCase()
    {
        // Must come before the first init(), which uses the pointer from logLines() without a
        // check. Qt Test runs initTestCase() once, ahead of the test functions.
        el::Helpers::installLogDispatchCallback<DefaultLogLines>("tst-analysispluginloader");
    }

    // Qt Test calls this before each data row as well as each test function, so the line counts
    // below are per row.
    void init()
    {
        logLines()->clear();
    }

    void standInPluginGivesItsInterface()
    {
        const el::base::type::StoragePointer before = el::Helpers::storage();
        OtdrAnalysisPluginLoader loader(QStringLiteral(OTDR_ANALYSIS_PLUGIN));
        QCOMPARE(loader.filePath(), QFileInfo(QStringLiteral(OTDR_ANALYSIS_PLUGIN)).canonicalFilePath());
        Corvane::IOtdrAnalysis* analysis = loader.instance();
        QVERIFY2(analysis, qPrintable(loader.errorString()));
        QVERIFY(loader.isLoaded());
        QCOMPARE(el::Helpers::storage(), before);
        // Every call loads (a no-op now) and hands the storage over again.
        QCOMPARE(loader.instance(), analysis);
        // The analyzer has no parent, so the caller owns it and the unique_ptr deletes it. The
        // loader is declared earlier and thus destroyed later, after the analyzer whose code lives
        // in the plug-in.
        std::unique_ptr<Corvane::TraceAnalyzer> analyzer(analysis->createAnalyzer());
        QVERIFY(analyzer);
        QVERIFY(!analyzer->parent());
        QVERIFY(logLines()->lines().isEmpty());
    }

    void wrappersReachTheInnerLoader()
    {
        OtdrAnalysisPluginLoader loader;
        QVERIFY(loader.filePath().isEmpty());
        QVERIFY(!loader.isLoaded());
        QVERIFY(!loader.load());
        QVERIFY(!loader.instance());
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        QCOMPARE(loader.loadHints(), QLibrary::LoadHints(QLibrary::PreventUnloadHint));
        loader.setFilePath(QStringLiteral(OTDR_ANALYSIS_PLUGIN));
        QVERIFY(loader.load());
        QVERIFY(loader.isLoaded());
        QVERIFY(loader.instance());
    }

    // The library's own logging storage, installed while it starts, is undone
    // by load(); the plug-in is handed the host's.
    void hostLoggingStorageIsKept()
    {
        const el::base::type::StoragePointer before = el::Helpers::storage();
        OtdrAnalysisPluginLoader loader(QStringLiteral(NO_ANALYZER_PLUGIN));
        QVERIFY2(loader.instance(), qPrintable(loader.errorString()));
        QCOMPARE(el::Helpers::storage(), before);
        // Qt keeps one root object per loaded library, so a second loader on the same file returns
        // the object that was handed the storage. That makes its "givenStorage" property readable
        // here; it holds the raw address, so equality means the very same storage object.
        QPluginLoader same(QStringLiteral(NO_ANALYZER_PLUGIN));
        QVERIFY(same.instance());
        QCOMPARE(same.instance()->property("givenStorage").value<quintptr>(), quintptr(before.get()));
    }

    // The "loads" column separates two kinds of refusal: false where Qt cannot load the file as a
    // plug-in, true where it loads but its root object lacks the analysis interface. In the second
    // case isLoaded() is true though instance() gives null.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loads");
        QTest::newRow("missing file") << QStringLiteral("missing/libotdranalysis.so") << false;
        QTest::newRow("text file") << QStringLiteral("notalibrary.so") << false;
        QTest::newRow("directory") << QStringLiteral("adirectory") << false;
        QTest::newRow("library without plug-in data") << installed(QStringLiteral(PLAIN_LIBRARY)) << false;
        QTest::newRow("plug-in of another interface") << installed(QStringLiteral(NOT_ANALYSIS_PLUGIN)) << true;
    }

    // The loader refuses and logs nothing; the applet's analyzer is null with
    // the failure line, and nothing else is used.
    void refusedFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, loads);
        QFile text(QStringLiteral("notalibrary.so"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no shared library\n");
        text.close();
        QVERIFY(QDir::current().mkpath(QStringLiteral("adirectory")));

        const el::base::type::StoragePointer before = el::Helpers::storage();
        {
            OtdrAnalysisPluginLoader loader(OtdrAnalysisPluginLoader::pluginPath(path));
            QVERIFY(!loader.instance());
            QCOMPARE(loader.isLoaded(), loads);
            if (!loads)
                QVERIFY(!loader.errorString().isEmpty());
        }
        QCOMPARE(el::Helpers::storage(), before);
        QVERIFY(logLines()->lines().isEmpty());

        // The same path, now through the applet's entry point. The loader above logged nothing, so
        // the one failure line counted below comes from createAnalyzer().
        QVERIFY(!OtdrAnalysisPluginLoader::createAnalyzer(appletSettings(path)));
        const QStringList failures = linesStartingWith(LoadFailure);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QFileInfo(path).fileName()), qPrintable(failures.first()));
        QCOMPARE(el::Helpers::storage(), before);
    }

    void emptySetting_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("missing key") << QVariant();
        QTest::newRow("empty") << QVariant(QString(QLatin1String("")));
        QTest::newRow("blanks") << QVariant(QStringLiteral("   "));
    }

    // The text of the line matters here: a blank value must be reported as an empty setting, not
    // as a file that could not be loaded. The row with three blanks shows that white space counts
    // as empty.
    void emptySetting()
    {
        QFETCH(QVariant, value);
        QVERIFY(!OtdrAnalysisPluginLoader::createAnalyzer(appletSettings(value)));
        const QStringList failures = linesStartingWith(LoadFailure);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QLatin1String("\"analysisPlugin\" is empty")), qPrintable(failures.first()));
    }

    void noSettingsFile()
    {
        QVERIFY(!OtdrAnalysisPluginLoader::createAnalyzer(Corvane::Settings()));
        QCOMPARE(linesStartingWith(LoadFailure).size(), 1);
    }

    void pluginWithoutAnalyzer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("gives none") << installed(QStringLiteral(NO_ANALYZER_PLUGIN));
        QTest::newRow("throws") << installed(QStringLiteral(THROWING_PLUGIN));
    }

    // Both plug-ins load with the right interface, so the load failure must be absent and the
    // create failure present once. In the "throws" row the std::runtime_error has to end inside
    // createAnalyzer(), which returns null; if it got out, the checks below would not be reached.
    void pluginWithoutAnalyzer()
    {
        QFETCH(QString, path);
        QVERIFY(!OtdrAnalysisPluginLoader::createAnalyzer(appletSettings(path)));
        QVERIFY(linesStartingWith(LoadFailure).isEmpty());
        const QStringList failures = linesStartingWith(CreateFailure);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QFileInfo(path).fileName()), qPrintable(failures.first()));
    }

    void appletAnalyzerHasInstrumentThresholds()
    {
        std::unique_ptr<Corvane::TraceAnalyzer> analyzer(
            OtdrAnalysisPluginLoader::createAnalyzer(appletSettings(installed(QStringLiteral(OTDR_ANALYSIS_PLUGIN)))));
        QVERIFY(analyzer);
        QVERIFY(!analyzer->parent());
        // The literals carry the f suffix because QCOMPARE needs both sides to have one type. The
        // check for "FAILED" at the end covers both failure prefixes.
        QCOMPARE(analyzer->reflectanceThreshold(), -65.0f);
        QCOMPARE(analyzer->reflectiveLossThreshold(), 0.002f);
        QCOMPARE(analyzer->nonreflectiveLossThreshold(), 0.008f);
        QVERIFY(linesStartingWith(QStringLiteral("FAILED")).isEmpty());
    }

    void pluginPath_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString root = QDir::fromNativeSeparators(qEnvironmentVariable("TESSARY_ROOT"));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("system path") << QStringLiteral("/usr/lib/tessary/analysis/libotdranalysis.so")
                                     << root + QStringLiteral("/usr/lib/tessary/analysis/libotdranalysis.so");
        QTest::newRow("system path, untidy") << QStringLiteral("/usr/lib/tessary//analysis/./libx.so")
                                             << root + QStringLiteral("/usr/lib/tessary/analysis/libx.so");
        QTest::newRow("relative") << QStringLiteral("plugins/libx.so")
                                  << root + QStringLiteral("/usr/lib/tessary/analysis/plugins/libx.so");
        // Climbing stops at the root, and a relative value at the folder.
        QTest::newRow("system path climbing out")
            << QStringLiteral("/usr/lib/tessary/analysis/../../../../../lib/libevil.so")
            << root + QStringLiteral("/lib/libevil.so");
        // The six steps up are dropped, as the value starts at the analysis folder, and the
        // remaining lib/libevil.so is appended to that folder.
        QTest::newRow("relative climbing out") << QStringLiteral("../../../../../../lib/libevil.so")
                                               << root + QStringLiteral("/usr/lib/tessary/analysis/lib/libevil.so");
        QTest::newRow("relative, untidy") << QStringLiteral("./sub//../libx.so")
                                          << root + QStringLiteral("/usr/lib/tessary/analysis/libx.so");
    }

    void pluginPath()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // With the variable unset, root would be empty and the expected paths would be those of
        // the real system, so the test stops here instead.
        QVERIFY(!qEnvironmentVariableIsEmpty("TESSARY_ROOT"));
        QCOMPARE(OtdrAnalysisPluginLoader::pluginPath(value), expected);
    }

    // The plug-in found where the setting names it, under the system root or
    // in the analysis folder, never in the working directory (links to the
    // built plug-in).
    void settingResolvesPaths_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("place");
        QTest::newRow("system path") << QStringLiteral("/usr/lib/tessary/otdr/libanalysis.so")
                                     << Corvane::Test::Environment::instance()->root()
                + QStringLiteral("/usr/lib/tessary/otdr/libanalysis.so");
        QTest::newRow("relative") << QStringLiteral("sub/libotdranalysis.so")
                                  << Corvane::Test::Environment::instance()->root()
                + QStringLiteral("/usr/lib/tessary/analysis/sub/libotdranalysis.so");
    }

    void settingResolvesPaths()
    {
        QFETCH(QString, value);
        QFETCH(QString, place);
        // First without the file: the failure proves that nothing else, such as a link left by
        // another test, answers for this value.
        QVERIFY(!OtdrAnalysisPluginLoader::createAnalyzer(appletSettings(value)));
        QCOMPARE(linesStartingWith(LoadFailure).size(), 1);

        QVERIFY(QDir().mkpath(QFileInfo(place).absolutePath()));
        QVERIFY(QFile::link(QStringLiteral(OTDR_ANALYSIS_PLUGIN), place));
        std::unique_ptr<Corvane::TraceAnalyzer> analyzer(OtdrAnalysisPluginLoader::createAnalyzer(appletSettings(value)));
        QVERIFY(analyzer);
        // Still the one line from the first attempt, as the log isn't cleared in between; the
        // successful attempt added none.
        QCOMPARE(linesStartingWith(LoadFailure).size(), 1);
        QVERIFY(QFile::remove(place));
    }
};

CORVANE_TEST_MAIN(TestAnalysisPluginLoader)
#include "tst_analysispluginloader.moc"

// The OTDR applet plug-in "tracebench": its entry points, what its factory
// builds, the processing switch file, and the default settings that the
// rebuild marker writes and the built tree ships.

#include "UiHarness.h"
#include "../platform/LogCapture.h"

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"

#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trend/TrendFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QSaveFile>
#include <QSignalSpy>
#include <QUrl>

#include <cmath>
#include <memory>

using namespace Corvane;
using Tessary::OtdrAppletFactory;
using Tessary::OtdrAppletFactoryHelper::ProcessorEnabler;

namespace {

// The root is joined to the path by plain concatenation, so the path must begin with a slash, as
// in rootPath("/switch").
QString rootPath(const QString& path)
{
    return Test::Environment::instance()->root() + path;
}

// Creates the parent folders first, because QSaveFile does not. The bytes go to a temporary file
// that replaces the target only on commit(), so the target holds either its old contents or all
// the new ones. A short write or a failed commit returns false, which callers check with QVERIFY.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

// A file that cannot be opened yields the text "(unreadable)" rather than an empty array, so a
// missing file is not mistaken for an empty one when a test expects empty contents.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The marker lies below the test's root. init() removes it before each test, so only a test that
// writes it gets its settings rebuilt.
QString markerPath()
{
    return rootPath(QStringLiteral("/etc/tessary/debug/rebuildAppletSettings"));
}

// One applet key of the defaults: its value and the type it is written with.
struct DefaultKey
{
    const char* key;
    // An invalid QVariant means that the key must be present but its value is not compared through
    // this table. The two fibre keys use this and are checked by compareFiber() instead.
    QVariant value;
};

// The single list of expected applet defaults. Only helpUrl depends on the argument: for
// "/opt/plugins/otdr" it is the URL of the local folder /opt/plugins/otdr/help. The numeric types
// matter as much as the values, since rebuildWritesTheDefaults() compares the type of each valid
// entry, so an int 5 does not stand for the double 5.0.
QList<DefaultKey> appletDefaults(const QString& pluginPath)
{
    const auto d = [](double value) { return QVariant(value); };
    return {
        {"helpUrl", QUrl::fromLocalFile(pluginPath + QStringLiteral("/help"))},
        {"fiberMode", 0},
        {"singlemode/wavelength", 1550},
        {"singlemode/pulseWidth", 50},
        {"singlemode/range", d(5.0)},
        {"singlemode/duration", d(10.0)},
        {"singlemode/resolution", d(1.0)},
        {"singlemode/launchDistance", d(0.0)},
        {"singlemode/helixFactor", d(0.0)},
        {"singlemode/connectorCheck", false},
        {"singlemode/fiber", QVariant()},
        {"multimode/wavelength", 850},
        {"multimode/pulseWidth", 100},
        {"multimode/range", d(1.0)},
        {"multimode/duration", d(10.0)},
        {"multimode/resolution", d(1.0)},
        {"multimode/launchDistance", d(0.0)},
        {"multimode/helixFactor", d(0.0)},
        {"multimode/connectorCheck", false},
        {"multimode/fiber", QVariant()},
        {"autosave/enabled", true},
        {"autosave/directory", QStringLiteral("/media/mmc/data/")},
        {"autosave/filename", QStringLiteral("<range>/<pw>/<duration>/trace_<wlen>_<range>_<pw>_<duration>.sor")},
    };
}

// The type is checked before the conversion, because value<Fiber>() on a variant of another type
// would quietly give a default-constructed Fiber. Only the wavelengths passed in are compared. A
// failed QCOMPARE returns from this helper alone: the test is marked as failed, but its caller
// goes on with the next statement.
void compareFiber(const QVariant& value, const Fiber& expected, const QList<int>& wavelengths)
{
    QCOMPARE(value.userType(), qMetaTypeId<Fiber>());
    const Fiber fiber = value.value<Fiber>();
    QCOMPARE(fiber.mode(), expected.mode());
    QCOMPARE(fiber.type(), expected.type());
    QCOMPARE(fiber.manufacturer(), expected.manufacturer());
    QCOMPARE(fiber.core(), expected.core());
    QCOMPARE(fiber.cladding(), expected.cladding());
    for (int wavelength : wavelengths) {
        QCOMPARE(fiber.ior(wavelength), expected.ior(wavelength));
        QCOMPARE(fiber.backscatter(wavelength), expected.backscatter(wavelength));
    }
}

// The applet settings of the plug-in as the host's loader leaves them just
// before create(): the loader file's variables and "path".
Settings loaderSettings(const QString& file, const QByteArray& analysisPlugin)
{
    // The file is removed before it is opened, so keys stored by an earlier test under the same
    // name cannot leak into this one.
    QFile::remove(file);
    Settings settings(file);
    settings.setValue(QStringLiteral("path"), rootPath(QStringLiteral("/usr/lib/tessary/applets/otdr")));
    settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
    settings.setValue(QStringLiteral("targets"), QStringLiteral("corvane"));
    settings.setValue(QStringLiteral("requires"), QStringLiteral("com.vexo.otdr"));
    // Null and empty are different cases. A null array leaves the key out altogether, while
    // QByteArray("") is not null and writes the key with an empty value.
    // missingAnalysisPlugin_data() relies on this for its rows "absent" and "empty".
    if (!analysisPlugin.isNull())
        settings.setValue(QStringLiteral("analysisPlugin"), QString::fromUtf8(analysisPlugin));
    return settings;
}

} // namespace

// Tests that use buildApplet() share one factory slot, which cleanup() empties after each of them.
// Two things are shared more widely: the analysis plug-in that initTestCase() copies once into the
// test's root, and the file ui.settings in the working directory, which init() clears so that each
// test starts without it.
class TestOtdrAppletFactory : public QObject
{
    Q_OBJECT

private:
    // Owns the factory, and through it the applet and the event qualifier. Raw applet pointers
    // taken from buildApplet() are dead once this is reset or the factory's destroy() has run.
    std::unique_ptr<OtdrAppletFactory> m_factory;

    // The analysis plug-in where the loader file names it, in the test's root.
    static constexpr const char* AnalysisPlugin = "/usr/lib/tessary/analysis/libotdranalysis.so";

    // Builds a fresh factory and applet from newly written loader settings, replacing the previous
    // factory. It returns null both when create() fails and when the applet is not an OtdrApplet,
    // so callers must check the result before using it. The applet still belongs to the factory.
    // Passing a null QByteArray leaves the analysisPlugin key out.
    OtdrApplet* buildApplet(const QByteArray& analysisPlugin = AnalysisPlugin)
    {
        m_factory.reset(new OtdrAppletFactory);
        if (!m_factory->create(loaderSettings(rootPath(QStringLiteral("/otdr.settings")), analysisPlugin)))
            return nullptr;
        return qobject_cast<OtdrApplet*>(m_factory->applet());
    }

private slots:
    void initTestCase()
    {
        // QFile::copy() neither creates folders nor overwrites an existing target, so the folder
        // has to be made first. The target lies below the test's root, while the settings name the
        // same file without the root in front.
        QDir().mkpath(rootPath(QStringLiteral("/usr/lib/tessary/analysis")));
        QVERIFY(QFile::copy(QStringLiteral(OTDR_ANALYSIS_PLUGIN), rootPath(QString::fromLatin1(AnalysisPlugin))));
    }

    // A test may leave ui.settings behind as a file or as a folder, so both removals are tried and
    // their results ignored: QFile::remove() does not delete a folder, and rmdir() does not delete
    // a file. rmdir() removes only an empty folder.
    void init()
    {
        QFile::remove(markerPath());
        QFile::remove(QStringLiteral("ui.settings"));
        QDir().rmdir(QStringLiteral("ui.settings"));
    }

    // Qt Test calls this after a failed test too, so the applet and its watchers are gone before
    // the next test changes the files they use.
    void cleanup() { m_factory.reset(); }

    void pluginEntryPoints()
    {
        QLibrary library(QStringLiteral(TRACEBENCH_PLUGIN));
        // Has to be set before load(). The library then stays mapped, which the resolved function
        // pointers and the instance's meta-object need, since their code and data live inside it.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        QVERIFY2(library.load(), qPrintable(library.errorString()));

        using Instance = QObject* (*)();
        // resolve() returns null for a symbol that is not exported, hence the check before the
        // call. The alias must match the signature of the exported function, because the cast
        // itself checks nothing.
        const auto instance = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
        QVERIFY(instance);
        QObject* first = instance();
        QVERIFY(first);
        // A second call must return the same object: the plug-in hands out one shared instance,
        // not a new factory per call.
        QCOMPARE(instance(), first);
        QCOMPARE(first->metaObject()->className(), "Tessary::OtdrAppletFactory");
        QVERIFY(qobject_cast<IAppletFactory*>(first));

        using Text = const char* (*)();
        const auto verification = reinterpret_cast<Text>(library.resolve("qt_plugin_query_verification_data"));
        QVERIFY(verification);
        // The whole string is compared, line breaks included, so a change in a single field such
        // as the build key fails the test.
        QCOMPARE(QByteArray(verification()), QByteArray("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.7.3\n"
                                                        "debug=false\nbuildkey=arm linux oe-g++ full-config"));

        // The metadata is read from the library file without asking the loader for an instance, so
        // this checks the interface identifier separately from the entry points called above.
        QPluginLoader loader(QStringLiteral(TRACEBENCH_PLUGIN));
        QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(), QStringLiteral("com.vexo.IAppletFactory"));
    }

    // A folder where the UI settings belong is left alone: the applet runs
    // on the shipped UI defaults and the log says why.
    void uiSettingsThatAreAFolderRunOnDefaults()
    {
        // mkdir() fails when the name already exists, so this also confirms that init() left
        // nothing behind. The path is relative and refers to the working directory.
        QVERIFY(QDir().mkdir(QStringLiteral("ui.settings")));
        OtdrAppletFactory factory;
        // The capture has to exist before create() runs, because the message looked for below is
        // logged while the applet is being built.
        LogCapture log;
        QVERIFY(factory.create(loaderSettings(rootPath(QStringLiteral("/otdr.settings")), AnalysisPlugin)));
        QVERIFY(factory.applet());
        QVERIFY2(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral(" : it is a folder - running on defaults")),
                 qPrintable(log.messages().join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo(QStringLiteral("ui.settings")).isDir());
        // Hidden entries are included in the filter so that a dot file, such as a lock or
        // temporary file left in the folder, would count as a change too. The folder being empty
        // is also what lets init() remove it with rmdir() before the next test.
        QVERIFY(QDir(QStringLiteral("ui.settings")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void buildsTheWholeApplet()
    {
        // Captures from before the build, since both the expected message and the absence of
        // "FAILED" concern what create() logs. missingAnalysisPlugin() is the counterpart that
        // expects the failure message.
        LogCapture log;
        OtdrApplet* applet = buildApplet();
        QVERIFY(applet);
        // The parent checks in this test pin down ownership: the factory owns the applet, and the
        // applet owns its scanner manager, analyzer, post-processor and UI. Deleting the applet
        // therefore takes these with it.
        QCOMPARE(applet->parent(), m_factory.get());
        QVERIFY(log.contains(QStringLiteral("applet"), QStringLiteral("creating applet: otdr")));
        QVERIFY2(!log.contains(QStringLiteral("FAILED")), qPrintable(log.messages().join(QLatin1Char('\n'))));

        QCOMPARE(applet->scanMode(), OtdrApplet::ManualScan);
        QVERIFY(applet->scannerManager());
        QCOMPARE(applet->scannerManager()->parent(), applet);
        TraceFileNameGenerator* generator = applet->fileManager()->autoSaveGenerator();
        QVERIFY(generator);
        QCOMPARE(generator->parent(), applet->fileManager());

        // The analyzer of the analysis plug-in with the instrument's thresholds.
        TraceAnalyzer* analyzer = applet->analyzer();
        QVERIFY(analyzer);
        QCOMPARE(analyzer->parent(), applet);
        QCOMPARE(analyzer->reflectanceThreshold(), -65.0f);
        QCOMPARE(analyzer->reflectiveLossThreshold(), 0.002f);
        QCOMPARE(analyzer->nonreflectiveLossThreshold(), 0.008f);
        QVERIFY(applet->isAnalysisEnabled());

        auto* processor = qobject_cast<TrendFilterTraceProcessor*>(applet->postProcessor());
        QVERIFY(processor);
        QCOMPARE(processor->parent(), applet);
        // The filter keeps separate settings for double and float work. The lambdas agree at 0.01,
        // but the iteration limits differ, 80 against 40, so neither pair can stand in for the
        // other.
        QCOMPARE(processor->filter()->lambda, 0.01);
        QCOMPARE(processor->filter()->lambdaF, 0.01f);
        QCOMPARE(processor->filter()->maxIterations, 80);
        QCOMPARE(processor->filter()->maxIterationsF, 40);
        // No switch file: processing stays off.
        QVERIFY(!applet->isProcessingEnabled());

        // A QPointer turns null when its object is deleted, which is how the end of the test tells
        // that the qualifier outlives the applet but not the factory. Its parent is the factory,
        // unlike the other parts checked here.
        QPointer<EventQualifier> qualifier = applet->eventQualifier();
        QVERIFY(qualifier);
        QCOMPARE(qualifier->parent(), m_factory.get());

        auto* ui = qobject_cast<Tessary::TessaryUi*>(applet->ui());
        QVERIFY(ui);
        QCOMPARE(ui->parent(), applet);
        auto* root = qobject_cast<Tessary::OtdrRootScreen*>(ui->rootScreen());
        QVERIFY(root);
        QCOMPARE(root->name(), QStringLiteral("otdr"));
        QCOMPARE(root->childScreens().size(), 2);
        QVERIFY(root->childScreen(QStringLiteral("main")));
        QVERIFY(root->childScreen(QStringLiteral("settings")));
        // Exactly one enabler must sit directly under the applet. The switch tests fetch it with
        // findChild(), which would be ambiguous if there were several.
        QCOMPARE(applet->findChildren<ProcessorEnabler*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

        // The applet goes; the qualifier stays with the factory.
        m_factory->destroy();
        QVERIFY(!m_factory->applet());
        QVERIFY(qualifier);
        m_factory.reset();
        QVERIFY(!qualifier);
    }

    // The analyzer and the post-processor go with the applet, an analysis
    // still under way on the worker included; the trace stays the caller's.
    void analyzerAndProcessorGoWithTheApplet()
    {
        OtdrApplet* applet = buildApplet();
        QVERIFY(applet);
        // Guarded pointers, so that the test can ask after destroy() whether the objects are gone
        // without touching freed memory.
        QPointer<TraceAnalyzer> analyzer = applet->analyzer();
        QPointer<TracePostProcessor> processor = applet->postProcessor();
        QVERIFY(analyzer);
        QVERIFY(processor);

        Trace trace;
        trace.setPulseWidth(50);
        trace.setWavelength(1550);
        trace.setIor(1.468f);
        trace.setResolution(0.001f);
        Trace::Data samples;
        // A falling line with one spike. Sample 0 is 10.0 and sample 39999 is about 2.0. Sample
        // 20000 would lie at 10.0 - 4.0 = 6.0 and is raised by 3.0 to 9.0. With a resolution of
        // 0.001 the range set below comes to 0.001 * 40000 = 40.
        samples.resize(40000);
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = 10.0f - 0.0002f * float(i) + (i == 20000 ? 3.0f : 0.0f);
        trace.setData(samples);
        trace.setRange(0.001f * float(samples.size()));
        QSignalSpy finished(analyzer.data(), SIGNAL(finished(Corvane::Trace*,bool)));
        analyzer->analyze(&trace);
        // The worker reports through the event loop, which does not run here.
        QVERIFY(analyzer->isAnalyzing());

        m_factory->destroy();
        QVERIFY(!m_factory->applet());
        QVERIFY(!analyzer);
        QVERIFY(!processor);
        // The trace is a local of this test, and the analyzer was given only a pointer to it. An
        // unchanged size shows that tearing down the applet neither deleted nor emptied it.
        QCOMPARE(trace.size(), 40000);
    }

    void missingAnalysisPlugin_data()
    {
        QTest::addColumn<QByteArray>("setting");
        // A null array, so loaderSettings() writes no analysisPlugin key. The next row is empty
        // but not null and writes the key with no text.
        QTest::newRow("absent") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no such file") << QByteArray("/usr/lib/tessary/analysis/none.so");
    }

    void missingAnalysisPlugin()
    {
        QFETCH(QByteArray, setting);
        LogCapture log;
        // The applet must still be built when its analyzer cannot be: create() succeeds, the
        // failure is only logged, analyzer() is null and analysis is reported as disabled.
        OtdrApplet* applet = buildApplet(setting);
        QVERIFY(applet);
        QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("FAILED to load otdr analysis plugin")));
        QVERIFY(!applet->analyzer());
        QVERIFY(!applet->isAnalysisEnabled());
        // The rest is built all the same.
        QVERIFY(applet->postProcessor());
        QVERIFY(applet->eventQualifier());
        QVERIFY(qobject_cast<Tessary::TessaryUi*>(applet->ui()));
    }

    // Each row gives the file's contents, the state before it is read and the state expected
    // after. A line that is not one of the known words leaves the state alone, so such rows start
    // from the value that a wrong reading would change.
    void processingSwitch_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");

        // Lines are applied in order: "# x" is skipped, the padded "enabled" turns processing on,
        // and "0" turns it off again, so the result is false.
        QTest::newRow("last matching line wins") << QByteArray("# x\n   enabled  \n0\n") << true << false;
        QTest::newRow("padded word") << QByteArray("  enabled \t\n") << false << true;
        QTest::newRow("capital letter") << QByteArray("Enabled\n") << false << false;
        // Paired with the row above. "Enabled" is not recognised, and the two starting states show
        // that it neither turns processing on nor turns it off.
        QTest::newRow("capital letter keeps on") << QByteArray("Enabled\n") << true << true;
        QTest::newRow("comment") << QByteArray("#enabled\n") << false << false;
        QTest::newRow("blank before #") << QByteArray(" #disabled\n") << true << true;
        QTest::newRow("true") << QByteArray("true") << false << true;
        QTest::newRow("1") << QByteArray("1\n") << false << true;
        QTest::newRow("false") << QByteArray("false\n") << true << false;
        // The unknown word and the blank line after "disabled" do not undo it: the last line that
        // matches decides, not the last line of the file.
        QTest::newRow("disabled then garbage") << QByteArray("disabled\nsomething\n\n") << true << false;
        // Blanks are trimmed only at the ends of a line. The text between them must be the word
        // alone, so "enabled" followed by another word does not match.
        QTest::newRow("inner blanks collapse") << QByteArray("enabled  now\n") << false << false;
        QTest::newRow("empty") << QByteArray("") << true << true;
    }

    void processingSwitch()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, before);
        QFETCH(bool, after);

        OtdrApplet* applet = buildApplet();
        QVERIFY(applet);
        auto* enabler = applet->findChild<ProcessorEnabler*>();
        QVERIFY(enabler);
        // Set before addFilePath(), because the file is applied during that call. The comparison
        // follows at once, without running the event loop, so the first reading must not depend on
        // a watcher's signal.
        applet->setProcessingEnabled(before);
        const QString file = rootPath(QStringLiteral("/switch"));
        QVERIFY(writeFile(file, contents));
        enabler->addFilePath(file);
        QCOMPARE(applet->isProcessingEnabled(), after);
    }

    void switchFileAtItsSystemPath()
    {
        // Written before the applet is built, because the file is read during create() and the
        // test makes no addFilePath() call of its own.
        QVERIFY(writeFile(rootPath(QStringLiteral("/etc/tessary/debug/processor")), "enabled\n"));
        OtdrApplet* applet = buildApplet();
        QVERIFY(applet);
        QVERIFY(applet->isProcessingEnabled());
        // Removed here because init() clears only the marker and ui.settings. With the file left
        // in place, later applets would start with processing on.
        QVERIFY(QFile::remove(rootPath(QStringLiteral("/etc/tessary/debug/processor"))));
    }

    void missingSwitchFileChangesNothing()
    {
        OtdrApplet* applet = buildApplet();
        QVERIFY(applet);
        // Switched on first because a fresh applet has processing off. Starting from off, a
        // missing file that wrongly turned processing off would go unnoticed.
        applet->setProcessingEnabled(true);
        applet->findChild<ProcessorEnabler*>()->addFilePath(rootPath(QStringLiteral("/no/such/switch")));
        QVERIFY(applet->isProcessingEnabled());
    }

    void switchFileReplacedByRename()
    {
        OtdrApplet* applet = buildApplet();
        QVERIFY(applet);
        const QString file = rootPath(QStringLiteral("/renamed-switch"));
        QVERIFY(writeFile(file, "disabled\n"));
        applet->findChild<ProcessorEnabler*>()->addFilePath(file);
        QVERIFY(!applet->isProcessingEnabled());

        // As an editor saves: a new file renamed over the old one. Twice, so
        // the watch is shown to last past the first replacement.
        const auto replace = [&](const QByteArray& contents) {
            const QString temporary = file + QStringLiteral(".new");
            QFile::remove(temporary);
            QFile out(temporary);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(contents), qint64(contents.size()));
            out.close();
            QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()), 0);
        };
        replace("enabled\n");
        // QTRY_VERIFY runs the event loop while it waits, which the file watcher needs to deliver
        // its notification. Each later replacement flips the state again, so each wait can succeed
        // only if that new file was really read.
        QTRY_VERIFY(applet->isProcessingEnabled());
        replace("disabled\n");
        QTRY_VERIFY(!applet->isProcessingEnabled());
        replace("1\n");
        QTRY_VERIFY(applet->isProcessingEnabled());
    }

    // Settings files that cannot be read as a whole: the applet runs on the
    // defaults shipped beside the plug-in, as on a first run (the fibres,
    // the test parameters and the durations the settings screen offers),
    // and neither file is written.
    void refusedFilesRunOnShippedDefaults()
    {
        // The valid part sets wavelength to 1310, which differs from the shipped 1550. If the
        // readable lines of a refused file were used after all, the check on singlemode/wavelength
        // would fail.
        const QByteArray broken = "[singlemode]\nwavelength=1310\n[unclosed\n";
        QVERIFY(writeFile(QStringLiteral("ui.settings"), broken));
        const QString appletFile = rootPath(QStringLiteral("/refused-otdr.settings"));
        QVERIFY(writeFile(appletFile, broken));
        Settings settings(appletFile);
        QVERIFY(!Corvane::settingsRefusalReason(settings).isEmpty());
        // The path points into the built tree, not the test's root, because the shipped default
        // files lie beside the plug-in there. The loader's keys are set on the Settings object of
        // the refused file, whose bytes on disk must still be unchanged at the end.
        settings.setValue(QStringLiteral("path"),
                          Test::Environment::builtTree() + QStringLiteral("/usr/lib/tessary/applets/otdr"));
        settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
        settings.setValue(QStringLiteral("targets"), QStringLiteral("corvane"));
        settings.setValue(QStringLiteral("requires"), QStringLiteral("com.vexo.otdr"));
        settings.setValue(QStringLiteral("analysisPlugin"), QLatin1String(AnalysisPlugin));

        m_factory.reset(new OtdrAppletFactory);
        QVERIFY(m_factory->create(settings));
        auto* applet = qobject_cast<OtdrApplet*>(m_factory->applet());
        QVERIFY(applet);
        const Settings own = applet->settings();
        QCOMPARE(own.value(QStringLiteral("singlemode/wavelength")).toInt(), 1550);
        QCOMPARE(own.value(QStringLiteral("multimode/pulseWidth")).toInt(), 100);
        Fiber singlemode(Singlemode, QStringLiteral("SMF-28e"), QStringLiteral("Corning"), 9.0f, 125.0f);
        singlemode.setIor(1310, 1.4677f);
        singlemode.setIor(1550, 1.4682f);
        singlemode.setBackscatter(1310, -80.0f);
        singlemode.setBackscatter(1550, -83.0f);
        compareFiber(own.value(QStringLiteral("singlemode/fiber")), singlemode, {1310, 1550});
        auto* ui = qobject_cast<Tessary::TessaryUi*>(applet->ui());
        QVERIFY(ui && ui->rootScreen());
        QCOMPARE(ui->rootScreen()->settings().value(QStringLiteral("singlemode/durations")).toList(),
                 (QVariantList{10, 30, 60, 120, 180, 240, 360}));

        // The applet is destroyed before the files are read back, so anything it might save while
        // shutting down would show up in the comparison.
        m_factory->destroy();
        QCOMPARE(readFile(QStringLiteral("ui.settings")), broken);
        QCOMPARE(readFile(appletFile), broken);
    }

    void rebuildWritesTheDefaults()
    {
        // The entry has blanks around it and is in capitals, yet it must match. The near misses
        // that must not match are in noMarkerKeepsBothFiles_data().
        QVERIFY(writeFile(markerPath(), "system\n OTDR \n"));
        const QString pluginPath = QStringLiteral("/opt/plugins/otdr");
        QFile::remove(rootPath(QStringLiteral("/applet.settings")));
        Settings applet(rootPath(QStringLiteral("/applet.settings")));
        for (const char* key : {"targets", "requires", "analysisPlugin", "name"})
            applet.setValue(QLatin1String(key), QStringLiteral("loader-") + QLatin1String(key));
        applet.setValue(QStringLiteral("path"), pluginPath);
        // These three keys must not survive as they are: helpUrl is replaced by the default for
        // the new path, while the macrobend and qualifier keys are not among the defaults and must
        // disappear. The exact comparison of the key lists further down proves the removal.
        applet.setValue(QStringLiteral("helpUrl"), QUrl(QStringLiteral("file:///old/help")));
        applet.setValue(QStringLiteral("singlemode/macrobend"), 3.0);
        applet.setValue(QStringLiteral("event/qualifier/loss"), 1.0);

        QFile::remove(rootPath(QStringLiteral("/ui.settings")));
        Settings ui(rootPath(QStringLiteral("/ui.settings")));
        const QStringList dateFormats = {QStringLiteral("d/M/yy"), QStringLiteral("M/d/yy")};
        // Of the UI keys set here only date/formats is to be kept. The closing prompt, the last
        // directory and the old header URL must go, and singlemode/macrobends must be overwritten
        // with the default list.
        ui.setValue(QStringLiteral("date/formats"), dateFormats);
        ui.setValue(QStringLiteral("confirmClosingTraces"), false);
        ui.setValue(QStringLiteral("paths/lastDirectory"), QStringLiteral("/media/usb"));
        ui.setValue(QStringLiteral("main/header/helpUrl"), QUrl(QStringLiteral("file:///old")));
        ui.setValue(QStringLiteral("singlemode/macrobends"), QVariantList{1.5, 2.5});

        LogCapture log;
        // generateSettings() works on a factory that never ran create(), so no applet or UI is
        // involved. The plug-in's folder is taken from the "path" key set above.
        OtdrAppletFactory().generateSettings(applet, ui);
        QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("regenerating settings...")));

        // The applet keys: the defaults and what the loader wrote.
        QStringList expectedKeys = {QStringLiteral("path"), QStringLiteral("name"), QStringLiteral("targets"),
                                    QStringLiteral("requires"), QStringLiteral("analysisPlugin")};
        const QList<DefaultKey> defaults = appletDefaults(pluginPath);
        QCOMPARE(defaults.size(), 23);
        for (const DefaultKey& entry : defaults) {
            const QString key = QLatin1String(entry.key);
            expectedKeys.append(key);
            // The two fibre entries carry no expected value. Their keys still count in the list,
            // and their contents are compared field by field below.
            if (!entry.value.isValid())
                continue;
            const QVariant value = applet.value(key);
            // The type is compared on its own because QVariant's equality can convert between
            // number types, so a value of the wrong type might otherwise pass.
            QVERIFY2(value.userType() == entry.value.userType(),
                     qPrintable(key + QStringLiteral(": ") + QLatin1String(value.typeName())));
            QCOMPARE(value, entry.value);
        }
        QStringList keys = applet.keys();
        keys.sort();
        expectedKeys.sort();
        // Both lists are sorted, so order does not matter, but the sets must agree exactly: 5
        // loader keys and 23 defaults make 28. A leftover or a missing key fails here.
        QCOMPARE(keys, expectedKeys);
        QCOMPARE(applet.value(QStringLiteral("analysisPlugin")).toString(), QStringLiteral("loader-analysisPlugin"));
        QCOMPARE(applet.value(QStringLiteral("path")).toString(), pluginPath);

        Fiber singlemode(Singlemode, QStringLiteral("SMF-28e"), QStringLiteral("Corning"), 9.0f, 125.0f);
        singlemode.setIor(1310, 1.4677f);
        singlemode.setIor(1550, 1.4682f);
        singlemode.setBackscatter(1310, -80.0f);
        singlemode.setBackscatter(1550, -83.0f);
        compareFiber(applet.value(QStringLiteral("singlemode/fiber")), singlemode, {1310, 1550});
        Fiber multimode(Multimode, QStringLiteral("Other"), QString(), 50.0f, 125.0f);
        multimode.setIor(850, 1.48f);
        multimode.setIor(1300, 1.46f);
        multimode.setBackscatter(850, -82.0f);
        multimode.setBackscatter(1300, -82.0f);
        compareFiber(applet.value(QStringLiteral("multimode/fiber")), multimode, {850, 1300});

        // The UI keys: the OTDR screens' twelve, and the system applet's untouched.
        keys = ui.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({QStringLiteral("date/formats"), QStringLiteral("helpUrl"),
                                    QStringLiteral("main/helpUrl"), QStringLiteral("main/helpUrl/otdrView"),
                                    QStringLiteral("multimode/durations"), QStringLiteral("multimode/macrobends"),
                                    QStringLiteral("settings/autoSaveSymbols"),
                                    QStringLiteral("settings/helpUrl"), QStringLiteral("settings/helpUrl/events"),
                                    QStringLiteral("settings/helpUrl/fiber"),
                                    QStringLiteral("settings/helpUrl/storage"),
                                    QStringLiteral("singlemode/durations"), QStringLiteral("singlemode/macrobends")}));
        // The macrobend thresholds read back as the root screen reads them,
        // at least three, so that the test's dialog has its third to offer.
        for (const char* mode : {"singlemode", "multimode"})
            QCOMPARE(ui.list<float>(QLatin1String(mode) + QStringLiteral("/macrobends")),
                     QList<float>({0.1f, 0.2f, 0.5f, 1.0f}));
        QCOMPARE(ui.value(QStringLiteral("date/formats")).toStringList(), dateFormats);
        for (const char* mode : {"singlemode", "multimode"}) {
            const QVariantList durations = ui.value(QLatin1String(mode) + QStringLiteral("/durations")).toList();
            QCOMPARE(durations, QVariantList({10, 30, 60, 120, 180, 240, 360}));
            // The elements must be stored as int. Equality of the lists alone might accept another
            // numeric type or text that converts to the same number.
            for (const QVariant& duration : durations)
                QCOMPARE(duration.userType(), int(QMetaType::Int));
        }
        const QString base = QUrl::fromLocalFile(pluginPath).toString();
        const QList<QPair<const char*, const char*>> urls = {
            {"helpUrl", "/help/index.html#main"},
            {"main/helpUrl", "/help/index.html#main"},
            {"main/helpUrl/otdrView", "/help/index.html#main"},
            {"settings/helpUrl", "/help/settings.html"},
            {"settings/helpUrl/fiber", "/help/settings.html#fiber"},
            {"settings/helpUrl/storage", "/help/settings.html#storage"},
            {"settings/helpUrl/events", "/help/settings.html#events"},
        };
        for (const auto& url : urls) {
            const QVariant value = ui.value(QLatin1String(url.first));
            // Checked before toUrl(), which would also convert a plain string and so hide a value
            // stored with the wrong type.
            QCOMPARE(value.userType(), int(QMetaType::QUrl));
            QCOMPARE(value.toUrl().toString(), base + QLatin1String(url.second));
        }
        // The anchor is the fragment, not part of the page's file name.
        const QUrl fiber = ui.value(QStringLiteral("settings/helpUrl/fiber")).toUrl();
        QCOMPARE(fiber.toLocalFile(), pluginPath + QStringLiteral("/help/settings.html"));
        QCOMPARE(fiber.fragment(), QStringLiteral("fiber"));
        const QVariantMap symbols = ui.value(QStringLiteral("settings/autoSaveSymbols")).toMap();
        QCOMPARE(symbols.size(), 18);
        QCOMPARE(symbols.value(QStringLiteral("Wavelength")).toString(), QStringLiteral("<wlen>"));
        QCOMPARE(symbols.value(QStringLiteral("OTDR Mainframe Serial Number")).toString(),
                 QStringLiteral("<mf serial>"));
        QCOMPARE(symbols.value(QStringLiteral("Operator")).toString(), QStringLiteral("<operator>"));
        // A QVariantMap keeps its keys sorted, so the first key is the alphabetically smallest
        // one, whatever order the symbols were added in.
        QCOMPARE(symbols.firstKey(), QStringLiteral("Cable ID"));
    }

    // Two traces of one fibre taken with the same settings at both
    // wavelengths (a macrobend test's two scans) get the default auto-save
    // names that tell them apart by their wavelength.
    void defaultAutoSaveNamesNameTheWavelength()
    {
        const QString appletFile = rootPath(QStringLiteral("/names-applet.settings"));
        const QString uiFile = rootPath(QStringLiteral("/names-ui.settings"));
        QFile::remove(appletFile);
        QFile::remove(uiFile);
        Settings applet(appletFile);
        Settings ui(uiFile);
        // Called directly, this static function needs neither a marker nor a factory object. It
        // takes the plug-in's folder and the data folder as arguments instead of reading them from
        // the settings.
        OtdrAppletFactory::writeDefaultSettings(applet, ui, QStringLiteral("/opt/plugins/otdr"),
                                                QStringLiteral("/media/mmc/data"));
        const QString fileTemplate = applet.value(QStringLiteral("autosave/filename")).toString();
        QVERIFY(!fileTemplate.isEmpty());
        TraceFileManager files(nullptr);
        files.setAutoSaveGenerator(AutoSaveGeneratorFactory().create(&files));
        files.setAutoSaveDirectory(QStringLiteral("/media/mmc/data/"));
        files.setAutoSaveTemplate(fileTemplate);
        QStringList names;
        // Pulse width, range and duration are the same for both traces, so the wavelength is the
        // only input set differently. A template without <wlen> would leave nothing else here to
        // tell the names apart.
        for (int wavelength : {1310, 1550}) {
            Trace trace;
            trace.setWavelength(wavelength);
            trace.setPulseWidth(50);
            trace.setRange(5.0f);
            trace.setDuration(10.0f);
            // Only the file name is kept. The template's folders are made of range, pulse width
            // and duration, and the wavelength has to appear in the name itself.
            names << QFileInfo(files.createAutoSaveFilePath(&trace)).fileName();
        }
        QVERIFY2(names.at(0).contains(QLatin1String("1310")), qPrintable(names.at(0)));
        QVERIFY2(names.at(1).contains(QLatin1String("1550")), qPrintable(names.at(1)));
        QVERIFY(names.at(0) != names.at(1));
    }

    void noMarkerKeepsBothFiles_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("appletBytes");
        QTest::addColumn<QByteArray>("uiBytes");
        QTest::newRow("no marker file") << QByteArray() << QByteArray("[General]\nfoo=1\n")
                                        << QByteArray("[date]\nformats=d/M/yy\n");
        QTest::newRow("empty files") << QByteArray() << QByteArray() << QByteArray();
        // Near misses: "otdr2" only begins with the applet's name, and "# otdr" is a comment. The
        // marker must hold the name as an entire line to trigger a rebuild.
        QTest::newRow("marker names others") << QByteArray("system\notdr2\n# otdr\n") << QByteArray("a=1\n")
                                             << QByteArray("b=2\n");
    }

    void noMarkerKeepsBothFiles()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, appletBytes);
        QFETCH(QByteArray, uiBytes);
        // A null marker means that no file is written at all, which differs from writing an empty
        // one.
        if (!marker.isNull())
            QVERIFY(writeFile(markerPath(), marker));
        const QString appletFile = rootPath(QStringLiteral("/kept-applet.settings"));
        const QString uiFile = rootPath(QStringLiteral("/kept-ui.settings"));
        QVERIFY(writeFile(appletFile, appletBytes));
        QVERIFY(writeFile(uiFile, uiBytes));
        {
            Settings applet(appletFile);
            Settings ui(uiFile);
            OtdrAppletFactory().generateSettings(applet, ui);
            // Forces pending changes out to disk, so an unwanted change cannot stay hidden in
            // memory when the files are read back. The block then ends the life of both objects
            // before the comparison.
            applet.sync();
            ui.sync();
        }
        // The raw bytes are compared rather than the keys, so even a rewrite that kept all values
        // but changed the layout would fail.
        QCOMPARE(readFile(appletFile), appletBytes);
        QCOMPARE(readFile(uiFile), uiBytes);
    }

    void shippedDefaultsAreTheGeneratedOnes()
    {
        // Generated for the plug-in's folder in the installed tree: the help
        // pages are found there, below TESSARY_ROOT when it is set, wherever
        // the tree was built.
        const QString installed = QStringLiteral("/usr/lib/tessary/applets/otdr");
        const QString folder = Test::Environment::builtTree() + installed;
        const QString appletFile = rootPath(QStringLiteral("/generated-applet.settings"));
        const QString uiFile = rootPath(QStringLiteral("/generated-ui.settings"));
        {
            Settings applet(appletFile);
            Settings ui(uiFile);
            // The installed path is passed, not the folder in the built tree, so the generated
            // URLs match the shipped ones whatever the build location.
            OtdrAppletFactory::writeDefaultSettings(applet, ui, installed, QStringLiteral("/media/mmc/data"));
            applet.sync();
            ui.sync();
        }
        // A byte-for-byte comparison: when a default changes in writeDefaultSettings(), the
        // shipped files have to be regenerated with it, or this fails.
        QCOMPARE(readFile(folder + QStringLiteral("/otdr.defaults")), readFile(appletFile));
        QCOMPARE(readFile(folder + QStringLiteral("/ui.defaults")), readFile(uiFile));
        // The folder that holds the built tree. Finding its path in a shipped file would mean that
        // a location on the build machine had been written into the defaults.
        const QByteArray buildFolder = QFileInfo(Test::Environment::builtTree()).absolutePath().toUtf8();
        for (const char* file : {"/otdr.defaults", "/ui.defaults"})
            QVERIFY2(!readFile(folder + QLatin1String(file)).contains(buildFolder), file);

        // The shipped single-mode fibre has an index of refraction at both
        // wavelengths, so a manual scan finds one for its configuration.
        Fiber::registerMetaTypes();
        QSettings shipped(folder + QStringLiteral("/otdr.defaults"), QSettings::IniFormat);
        const Fiber fiber = shipped.value(QStringLiteral("singlemode/fiber")).value<Fiber>();
        QCOMPARE(fiber.type(), QStringLiteral("SMF-28e"));
        QCOMPARE(fiber.ior(1310), 1.4677f);
        QCOMPARE(fiber.ior(1550), 1.4682f);
        // The URL must name the installed location, although the file was read from the built
        // tree. The pages themselves are looked for in the built tree below, since the installed
        // path need not exist on the machine running the test.
        QCOMPARE(QUrl(shipped.value(QStringLiteral("helpUrl")).toUrl()).toLocalFile(), installed + QStringLiteral("/help"));
        const QSettings shippedUi(folder + QStringLiteral("/ui.defaults"), QSettings::IniFormat);
        QCOMPARE(shippedUi.value(QStringLiteral("main/helpUrl")).toUrl(),
                 QUrl(QStringLiteral("file://") + installed + QStringLiteral("/help/index.html#main")));
        for (const char* page : {"/help/index.html", "/help/settings.html"})
            QVERIFY2(QFile::exists(folder + QLatin1String(page)), page);
    }
};

TESSARY_UI_TEST_MAIN(TestOtdrAppletFactory)
#include "tst_otdrappletfactory.moc"

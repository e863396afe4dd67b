// The check before the OTDR applet's traces are discarded, on the product's
// user interface with the real ".sor" writer: the questions it asks and
// what each answer does to the traces and their files, with auto-save off
// and on. Dialogs are answered by their soft keys.

#include "../platform/LogCapture.h"
#include "NoFileOverride.h"
#include "OtdrAppletFixture.h"
#include "TestFiles.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QAction>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <sys/stat.h>

using Corvane::AbstractDialog;
using Corvane::Trace;
using Corvane::TraceFileManager;
using Tessary::Test::UiHarness;

namespace {

Trace* measuredTrace(const QString& fiber)
{
    auto* trace = new Trace;
    trace->header()->setFiberID(fiber);
    trace->header()->setWavelength(1550);
    trace->header()->setPulseWidth(100);
    trace->header()->setRange(5.0f);
    trace->header()->setResolution(0.0025f);
    trace->header()->setIor(1.4682f);
    Trace::Data samples(500);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = 1.0f - 0.001f * float(i);
    trace->setData(samples);
    return trace;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's identity on disk: a replacing write gives a new one.
quint64 inode(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

QString messageOf(AbstractDialog* dialog)
{
    if (auto* box = qobject_cast<Tessary::MessageBox*>(dialog))
        return box->messageWidget()->text();
    if (auto* question = qobject_cast<Tessary::FilePathDialog*>(dialog))
        return question->messageBox()->text();
    return QString();
}

// What a question showed before it was answered.
struct Shown
{
    QString message;
    QStringList keys;
};

} // namespace

class TestClosingTraces : public QObject
{
    Q_OBJECT

private:
    OtdrTest::OtdrAppletFixture m_fixture;
    QString m_data;

    UiHarness* ui() const { return m_fixture.ui(); }
    TraceFileManager* files() const { return m_fixture.applet()->fileManager(); }

    // A step that notes the question and presses the soft key labelled @p key;
    // with @p message, only on a dialog whose text begins with it.
    UiHarness::DialogStep answer(const QString& key, QList<Shown>* shown = nullptr, const QString& message = QString())
    {
        UiHarness::DialogStep step{QString(), [this, key, shown](AbstractDialog* dialog) {
                                       const QStringList keys = ui()->softKeys();
                                       if (shown)
                                           shown->append({messageOf(dialog), keys.mid(0, keys.indexOf(QString()))});
                                       const int at = keys.indexOf(key);
                                       QVERIFY2(at >= 0, qPrintable(key + QStringLiteral(" not in ")
                                                                    + keys.join(QLatin1Char(','))));
                                       ui()->press(Qt::Key(Qt::Key_F1 + at));
                                   }};
        if (!message.isEmpty())
            step.shows = [message](AbstractDialog* dialog) { return messageOf(dialog).startsWith(message); };
        return step;
    }

    // Runs the check, answering @p steps; every step must have come.
    bool closeTraces(const QList<UiHarness::DialogStep>& steps, bool* done)
    {
        *done = false;
        const int result =
            ui()->answerDialogs([this] { return int(m_fixture.root()->prepareToCloseTraces()); }, steps);
        if (ui()->watchdogFired() || ui()->answeredSteps() != steps.size())
            return false;
        *done = true;
        return result == 1;
    }

    // A trace written to "<data>/<name>" and then changed.
    Trace* modifiedFile(const QString& name)
    {
        Trace* trace = measuredTrace(name);
        files()->traces()->append(trace);
        if (!files()->saveAs(trace, m_data + QLatin1Char('/') + name))
            return nullptr;
        trace->header()->setCableID(QStringLiteral("changed"));
        return files()->isModified(trace) ? trace : nullptr;
    }

    // A measurement named @p fiber that the applet finished, listed and not
    // saved yet (its auto-save off meanwhile, or failing).
    Trace* finishedMeasurement(const QString& fiber)
    {
        Corvane::OtdrApplet* applet = m_fixture.applet();
        Trace* trace = measuredTrace(fiber);
        files()->traces()->append(trace);
        const bool autoSave = applet->isAutoSaveEnabled();
        applet->setAutoSaveEnabled(false);
        applet->finish(trace);
        applet->makeReady();
        applet->setAutoSaveEnabled(autoSave);
        return applet->isFinishedMeasurement(trace) && !files()->isOpen(trace) ? trace : nullptr;
    }

    // A trace file at "<data>/<name>" that another program wrote; false
    // when it could not be written.
    bool writtenFile(const QString& name)
    {
        TraceFileManager writer;
        writer.setSerializerFactories(files()->serializerFactories());
        Trace* trace = measuredTrace(name);
        writer.traces()->append(trace);
        return writer.saveAs(trace, m_data + QLatin1Char('/') + name);
    }

    // A trace read from "<data>/<name>", as written by another trace.
    Trace* openedFile(const QString& name)
    {
        if (!writtenFile(name))
            return nullptr;
        Trace* trace = files()->open(m_data + QLatin1Char('/') + name);
        return trace && !files()->isModified(trace) ? trace : nullptr;
    }

private slots:
    void initTestCase()
    {
        const QString failure = m_fixture.install(QStringLiteral(SCREENAPPLET_SYSTEM),
                                                  QStringLiteral(OTDR_ANALYSIS_PLUGIN));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        Corvane::SerializerFactoryManager* registry = Corvane::SerializerFactoryManager::applicationRegistry();
        QVERIFY(registry);
        registry->addPluginDirectory(QStringLiteral(SOR_PLUGIN_DIR));
        QVERIFY(!registry->factories(QStringLiteral("sor")).isEmpty());
        QCOMPARE(files()->serializerFactories(), registry);
        m_data = Corvane::systemPath(QStringLiteral("/media/mmc/data"));
    }

    void init()
    {
        files()->traces()->clear();
        QDir(m_data).removeRecursively();
        QFile::remove(Corvane::systemPath(QStringLiteral("/media/mmc/blocked")));
        QVERIFY(QDir().mkpath(m_data));
        m_fixture.applet()->setAutoSaveEnabled(false);
        m_fixture.root()->sharedData()->setClosingConfirmed(true);
        files()->setAutoSaveDirectory(QStringLiteral("/media/mmc/data/auto/"));
        files()->setAutoSaveTemplate(QStringLiteral("trace.sor"));
    }

    void questionsForModifiedTraces_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("result");
        QTest::newRow("save, discard") << "Save" << "Discard" << true;
        QTest::newRow("discard, discard") << "Discard" << "Discard" << true;
        QTest::newRow("discard, cancel") << "Discard" << "Cancel" << false;
        QTest::newRow("cancel at once") << "Cancel" << "" << false;
    }

    void questionsForModifiedTraces()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, result);
        Trace* saved = modifiedFile(QStringLiteral("a.sor"));
        QVERIFY(saved);
        Trace* unchanged = openedFile(QStringLiteral("b.sor"));
        QVERIFY(unchanged);
        Trace* fresh = measuredTrace(QStringLiteral("new"));
        files()->traces()->append(fresh);
        const QByteArray before = contents(m_data + QStringLiteral("/a.sor"));

        QList<Shown> shown;
        QList<UiHarness::DialogStep> steps{answer(first, &shown)};
        if (!second.isEmpty())
            steps.append(answer(second, &shown));
        bool done = false;
        QCOMPARE(closeTraces(steps, &done), result);
        QVERIFY(done);

        // The file's trace first, with its place-relative path and Save;
        // the trace never saved has no path to save to. The unchanged one
        // is not asked about.
        QCOMPARE(shown.size(), steps.size());
        QCOMPARE(shown.at(0).message, QStringLiteral("mmc:/data/a.sor\nHas been modified.\n"
                                                     "What do you want to do with the changes?"));
        QCOMPARE(shown.at(0).keys, QStringList({"Save", "Save As", "Discard", "Cancel"}));
        if (shown.size() > 1) {
            QCOMPARE(shown.at(1).message, QStringLiteral("Do you want to save this trace?"));
            QCOMPARE(shown.at(1).keys, QStringList({"Save As", "Discard", "Cancel"}));
        }

        // Nothing is removed, whatever the answers.
        QCOMPARE(files()->traces()->size(), 3);
        QCOMPARE(files()->isModified(saved), first != QLatin1String("Save"));
        QCOMPARE(contents(m_data + QStringLiteral("/a.sor")) != before, first == QLatin1String("Save"));
        QVERIFY(!files()->isOpen(fresh));
        QVERIFY(!files()->isModified(unchanged));
    }

    void noQuestionsWhenNotConfirming()
    {
        m_fixture.root()->sharedData()->setClosingConfirmed(false);
        QVERIFY(modifiedFile(QStringLiteral("a.sor")));
        files()->traces()->append(measuredTrace(QStringLiteral("new")));
        bool done = false;
        QVERIFY(closeTraces({}, &done));
        QVERIFY(done);
        QCOMPARE(QDir(m_data).entryList(QDir::Files), QStringList({"a.sor"}));
    }

    void autoSaveWritesOnlyModifiedTraces()
    {
        m_fixture.applet()->setAutoSaveEnabled(true);
        Trace* saved = modifiedFile(QStringLiteral("a.sor"));
        QVERIFY(saved);
        Trace* unchanged = openedFile(QStringLiteral("b.sor"));
        QVERIFY(unchanged);
        Trace* fresh = finishedMeasurement(QStringLiteral("new"));
        QVERIFY(fresh);
        // What an aborted test left on screen is no measurement: no file.
        Trace* partial = measuredTrace(QStringLiteral("partial"));
        files()->traces()->append(partial);
        const quint64 unchangedFile = inode(m_data + QStringLiteral("/b.sor"));
        const quint64 savedFile = inode(m_data + QStringLiteral("/a.sor"));
        QVERIFY(unchangedFile != 0);
        QSignalSpy writes(files(), SIGNAL(saved(Corvane::Trace*,QString)));

        bool done = false;
        QVERIFY(closeTraces({}, &done));
        QVERIFY(done);
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(0).at(1).toString(), m_data + QStringLiteral("/a.sor"));
        QCOMPARE(writes.at(1).at(1).toString(), m_data + QStringLiteral("/auto/trace.sor"));
        QVERIFY(inode(m_data + QStringLiteral("/a.sor")) != savedFile);
        // The file nobody changed keeps its bytes on disk as they were.
        QCOMPARE(inode(m_data + QStringLiteral("/b.sor")), unchangedFile);
        QCOMPARE(files()->filePathOf(fresh), m_data + QStringLiteral("/auto/trace.sor"));
        QVERIFY(!files()->isModified(saved));
        QVERIFY(!files()->isOpen(partial));
        QCOMPARE(QDir(m_data + QStringLiteral("/auto")).entryList(QDir::Files), QStringList{"trace.sor"});
    }

    // A trace without samples (a start that never measured) holds nothing
    // to keep: no question about it, and no file for it.
    void tracesWithoutSamplesAreLeftAlone_data()
    {
        QTest::addColumn<bool>("autoSave");
        QTest::newRow("asked") << false;
        QTest::newRow("auto-saved") << true;
    }

    void tracesWithoutSamplesAreLeftAlone()
    {
        QFETCH(bool, autoSave);
        m_fixture.applet()->setAutoSaveEnabled(autoSave);
        auto* empty = new Trace;
        files()->traces()->append(empty);
        Trace* fresh = finishedMeasurement(QStringLiteral("new"));
        QVERIFY(fresh);

        QList<Shown> shown;
        QList<UiHarness::DialogStep> steps;
        if (!autoSave)
            steps.append(answer(QStringLiteral("Discard"), &shown));
        bool done = false;
        QVERIFY(closeTraces(steps, &done));
        QVERIFY(done);
        QCOMPARE(shown.size(), steps.size());
        QVERIFY(!files()->isOpen(empty));
        const QStringList written = QDir(m_data + QStringLiteral("/auto")).entryList(QDir::Files);
        QCOMPARE(written, autoSave ? QStringList{QStringLiteral("trace.sor")} : QStringList());
        if (autoSave)
            QCOMPARE(files()->filePathOf(fresh), m_data + QStringLiteral("/auto/trace.sor"));
    }

    void autoSaveFailure_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("result");
        QTest::newRow("discard") << "Discard" << true;
        QTest::newRow("cancel") << "Cancel" << false;
    }

    void autoSaveFailure()
    {
        QFETCH(QString, key);
        QFETCH(bool, result);
        m_fixture.applet()->setAutoSaveEnabled(true);
        // A plain file where the folder should be: no write succeeds there,
        // not even for a user who may write anywhere.
        QVERIFY(Corvane::Test::writeFile(Corvane::systemPath(QStringLiteral("/media/mmc/blocked")), "file"));
        files()->setAutoSaveDirectory(QStringLiteral("/media/mmc/blocked/"));
        Trace* fresh = finishedMeasurement(QStringLiteral("new"));
        QVERIFY(fresh);
        Trace* later = finishedMeasurement(QStringLiteral("later"));
        QVERIFY(later);

        QList<Shown> shown;
        LogCapture log;
        QList<UiHarness::DialogStep> steps{answer(key, &shown)};
        if (result)
            steps.append(answer(key, &shown));
        bool done = false;
        QCOMPARE(closeTraces(steps, &done), result);
        QVERIFY(done);
        QCOMPARE(shown.first().message,
                 QStringLiteral("Failed to save:\nmmc:/blocked/trace.sor\nA file stands where its folder should be"));
        QVERIFY2(log.startingWith(QStringLiteral("FAILED to save the trace file "))
                     .contains(QStringLiteral("FAILED to save the trace file ")
                               + Corvane::systemPath(QStringLiteral("/media/mmc/blocked/trace.sor"))
                               + QStringLiteral(" - a file stands where its folder should be")),
                 qPrintable(log.messages().join('\n')));
        QCOMPARE(shown.first().keys, QStringList({"Save As", "Discard", "Cancel"}));
        QCOMPARE(files()->traces()->size(), 2);
        QVERIFY(!files()->isOpen(fresh));
        QVERIFY(!files()->isOpen(later));
    }

    // Auto-save numbers a name that is taken ("trace_1.sor" beside a kept
    // "trace.sor"); when that save fails, the failure names the file it
    // tried, not the kept one, which stays as it was. The screen names it
    // by its place, the log by its whole path: at the end of a test (the
    // applet's log and the notice) and in the check before traces go (the
    // question and the screens' log).
    void failedAutoSaveNamesTheFileItTried_data()
    {
        QTest::addColumn<bool>("atTestEnd");
        QTest::newRow("end of a test") << true;
        QTest::newRow("check before closing") << false;
    }

    void failedAutoSaveNamesTheFileItTried()
    {
        QFETCH(bool, atTestEnd);
        Corvane::OtdrApplet* applet = m_fixture.applet();
        const QString kept = m_data + QStringLiteral("/auto/trace.sor");
        const QString tried = m_data + QStringLiteral("/auto/trace_1.sor");
        QVERIFY(writtenFile(QStringLiteral("auto/trace.sor")));
        const QByteArray keptBytes = contents(kept);
        QVERIFY(!keptBytes.isEmpty());
        Trace* fresh = nullptr;
        if (!atTestEnd) {
            fresh = finishedMeasurement(QStringLiteral("new"));
            QVERIFY(fresh);
        }
        applet->setAutoSaveEnabled(true);

        QList<Shown> shown;
        LogCapture log;
        QString reason;
        {
            Corvane::Test::NoFileOverride closed(QFileInfo(kept).path());
            QVERIFY(closed.isActive());
            if (atTestEnd) {
                fresh = measuredTrace(QStringLiteral("new"));
                files()->traces()->append(fresh);
                // The notice comes after the test's end has been handled:
                // the run waits in a loop of its own until it is answered
                // (bounded, should it never come).
                QEventLoop loop;
                UiHarness::DialogStep okay = answer(QStringLiteral("Okay"), &shown);
                const auto press = okay.answer;
                okay.answer = [press, &loop](AbstractDialog* dialog) {
                    press(dialog);
                    loop.quit();
                };
                ui()->answerDialogs(
                    [&] {
                        applet->finish(fresh);
                        applet->makeReady();
                        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
                        loop.exec();
                        return 1;
                    },
                    {okay});
                QCOMPARE(ui()->answeredSteps(), 1);
            } else {
                bool done = false;
                QVERIFY(closeTraces({answer(QStringLiteral("Discard"), &shown)}, &done));
                QVERIFY(done);
            }
            reason = files()->errorString();
        }
        QVERIFY(!reason.isEmpty());
        QVERIFY(!files()->isOpen(fresh));
        QCOMPARE(shown.size(), 1);
        const QString said = atTestEnd ? QStringLiteral("Failed To Save File\n") : QStringLiteral("Failed to save:\n");
        QCOMPARE(shown.first().message, said + QStringLiteral("mmc:/data/auto/trace_1.sor\n") + reason.left(1).toUpper()
                                            + reason.mid(1));
        const QString logged = atTestEnd ? QStringLiteral("FAILED to save the trace automatically to ")
                                         : QStringLiteral("FAILED to save the trace file ");
        QCOMPARE(log.startingWith(logged), QStringList{logged + tried + QStringLiteral(" - ") + reason});
        QCOMPARE(contents(kept), keptBytes);
        QVERIFY(!QFileInfo::exists(tried));
    }

    void discardAfterFailedSaveAs()
    {
        // The questions come over the main screen.
        QVERIFY(m_fixture.main()->showScreen());
        QCoreApplication::processEvents();
        QVERIFY(m_fixture.main()->isVisible());
        m_fixture.applet()->setAutoSaveEnabled(true);
        Trace* saved = modifiedFile(QStringLiteral("a.sor"));
        QVERIFY(saved);
        QVERIFY(openedFile(QStringLiteral("b.sor")));
        const QByteArray other = contents(m_data + QStringLiteral("/b.sor"));
        // The trace's own file became a folder: saving to it fails.
        QVERIFY(QFile::remove(m_data + QStringLiteral("/a.sor")));
        QVERIFY(QDir().mkpath(m_data + QStringLiteral("/a.sor")));

        QList<Shown> shown;
        // Every dialog of the chain has the same empty title: each step waits
        // for its own by what it shows, so that one answered but not yet gone
        // is not taken for the next.
        const QList<UiHarness::DialogStep> steps{
            answer(QStringLiteral("Save As"), &shown, QStringLiteral("Failed to save:\nmmc:/data/a.sor")),
            {QStringLiteral("Save As"),
             [this](AbstractDialog* dialog) {
                 // It takes the place of the question and of the screen
                 // under it: nothing of them shows through.
                 QVERIFY(!m_fixture.main()->isVisible());
                 const QList<AbstractDialog*> below = m_fixture.ui()->controller()->findChildren<AbstractDialog*>();
                 for (AbstractDialog* other : below)
                     QVERIFY(other == dialog || !other->isVisible());
                 ui()->render(QStringLiteral("saveAsOverFailedSave"));
                 // The data folder chosen; the name comes on the keyboard.
                 auto* files = qobject_cast<Tessary::FileDialog*>(dialog);
                 QVERIFY(files);
                 files->selectFile(m_data);
                 QTRY_VERIFY(files->acceptAction()->isEnabled());
                 answer(QStringLiteral("Save")).answer(dialog);
             },
             [](AbstractDialog* dialog) { return qobject_cast<Tessary::FileDialog*>(dialog) != nullptr; }},
            {QStringLiteral("File Name"),
             [this](AbstractDialog* dialog) {
                 static_cast<Tessary::KeyboardDialog*>(dialog)->keyboard()->setText(QStringLiteral("b.sor"));
                 ui()->press(Qt::Key_F1);
             }},
            {QString(), answer(QStringLiteral("Yes")).answer,
             [](AbstractDialog* dialog) {
                 return qobject_cast<Tessary::FileOverwriteConfirmation*>(dialog) != nullptr;
             }},
            // The other trace owns "b.sor": that save fails too.
            answer(QStringLiteral("Okay"), &shown, QStringLiteral("Failed To Save File\n")),
            answer(QStringLiteral("Discard"), &shown, QStringLiteral("Failed to save:\nmmc:/data/b.sor")),
        };
        bool done = false;
        const bool closed = closeTraces(steps, &done);
        QCOMPARE(ui()->answeredSteps(), steps.size());
        QVERIFY(done);
        QVERIFY(closed);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).message, QStringLiteral("Failed to save:\nmmc:/data/a.sor\nIt is a folder"));
        // On screen by its place, as the question names it.
        QCOMPARE(shown.at(1).message,
                 QStringLiteral("Failed To Save File\nmmc:/data/b.sor\nAnother open trace is kept in that file"));
        QCOMPARE(shown.at(2).message,
                 QStringLiteral("Failed to save:\nmmc:/data/b.sor\nAnother open trace is kept in that file"));
        QVERIFY(files()->isModified(saved));
        QCOMPARE(contents(m_data + QStringLiteral("/b.sor")), other);
    }

    void images()
    {
        QVERIFY(modifiedFile(QStringLiteral("a.sor")));
        QImage confirm;
        Tessary::TraceConfirmCloseDialog question(m_data + QStringLiteral("/a.sor"));
        ui()->runNested([&] { return question.popup(); }, [&] {
            confirm = ui()->render(QStringLiteral("confirm-close"));
            ui()->press(Qt::Key_F4);
        });
        QVERIFY(!ui()->watchdogFired());
        QImage failure;
        Tessary::TraceSaveFailureDialog report(m_data + QStringLiteral("/a.sor"));
        ui()->runNested([&] { return report.popup(); }, [&] {
            failure = ui()->render(QStringLiteral("save-failure"));
            ui()->press(Qt::Key_F3);
        });
        QVERIFY(!ui()->watchdogFired());
        QCOMPARE(confirm.size(), QSize(640, 480));
        QVERIFY(confirm != failure);
    }
};

TESSARY_UI_TEST_MAIN(TestClosingTraces)
#include "tst_closingtraces.moc"

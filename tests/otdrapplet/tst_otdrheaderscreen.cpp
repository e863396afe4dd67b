// The header screen under an OTDR screen of the applet: the form follows
// the applet's current trace, and the system's recent locations are kept
// from the From and To fields and picked into them in the recent list.

#include "OtdrAppletFixture.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/otdr/TraceHeaderView.h"
#include "tessary/plugins/otdrapplet/OtdrHeaderScreen.h"
#include "tessary/plugins/otdrapplet/RecentListDialog.h"

#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/system/RecentStringListModel.h"
#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>

using Corvane::AbstractDialog;
using Corvane::Trace;
using Tessary::OtdrHeaderScreen;
using Tessary::Test::UiHarness;

namespace {

// Makes a heap trace whose header has the two given locations and fixed values for the rest, so
// that traces of one case differ only in their locations. The caller has to pass the pointer on;
// init() appends it to the applet's list at once.
Trace* locatedTrace(const QString& from, const QString& to)
{
    auto* trace = new Trace;
    trace->header()->setLocationA(from);
    trace->header()->setLocationB(to);
    trace->header()->setFiberID(QStringLiteral("7"));
    trace->header()->setDate(QDate(2011, 3, 3));
    trace->header()->setTime(QTime(14, 5));
    return trace;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and one installed applet serves them
// all. init() therefore puts back the two traces, the current row, the focus and the recent list
// before each case, and the case that installs the applet again stands at the end.
class TestOtdrHeaderScreen : public QObject
{
    Q_OBJECT

private:
    OtdrTest::OtdrAppletFixture m_fixture;
    // A guarded pointer: it reads null until the install callback has created the screen, which
    // initTestCase() checks, and again once the screen is deleted.
    QPointer<OtdrHeaderScreen> m_screen;

    UiHarness* ui() const { return m_fixture.ui(); }
    Corvane::TraceListModel* traces() const { return m_fixture.applet()->fileManager()->traces(); }
    Corvane::RecentStringListModel* recent() const { return m_fixture.systemApplet()->locationsModel(); }
    Tessary::TraceHeaderView* view() const { return m_screen->headerView(); }
    // Rows count in the applet's trace list: after init() row 0 is the Exchange trace and row 1,
    // the current one, the Depot trace.
    Corvane::TraceHeader* header(int row) const { return traces()->at(row)->header(); }

    // Gives -1 for a label that is not on the bar. The position holds only for the keys shown at
    // this moment, so it is looked up again for each press.
    int keyOf(const QString& label) const { return ui()->softKeys().indexOf(label); }

    void pressKey(const QString& label)
    {
        // A key is pressed by its place on the bar: a label at position 2 becomes Qt::Key_F1 + 2,
        // that is F3. A label not on the bar records a failure and returns from this helper only;
        // the calling case goes on.
        const int at = keyOf(label);
        QVERIFY2(at >= 0, qPrintable(label + QStringLiteral(" not in ") + ui()->softKeys().join(QLatin1Char(','))));
        ui()->press(Qt::Key(Qt::Key_F1 + at));
    }

    // Opens the recent list from @p edit and answers it with @p answer.
    int pickRecent(QLineEdit* edit, const std::function<void(AbstractDialog*)>& answer)
    {
        // The focus has to come first: the Recent Locations key is shown only while a From or To
        // field has it, and pressKey() fails on a key that is not shown.
        edit->setFocus();
        const QList<UiHarness::DialogStep> steps{{QStringLiteral("Recent Locations"), answer}};
        // The first callable opens the dialog with the key, and the answer runs while that dialog
        // is up. When this returns the answer has been given, so callers can read what it stored
        // in their locals.
        return ui()->answerDialogs(
            [this] {
                pressKey(QStringLiteral("Recent Locations"));
                return 0;
            },
            steps);
    }

private slots:
    void initTestCase()
    {
        // install() reports by text: an empty string is success, anything else says what went
        // wrong. The callback is handed the root screen, which becomes the parent of the screen
        // under test.
        const QString failure = m_fixture.install(QStringLiteral(SCREENAPPLET_SYSTEM), QStringLiteral(OTDR_ANALYSIS_PLUGIN),
                                                  [this](Tessary::OtdrRootScreen* root) {
                                                      // The test's system applet publishes nothing in its
                                                      // setup; its list is published here as the real one does.
                                                      Corvane::ApplicationResources::application()->insert(
                                                          QStringLiteral("system/locations"), QVariant::fromValue(recent()));
                                                      // The list is published before the applet's
                                                      // installation is complete, because the screen takes
                                                      // it up with the installation: withoutRecentList()
                                                      // installs the same screen object again without the
                                                      // entry and finds no list.
                                                      m_screen = new OtdrHeaderScreen(QStringLiteral("header"), root);
                                                  });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_screen);
        QCOMPARE(m_screen->path(), QStringLiteral("/otdr/header"));
        QCOMPARE(m_screen->recentLocations(), recent());
    }

    void init()
    {
        // The list is emptied first so that the two traces always land in rows 0 and 1, which
        // header() and the cases count on.
        traces()->clear();
        traces()->append(locatedTrace(QStringLiteral("Exchange"), QStringLiteral("Cabinet 7")));
        traces()->append(locatedTrace(QStringLiteral("Depot"), QStringLiteral("Mast")));
        // Row 1 is made current rather than row 0, so that a screen that merely used the first
        // trace would show or change the wrong one and be noticed.
        m_fixture.root()->model()->traceSelection()->setCurrentIndex(traces()->index(1, 0),
                                                                     QItemSelectionModel::Current);
        QVERIFY(m_screen->showScreen());
        QCoreApplication::processEvents();
        QVERIFY(m_screen->isActivated());
        // A location field that loses the focus records its text, so the
        // list is filled once the focus has left them.
        view()->commentEdit()->setFocus();
        QTRY_VERIFY(view()->commentEdit()->hasFocus());
        // The order matters to the cases: North Hub is the entry the list dialog starts on, and a
        // location recorded later goes in front of both.
        recent()->setStringList({QStringLiteral("North Hub"), QStringLiteral("South Hub")});
    }

    void formFollowsTheCurrentTrace()
    {
        QCOMPARE(m_screen->title(), QStringLiteral("Header"));
        QCOMPARE(view()->model(), traces());
        QCOMPARE(view()->traceIndex(), traces()->index(1, 0));
        QCOMPARE(view()->fromLocationEdit()->text(), QStringLiteral("Depot"));
        // The compare below follows without running the event loop, so the form has to take the
        // new current trace within the selection change itself.
        m_fixture.root()->model()->traceSelection()->setCurrentIndex(traces()->index(0, 0),
                                                                     QItemSelectionModel::Current);
        QCOMPARE(view()->fromLocationEdit()->text(), QStringLiteral("Exchange"));
        QCOMPARE(ui()->softKeys().first(), QStringLiteral("Trace"));
    }

    // Return on every field of the form opens its keyboard.
    void returnOpensEveryKeyboard_data()
    {
        // The names are the object names of the edits, by which the case finds them; a field that
        // is renamed makes its row fail at the lookup.
        QTest::addColumn<QString>("field");
        for (const char* name : {"fiberId", "cableId", "ior", "backscatter", "helixFactor", "launchOffset",
                                 "fromLocation", "toLocation", "comment", "deviceNotes"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void returnOpensEveryKeyboard()
    {
        QFETCH(QString, field);
        auto* edit = view()->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->setFocus(Qt::OtherFocusReason);
        // The focus may arrive through the event loop, and Return goes to the widget that has it,
        // so the case waits before pressing.
        QTRY_VERIFY(edit->hasFocus());
        QString opened;
        // Return does not come back until the keyboard is closed. The second callable runs
        // meanwhile, notes the class of the dialog on top and closes it with its second key.
        // Without a dialog the noted name stays empty and the last check fails.
        ui()->runNested(
            [this] {
                ui()->press(Qt::Key_Return);
                return 0;
            },
            [&] {
                if (AbstractDialog* dialog = ui()->topDialog()) {
                    opened = QString::fromLatin1(dialog->metaObject()->className());
                    if (field == QLatin1String("cableId"))
                        ui()->render(QStringLiteral("cable-id-keyboard"));
                    ui()->press(Qt::Key_F2);
                }
            });
        QVERIFY(!ui()->watchdogFired());
        QVERIFY2(opened.contains(QLatin1String("KeyboardDialog")), qPrintable(field + QStringLiteral(": ") + opened));
    }

    void recentLocationsKeyFollowsTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("visible");
        // This column is compared only in rows whose key is visible. For the comment and device
        // notes fields it has no effect.
        QTest::addColumn<bool>("enabled");
        QTest::newRow("comment") << "comment" << false << false << true;
        QTest::newRow("from") << "fromLocation" << false << true << true;
        QTest::newRow("to") << "toLocation" << false << true << true;
        QTest::newRow("from, empty list") << "fromLocation" << true << true << false;
        QTest::newRow("device notes, empty list") << "deviceNotes" << true << false << false;
    }

    void recentLocationsKeyFollowsTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(bool, empty);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        if (empty)
            recent()->setStringList({});
        // The list is already empty when the field takes the focus. With "from, empty list" the
        // key is still shown but disabled, as there is nothing to pick; an empty list alone does
        // not hide it.
        auto* edit = view()->findChild<QLineEdit*>(focus);
        QVERIFY(edit);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(m_screen->recentAction()->isVisible(), visible);
        if (visible) {
            QVERIFY(keyOf(QStringLiteral("Recent Locations")) >= 0);
            QCOMPARE(m_screen->recentAction()->isEnabled(), enabled);
        }
    }

    void pickWritesTheLocation_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("from") << "fromLocation";
        QTest::newRow("to") << "toLocation";
    }

    void pickWritesTheLocation()
    {
        QFETCH(QString, field);
        auto* edit = view()->findChild<Tessary::LineEdit*>(field);
        QVERIFY(edit);
        const QString before = edit->text();
        // Counts the finishes of the edit over the whole case: one when the dialog takes the focus
        // and one emitted by hand near the end, hence 2.
        QSignalSpy finished(edit, SIGNAL(editingFinished()));
        QString first;
        pickRecent(edit, [&](AbstractDialog* dialog) {
            // The cast relies on the step's title: only a dialog titled Recent Locations gets
            // here. The current entry is read before Down moves from North Hub to South Hub, so
            // both the starting entry and the move are checked.
            first = static_cast<Tessary::RecentListDialog*>(dialog)->currentString();
            ui()->press(Qt::Key_Down);
            pressKey(QStringLiteral("Accept"));
        });
        QVERIFY(!ui()->watchdogFired());
        QCOMPARE(ui()->answeredSteps(), 1);
        QCOMPARE(first, QStringLiteral("North Hub"));
        // The From field stands for location A and the To field for location B of the current
        // trace, row 1.
        const QString written =
            field == QLatin1String("fromLocation") ? header(1)->locationA() : header(1)->locationB();
        QCOMPARE(written, QStringLiteral("South Hub"));
        QCOMPARE(edit->text(), QStringLiteral("South Hub"));
        // The trace that is not current keeps its location: a pick goes to one header only.
        QCOMPARE(header(0)->locationA(), QStringLiteral("Exchange"));

        // The field's own finish that came with the dialog was skipped, so
        // the list kept its order; the next finish records the new text.
        emit edit->editingFinished();
        QCOMPARE(finished.count(), 2);
        // South Hub was second and is now first without being listed twice, so recording a known
        // location moves it to the front.
        QCOMPARE(recent()->stringList(), QStringList({QStringLiteral("South Hub"), QStringLiteral("North Hub")}));
        // The text from before the pick, Depot or Mast, would be listed had the finish caused by
        // the opening dialog been recorded.
        QVERIFY(!recent()->contains(before));
    }

    void cancelWritesNothingAndSkipsOnce()
    {
        QLineEdit* edit = view()->fromLocationEdit();
        pickRecent(edit, [&](AbstractDialog*) { pressKey(QStringLiteral("Cancel")); });
        QVERIFY(!ui()->watchdogFired());
        QCOMPARE(ui()->answeredSteps(), 1);
        QCOMPARE(header(1)->locationA(), QStringLiteral("Depot"));
        QCOMPARE(edit->text(), QStringLiteral("Depot"));
        // Depot, the text in the field when the dialog opened, is not in the list although the
        // field lost the focus.
        QCOMPARE(recent()->stringList(), QStringList({"North Hub", "South Hub"}));

        // The finish that came with the dialog was the skipped one.
        edit->setText(QStringLiteral("Quarry"));
        emit edit->editingFinished();
        // Shows that one finish is skipped and no more: were the skip still pending, Quarry would
        // be dropped and North Hub would stay first.
        QCOMPARE(recent()->stringList().first(), QStringLiteral("Quarry"));
    }

    void typedLocationsAreRemembered_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("list");
        // The rows cover the rules of recording: a new location goes to the front, a listed one
        // moves there instead of appearing twice, an empty text is ignored, and a field that is no
        // location records nothing.
        QTest::newRow("from") << "fromLocation" << "Quarry" << QStringList({"Quarry", "North Hub", "South Hub"});
        QTest::newRow("to, present") << "toLocation" << "South Hub" << QStringList({"South Hub", "North Hub"});
        QTest::newRow("empty") << "fromLocation" << "" << QStringList({"North Hub", "South Hub"});
        QTest::newRow("device notes") << "deviceNotes" << "Quarry" << QStringList({"North Hub", "South Hub"});
    }

    void typedLocationsAreRemembered()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QStringList, list);
        auto* edit = view()->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        // QLineEdit::setText() does not emit editingFinished(), so the finish is emitted by hand
        // as if the user had left the field.
        edit->setText(typed);
        emit edit->editingFinished();
        QCOMPARE(recent()->stringList(), list);
    }

    void removeGoesWithTheLastEntry()
    {
        // The case has its own list and dialog and leaves the screen's list alone. The list is
        // declared first so that it outlives the dialog, which works on it by pointer.
        Corvane::RecentStringListModel list({QStringLiteral("Only")});
        Tessary::RecentListDialog dialog(QStringLiteral("Recent Locations"), &list);
        // Takes two samples: whether Remove is on the bar with one entry, and whether its action
        // is still visible after that entry went. The expected result is true, then false.
        QList<bool> shown;
        QString current;
        const QList<UiHarness::DialogStep> steps{
            {QStringLiteral("Recent Locations"), [&](AbstractDialog*) {
                 shown << (keyOf(QStringLiteral("Remove")) >= 0);
                 current = dialog.currentString();
                 pressKey(QStringLiteral("Remove"));
                 shown << dialog.removeAction()->isVisible();
                 pressKey(QStringLiteral("Cancel"));
             }}};
        ui()->answerDialogs([&] { return dialog.popup(); }, steps);
        QVERIFY(!ui()->watchdogFired());
        QCOMPARE(current, QStringLiteral("Only"));
        QCOMPARE(shown, QList<bool>({true, false}));
        QCOMPARE(list.rowCount(), 0);
        QVERIFY(dialog.currentString().isEmpty());
    }

    // The screen as rendered names the range with its unit and the
    // instrument that measured.
    void renderedFields()
    {
        Corvane::TraceHeader* h = header(1);
        h->setRange(50.0f);
        h->setManufacturer(QStringLiteral("Vexo"));
        h->setMainframeModel(QStringLiteral("TX-640"));
        h->setMainframeSerial(QStringLiteral("TX0417"));
        h->setModuleModel(QStringLiteral("OM-2"));
        h->setModuleSerial(QStringLiteral("M-2231"));
        ui()->render(QStringLiteral("header-identity"));
        // Gives an empty string for a label that is missing or hidden, so a compare with the
        // expected text fails in both cases instead of passing on text nobody can see.
        const auto shown = [this](const char* name) {
            const QLabel* label = view()->findChild<QLabel*>(QLatin1String(name));
            return label && label->isVisible() ? label->text() : QString();
        };
        QCOMPARE(shown("range"), QStringLiteral("50 km"));
        QCOMPARE(shown("manufacturer"), QStringLiteral("Vexo"));
        QCOMPARE(shown("mainframe"), QStringLiteral("TX-640  S/N TX0417"));
        QCOMPARE(shown("module"), QStringLiteral("OM-2  S/N M-2231"));
        // The unit belongs to the trace list that later cases use too, so it is remembered here
        // and put back at the end.
        const QString units = traces()->distanceUnits();
        traces()->setDistanceUnits(QStringLiteral("mi"));
        // The header keeps its 50 km and only the display converts: 50 x 0.621371 = 31.07 miles,
        // rounded to two decimals.
        QCOMPARE(shown("range"), QStringLiteral("31.07 mi"));
        ui()->render(QStringLiteral("header-identity-miles"));
        traces()->setDistanceUnits(QStringLiteral("ft"));
        ui()->render(QStringLiteral("header-identity-feet"));
        traces()->setDistanceUnits(units);
    }

    void images()
    {
        view()->fromLocationEdit()->setFocus();
        // The image is to show the Recent Locations key, which appears with the focus, so the case
        // waits for it before rendering.
        QTRY_VERIFY(m_screen->recentAction()->isVisible());
        const QImage screen = ui()->render(QStringLiteral("header-screen"));
        QImage list;
        pickRecent(view()->fromLocationEdit(), [&](AbstractDialog*) {
            list = ui()->render(QStringLiteral("recent-locations"));
            pressKey(QStringLiteral("Cancel"));
        });
        QVERIFY(!ui()->watchdogFired());
        QCOMPARE(screen.size(), QSize(640, 480));
        QVERIFY(list != screen);
    }

    // Last: the screen is installed again without the system's list.
    void withoutRecentList()
    {
        Corvane::ApplicationResources* resources = Corvane::ApplicationResources::application();
        QVERIFY(resources);
        auto* application = UiHarness::application();
        // The entry is removed between uninstalling and installing, since the screen takes up the
        // list with the installation. Removing it later would leave the screen with the list it
        // already has.
        QVERIFY(application->uninstallApplet(m_fixture.applet()));
        resources->remove(QStringLiteral("system/locations"));
        QVERIFY(application->installApplet(m_fixture.applet()));
        QCoreApplication::processEvents();
        QVERIFY(!m_screen->recentLocations());
        QVERIFY(m_screen->showScreen());
        QCoreApplication::processEvents();

        QLineEdit* edit = view()->fromLocationEdit();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(!m_screen->recentAction()->isVisible());
        // Called directly because the key is hidden. Without a list this has to return without
        // opening a dialog; no step is set up here to answer one.
        m_screen->onRecent();
        edit->setText(QStringLiteral("Quarry"));
        emit edit->editingFinished();
        // The model still exists with the two entries of init(); the screen no longer knows it, so
        // the typed Quarry does not reach it.
        QCOMPARE(recent()->stringList(), QStringList({"North Hub", "South Hub"}));
        resources->insert(QStringLiteral("system/locations"), QVariant::fromValue(recent()));
    }
};

TESSARY_UI_TEST_MAIN(TestOtdrHeaderScreen)
#include "tst_otdrheaderscreen.moc"

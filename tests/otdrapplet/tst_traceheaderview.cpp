// The trace header form over the trace list model: what each field shows
// of the header rows, how the form follows the current trace and the
// model's changes, what it writes back, and a trace read from a ".sor" file
// written with known header values.

#include "UiHarness.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/fiberbox/FiberLineEdits.h"
#include "tessary/lib/ui/widget/otdr/TraceHeaderView.h"

#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

using Corvane::Trace;
using Corvane::TraceHeader;
using Corvane::TraceListModel;
using Tessary::TraceHeaderView;
using Tessary::Test::UiHarness;

namespace {

// A measured trace's header as an instrument fills it.
Trace* headedTrace(const QString& fiberId)
{
    // The trace is made without a parent; the tests append it to a model's list.
    auto* trace = new Trace;
    TraceHeader* h = trace->header();
    h->setDate(QDate(2011, 3, 3));
    h->setTime(QTime(14, 5));
    h->setWavelength(1550);
    h->setPulseWidth(100);
    // Range and launch offset are in kilometres: with "km" as the unit, 20.0 is shown as "20 km".
    h->setRange(20.0f);
    h->setResolution(0.0025f);
    h->setDuration(15.0f);
    h->setAccumulationCount(4096);
    // The header holds identifiers as text while the form edits them as whole numbers, so callers
    // pass digits, and an empty string stands for "not given".
    h->setFiberID(fiberId);
    h->setCableID(QStringLiteral("12"));
    h->setIor(1.4682f);
    h->setBackscatter(81.5f);
    // Held as a fraction, whereas the form shows and takes percent: 0.012 appears as "1.2".
    h->setHelixFactor(0.012f);
    h->setLaunchOffset(0.5f);
    h->setLocationA(QStringLiteral("Exchange"));
    h->setLocationB(QStringLiteral("Cabinet 7"));
    h->setComment(QStringLiteral("after repair"));
    h->setManufacturer(QStringLiteral("Vexo"));
    h->setSoftwareRevision(QStringLiteral("2.1"));
    h->setMainframeModel(QStringLiteral("X1"));
    h->setMainframeSerial(QStringLiteral("77"));
    h->setModuleModel(QStringLiteral("M4"));
    // Left empty on purpose of the checks: the module label then reads "M4" without an "S/N" part,
    // next to a mainframe label that has one.
    h->setModuleSerial(QString());
    h->setDeviceNotes(QStringLiteral("loaner"));
    // A straight falling line of 400 samples, from 2.0 down to 2.0 - 0.002 * 399 = 1.202.
    Trace::Data samples(400);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = 2.0f - 0.002f * float(i);
    trace->setData(samples);
    return trace;
}

// A missing label gives a marker text such as "<no label range>", so the comparison fails and
// names the label instead of crashing on a null pointer.
QString labelText(const TraceHeaderView& view, const char* name)
{
    auto* label = view.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// Every value field of the form, labels and editors, by object name.
QStringList fieldTexts(const TraceHeaderView& view)
{
    // Labels without an object name are skipped, as they are not value fields. Line edits are all
    // taken, named or not, and the search goes through nested children.
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->objectName().isEmpty())
            texts.append(label->text());
    }
    for (QLineEdit* edit : view.findChildren<QLineEdit*>())
        texts.append(edit->text());
    return texts;
}

// Keys go to whichever widget has the focus, since an open keyboard dialog takes it away from the
// form. Some widget must have the focus when this is called.
void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

} // namespace

// Each test gets a fresh form over a model with two traces that differ only in their fiber ID, 3
// and 4. The form shows row 0; row 1 is there to prove that changes to one trace do not reach the
// other. Tests change a header directly and read the form, or edit the form and read the header.
class TestTraceHeaderView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UiHarness> m_ui;
    std::unique_ptr<TraceListModel> m_traces;
    std::unique_ptr<TraceHeaderView> m_view;

    // Looked up through the model at each call, so the row means the trace's present position, not
    // the one it had in init().
    TraceHeader* header(int row) const { return m_traces->at(row)->header(); }

    void showTrace(int row)
    {
        m_view->setTraceIndex(m_traces->index(row, 0));
    }

private slots:
    // Runs before each test and each data row. The harness comes before any widget, and the model
    // is set on the view before the trace index, which belongs to that model. The unit is fixed to
    // "km" because the expected texts and suffixes depend on it.
    void init()
    {
        m_ui = std::make_unique<UiHarness>();
        m_traces = std::make_unique<TraceListModel>();
        m_traces->setDistanceUnits(QStringLiteral("km"));
        m_traces->append(headedTrace(QStringLiteral("3")));
        m_traces->append(headedTrace(QStringLiteral("4")));
        m_view = std::make_unique<TraceHeaderView>();
        m_view->setModel(m_traces.get());
        m_view->setTraceIndex(m_traces->index(0, 0));
    }

    void cleanup()
    {
        // Torn down in reverse order of creation: the view works on the model, so it goes first,
        // and the harness goes last.
        m_view.reset();
        m_traces.reset();
        m_ui.reset();
    }

    void fieldsShowTheHeader()
    {
        // The default format, without leading zeros: 3 March 2011 at 14:05 has a two-digit year
        // and a 12-hour clock.
        QCOMPARE(labelText(*m_view, "dateTime"), QStringLiteral("3/3/11 2:05 pm"));
        QCOMPARE(labelText(*m_view, "accumulationCount"), QStringLiteral("4096"));
        QCOMPARE(labelText(*m_view, "manufacturer"), QStringLiteral("Vexo"));
        QCOMPARE(labelText(*m_view, "mainframe"), QStringLiteral("X1  S/N 77"));
        QCOMPARE(labelText(*m_view, "module"), QStringLiteral("M4"));
        QCOMPARE(m_view->fiberIdEdit()->value(), 3);
        QCOMPARE(m_view->cableIdEdit()->value(), 12);
        QCOMPARE(m_view->iorEdit()->text(), QStringLiteral("1.4682"));
        QCOMPARE(m_view->backscatterEdit()->value(), 81.5f);
        QCOMPARE(m_view->fromLocationEdit()->text(), QStringLiteral("Exchange"));
        QCOMPARE(m_view->toLocationEdit()->text(), QStringLiteral("Cabinet 7"));
        QCOMPARE(m_view->commentEdit()->text(), QStringLiteral("after repair"));
        QCOMPARE(m_view->deviceNotesEdit()->text(), QStringLiteral("loaner"));
        // The range and the resolution as distances with their unit; the
        // helix factor in percent.
        QCOMPARE(labelText(*m_view, "range"), QStringLiteral("20 km"));
        // The expected text comes from the model, so the form has to show exactly what the model
        // formats. The next check makes sure that this is not just the raw number.
        QCOMPARE(labelText(*m_view, "resolution"),
                 m_traces->headerIndex("resolution", m_view->headerRoot()).data().toString());
        QVERIFY(labelText(*m_view, "resolution") != QStringLiteral("0.0025"));
        QCOMPARE(m_view->helixFactorEdit()->text(), QStringLiteral("1.2"));
        QCOMPARE(m_view->launchOffsetEdit()->suffix(), QStringLiteral("km"));
        // Focus given to the form as a whole lands in the comment field. The cast gives both sides
        // of the comparison the same type.
        QCOMPARE(m_view->focusProxy(), static_cast<QWidget*>(m_view->commentEdit()));
    }

    // Model and serial are joined by two blanks and "S/N ". Without a serial that part is dropped,
    // blanks at the outer ends are cut, and two empty values give an empty label.
    void instrumentIdentity_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("shown");
        QTest::newRow("model and serial") << "X1" << "77" << "X1  S/N 77";
        QTest::newRow("no serial") << "X1" << "" << "X1";
        QTest::newRow("blanks at the ends") << "  X1 " << "" << "X1";
        QTest::newRow("blanks before the serial") << " X1" << "77  " << "X1  S/N 77";
        QTest::newRow("nothing") << "" << "" << "";
    }

    void instrumentIdentity()
    {
        QFETCH(QString, model);
        QFETCH(QString, serial);
        QFETCH(QString, shown);
        // Nothing refreshes the form by hand here: the header's setters have to reach it through
        // the model.
        header(0)->setMainframeModel(model);
        header(0)->setMainframeSerial(serial);
        header(0)->setModuleModel(model);
        header(0)->setModuleSerial(serial);
        QCOMPARE(labelText(*m_view, "mainframe"), shown);
        QCOMPARE(labelText(*m_view, "module"), shown);
    }

    void formatsAreTrimmed()
    {
        m_view->setDateFormat(QStringLiteral("  yyyy-MM-dd "));
        m_view->setTimeFormat(QStringLiteral(" HH:mm  "));
        QCOMPARE(m_view->dateFormat(), QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(m_view->timeFormat(), QStringLiteral("HH:mm"));
        // Refills the label with the new formats. Date and time are joined by a single blank, so
        // blanks left in either format would show up in the text.
        m_view->updateWidgets();
        QCOMPARE(labelText(*m_view, "dateTime"), QStringLiteral("2011-03-03 14:05"));
    }

    void changesRefillTheShownTrace()
    {
        // An edit not written yet goes with any change of the shown header.
        m_view->commentEdit()->setText(QStringLiteral("typed"));
        // Setting the text from code does not count as an edit, so the form is marked as modified
        // explicitly.
        m_view->markModified();
        // A change to one field refills the whole form: the cable ID goes from 12 to 13, the
        // comment returns to the header's text and the modified mark is cleared.
        header(0)->setCableID(QStringLiteral("13"));
        QCOMPARE(m_view->cableIdEdit()->value(), 13);
        QCOMPARE(m_view->commentEdit()->text(), QStringLiteral("after repair"));
        QVERIFY(!m_view->isModified());

        // The other trace's changes leave the form alone.
        m_view->commentEdit()->setText(QStringLiteral("typed"));
        // The unsaved "typed" serves as a probe: any refill of the form would put "after repair"
        // back in its place.
        header(1)->setComment(QStringLiteral("other"));
        header(1)->setDate(QDate(2020, 1, 1));
        QCOMPARE(m_view->commentEdit()->text(), QStringLiteral("typed"));
        QCOMPARE(labelText(*m_view, "dateTime"), QStringLiteral("3/3/11 2:05 pm"));

        // The date alone refreshes the timestamp; so do the identities.
        header(0)->setDate(QDate(2012, 12, 24));
        QCOMPARE(labelText(*m_view, "dateTime"), QStringLiteral("12/24/12 2:05 pm"));
        header(0)->setTime(QTime(9, 30));
        QCOMPARE(labelText(*m_view, "dateTime"), QStringLiteral("12/24/12 9:30 am"));
        // The module had no serial so far, so this adds the "S/N" part to a label that read "M4".
        header(0)->setModuleSerial(QStringLiteral("5"));
        QCOMPARE(labelText(*m_view, "module"), QStringLiteral("M4  S/N 5"));
    }

    void anotherTraceKeepsTheFormRow()
    {
        const int iorRow = TraceListModel::headerRow("ior");
        // The current row is set inside the first trace's header. When the second trace is shown,
        // the form must move to the same row number under the new header root, so the user stays
        // on the same field.
        m_view->setCurrentIndex(m_traces->index(iorRow, 0, m_view->headerRoot()));
        showTrace(1);
        QCOMPARE(m_view->traceIndex(), m_traces->index(1, 0));
        QCOMPARE(m_view->currentIndex().row(), iorRow);
        QCOMPARE(m_view->currentIndex().parent(), m_view->headerRoot());
        QCOMPARE(m_view->fiberIdEdit()->value(), 4);
    }

    void currentRowTakesTheFocus()
    {
        m_view->show();
        // Keyboard focus is only given within an active window, so the hasFocus() checks below
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->setCurrentIndex(m_traces->index(TraceListModel::headerRow("locationB"), 0, m_view->headerRoot()));
        QVERIFY(m_view->toLocationEdit()->hasFocus());
        m_view->setCurrentIndex(m_traces->index(TraceListModel::headerRow("backscatter"), 0, m_view->headerRoot()));
        QVERIFY(m_view->backscatterEdit()->hasFocus());
    }

    void emptyWithoutTrace_data()
    {
        QTest::addColumn<bool>("removeModel");
        QTest::newRow("trace removed") << false;
        QTest::newRow("no model") << true;
    }

    void emptyWithoutTrace()
    {
        QFETCH(bool, removeModel);
        if (removeModel) {
            m_view->setModel(nullptr);
            QVERIFY(!m_view->selectionModel());
        } else {
            // Nobody says which trace comes next: the form empties itself.
            m_traces->removeAt(0);
            QVERIFY(!m_view->headerRoot().isValid());
        }
        QVERIFY(!m_view->traceIndex().isValid());
        const QStringList texts = fieldTexts(*m_view);
        // Without the count, a search that found no fields would pass the loop below unnoticed. A
        // named label or a line edit added to the form changes this number.
        QCOMPARE(texts.size(), 22);
        for (const QString& text : texts)
            QVERIFY2(text.isEmpty(), qPrintable(text));
    }

    void identifiersTakeWholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("whole") << "42" << true;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("fraction") << "1.5" << false;
    }

    void identifiersTakeWholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        // Both identifier fields must follow the same rule. The text is set from code, and the
        // field's own verdict on it is then read.
        for (Tessary::IntegerNumericLineEdit* edit : {m_view->fiberIdEdit(), m_view->cableIdEdit()}) {
            edit->setText(text);
            QCOMPARE(edit->hasAcceptableInput(), acceptable);
        }
    }

    void launchOffsetFollowsTheUnits()
    {
        // Switching the unit converts the fields at once, without touching the header: a launch
        // offset of 0.5 km becomes 500, and the range of 20 km becomes "20000 m".
        m_traces->setDistanceUnits(QStringLiteral("m"));
        QCOMPARE(m_view->launchOffsetEdit()->suffix(), QStringLiteral("m"));
        QCOMPARE(m_view->launchOffsetEdit()->value(), 500.0f);
        QCOMPARE(labelText(*m_view, "range"), QStringLiteral("20000 m"));
    }

    void writesBack()
    {
        // Entered in percent, so 2.5 must arrive in the header as 2.5 / 100 = 0.025. QCOMPARE
        // compares floats with a tolerance, so rounding in the division does no harm.
        m_view->helixFactorEdit()->setValue(2.5f);
        m_view->launchOffsetEdit()->setValue(0.75f);
        m_view->commentEdit()->setText(QStringLiteral("spliced"));
        m_view->fiberIdEdit()->setValue(9);
        // Nothing goes to the trace before an edit is finished.
        m_view->commitData();
        QCOMPARE(header(0)->comment(), QStringLiteral("after repair"));

        // Stands in for a finished edit. The same commitData() call that wrote nothing above now
        // writes the four fields, and clears the mark afterwards.
        m_view->markModified();
        m_view->commitData();
        QVERIFY(!m_view->isModified());
        QCOMPARE(header(0)->helixFactor(), 0.025f);
        QCOMPARE(header(0)->launchOffset(), 0.75f);
        QCOMPARE(header(0)->comment(), QStringLiteral("spliced"));
        QCOMPARE(header(0)->fiberID(), QStringLiteral("9"));
        // Read-only fields stay as they were.
        QCOMPARE(header(0)->range(), 20.0f);
        QCOMPARE(header(0)->wavelength(), 1550);
        // Both traces started with the same comment, so this shows that the commit went to the
        // shown trace alone.
        QCOMPARE(header(1)->comment(), QStringLiteral("after repair"));
    }

    void indexTypedOnItsKeyboard()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->iorEdit()->setFocus();
        QString title;
        // Return on the field opens its keyboard dialog, and the second function works on that
        // dialog while it is open. It has to close the dialog as its last step.
        m_ui->runNested([&] { QTest::keyClick(m_view->iorEdit(), Qt::Key_Return); return 0; }, [&] {
            Tessary::KeyboardDialog* dialog = m_view->iorEdit()->keyboardEditor()->dialog();
            title = dialog->title();
            // The typed text replaces the old 1.4682 instead of being added to it, as the value
            // checked at the end shows.
            type(QStringLiteral("1.4675"));
            m_ui->render(QStringLiteral("index-keyboard"));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        // Accepting the keyboard marks the form by itself; no markModified() is needed here.
        QVERIFY(m_view->isModified());
        // The edit is written when its editor loses the focus, or by commit.
        m_view->commitData();
        QCOMPARE(header(0)->ior(), 1.4675f);
        QCOMPARE(m_view->iorEdit()->text(), QStringLiteral("1.4675"));
    }

    // A keyboard left with Cancel changes nothing, and an edit of one field
    // writes that field alone: identifiers never given stay empty, not "0".
    void onlyChangedFieldsAreWritten_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("keyboard cancelled") << false;
        QTest::newRow("helix factor typed") << true;
    }

    void onlyChangedFieldsAreWritten()
    {
        QFETCH(bool, accept);
        // Empty identifiers are the sensitive case: a commit that wrote every field could turn an
        // empty number field into "0". The refill below brings the empty texts into the form
        // before anything is edited.
        header(0)->setFiberID(QString());
        header(0)->setCableID(QString());
        m_view->updateWidgets();
        QCOMPARE(m_view->fiberIdEdit()->text(), QString());
        const float helix = header(0)->helixFactor();
        m_view->show();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->helixFactorEdit()->setFocus();
        m_ui->runNested([&] { QTest::keyClick(m_view->helixFactorEdit(), Qt::Key_Return); return 0; }, [&] {
            if (accept) {
                type(QStringLiteral("5"));
            }
            // Soft keys sit on consecutive function keys, so a label's position gives its key:
            // index 0 is F1, index 1 is F2. A label that is not found gives -1, which the check
            // stops before it is turned into a key.
            const int key = m_ui->softKeys().indexOf(accept ? QStringLiteral("Accept") : QStringLiteral("Cancel"));
            QVERIFY(key >= 0);
            m_ui->press(Qt::Key(Qt::Key_F1 + key));
        });
        QVERIFY(!m_ui->watchdogFired());
        // Leaving the field as the header screen does when it goes.
        m_view->helixFactorEdit()->clearFocus();
        // Leaving the field must not mark a cancelled edit, and must keep the mark of an accepted
        // one, so that the commit below still has something to write.
        QCOMPARE(m_view->isModified(), accept);
        m_view->commitData();
        QCOMPARE(header(0)->fiberID(), QString());
        QCOMPARE(header(0)->cableID(), QString());
        QCOMPARE(m_view->fiberIdEdit()->text(), QString());
        QCOMPARE(m_view->cableIdEdit()->text(), QString());
        if (accept)
            QVERIFY(header(0)->helixFactor() != helix);
        else
            QCOMPARE(header(0)->helixFactor(), helix);
    }

    void sorFileFillsTheForm()
    {
        // Writer and reader both get a pointer to this object, so it is declared before them and
        // outlives them.
        Corvane::SerializerFactoryManager sor;
        sor.addPluginDirectory(QStringLiteral(SOR_PLUGIN_DIR));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("route.sor"));
        {
            // The writer and its trace list are gone at the end of this block, so what the reader
            // shows can only come from the file. The fiber ID 21 differs from the 3 and 4 of the
            // model made in init().
            Corvane::TraceFileManager writer;
            writer.setSerializerFactories(&sor);
            Trace* trace = headedTrace(QStringLiteral("21"));
            writer.traces()->append(trace);
            QVERIFY(writer.saveAs(trace, path));
        }
        Corvane::TraceFileManager reader;
        reader.setSerializerFactories(&sor);
        // The same unit as in init(), so that labels of this form can be compared with those of
        // m_view.
        reader.traces()->setDistanceUnits(QStringLiteral("km"));
        QVERIFY(reader.open(path));
        TraceHeaderView view;
        view.setModel(reader.traces());
        view.setTraceIndex(reader.traces()->index(0, 0));
        QCOMPARE(labelText(view, "dateTime"), QStringLiteral("3/3/11 2:05 pm"));
        QCOMPARE(view.fiberIdEdit()->value(), 21);
        QCOMPARE(view.cableIdEdit()->value(), 12);
        QCOMPARE(view.iorEdit()->text(), QStringLiteral("1.4682"));
        QCOMPARE(view.fromLocationEdit()->text(), QStringLiteral("Exchange"));
        QCOMPARE(view.toLocationEdit()->text(), QStringLiteral("Cabinet 7"));
        QCOMPARE(view.commentEdit()->text(), QStringLiteral("after repair"));
        // Both headers were filled by headedTrace(), so the texts must agree after the trip
        // through the file, however the model formats them.
        QCOMPARE(labelText(view, "wavelength"), labelText(*m_view, "wavelength"));
        QCOMPARE(labelText(view, "pulseWidth"), labelText(*m_view, "pulseWidth"));
        QCOMPARE(labelText(view, "mainframe"), QStringLiteral("X1  S/N 77"));
        QCOMPARE(labelText(view, "manufacturer"), QStringLiteral("Vexo"));

        // This view is never shown, so it gets its size by hand before it is rendered.
        view.resize(640, 520);
        const QImage image = Corvane::Test::renderImage(&view, QStringLiteral("header-form"));
        QCOMPARE(image.size(), view.size());
    }
};

TESSARY_UI_TEST_MAIN(TestTraceHeaderView)
#include "tst_traceheaderview.moc"

// The base of the OTDR views on a real OTDR model: which handler each model
// change reaches, how selection models are replaced and replayed, and the
// cursor index that addresses the ten plot cursors.

#include "UiTestMain.h"

#include "../platform/LogCapture.h"
#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/widget/traceview/OtdrView.h"
#include "corvane/lib/ui/widget/traceview/cursor/CursorIndex.h"

#include <QItemSelectionModel>

#include <memory>

using Corvane::CursorIndex;
using Corvane::OtdrModel;
using Corvane::OtdrView;
using Corvane::Trace;
using Corvane::TraceListModel;

namespace {

/// Records every handler call by name, with what it was given where that
/// matters: "name(selected/deselected)" for selections, "name(current row,
/// previous row)" for current indexes (-1 for an invalid index).
class RecordingView : public OtdrView
{
public:
    using OtdrView::dataChanged;
    using OtdrView::rowsInserted;
    // The entries stand in the order in which the handlers ran. The tests clear the list before a
    // step, so a comparison of the whole list also shows that no other handler ran in that step.
    QStringList calls;

protected:
    // Counts the cells of the two selections, not their ranges. One newly selected cell with
    // nothing deselected is logged as "(1/0)".
    void traceSelectionChanged(const QItemSelection& s, const QItemSelection& d) override
    {
        calls << QStringLiteral("traceSelectionChanged(%1/%2)").arg(s.indexes().size()).arg(d.indexes().size());
    }
    // Logs rows without columns or parents, so a test has to know from its own step which trace or
    // table a row belongs to. The row of an invalid QModelIndex is -1.
    void traceCurrentChanged(const QModelIndex& c, const QModelIndex& p) override
    {
        calls << QStringLiteral("traceCurrentChanged(%1,%2)").arg(c.row()).arg(p.row());
    }
    void cursorCurrentChanged(const QModelIndex& c, const QModelIndex& p) override
    {
        calls << QStringLiteral("cursorCurrentChanged(%1,%2)").arg(c.row()).arg(p.row());
    }
    // From here on the handlers log their bare names, because the tests ask which of them ran and
    // in what order, not for which rows.
    void traceRowsInserted(const QModelIndex&, int, int) override { calls << "traceRowsInserted"; }
    void headerDataChanged(const QModelIndex&, const QModelIndex&) override { calls << "headerDataChanged"; }
    void traceDataChanged(const QModelIndex&, const QModelIndex&) override { calls << "traceDataChanged"; }
    void eventDataChanged(const QModelIndex&, const QModelIndex&) override { calls << "eventDataChanged"; }
    void eventRowsAboutToBeInserted(const QModelIndex&, int, int) override { calls << "eventRowsAboutToBeInserted"; }
    void eventRowsInserted(const QModelIndex&, int, int) override { calls << "eventRowsInserted"; }
    void linkDataChanged(const QModelIndex&, const QModelIndex&) override { calls << "linkDataChanged"; }
    void measurementDataChanged(const QModelIndex&, const QModelIndex&) override
    {
        calls << "measurementDataChanged";
    }
    void measurementFlagsChanged(const QModelIndex&, Qt::ItemFlags, Qt::ItemFlags) override
    {
        calls << "measurementFlagsChanged";
    }
    void cursorDataChanged(const QModelIndex&, const QModelIndex&) override { calls << "cursorDataChanged"; }
    void cursorFlagsChanged(const QModelIndex&, Qt::ItemFlags, Qt::ItemFlags) override
    {
        calls << "cursorFlagsChanged";
    }
};

// Builds a trace whose level falls in a straight line from 30 by 0.03 per sample: with 100 samples
// the last one is 30 - 0.03 * 99 = 27.03. The sample counts differ between the callers, the slope
// does not.
Trace* straightTrace(int samples)
{
    auto* trace = new Trace;
    trace->setResolution(0.1f);
    Trace::Data data;
    data.resize(samples);
    for (int i = 0; i < samples; ++i)
        data[i] = 30.0f - 0.03f * float(i);
    trace->setData(data);
    return trace;
}

// Two traces, a model on them and a view on that model. With two rows a test can make row 1
// current and tell a correct root index from one that merely defaults to row 0.
struct Fixture
{
    TraceListModel traces;
    std::unique_ptr<OtdrModel> model;
    RecordingView view;

    Fixture()
    {
        traces.append(straightTrace(100));
        traces.append(straightTrace(50));
        // The list is filled before the model is built on it, and the view is attached last, so
        // the two appends do not reach the view as insertions.
        model.reset(new OtdrModel(&traces));
        view.setModel(model.get());
        // Drops whatever attaching the model logged, so that each test starts from an empty list.
        view.calls.clear();
    }
    ~Fixture()
    {
        // The selection model for the traces is a child of the OTDR model, as selectionModels()
        // checks, and is deleted with it. The view therefore lets go of the model while both still
        // exist.
        view.setModel(nullptr);
        model.reset(); // before its source
    }
};

} // namespace

class TestOtdrView : public QObject
{
    Q_OBJECT

private slots:
    // Makes one change after another on the model and checks which handler it ends in, clearing
    // the log between the steps.
    void routing()
    {
        Fixture f;
        OtdrModel& m = *f.model;
        Trace* trace = m.at(0);

        auto* event = new Corvane::TraceEvent;
        event->setLocation(2.0f);
        trace->eventTable()->insert(event);
        QVERIFY2(f.view.calls.contains("eventRowsInserted"), qPrintable(f.view.calls.join(' ')));
        QCOMPARE(f.view.calls.indexOf("eventRowsAboutToBeInserted"),
                 f.view.calls.indexOf("eventRowsInserted") - 1);

        f.view.calls.clear();
        // The new width is derived from the present one, so it differs from it whatever the header
        // starts with.
        trace->header()->setPulseWidth(trace->header()->pulseWidth() + 100);
        QVERIFY2(f.view.calls.contains("headerDataChanged"), qPrintable(f.view.calls.join(' ')));

        // A cursor move reaches the cursor handler, then the stale
        // measurements announce themselves.
        f.view.calls.clear();
        QVERIFY(m.setData(m.positionB(0), 2.0f, Qt::EditRole));
        // Guards the two at() calls below, which need entries 0 and 1 to exist. Further entries
        // are allowed.
        QVERIFY(f.view.calls.size() >= 2);
        QCOMPARE(f.view.calls.at(0), QStringLiteral("cursorDataChanged"));
        QCOMPARE(f.view.calls.at(1), QStringLiteral("measurementDataChanged"));

        f.view.calls.clear();
        // A change of mode may touch several cells, so the test asks for the presence of the two
        // flag handlers and leaves their order and number open.
        m.setMeasurementMode(Corvane::FourPointLoss);
        QVERIFY(f.view.calls.contains("cursorFlagsChanged"));
        QVERIFY(f.view.calls.contains("measurementFlagsChanged"));

        // One change classified by its top-left index alone.
        f.view.calls.clear();
        // The range runs from a measurement index to a cursor index, which lie under different
        // roots. Just the measurement handler may run, and the return value true says that a
        // handler took the change.
        QVERIFY(f.view.dataChanged(m.distanceIndex(0), m.positionB(0)));
        QCOMPARE(f.view.calls, QStringList{"measurementDataChanged"});
        f.view.calls.clear();
        QVERIFY(f.view.dataChanged(m.index(3, 1, m.dataRoot(0)), m.index(3, 1, m.dataRoot(0))));
        QCOMPARE(f.view.calls, QStringList{"traceDataChanged"});

        // Rows under other roots of a trace reach no handler.
        f.view.calls.clear();
        // The return value false stands for a change that no handler took. The third call passes
        // the cursors root itself instead of a cell below it, which must not count as a cursor
        // change.
        QVERIFY(!f.view.rowsInserted(m.cursorsRoot(0), 0, 0));
        QVERIFY(!f.view.rowsInserted(m.headerRoot(0), 0, 0));
        QVERIFY(!f.view.dataChanged(m.cursorsRoot(0), m.cursorsRoot(0)));
        QVERIFY(f.view.calls.isEmpty());

        // The trace goes into the source list, not into the OTDR model, so this step also covers
        // the way of an insertion through the model to the view.
        f.traces.append(straightTrace(10));
        QCOMPARE(f.view.calls, QStringList{"traceRowsInserted"});
    }

    // Covers the life of a selection model in the view: the one that comes with the model, a
    // replacement, the way back, and one that does not fit.
    void selectionModels()
    {
        Fixture f;
        OtdrModel& m = *f.model;
        QItemSelectionModel* traces = f.view.tracesSelectionModel();
        QVERIFY(traces);
        QCOMPARE(traces->model(), static_cast<QAbstractItemModel*>(&m));
        QCOMPARE(traces->parent(), static_cast<QObject*>(&m));
        QVERIFY(f.view.cursorsSelectionModel() && f.view.eventSelectionModel());

        // The same model again: no second set, nothing replayed.
        f.view.setModel(&m);
        QCOMPARE(f.view.tracesSelectionModel(), traces);
        QVERIFY(f.view.calls.isEmpty());

        // A selection model with a selection and a current index is
        // announced as a live change: selection first, then current.
        auto* replacement = new QItemSelectionModel(&m, &m);
        // Row 0 is selected and row 1 is current, so that the two can be told apart in the log.
        // The flag Current without Select leaves the selection as it is, which is why one selected
        // cell is announced and not two.
        replacement->select(m.index(0, 0), QItemSelectionModel::Select);
        replacement->setCurrentIndex(m.index(1, 0), QItemSelectionModel::Current);
        f.view.setTracesSelectionModel(replacement);
        QCOMPARE(f.view.calls,
                 (QStringList{"traceSelectionChanged(1/0)", "traceCurrentChanged(1,-1)"}));
        // Replaced again, its state is retracted before the empty one comes.
        f.view.calls.clear();
        // The first selection model was not deleted when it was replaced, so it can be put back.
        // It has neither a selection nor a current index, hence the 0 and the -1 on the new side
        // of the two calls.
        f.view.setTracesSelectionModel(traces);
        QCOMPARE(f.view.calls,
                 (QStringList{"traceSelectionChanged(0/1)", "traceCurrentChanged(-1,1)"}));
        // And the old one no longer reaches the view.
        f.view.calls.clear();
        replacement->setCurrentIndex(m.index(0, 0), QItemSelectionModel::Current);
        QVERIFY(f.view.calls.isEmpty());

        // One on another model is refused with a warning.
        TraceListModel otherTraces;
        OtdrModel other(&otherTraces);
        QItemSelectionModel foreign(&other);
        LogCapture log;
        // The refused model must not stay behind in the view: it is a local object on a model that
        // goes away at the end of this test.
        f.view.setCursorsSelectionModel(&foreign);
        QVERIFY(log.contains("failed to set a selection model with a different model than the view"));
        QVERIFY(f.view.cursorsSelectionModel() != &foreign);
    }

    // Follows the current trace and the current cursor, which depend on each other: a cursor given
    // as pane and line needs a current trace to be looked up in.
    void currentIndexes()
    {
        Fixture f;
        OtdrModel& m = *f.model;
        QVERIFY(!f.view.currentCursorsRoot().isValid());
        f.view.setCurrentCursorIndex(1, 0); // no current trace: no cursors root
        QVERIFY(!f.view.currentCursorIndex().isValid());

        // Row 1 is used instead of row 0, so the three root comparisons would fail for a view that
        // took the first trace regardless of the current one.
        f.view.setCurrentTraceIndex(m.index(1, 0));
        QCOMPARE(f.view.currentCursorsRoot(), m.cursorsRoot(1));
        QCOMPARE(f.view.currentMeasurementRoot(), m.measurementRoot(1));
        QCOMPARE(f.view.currentEventTableRoot(), m.eventTableRoot(1));
        f.view.setCurrentCursorIndex(1, 0);
        QCOMPARE(f.view.currentCursorIndex(), m.positionB(1));
        QVERIFY(!f.view.cursorsSelectionModel()->isSelected(m.positionB(1)));
        QVERIFY(f.view.calls.contains("cursorCurrentChanged(1,-1)"));
        // An invalid cursor index is ignored; an invalid trace index is not.
        f.view.setCurrentCursorIndex(QModelIndex());
        QCOMPARE(f.view.currentCursorIndex(), m.positionB(1));
        f.view.setCurrentTraceIndex(QModelIndex());
        QVERIFY(!f.view.currentTraceIndex().isValid());

        // A view without a model has to ignore the setters, even when the index passed in is a
        // valid one of some other model.
        RecordingView bare;
        bare.setCurrentCursorIndex(1, 0);
        bare.setCurrentTraceIndex(m.index(0, 0));
        QVERIFY(!bare.currentCursorIndex().isValid());
        QVERIFY(!bare.currentTraceIndex().isValid());
        QVERIFY(!bare.currentCursorsRoot().isValid());
    }

    void cursorIndexSteps_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("step"); // +1 ++, -1 --, else assignment of that number
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("newPane");
        QTest::addColumn<int>("newLine");

        QTest::newRow("++ past B's last line") << 1 << 4 << 1 << false << 1 << 4;
        QTest::newRow("-- before A's main line") << 0 << 0 << -1 << false << 0 << 0;
        QTest::newRow("++ from A's last line to B") << 0 << 4 << 1 << true << 1 << 0;
        QTest::newRow("-- from B's main line to A") << 1 << 0 << -1 << true << 0 << 4;
        QTest::newRow("= 10") << 0 << 3 << 10 << false << 0 << 3;
        // Since -1 in the step column already means --, the assignment of -1 is written as -10 and
        // translated in the test itself.
        QTest::newRow("= -1") << 1 << 2 << -10 << false << 1 << 2;
        QTest::newRow("= 7") << 0 << 0 << 7 << true << 1 << 2;
    }

    void cursorIndexSteps()
    {
        QFETCH(int, pane);
        QFETCH(int, line);
        QFETCH(int, step);
        QFETCH(bool, valid);
        QFETCH(int, newPane);
        QFETCH(int, newLine);

        CursorIndex index(pane, line);
        QVERIFY(index.isValid());
        if (step == 1) {
            // The postfix form has to return the position from before the step, while the index
            // itself moves on.
            const CursorIndex before = index++;
            QCOMPARE(before, CursorIndex(pane, line));
        } else if (step == -1) {
            --index;
        } else {
            index = step == -10 ? -1 : step;
        }
        // A step or assignment out of range takes away the validity but not the position: after ++
        // on number 9 the index is invalid, and flattened() still gives 9.
        QCOMPARE(index.isValid(), valid);
        QCOMPARE(int(index.pane()), newPane);
        QCOMPARE(index.line(), newLine);
        QCOMPARE(index.flattened(), newPane * 5 + newLine);

        // An invalid index no longer steps.
        if (!valid) {
            const CursorIndex stuck = index;
            ++index;
            --index;
            QCOMPARE(index, stuck);
        }
    }

    void cursorIndexConstruction_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("valid");
        QTest::newRow("pane 2") << 2 << 1 << false;
        QTest::newRow("line 5") << 1 << 5 << false;
        QTest::newRow("negative line") << 0 << -1 << false;
        QTest::newRow("B's lagging end") << 1 << 4 << true;
    }

    void cursorIndexConstruction()
    {
        QFETCH(int, pane);
        QFETCH(int, line);
        QFETCH(bool, valid);
        const CursorIndex index(pane, line);
        QCOMPARE(index.isValid(), valid);
        QCOMPARE(int(index.pane()), valid ? pane : 0);
        QCOMPARE(index.line(), valid ? line : 0);
        QVERIFY(!CursorIndex().isValid());
    }
};

CORVANE_UI_TEST_MAIN(TestOtdrView)
#include "tst_otdrview.moc"

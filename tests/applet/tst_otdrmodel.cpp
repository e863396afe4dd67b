// The OTDR model over a trace list: cursor and measurement rows below every
// trace, the flag policy of the measurement modes, cursor moves and the
// measurements between them, on synthetic traces and on a recorded file.

#include "TestMain.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/applet/otdr/OtdrModelNodes.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/trace/TraceListModelNodes.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>
#include <memory>

using Corvane::OtdrModel;
using Corvane::Trace;
using Corvane::TraceListModel;
using Corvane::TraceMeasurementMode;
using Corvane::OtdrModelInternal::CursorNode;
using Corvane::OtdrModelInternal::MeasurementNode;

namespace {

// Raw access is in km whatever unit is displayed. Writing a position this way neither moves the
// other cursor nor obeys the primary lock.
const int RawDataRole = CursorNode::RawDataRole;
// Absolute access is in the displayed distance unit, as unitsAndRefusals shows with miles.
const int AbsoluteEditRole = CursorNode::AbsoluteEditRole;

/// A trace list that can announce a reset.
class ResettingTraceList : public TraceListModel
{
public:
    // The reset functions are protected in QAbstractItemModel, so a subclass has to expose them.
    // The contents stay untouched, which isolates how the OTDR model reacts to the signal alone.
    void announceReset()
    {
        beginResetModel();
        endResetModel();
    }
};

/// A straight fibre over 0 to @p km with one sample per 100 m (few rows,
/// so that the model tester's walks over every sample row stay quick).
Trace* straightTrace(double km)
{
    // The caller takes the pointer; the tests hand it to a trace list and do not delete it
    // themselves.
    auto* trace = new Trace;
    // The resolution is in km per sample, so 0.1 stands for the 100 m spacing.
    trace->setResolution(0.1f);
    Trace::Data data;
    // Ten samples per km: 10 km gives 100 samples. Rounding keeps a product just below a whole
    // number from losing a sample.
    const int n = int(std::lround(km * 10));
    data.resize(n);
    for (int i = 0; i < n; ++i)
        data[i] = 30.0f - 0.033f * float(i);
    trace->setData(data);
    return trace;
}

/// The scenario of the measurement cases: 20 km at 0.33 dB/km with a 0.5 dB
/// splice at 10 km, without noise.
Trace* scenarioTrace()
{
    Tessary::Sim::FiberScenario scenario;
    scenario.lengthKm = 20.0;
    scenario.attenuationDbPerKm = 0.33;
    scenario.sampleSpacingM = 10.0;
    // The splice lies beyond every cursor the measurement test sets, the farthest being at 9 km,
    // so the losses there follow from the slope alone.
    scenario.events.append({10.0, 0.5});
    auto* trace = new Trace;
    Tessary::Sim::fillTrace(scenario, trace, false);
    return trace;
}

// toFloat() returns 0 for a value that does not convert, so a comparison with 0 through this
// helper cannot tell a missing value from a real zero.
float number(const QVariant& value)
{
    return value.toFloat();
}

// Bundles a trace list, the OTDR model over it and a tester on that model. The three depend on
// each other in this order, so they are built in it and torn down in reverse.
struct Fixture
{
    std::unique_ptr<ResettingTraceList> source{new ResettingTraceList};
    std::unique_ptr<OtdrModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit Fixture(int traces = 1, double km = 10.0)
    {
        // The traces go in before the model exists, so its constructor has to pick up rows that
        // are already there.
        for (int i = 0; i < traces; ++i)
            source->append(straightTrace(km));
        model.reset(new OtdrModel(source.get()));
        tester.reset(new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    ~Fixture()
    {
        // The tester watches the model and therefore goes first.
        tester.reset();
        model.reset(); // before its source
    }
    // Puts both cursors of the first trace at exact places in km. The raw role is used so that the
    // second write cannot shift the first cursor.
    void place(float a, float b)
    {
        model->setData(model->positionA(0), a, RawDataRole);
        model->setData(model->positionB(0), b, RawDataRole);
    }
    float positionA() { return number(model->data(model->positionA(0), RawDataRole)); }
    float positionB() { return number(model->data(model->positionB(0), RawDataRole)); }
    MeasurementNode* measurements()
    {
        return static_cast<MeasurementNode*>(model->nodeOf(model->distanceIndex(0)));
    }
};

} // namespace

// The slots put an OtdrModel over a trace list, change it through setData(), its setters or the
// source list, and compare indexes, flags, signals and node state with what is expected. Expected
// losses come from calling AnalysisUtilities directly with the same positions, so the model is
// checked for passing the right cursors and not for the mathematics. The source outlives the model
// everywhere except in sourceDeletedFirst, which tests just that. All slots that build a model run
// under the tester, apart from the one on the recorded file.
class TestOtdrModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the trace types are registered before any
    // model or signal uses them.
    void initTestCase() { Corvane::registerTraceMetaTypes(); }

    void structure()
    {
        Fixture f(3);
        OtdrModel& m = *f.model;
        const QModelIndex trace = m.index(0, 0);
        // Four rows come from the source; the cursor root at row 4 and the measurement root at row
        // 5 are added below them.
        QCOMPARE(m.rowCount(trace), 6);
        QCOMPARE(f.source->rowCount(f.source->index(0, 0)), 4);
        const QModelIndex cursors = m.index(4, 0, trace);
        // The node types seen here are 1024 for the cursor root, 1025 for a cursor cell, 1026 for
        // the measurement root and 1027 for a measurement row.
        QCOMPARE(int(m.nodeOf(cursors)->type()), 1024);
        QCOMPARE(cursors.parent(), trace);
        QCOMPARE(int(m.nodeOf(m.index(5, 0, trace))->type()), 1026);
        QVERIFY(!m.index(6, 0, trace).isValid());
        const QModelIndex cell = m.laggingEndB(0);
        QCOMPARE(int(m.nodeOf(cell)->type()), 1025);
        QCOMPARE(cell.parent(), cursors);
        QCOMPARE(int(m.nodeOf(m.reflectanceIndex(0))->type()), 1027);
        QVERIFY(!m.isTraceIndex(cell));
        QCOMPARE(m.traceRoot(cell), trace);
        // The data root is the trace's first child, and it can be reached from any depth, here
        // from a cursor cell two levels down.
        QCOMPARE(m.dataRoot(cell), m.index(0, 0, trace));
        QVERIFY(m.isDataRoot(m.dataRoot(cell)));
        // Cursor cells exist only in this model, so they have no source index.
        QVERIFY(!m.mapToSource(cell).isValid());

        // New traces at rows 1 and 2 of three: the old root of row 1 moves to 3.
        auto* oldRoot = m.nodeOf(m.cursorsRoot(1));
        // Comparing node pointers shows that an existing subtree moves along with its trace and is
        // not rebuilt, which would lose its cursors.
        f.source->insert(1, straightTrace(5));
        f.source->insert(2, straightTrace(5));
        QCOMPARE(m.rowCount(), 5);
        QCOMPARE(m.nodeOf(m.cursorsRoot(3)), oldRoot);
        QVERIFY(m.nodeOf(m.cursorsRoot(1)) != oldRoot);
        QVERIFY(m.nodeOf(m.cursorsRoot(2)) != oldRoot);
        // 0x23 is selectable, editable and enabled (1 + 2 + 32), 0x20 is enabled only. The
        // inserted traces already follow the current two-point mode: positions can be edited,
        // offsets are off.
        QCOMPARE(int(m.flags(m.positionA(1))), 0x23);
        QCOMPARE(int(m.flags(m.leadingBeginA(2))), 0);

        // Removing the first trace moves the old root from row 3 up to row 2.
        f.source->removeAt(0);
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.nodeOf(m.cursorsRoot(2)), oldRoot);

        // A reset keeps mode and locks; the cursors start afresh.
        m.setMeasurementMode(Corvane::FourPointLoss);
        m.setSecondaryCursorsLocked(true);
        m.setPrimaryCursorsLocked(true);
        // Four traces are left, so rows 3 and 0 below are the last and the first: the rebuilt
        // nodes at both ends must follow the kept mode and lock.
        f.source->announceReset();
        QCOMPARE(m.measurementMode(), Corvane::FourPointLoss);
        QVERIFY(m.isPrimaryCursorsLocked());
        QVERIFY(m.isSecondaryCursorsLocked());
        QCOMPARE(int(m.flags(m.leadingBeginA(3))), 0x20);
        QCOMPARE(int(m.flags(m.laggingEndB(0))), 0x20);
    }

    // The model has to survive the loss of its source: it resets once, is empty afterwards and
    // answers lookups with invalid indexes.
    void sourceDeletedFirst()
    {
        auto* source = new TraceListModel;
        source->append(straightTrace(2));
        source->append(straightTrace(3));
        OtdrModel model(source);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, SIGNAL(modelReset()));
        QCOMPARE(model.rowCount(), 2);
        delete source;
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.cursorsRoot(0).isValid());
        QVERIFY(!model.index(0, 0).isValid());
    }

    // Modes are given as numbers and cast in the test, which allows the value 4 for a mode outside
    // the named ones. Within a cursor the cells are position, leading begin, leading end, lagging
    // begin and lagging end.
    void flagPolicy_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("locked");
        // A's five cells, B's five cells.
        QTest::addColumn<QList<int>>("cursorFlags");
        // distance, two-point, four-point, LSA, average, reflectance
        QTest::addColumn<QList<bool>>("rows");

        using L = QList<int>;
        using R = QList<bool>;
        QTest::newRow("two-point") << 0 << false << L{0x23, 0, 0, 0, 0, 0x23, 0, 0, 0, 0}
                                   << R{true, true, false, false, true, false};
        // Four-point loss adds one outer point to each cursor, A's leading begin and B's lagging
        // end. The secondary lock makes just these read-only (0x20) and leaves the positions
        // editable.
        QTest::newRow("four-point, locked") << 1 << true << L{0x23, 0x20, 0, 0, 0, 0x23, 0, 0, 0, 0x20}
                                            << R{true, false, true, false, true, false};
        QTest::newRow("four-point") << 1 << false << L{0x23, 0x23, 0, 0, 0, 0x23, 0, 0, 0, 0x23}
                                    << R{true, false, true, false, true, false};
        // LSA works around cursor A alone, so all of A's cells are enabled and all of B's are off.
        QTest::newRow("LSA, locked") << 2 << true << L{0x23, 0x20, 0x20, 0x20, 0x20, 0, 0, 0, 0, 0}
                                     << R{true, false, false, true, true, false};
        QTest::newRow("LSA") << 2 << false << L{0x23, 0x23, 0x23, 0x23, 0x23, 0, 0, 0, 0, 0}
                             << R{true, false, false, true, true, false};
        // The lock is on but has no visible effect, because this mode enables no offset cell.
        QTest::newRow("reflectance") << 3 << true << L{0x23, 0, 0, 0, 0, 0x23, 0, 0, 0, 0}
                                     << R{true, false, false, false, true, true};
        // An unknown mode keeps both the two-point row and the reflectance row enabled.
        QTest::newRow("unknown") << 4 << false << L{0x23, 0, 0, 0, 0, 0x23, 0, 0, 0, 0}
                                 << R{true, true, false, false, true, true};
        QTest::newRow("none") << 5 << false << L{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                              << R{false, false, false, false, false, false};
    }

    void flagPolicy()
    {
        QFETCH(int, mode);
        QFETCH(bool, locked);
        QFETCH(QList<int>, cursorFlags);
        QFETCH(QList<bool>, rows);

        Fixture f;
        OtdrModel& m = *f.model;
        // The lock is set before the mode, so the mode change has to take it into account when it
        // works out the flags.
        m.setSecondaryCursorsLocked(locked);
        m.setMeasurementMode(TraceMeasurementMode(mode));
        const QModelIndex cursors = m.cursorsRoot(0);
        // i / 5 selects the cursor and i % 5 the cell: i = 7 is B's leading end.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(int(m.flags(m.index(i / 5, i % 5, cursors))), cursorFlags.at(i));
        for (int row = 0; row < 6; ++row) {
            const QModelIndex index = m.index(row, 0, m.measurementRoot(0));
            // The enabled flag and the display text go together: a measurement outside the mode
            // must show nothing.
            QCOMPARE(bool(m.flags(index) & Qt::ItemIsEnabled), rows.at(row));
            QCOMPARE(m.data(index, Qt::DisplayRole).isValid(), rows.at(row));
        }
    }

    void modeAndLockSignals()
    {
        Fixture f;
        OtdrModel& m = *f.model;
        QStringList order;
        connect(&m, &OtdrModel::measurementModeAboutToChange, this, [&] { order << "aboutToChange"; });
        connect(&m, &OtdrModel::flagsChanged, this, [&] { order << "flags"; });
        connect(&m, &OtdrModel::measurementModeChanged, this, [&] { order << "changed"; });

        // The model starts in two-point mode, and setting the mode it is already in emits nothing.
        m.setMeasurementMode(Corvane::TwoPointLoss); // the current mode
        QVERIFY(order.isEmpty());
        // Listeners must hear the announcement before any flag changes and the confirmation after
        // the last one, so only the two ends and the presence of flag signals are checked.
        m.setMeasurementMode(Corvane::NoMeasurement);
        QCOMPARE(order.first(), QStringLiteral("aboutToChange"));
        QCOMPARE(order.last(), QStringLiteral("changed"));
        QVERIFY(order.count(QStringLiteral("flags")) > 0);

        // Created after the first switch, so it records only the return to two-point mode.
        QSignalSpy data(&m, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        m.setMeasurementMode(Corvane::TwoPointLoss);
        bool distanceAnnounced = false;
        // One switch may send several signals in any order, so all of them are searched for the
        // distance row.
        for (const QList<QVariant>& args : data)
            distanceAnnounced |= args.at(0).toModelIndex() == m.distanceIndex(0);
        QVERIFY(distanceAnnounced);

        order.clear();
        QSignalSpy primary(&m, SIGNAL(primaryCursorsLockChanged(bool)));
        // The primary lock changes how positions move, not whether they can be edited, so no flags
        // signal may follow.
        m.setPrimaryCursorsLocked(true);
        QCOMPARE(primary.count(), 1);
        QVERIFY(order.isEmpty());

        QSignalSpy units(&m, SIGNAL(distanceUnitsChanged(QString,QString)));
        // The list already starts in km, so this call is silent and only the change to feet is
        // counted.
        f.source->setDistanceUnits(QStringLiteral("km"));
        f.source->setDistanceUnits(QStringLiteral("ft"));
        QCOMPARE(units.count(), 1);
        // The new unit comes first, the old one second.
        QCOMPARE(units.first(), (QList<QVariant>{QStringLiteral("ft"), QStringLiteral("km")}));
    }

    // Every row starts from A at 1 and B at 3 on a 10 km trace. With the primary lock, the gap of
    // 2 has to survive the move.
    void positions_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("row"); // 0 A, 1 B
        QTest::addColumn<int>("role");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        // 1 means that the signal spans both cursors, 0 that it names only the edited one.
        QTest::addColumn<int>("lastChangedRow");

        // A would land at -1.5 to keep the gap, so the pair stops at the start of the trace with A
        // at 0 and B at 2.
        QTest::newRow("locked, B to 0.5") << true << 1 << int(Qt::EditRole) << 0.5 << 0.0 << 2.0 << 1;
        // B would land at 11, so the pair stops at the end with B at 10 and A at 8.
        QTest::newRow("locked, A to 9") << true << 0 << int(Qt::EditRole) << 9.0 << 8.0 << 10.0 << 1;
        // Without the lock, a cursor that passes the other takes it along, and both end at the
        // same place.
        QTest::newRow("free, A beyond B moves B") << false << 0 << int(Qt::EditRole) << 5.0 << 5.0 << 5.0 << 1;
        QTest::newRow("free, A before B alone") << false << 0 << int(Qt::EditRole) << 2.0 << 2.0 << 3.0 << 0;
        QTest::newRow("free, B before A moves A") << false << 1 << 33 << 0.5 << 0.5 << 0.5 << 1;
        QTest::newRow("free, A clamped to the trace") << false << 0 << int(Qt::EditRole) << -4.0 << 0.0 << 3.0 << 0;
        // The raw role skips this, so A can end up behind B.
        QTest::newRow("raw, A beyond B alone") << false << 0 << RawDataRole << 5.0 << 5.0 << 3.0 << 0;
        QTest::newRow("raw under the lock, A alone") << true << 0 << RawDataRole << 2.0 << 2.0 << 3.0 << 0;
    }

    void positions()
    {
        QFETCH(bool, locked);
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(double, value);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(int, lastChangedRow);

        Fixture f(1, 10.0);
        OtdrModel& m = *f.model;
        f.place(1.0f, 3.0f);
        QCOMPARE(f.positionA(), 1.0f);
        QCOMPARE(f.positionB(), 3.0f);
        m.setPrimaryCursorsLocked(locked);

        QSignalSpy data(&m, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        const QModelIndex cell = row == 0 ? m.positionA(0) : m.positionB(0);
        QVERIFY(m.setData(cell, float(value), role));
        QCOMPARE(f.positionA(), float(a));
        QCOMPARE(f.positionB(), float(b));
        // Only the first signal is checked: the cursors are announced first, and updates of the
        // measurements may follow.
        QCOMPARE(data.first().at(0).toModelIndex(), m.index(lastChangedRow == 1 ? 0 : row, 0, m.cursorsRoot(0)));
        QCOMPARE(data.first().at(1).toModelIndex(), m.index(lastChangedRow == 1 ? 1 : row, 0, m.cursorsRoot(0)));
    }

    // Offsets are stored relative to the cursor and keep the order leading begin <= leading end <=
    // 0 <= lagging begin <= lagging end. A value that breaks it is not refused but stops at the
    // nearest limit.
    void offsets_data()
    {
        QTest::addColumn<int>("partnerColumn");
        QTest::addColumn<double>("partner");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");

        // A plain int, because the type streamed into a row has to match the column type.
        const int edit = Qt::EditRole;
        QTest::newRow("leading begin stops at leading end") << 2 << -0.5 << 1 << edit << -0.2 << -0.5;
        QTest::newRow("leading end above 0 is 0") << 1 << -1.0 << 2 << edit << 0.1 << 0.0;
        QTest::newRow("lagging begin stops at lagging end") << 4 << 0.1 << 3 << edit << 0.3 << 0.1;
        QTest::newRow("lagging end below 0") << 3 << 0.0 << 4 << edit << -1.0 << 0.0;
        // With A at 5, the absolute value 5.5 is an offset of 0.5. A leading end may not exceed 0,
        // so 0 is stored.
        QTest::newRow("absolute leading end beyond the position") << 1 << -1.0 << 2 << 33 << 5.5 << 0.0;
        QTest::newRow("absolute leading begin beyond the position") << 2 << -0.25 << 1 << 33 << 5.5 << -0.25;
        // 4.0 - 5.0 = -1.0 lies before the cursor, so the lagging begin stops at 0 and not at its
        // partner's 1.0.
        QTest::newRow("absolute lagging begin before the position") << 4 << 1.0 << 3 << 33 << 4.0 << 0.0;
        // Within the limits the difference is stored as it is: 6.5 - 5.0 = 1.5.
        QTest::newRow("absolute lagging end") << 3 << 0.0 << 4 << 33 << 6.5 << 1.5;
    }

    void offsets()
    {
        QFETCH(int, partnerColumn);
        QFETCH(double, partner);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(double, value);
        QFETCH(double, stored);

        Fixture f(1, 10.0);
        OtdrModel& m = *f.model;
        // A in the middle of the 10 km trace leaves room for offsets on both sides, so the trace
        // ends do not interfere.
        f.place(5.0f, 8.0f);
        const QModelIndex cursors = m.cursorsRoot(0);
        // The partner first, through the raw role; a leading end below 0
        // needs room from the leading begin.
        if (partnerColumn == 2)
            QVERIFY(m.setData(m.index(0, 1, cursors), -2.0f, RawDataRole));
        QVERIFY(m.setData(m.index(0, partnerColumn, cursors), float(partner), RawDataRole));
        // Makes sure that the partner was stored unclamped; otherwise the limit under test would
        // be a different one.
        QCOMPARE(number(m.data(m.index(0, partnerColumn, cursors), RawDataRole)), float(partner));
        QVERIFY(m.setData(m.index(0, column, cursors), float(value), role));
        QCOMPARE(number(m.data(m.index(0, column, cursors), RawDataRole)), float(stored));
        // Editing an offset must leave the cursor itself in place.
        QCOMPARE(f.positionA(), 5.0f);
    }

    void unitsAndRefusals()
    {
        Fixture f(1, 10.0);
        OtdrModel& m = *f.model;
        f.source->setDistanceUnits(QStringLiteral("mi"));
        QVERIFY(m.setData(m.positionB(0), 2.0f, AbsoluteEditRole));
        QVERIFY(m.setData(m.positionA(0), 1.0f, AbsoluteEditRole));
        // 2 mi are 3.218688 km. The comparison allows for rounding, since the value passes through
        // a float conversion.
        QVERIFY(std::fabs(f.positionB() - 2 * 1.609344f) < 1e-4f);
        QVERIFY(std::fabs(f.positionA() - 1.609344f) < 1e-4f);
        QVERIFY(std::fabs(number(m.data(m.positionB(0), AbsoluteEditRole)) - 2.0f) < 1e-4f);

        // Text that is not a number, a role that is not editable and a measurement row are each
        // refused, and the position must be unchanged afterwards.
        QVERIFY(!m.setData(m.positionA(0), QStringLiteral("near"), Qt::EditRole));
        QVERIFY(!m.setData(m.positionA(0), 1.0f, Qt::ToolTipRole));
        QVERIFY(!m.setData(m.distanceIndex(0), 1.0f, Qt::EditRole));
        QVERIFY(std::fabs(f.positionA() - 1.609344f) < 1e-4f);
    }

    void shortenedTraceClampsTheCursors()
    {
        Fixture f(1, 10.0);
        OtdrModel& m = *f.model;
        f.place(6.0f, 8.0f);
        QSignalSpy data(&m, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        Trace* trace = m.at(0);
        Trace::Data shorter = trace->data();
        // 50 samples of 0.1 km leave 5 km, so the cursors at 6 and 8 both end up at 5.
        shorter.resize(50);
        // The change is made on the trace and not through the model, which must notice it and
        // correct its cursors by itself.
        trace->setData(shorter);
        QCOMPARE(f.positionA(), 5.0f);
        QCOMPARE(f.positionB(), 5.0f);
        bool announced = false;
        for (const QList<QVariant>& args : data) {
            // Both positions have to be covered by one signal that runs from A's cell to B's.
            announced |= args.at(0).toModelIndex() == m.positionA(0)
                && args.at(1).toModelIndex() == m.positionB(0);
        }
        QVERIFY(announced);
    }

    void measurements()
    {
        // Declared before the model, so it is also destroyed after it.
        auto source = std::make_unique<TraceListModel>();
        source->append(scenarioTrace());
        auto model = std::make_unique<OtdrModel>(source.get());
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        OtdrModel& m = *model;
        Trace* trace = m.at(0);

        auto* node = static_cast<MeasurementNode*>(m.nodeOf(m.distanceIndex(0)));
        // Six bits, one for each measurement row, all set: nothing has been computed yet.
        QCOMPARE(node->dirtyBits(), 0x3F); // the LSA row too starts stale
        // So entering LsaLoss before any cursor moved shows the loss at the
        // cursors' start, not the "*" of a value never computed.
        m.setMeasurementMode(Corvane::LsaLoss);
        QCOMPARE(m.data(m.lsaLossIndex(0)).toString(),
                 Corvane::Measurement::toString(Corvane::AnalysisUtilities::lsaLoss(trace, 0, 0, 0, 0, 0),
                                                QStringLiteral("dB"), -1, 0));
        QVERIFY(m.data(m.lsaLossIndex(0)).toString() != QStringLiteral("*"));
        // Both cursors still stand at the start, and a loss per distance over a distance of 0 is
        // shown as "*".
        m.setMeasurementMode(Corvane::TwoPointLoss);
        // Equal positions: no average.
        QCOMPARE(m.data(m.averageLossIndex(0)).toString(), QStringLiteral("*"));

        QVERIFY(m.setData(m.positionB(0), 8.0f, Qt::EditRole));
        QVERIFY(m.setData(m.positionA(0), 2.0f, Qt::EditRole));
        // The begin goes before the end, because the leading end cannot be set below the leading
        // begin, which starts at 0.
        QVERIFY(m.setData(m.leadingBeginA(0), -1.0f, RawDataRole));
        QVERIFY(m.setData(m.leadingEndA(0), -0.5f, RawDataRole));
        QVERIFY(m.setData(m.laggingBeginA(0), 0.5f, RawDataRole));
        QVERIFY(m.setData(m.laggingEndA(0), 1.0f, RawDataRole));
        QVERIFY(m.setData(m.laggingEndB(0), 1.0f, RawDataRole));

        const float twoPoint = number(m.data(m.twoPointLossIndex(0), Qt::EditRole));
        // Exact equality is fair here: the expected value comes from the same function with the
        // same arguments.
        QCOMPARE(twoPoint, Corvane::AnalysisUtilities::twoPointLoss(trace, 2.0f, 8.0f));
        // 6 km at 0.33 dB/km make 1.98 dB.
        QVERIFY(std::fabs(twoPoint - 1.98f) < 0.01f);
        QCOMPARE(number(m.data(m.distanceIndex(0), Qt::EditRole)), 6.0f);
        const QString twoPointText = m.data(m.twoPointLossIndex(0)).toString();
        // Three decimals and a unit; 1.97x is accepted too because the loss may fall just short of
        // 1.98.
        QVERIFY2(QRegularExpression("^1\\.9[78]\\d dB$").match(twoPointText).hasMatch(), qPrintable(twoPointText));
        const QString average = m.data(m.averageLossIndex(0)).toString();
        QVERIFY2(QRegularExpression("^0\\.33\\d dB/km$").match(average).hasMatch(), qPrintable(average));

        m.setMeasurementMode(Corvane::FourPointLoss);
        // The stored offsets are turned into places on the trace: 2 - 1 = 1 before A and 8 + 1 = 9
        // behind B.
        QCOMPARE(number(m.data(m.fourPointLossIndex(0), Qt::EditRole)),
                 Corvane::AnalysisUtilities::fourPointLoss(trace, 1.0f, 2.0f, 8.0f, 9.0f));
        m.setMeasurementMode(Corvane::LsaLoss);
        const float lsa = number(m.data(m.lsaLossIndex(0), Qt::EditRole));
        // A's position comes first, followed by its four offsets as absolute places: 1.0, 1.5, 2.5
        // and 3.0.
        QCOMPARE(lsa, Corvane::AnalysisUtilities::lsaLoss(trace, 2.0f, 1.0f, 1.5f, 2.5f, 3.0f));
        QVERIFY(m.data(m.lsaLossIndex(0)).toString() != QStringLiteral("*"));
        m.setMeasurementMode(Corvane::Reflectance);
        QCOMPARE(number(m.data(m.reflectanceIndex(0), Qt::EditRole)),
                 Corvane::AnalysisUtilities::reflectance(trace, 2.0f, 8.0f));

        // Moving A makes the LSA loss stale as well.
        m.setMeasurementMode(Corvane::LsaLoss);
        // Values are computed when read, and this read clears the stale bit 0x8 of the LSA row.
        m.data(m.lsaLossIndex(0));
        QCOMPARE(node->dirtyBits() & 0x8, 0);
        QSignalSpy data(&m, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        QVERIFY(m.setData(m.positionA(0), 3.0f, Qt::EditRole));
        // The move only marks the value as stale; the new loss is computed at the next read.
        QCOMPARE(node->dirtyBits() & 0x8, 0x8);
        bool lsaAnnounced = false;
        for (const QList<QVariant>& args : data)
            lsaAnnounced |= args.at(0).toModelIndex() == m.lsaLossIndex(0);
        // Without this signal a view would go on showing the old loss, since nothing would make it
        // read again.
        QVERIFY(lsaAnnounced);

        m.setMeasurementMode(Corvane::TwoPointLoss);
        source->setDistanceUnits(QStringLiteral("ft"));
        // 0.33 dB/km is about 0.0001 dB/ft, which would read as 0.000 with three decimals.
        QCOMPARE(node->averageLossPrecision(), 6);
        const QString feet = m.data(m.averageLossIndex(0)).toString();
        QVERIFY2(QRegularExpression("^0\\.\\d{6} dB/ft$").match(feet).hasMatch(), qPrintable(feet));
        // A unit the table does not know keeps the default precision.
        source->setDistanceUnits(QStringLiteral("furlong"));
        QCOMPARE(node->averageLossPrecision(), 3);
        model.reset();
    }

    void recordedTrace()
    {
        Corvane::SerializerFactoryManager registry;
        // The plug-in directory and the sample's path are macros set by the build.
        registry.addPluginDirectory(QStringLiteral(SOR_PLUGIN_DIR));
        // The plug-in is built with this test, so its absence is a failure.
        QVERIFY(!registry.factories(QStringLiteral("sor")).isEmpty());
        auto* trace = new Trace;
        QFile file(QStringLiteral(SOR_DATA_DIR "/sample-01.sor"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream stream(&file);
        // The reader finds the file format through the registry, so the plug-in directory has to
        // be added first.
        QVERIFY(Corvane::SerializerBuilder::read(stream, trace, registry));

        TraceListModel source;
        source.append(trace);
        OtdrModel m(&source);
        // Far beyond both ends in any unit, so the cursors must stop at the limits of the trace.
        QVERIFY(m.setData(m.positionB(0), 1e9f, Qt::EditRole));
        QVERIFY(m.setData(m.positionA(0), -1e9f, Qt::EditRole));
        // The last cursor place is the end of the last sample, locationOf(size()), not its
        // beginning.
        QCOMPARE(number(m.data(m.positionB(0), RawDataRole)), trace->locationOf(trace->size()));
        QCOMPARE(number(m.data(m.positionA(0), RawDataRole)), trace->locationOf(0));

        source.setDistanceUnits(QStringLiteral("ft"));
        const QModelIndex cursors = m.cursorsRoot(0);
        // All ten cells are checked, including the offsets that are disabled in two-point mode:
        // they still give a text in the displayed unit.
        for (int i = 0; i < 10; ++i) {
            const QString text = m.data(m.index(i / 5, i % 5, cursors)).toString();
            QVERIFY2(text.endsWith(QStringLiteral(" ft")), qPrintable(text));
        }
        // The edit role returns feet, so the end in km is multiplied by 3280.84. The wide
        // tolerance of 1 ft absorbs float rounding on such large numbers.
        QVERIFY(std::fabs(number(m.data(m.positionB(0), Qt::EditRole))
                          - trace->locationOf(trace->size()) * 3280.84f)
                < 1.0f);
    }
};

CORVANE_TEST_MAIN(TestOtdrModel)
#include "tst_otdrmodel.moc"

// The sample, header and link information rows of the trace list model:
// a scan filling the samples in steps, the cached curve, the header texts
// and edits with their refusals, and the link figures.

#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/trace/TraceListModelNodes.h"

#include "TestMain.h"
#include "TraceListModelSupport.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QPainterPath>
#include <QSignalSpy>
#include <QThread>

#include <memory>

using Corvane::Trace;
using Corvane::TraceHeader;
using Corvane::TraceListModel;
using namespace TestSupport;

namespace {

/// Replaces the samples of a trace from its own thread, in growing steps,
/// as the acquisition does during a scan.
class ScanThread : public QThread
{
public:
    // The trace is only borrowed: nothing here deletes it, so it has to outlive the thread. The
    // step list is taken by value and moved into the member.
    ScanThread(Trace* trace, QList<int> steps) : m_trace(trace), m_steps(std::move(steps)) {}

protected:
    // Runs on the new thread once start() is called. Nothing waits between the steps, so the main
    // thread may handle the announcement of one size when the trace already holds a later one.
    void run() override
    {
        // qAsConst keeps the loop from detaching the implicitly shared list.
        for (int n : qAsConst(m_steps))
            m_trace->setData(fibreSamples(n));
    }

private:
    Trace* m_trace;
    // Sample counts, replayed in list order. A smaller count after a larger one makes the rows
    // shrink in the middle of a scan.
    QList<int> m_steps;
};

} // namespace

// Qt Test calls init and cleanup around each test function and each of its data rows, so every run
// starts with a new model holding one trace without samples. A slot ending in _data fills the
// table that the slot of the same name reads with QFETCH.
class TestTraceListModelRows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TraceListModel> m_model;
    // Watches m_model through a plain pointer. It is declared after the model, so it is also
    // destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // The trace at row 0 of m_model. This class does not delete it, and init replaces the pointer
    // for each run.
    Trace* m_trace = nullptr;

    // Finds a header row of the only trace by its property name. The same name also works with
    // QObject::property() on the header, which the edit and refusal tests use to compare a row
    // with the stored value.
    QModelIndex headerIndex(const char* name) const
    {
        return m_model->headerIndex(name, m_model->headerRoot(0));
    }

private slots:
    void init()
    {
        m_model = std::make_unique<TraceListModel>();
        // Attached before the trace is appended, so that insertion is checked too. In QtTest mode
        // an inconsistency in the model's signals or indexes fails the test that is running.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_trace = makeTrace();
        m_model->append(m_trace);
        installLogCapture();
    }

    void cleanup()
    {
        // The tester goes first; otherwise it would still be connected to the model while the
        // model is torn down.
        m_tester.reset();
        m_model.reset();
    }

    // --- samples ---------------------------------------------------------

    void sampleRows()
    {
        m_trace->setData(fibreSamples(1000));
        const QModelIndex root = m_model->dataRoot(0);
        QCOMPARE(m_model->rowCount(root), 1000);
        QCOMPARE(m_model->columnCount(root), 2);
        QCOMPARE(m_model->index(0, 0, root).data().toString(), QStringLiteral("0.000 km"));
        // The samples lie 0.001 km apart, so row 500 reads 500 × 0.001 = 0.500 km. Column 0 is the
        // distance and column 1 the level.
        QCOMPARE(m_model->index(500, 0, root).data().toString(), QStringLiteral("0.500 km"));
        // The edit role gives the bare float, while the display role gives text with three
        // decimals and the unit.
        QCOMPARE(m_model->index(10, 1, root).data(Qt::EditRole).toFloat(), m_trace->at(10));
        QCOMPARE(m_model->index(0, 1, root).data().toString(), QStringLiteral("30.000 dB"));
        QVERIFY(!(m_model->flags(m_model->index(3, 1, root)) & Qt::ItemIsEditable));
        QVERIFY(!m_model->setData(m_model->index(3, 1, root), 1.0f));
        // The refused 1.0 must not have reached the trace. The expected value comes from a fresh
        // list of four samples, which relies on fibreSamples giving index 3 the same value
        // whatever the length.
        QCOMPARE(m_trace->at(3), fibreSamples(4).at(3));
    }

    // The sample count goes 0, 100, 250, 40, 0. Growth has to arrive as rows added at the end and
    // shrinkage as rows taken from the tail, with the rows in between kept.
    void samplesInStepsAnnounceRows()
    {
        const QModelIndex root = m_model->dataRoot(0);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);

        m_trace->setData(fibreSamples(100));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).value<QModelIndex>(), root);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        // Qt's first and last row are both inclusive, so 100 new rows are 0 to 99.
        QCOMPARE(inserted.at(0).at(2).toInt(), 99);

        // Only this spy is cleared, so the count of two below belongs to the second step alone.
        // The insertion spy keeps counting, which is why that step is read at index 1.
        changed.clear();
        m_trace->setData(fibreSamples(250));
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 100);
        QCOMPARE(inserted.at(1).at(2).toInt(), 249);
        // The common rows (both columns), then the data root itself.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), m_model->index(0, 0, root));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), m_model->index(99, 1, root));
        QCOMPARE(changed.at(1).at(0).value<QModelIndex>(), root);

        m_trace->setData(fibreSamples(40));
        QCOMPARE(removed.count(), 1);
        // From 250 samples down to 40, rows 40 to 249 go: 210 rows in one announcement.
        QCOMPARE(removed.at(0).at(1).toInt(), 40);
        QCOMPARE(removed.at(0).at(2).toInt(), 249);
        QCOMPARE(m_model->rowCount(root), 40);

        m_trace->clear();
        QCOMPARE(removed.count(), 2);
        QCOMPARE(m_model->rowCount(root), 0);
        QVERIFY(m_model->index(0, 0, root).data(TraceListModel::CurveRole).isNull());
    }

    void scanOnAnotherThread()
    {
        const QModelIndex root = m_model->dataRoot(0);
        const QPersistentModelIndex row5(m_model->index(5, 0, root));
        // The drop from 600 to 120 makes rows disappear during the scan, so removal is exercised
        // across threads as well as insertion.
        ScanThread scan(m_trace, {50, 100, 300, 600, 120, 800});
        scan.start();
        // Deliver the queued announcements while the scan runs; the model is
        // read between them by the tester.
        QDeadlineTimer deadline(10000);
        // The deadline turns a scan that hangs into a failure at the wait below instead of an
        // endless loop.
        while (!scan.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // After a successful wait no setData is running any more, so the samples read from m_trace
        // below can no longer change.
        QVERIFY(scan.wait(5000));
        // The loop can end with the last announcements still in the queue. Without this call the
        // model might still show the row count of an earlier step.
        QCoreApplication::processEvents();
        QCOMPARE(m_model->rowCount(root), 800);
        QCOMPARE(m_model->index(799, 1, root).data(Qt::EditRole).toFloat(), m_trace->at(799));
        // Asked of the trace's own index here, not of its data root; both answer CurveRole. The
        // path has one element per sample.
        const QPainterPath curve = m_model->index(0, 0).data(TraceListModel::CurveRole).value<QPainterPath>();
        QCOMPARE(curve.elementCount(), 800);
    }

    // The row count follows the announcements, not the live samples, so for a while a row can
    // exist whose sample is gone. Reading it must give an invalid variant, not an access past the
    // end.
    void rowsBeyondTheSamplesHaveNoData()
    {
        m_trace->setData(fibreSamples(100));
        const QModelIndex root = m_model->dataRoot(0);
        const QModelIndex row80 = m_model->index(80, 1, root);
        QVERIFY(row80.data().isValid());
        // The samples shrink, but the announcement has not arrived yet (as
        // when a scan thread replaced them).
        m_trace->blockSignals(true);
        m_trace->setData(fibreSamples(50));
        // Qt drops the signals emitted while they are blocked and does not send them later, so the
        // model goes on counting 100 rows over 50 samples.
        m_trace->blockSignals(false);
        QCOMPARE(m_model->rowCount(root), 100);
        QVERIFY(!row80.data().isValid());
        QVERIFY(!row80.data(Qt::EditRole).isValid());
        QVERIFY(m_model->index(20, 1, root).data().isValid());
    }

    void curveIsCachedAndRebuilt()
    {
        m_trace->setData(fibreSamples(10));
        const QModelIndex root = m_model->dataRoot(0);
        QPainterPath curve = root.data(TraceListModel::CurveRole).value<QPainterPath>();
        QCOMPARE(curve.elementCount(), 10);
        QCOMPARE(curve.elementAt(0).x, 0.0);
        QCOMPARE(float(curve.elementAt(0).y), 30.0f);
        // Nine steps of 0.001 km. The path stores its coordinates as qreal, so they are narrowed
        // to float before the comparison with a float literal.
        QCOMPARE(float(curve.elementAt(9).x), 0.009f);

        // New samples: a new curve.
        m_trace->setData(fibreSamples(20));
        curve = root.data(TraceListModel::CurveRole).value<QPainterPath>();
        QCOMPARE(curve.elementCount(), 20);

        // A new distance mapping: the points move, in km whatever the units.
        m_model->setDistanceUnits(QStringLiteral("m"));
        // Neither this nor the launch offset below touches the samples, so a curve cache that
        // watched only the samples would return the old points.
        m_trace->setResolution(0.002f);
        curve = m_model->index(0, 0).data(TraceListModel::CurveRole).value<QPainterPath>();
        // 19 × 0.002 = 0.038 km. Had the curve followed the chosen units, it would be 38.
        QCOMPARE(float(curve.elementAt(19).x), 0.038f);
        m_trace->setLaunchOffset(0.01f);
        curve = root.data(TraceListModel::CurveRole).value<QPainterPath>();
        // The launch offset is subtracted from the distance, so the first sample moves from 0 to
        // -0.01 km.
        QCOMPARE(float(curve.elementAt(0).x), -0.01f);
    }

    void emptyTraceHasEmptyCurve()
    {
        const QModelIndex root = m_model->dataRoot(0);
        QCOMPARE(m_model->rowCount(root), 0);
        QVERIFY(root.data(TraceListModel::CurveRole).value<QPainterPath>().isEmpty());
    }

    // --- header ----------------------------------------------------------

    void headerTexts_data()
    {
        QTest::addColumn<QByteArray>("name");
        // Variants, because some rows give numbers instead of text: the accumulation count and the
        // helix factor in both roles, the range when edited.
        QTest::addColumn<QVariant>("display");
        QTest::addColumn<QVariant>("edit");
        QTest::newRow("pulseWidth") << QByteArray("pulseWidth") << QVariant("100 ns") << QVariant("100 ns");
        QTest::newRow("wavelength") << QByteArray("wavelength") << QVariant("1550 nm") << QVariant("1550 nm");
        QTest::newRow("range") << QByteArray("range") << QVariant("12.5 km") << QVariant(12.5f);
        // headerTexts does not set the resolution; this is the value the trace already has from
        // makeTrace.
        QTest::newRow("resolution") << QByteArray("resolution") << QVariant("0.001 km") << QVariant("0.001 km");
        QTest::newRow("duration") << QByteArray("duration") << QVariant("15 s") << QVariant("15 s");
        QTest::newRow("accumulationCount") << QByteArray("accumulationCount") << QVariant(64) << QVariant(64);
        QTest::newRow("ior") << QByteArray("ior") << QVariant("1.4682") << QVariant("1.4682");
        QTest::newRow("backscatter") << QByteArray("backscatter") << QVariant("-79.4") << QVariant("-79.4");
        // The edit text leaves out the unit because an edited value must convert to a number:
        // headerRefusals shows "3 m" being turned down.
        QTest::newRow("launchOffset") << QByteArray("launchOffset") << QVariant("0.250 km") << QVariant("0.250");
        QTest::newRow("acquisitionOffset") << QByteArray("acquisitionOffset") << QVariant("0.100 km")
                                           << QVariant("0.100 km");
        // Stored as a fraction and shown in percent: 0.012 becomes 1.2.
        QTest::newRow("helixFactor") << QByteArray("helixFactor") << QVariant(1.2f) << QVariant(1.2f);
        QTest::newRow("fiberType") << QByteArray("fiberType") << QVariant("Singlemode") << QVariant("Singlemode");
        QTest::newRow("fiberID") << QByteArray("fiberID") << QVariant("F-17") << QVariant("F-17");
    }

    void headerTexts()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, display);
        QFETCH(QVariant, edit);
        TraceHeader* h = m_trace->header();
        h->setPulseWidth(100);
        h->setWavelength(1550);
        h->setRange(12.5f);
        h->setDuration(15.0f);
        h->setAccumulationCount(64);
        h->setIor(1.4682f);
        h->setBackscatter(-79.44f);
        h->setLaunchOffset(0.25f);
        h->setAcquisitionOffset(0.1f);
        h->setHelixFactor(0.012f);
        h->setFiberType(652);
        h->setFiberID(QStringLiteral("F-17"));
        const QModelIndex i = headerIndex(name.constData());
        QVERIFY(i.isValid());
        QCOMPARE(i.data(Qt::DisplayRole), display);
        QCOMPARE(i.data(Qt::EditRole), edit);
        QCOMPARE(i.data(TraceListModel::TraceRole).value<Trace*>(), m_trace);
    }

    void headerSpecialValues()
    {
        // The duration and fibre type are still as init left them, and both have a text of their
        // own for that state.
        QCOMPARE(headerIndex("duration").data().toString(), QStringLiteral("--"));
        QCOMPARE(headerIndex("fiberType").data().toString(), QStringLiteral("Unknown"));
        m_trace->header()->setFiberType(656);
        QCOMPARE(headerIndex("fiberType").data().toString(), QStringLiteral("Bend Insensitive Singlemode"));
    }

    void headerEdits_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // Typed in percent and stored as a fraction: 1.5 becomes 0.015.
        QTest::newRow("helix") << QByteArray("helixFactor") << "km" << QVariant(1.5) << QVariant(0.015f);
        QTest::newRow("ior") << QByteArray("ior") << "km" << QVariant("1.47") << QVariant(1.47f);
        QTest::newRow("backscatter") << QByteArray("backscatter") << "km" << QVariant(-81.0) << QVariant(-81.0f);
        // Typed in the current units and stored in km: 300 m becomes 0.3.
        QTest::newRow("launch in m") << QByteArray("launchOffset") << "m" << QVariant("300") << QVariant(0.3f);
        QTest::newRow("fiberID") << QByteArray("fiberID") << "km" << QVariant("X") << QVariant("X");
        QTest::newRow("deviceNotes") << QByteArray("deviceNotes") << "km" << QVariant("n") << QVariant("n");
        QTest::newRow("actualWavelength") << QByteArray("actualWavelength") << "km" << QVariant(1551.5f)
                                          << QVariant(1551.5f);
    }

    void headerEdits()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, units);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        m_model->setDistanceUnits(units);
        const QModelIndex i = headerIndex(name.constData());
        QVERIFY(m_model->flags(i) & Qt::ItemIsEditable);
        // Created after the units are set, because a change of units also emits dataChanged for
        // the distance rows and launchOffset would then look announced without an edit.
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // Every edit reports false; the change arrives through the header.
        QVERIFY(!m_model->setData(i, value, Qt::EditRole));
        const QVariant stored = m_trace->header()->property(name.constData());
        // Dividing by 100 or 1000 can leave a float a last place off, hence the fuzzy comparison.
        // qFuzzyCompare does not work against zero, so an expected value of 0 would need another
        // check.
        if (expected.userType() == QMetaType::Float)
            QVERIFY2(qFuzzyCompare(stored.toFloat(), expected.toFloat()), qPrintable(stored.toString()));
        else
            QCOMPARE(stored, expected);
        bool announced = false;
        for (const QList<QVariant>& args : changed)
            announced |= args.at(0).value<QModelIndex>() == i;
        QVERIFY(announced);
    }

    void headerRefusals_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("role");
        // An empty text means that the log is not checked, not that it must stay empty.
        QTest::addColumn<QString>("log");
        QTest::newRow("helix out of range") << QByteArray("helixFactor") << QVariant(150.0) << int(Qt::EditRole)
                                            << "FAILED to set the helix factor: out of range";
        QTest::newRow("helix negative") << QByteArray("helixFactor") << QVariant(-2.0) << int(Qt::EditRole)
                                        << "FAILED to set the helix factor: out of range";
        QTest::newRow("ior out of range") << QByteArray("ior") << QVariant(5.0) << int(Qt::EditRole)
                                          << "FAILED to set the index of refraction: out of range";
        QTest::newRow("ior no number") << QByteArray("ior") << QVariant("abc") << int(Qt::EditRole) << QString();
        QTest::newRow("launch no number") << QByteArray("launchOffset") << QVariant("3 m") << int(Qt::EditRole)
                                          << QString();
        QTest::newRow("pulse width read-only") << QByteArray("pulseWidth") << QVariant(20) << int(Qt::EditRole)
                                               << QString();
        QTest::newRow("manufacturer read-only") << QByteArray("manufacturer") << QVariant("X") << int(Qt::EditRole)
                                                << QString();
        // The row is editable and -70 is a plausible value; only the role is wrong here.
        QTest::newRow("display role") << QByteArray("backscatter") << QVariant(-70.0) << int(Qt::DisplayRole)
                                      << QString();
    }

    void headerRefusals()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, value);
        QFETCH(int, role);
        QFETCH(QString, log);
        TraceHeader* h = m_trace->header();
        // Known starting values that differ from the ones tried, so a value that slipped through
        // would show.
        h->setIor(1.468f);
        h->setHelixFactor(0.01f);
        h->setBackscatter(-80.0f);
        h->setLaunchOffset(0.2f);
        h->setPulseWidth(10);
        const QVariant before = h->property(name.constData());
        const QModelIndex i = headerIndex(name.constData());
        // False alone proves nothing, since accepted edits return it too. The comparison of the
        // property before and after is what shows the refusal.
        QVERIFY(!m_model->setData(i, value, role));
        QCOMPARE(h->property(name.constData()), before);
        if (!log.isEmpty())
            QVERIFY2(logged(log), qPrintable(LogCapture::lines().join('\n')));
    }

    void headerFlags()
    {
        const QStringList editable{"ior", "backscatter", "launchOffset", "helixFactor", "language", "fiberID",
                                   "cableID", "cableCode", "comment", "user", "locationA", "locationB",
                                   "deviceNotes", "actualWavelength", "traceType"};
        const QModelIndex root = m_model->headerRoot(0);
        QCOMPARE(m_model->rowCount(root), 34);
        for (int row = 0; row < m_model->rowCount(root); ++row) {
            const QModelIndex i = m_model->index(row, 0, root);
            // Property 0 is QObject's objectName, so row r shows property r + 1 in declaration
            // order. Adding or moving a property of TraceHeader shifts the rows and the count of
            // 34.
            const QString name = QString::fromLatin1(TraceHeader::staticMetaObject.property(row + 1).name());
            QCOMPARE(bool(m_model->flags(i) & Qt::ItemIsEditable), editable.contains(name));
        }
    }

    void distanceUnitsAnnounceDistanceRows()
    {
        m_trace->setData(fibreSamples(30));
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        m_model->setDistanceUnits(QStringLiteral("m"));
        // Collects only the top-left index of each announcement. A row announced in the middle of
        // a larger range would be missed, so the rows looked up below must each begin one.
        QSet<QModelIndex> seen;
        for (const QList<QVariant>& args : changed)
            seen.insert(args.at(0).value<QModelIndex>());
        for (const char* name : {"range", "resolution", "launchOffset", "acquisitionOffset"})
            QVERIFY2(seen.contains(headerIndex(name)), name);
        // The index of refraction has no distance in it, so a change of units must leave it alone.
        QVERIFY(!seen.contains(headerIndex("ior")));
        QVERIFY(seen.contains(m_model->linkInformationIndex("distance", m_model->linkInformationRoot(0))));
        QVERIFY(seen.contains(m_model->dataRoot(0)));
        QVERIFY(seen.contains(m_model->index(0, 0, m_model->dataRoot(0))));
        QCOMPARE(headerIndex("resolution").data().toString(), QStringLiteral("1.000 m"));
    }

    // --- link information ----------------------------------------------

    void linkRows()
    {
        const QModelIndex root = m_model->linkInformationRoot(0);
        QCOMPARE(m_model->rowCount(root), 4);
        const QModelIndex loss = m_model->linkInformationIndex("loss", root);
        const QModelIndex orl = m_model->linkInformationIndex("orl", root);
        const QModelIndex distance = m_model->linkInformationIndex("distance", root);
        const QModelIndex acceptable = m_model->linkInformationIndex("acceptable", root);
        // No events yet: every figure is NaN.
        QCOMPARE(loss.data().toString(), QStringLiteral("* dB"));
        QCOMPARE(orl.data().toString(), QStringLiteral("* dB"));
        // The star is only the display of a missing figure; the edit role passes on the NaN
        // itself.
        QVERIFY(std::isnan(loss.data(Qt::EditRole).toFloat()));
        QCOMPARE(distance.data().toString(), QStringLiteral("*"));
        QCOMPARE(acceptable.data().toBool(), false);
        for (int row = 0; row < 4; ++row)
            QVERIFY(!(m_model->flags(m_model->index(row, 0, root)) & Qt::ItemIsEditable));
        QVERIFY(!m_model->setData(loss, 1.0, Qt::EditRole));
    }

    void linkRowsFollowTheFigures()
    {
        // 2000 samples at 0.001 km cover 2 km, so the end event at 1.5 km lies within the trace.
        m_trace->setData(fibreSamples(2000));
        const QModelIndex root = m_model->linkInformationRoot(0);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        m_trace->eventTable()->insert(makeEvent(0.0f, Corvane::TraceEvent::Initial));
        m_trace->eventTable()->insert(makeEvent(1.5f, Corvane::TraceEvent::EndOfFiber));
        const QModelIndex distance = m_model->linkInformationIndex("distance", root);
        const QModelIndex loss = m_model->linkInformationIndex("loss", root);
        // The distance between the two events: 1.5 - 0 = 1.5 km.
        QCOMPARE(distance.data().toString(), QStringLiteral("1.5 km"));
        QCOMPARE(distance.data(Qt::EditRole).toFloat(), 1.5f);
        QVERIFY(!std::isnan(loss.data(Qt::EditRole).toFloat()));
        QVERIFY(loss.data().toString().endsWith(QStringLiteral(" dB")));
        bool announced = false;
        for (const QList<QVariant>& args : changed)
            announced |= args.at(0).value<QModelIndex>() == distance;
        QVERIFY(announced);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included here,
// after the definition.
CORVANE_TEST_MAIN(TestTraceListModelRows)
#include "tst_tracelistmodelrows.moc"

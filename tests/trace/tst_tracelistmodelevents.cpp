// The event rows of the trace list model: their sixteen columns, how they
// follow the event table, the cached cumulative loss, spacing and verdict,
// and the icons of the qualifier and of the icon provider.

#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/trace/TraceListModelNodes.h"

#include "TestMain.h"
#include "TraceListModelSupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <limits>
#include <memory>

using Corvane::EventQualifier;
using Corvane::EventTable;
using Corvane::Trace;
using Corvane::TraceEvent;
using Corvane::TraceListModel;
using Node = Corvane::TraceListModelInternal::EventTableNode;
using namespace TestSupport;

namespace {

// A small icon theme with the two status icons, green and red.
bool makeStatusTheme()
{
    // The path is made absolute because it is also handed to QIcon as a theme search path; the
    // theme's own folder has to sit directly beneath it, under the name given to setThemeName.
    const QString base = QDir::current().absoluteFilePath(QStringLiteral("icons"));
    const QString dir = base + QStringLiteral("/tessarytest/16x16");
    if (!QDir().mkpath(dir))
        return false;
    QFile index(base + QStringLiteral("/tessarytest/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return false;
    // An icon is looked up only in the folders the index lists, so Directories must name the same
    // 16x16 folder the two pictures are saved to.
    index.write("[Icon Theme]\nName=tessarytest\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
    // Closing flushes the index to disk before the icon loader can read it.
    index.close();
    QImage pass(16, 16, QImage::Format_ARGB32);
    pass.fill(Qt::green);
    QImage fail(16, 16, QImage::Format_ARGB32);
    fail.fill(Qt::red);
    if (!pass.save(dir + QStringLiteral("/status-pass.png")) || !fail.save(dir + QStringLiteral("/status-fail.png")))
        return false;
    // The theme is switched on last, when its index and pictures are complete. Icons asked for by
    // name resolve against it from then on, which is what gives the colour checks their green and
    // red.
    QIcon::setThemeSearchPaths({base});
    QIcon::setThemeName(QStringLiteral("tessarytest"));
    return true;
}

// The theme name an icon was made from. An invalid variant converts to a null icon, whose name is
// empty, so a cell without an icon never matches either status name.
QString iconName(const QVariant& decoration)
{
    return decoration.value<QIcon>().name();
}

// Collects the columns of one event row that were announced singly, in the order of emission and
// with repeats kept, so a test can compare both the set and the sequence. A dataChanged over a
// range of cells is not counted, and tests that expect one look at the signal's arguments
// themselves.
QList<int> columnsAnnounced(const QSignalSpy& spy, int row)
{
    QList<int> columns;
    for (const QList<QVariant>& args : spy) {
        const QModelIndex i = args.at(0).value<QModelIndex>();
        // The valid parent leaves out top-level rows, which could have the same row number as an
        // event. parent() is answered by the model when this runs, not when the signal was
        // emitted.
        if (i.row() == row && i.parent().isValid() && args.at(1).value<QModelIndex>() == i)
            columns.append(i.column());
    }
    return columns;
}

} // namespace

// Each test works on a new model holding one trace: init() builds them, the test fills the event
// table, and the checks read the model's cells, its nodes or the signals caught by a spy. A spy is
// created after the filling where only later changes are to count.
class TestTraceListModelEvents : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TraceListModel> m_model;
    // Declared after the model it watches, so that it is also destroyed before it if cleanup() has
    // not run.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Set anew by init() for each test, together with the table; neither is deleted by this class.
    Trace* m_trace = nullptr;
    EventTable* m_table = nullptr;

    // The cell of an event in the first trace, which is the only one init() appends. Event rows
    // are children of that trace's event table root, so row is the event's place in the table and
    // not a top-level row.
    QModelIndex cell(int row, int column) const
    {
        return m_model->index(row, column, m_model->eventTableRoot(0));
    }

    // Initial at 0, internal events at 0.5 and 1.0 km, the end at 1.5 km.
    void fillTable()
    {
        // The launch gets no loss or reflectance, so row 0 stands for unknown values: its loss
        // cell reads "* dB".
        m_table->insert(makeEvent(0.0f, TraceEvent::Initial, TraceEvent::Reflective));
        TraceEvent* splice = makeEvent(0.5f, TraceEvent::Internal);
        // The losses 0.1 dB here and 0.4 dB at the connector lie on either side of the 0.3 dB
        // limit that the verdict tests use, so one limit separates the two rows.
        splice->setLoss(0.1f);
        splice->setCause(TraceEvent::FusionSplice);
        m_table->insert(splice);
        TraceEvent* connector = makeEvent(1.0f, TraceEvent::Internal, TraceEvent::Reflective);
        connector->setLoss(0.4f);
        connector->setReflectance(-45.0f);
        connector->setCause(TraceEvent::Connector);
        // The four marker positions and the reflectance location all differ from each other and
        // from the event's location, so a column that returned its neighbour's value would be
        // caught.
        connector->setLeadingSpan(0.6f, 0.95f);
        connector->setLaggingSpan(1.05f, 1.4f);
        connector->setReflectanceLocation(1.001f);
        connector->setComment(QStringLiteral("patch panel"));
        m_table->insert(connector);
        m_table->insert(makeEvent(1.5f, TraceEvent::EndOfFiber, TraceEvent::Reflective));
    }

private slots:
    // A skip in initTestCase() skips all tests of the class, since the verdict checks depend on
    // icons that the theme supplies.
    void initTestCase()
    {
        if (!makeStatusTheme())
            QSKIP("cannot write the test icon theme into the working directory");
    }

    void init()
    {
        m_model = std::make_unique<TraceListModel>();
        // The tester is attached while the model is still empty, so the append below is already
        // checked against the rules of the item model, as is each later change. In QtTest mode a
        // violation fails the running test.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Samples lie 1 m apart in these tests, so 2000 of them cover 2 km and sample 1000 is at 1
        // km. The trace thus runs on behind the end event at 1.5 km.
        m_trace = makeTrace(2000);
        m_table = m_trace->eventTable();
        m_model->append(m_trace);
    }

    void cleanup()
    {
        // The tester goes first because it holds connections to the model.
        m_tester.reset();
        m_model.reset();
    }

    // Rows and columns refer to the table built by fillTable(). An invalid edit value means that
    // the cell must offer nothing under EditRole, as for the derived spacing, while display is
    // compared exactly, with unit and three decimals.
    void columns_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("display");
        QTest::addColumn<QVariant>("edit");
        QTest::newRow("type") << 2 << 0 << QVariant("Reflective") << QVariant();
        QTest::newRow("type nonreflective") << 1 << 0 << QVariant("Nonreflective") << QVariant();
        QTest::newRow("location") << 2 << 2 << QVariant("1.000 km") << QVariant(1.0f);
        QTest::newRow("loss") << 2 << 3 << QVariant("0.400 dB") << QVariant(0.4f);
        QTest::newRow("reflectance") << 2 << 4 << QVariant("-45.000 dB") << QVariant(-45.0f);
        // The edit value given here is not compared: columns() leaves this cell out.
        QTest::newRow("loss NaN") << 0 << 3 << QVariant("* dB") << QVariant();
        // From the splice at 0.5 km to the connector at 1.0 km.
        QTest::newRow("spacing") << 2 << 6 << QVariant("0.500 km") << QVariant();
        // Nothing lies before the initial event, so the spacing and the cumulative loss are empty
        // rather than "* dB", which marks a value that is unknown.
        QTest::newRow("spacing of initial") << 0 << 6 << QVariant() << QVariant();
        QTest::newRow("cumulative of initial") << 0 << 5 << QVariant() << QVariant();
        QTest::newRow("comment") << 2 << 7 << QVariant("patch panel") << QVariant("patch panel");
        QTest::newRow("reflectance location") << 2 << 8 << QVariant("1.001 km") << QVariant(1.001f);
        QTest::newRow("leading start") << 2 << 9 << QVariant("0.600 km") << QVariant(0.6f);
        QTest::newRow("leading end") << 2 << 10 << QVariant("0.950 km") << QVariant(0.95f);
        QTest::newRow("lagging start") << 2 << 11 << QVariant("1.050 km") << QVariant(1.05f);
        QTest::newRow("lagging end") << 2 << 12 << QVariant("1.400 km") << QVariant(1.4f);
        QTest::newRow("placement") << 2 << 13 << QVariant("Internal") << QVariant("Internal");
        QTest::newRow("placement end") << 3 << 13 << QVariant("End Of Fiber") << QVariant("End Of Fiber");
        QTest::newRow("cause") << 1 << 14 << QVariant("Fusion Splice") << QVariant("Fusion Splice");
        QTest::newRow("anomalies") << 2 << 15 << QVariant("") << QVariant("");
    }

    void columns()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QVariant, display);
        QFETCH(QVariant, edit);
        fillTable();
        const QModelIndex i = cell(row, column);
        QCOMPARE(i.data(Qt::DisplayRole), display);
        // Floats are compared with a relative tolerance, which would be of no use against 0, and
        // none of the expected values is 0. Row 0, column 3 is skipped because the launch's loss
        // is unknown.
        if (edit.isValid() && edit.userType() == QMetaType::Float)
            QVERIFY(qFuzzyCompare(i.data(Qt::EditRole).toFloat(), edit.toFloat()));
        else if (!(column == 3 && row == 0))
            QCOMPARE(i.data(Qt::EditRole), edit);
        // 132 is Qt::AlignCenter: AlignHCenter (4) together with AlignVCenter (128).
        QCOMPARE(i.data(Qt::TextAlignmentRole).toInt(), 132);
        // Both roles answer in whichever column they are asked, so a view can get from any tested
        // cell to its event and trace.
        QCOMPARE(i.data(TraceListModel::TraceEventRole).value<TraceEvent*>(), m_table->at(row));
        QCOMPARE(i.data(TraceListModel::TraceRole).value<Trace*>(), m_trace);
        // EditRole delivers raw values, yet the cells are read-only. The flag and setData() are
        // checked separately because setData() can be called without looking at the flags.
        QVERIFY(!(m_model->flags(i) & Qt::ItemIsEditable));
        QVERIFY(!m_model->setData(i, QVariant("x"), Qt::EditRole));
    }

    // A saturated reflection's reflectance is a bound, and the cell follows
    // the flag as it is set and cleared.
    void clippedReflectanceIsABound()
    {
        fillTable();
        TraceEvent* connector = m_table->at(2);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // Ghost is set along with Clipped and stays when Clipped goes, which shows that the ">"
        // depends on the one flag and not on there being anomalies at all.
        connector->setAnomalies(TraceEvent::Clipped | TraceEvent::Ghost);
        QCOMPARE(cell(2, 4).data(Qt::DisplayRole), QVariant("> -45.000 dB"));
        // The bound is a matter of display only; the edit value remains the plain number.
        QVERIFY(qFuzzyCompare(cell(2, 4).data(Qt::EditRole).toFloat(), -45.0f));
        bool announced = false;
        // Here a range that spans column 4 is accepted too, which columnsAnnounced() would not
        // count.
        for (const QList<QVariant>& args : changed)
            announced = announced || (args.at(0).toModelIndex().column() <= 4 && args.at(1).toModelIndex().column() >= 4);
        QVERIFY(announced);
        connector->setAnomalies(TraceEvent::Ghost);
        QCOMPARE(cell(2, 4).data(Qt::DisplayRole), QVariant("-45.000 dB"));
        // Without a reflectance there is no bound to show.
        connector->setAnomalies(TraceEvent::Clipped);
        // Clipped is still set at this point, so the missing ">" comes from the unknown value
        // alone.
        connector->setReflectance(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(cell(2, 4).data(Qt::DisplayRole), QVariant("* dB"));
    }

    void cumulativeLoss()
    {
        fillTable();
        // nodeOf() gives the general node type; the cast holds because the cell belongs to an
        // event row.
        const Node* node = static_cast<Node*>(m_model->nodeOf(cell(2, 0)));
        // The expected value is taken from the trace, and the absolute check that follows keeps
        // two equally wrong figures, such as two zeros, from agreeing.
        const float expected = m_trace->linkInfo()->initialPower() - m_trace->power(1.0f);
        // 0.33 dB/km over the first kilometre.
        QVERIFY(qAbs(expected - 0.33f) < 0.01f);
        QVERIFY(qFuzzyCompare(node->cummulativeLoss(), expected));
        QVERIFY(cell(2, 5).data().toString().endsWith(QStringLiteral(" dB")));
        // The node stores 0 for the first event although its spacing cell shows nothing, so the
        // empty cell cannot be told from the stored value.
        QCOMPARE(static_cast<Node*>(m_model->nodeOf(cell(0, 0)))->leadingSpacing(), 0.0f);
    }

    // The cumulative loss up to an event is the backscatter that reaches it:
    // on a fibre whose connector and end are found at their reflections
    // (the analysis puts an event on the first sample off the line), never
    // the reflection's sample, and at the end the link's loss.
    void cumulativeLossBeforeReflections_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<float>("location");
        QTest::addColumn<Corvane::Span>("leading");
        QTest::addColumn<float>("movedTo"); // NaN: the event stays
        QTest::addColumn<bool>("spanLater"); // the span replaces the event's own after insertion
        QTest::addColumn<float>("expected");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // A span of two NaN stands for an event without markers.
        const Corvane::Span none(nan, nan);
        const Corvane::Span lastSection(1.05f, 1.499f);
        // 0.33 dB/km, and 0.4 dB for the connector at 1 km.
        QTest::newRow("end at its reflection") << 3 << 1.501f << lastSection << nan << false << 0.33f * 1.501f + 0.4f;
        // Only the fibre counts, about 0.330 dB, because the connector's own 0.4 dB comes after
        // the light that reaches it.
        QTest::newRow("connector at its reflection")
            << 2 << 1.001f << Corvane::Span(0.6f, 0.999f) << nan << false << 0.33f * 1.001f;
        // 1.501 and 1.503 km both lie on the end's peak. The expected loss grows only by 2 m of
        // fibre, 0.00066 dB, whereas reading the peak itself would be off by many dB.
        QTest::newRow("end moved onto the peak") << 3 << 1.501f << lastSection << 1.503f << false << 0.33f * 1.503f + 0.4f;
        // An edited span is followed: one over the first section leaves the
        // connector's loss out.
        QTest::newRow("end's span edited") << 3 << 1.501f << Corvane::Span(0.1f, 0.9f) << nan << true << 0.33f * 1.501f;
        // Without a span (a file that stores no markers): the fibre before.
        QTest::newRow("end without a span") << 3 << 1.501f << none << nan << false << 0.33f * 1.501f + 0.4f;
        // Half a kilometre of fibre, 0.165 dB, with no reflection at the splice.
        QTest::newRow("splice without a span") << 1 << 0.5f << none << nan << false << 0.33f * 0.5f;
    }

    void cumulativeLossBeforeReflections()
    {
        QFETCH(int, row);
        QFETCH(float, location);
        QFETCH(Corvane::Span, leading);
        QFETCH(float, movedTo);
        QFETCH(bool, spanLater);
        QFETCH(float, expected);
        Corvane::Trace::Data samples = fibreSamples(2000);
        // Samples 1000 to 1003 are raised by 15 dB (the minus of a minus) and form the connector's
        // reflection; from 1004 on the fibre lies 0.4 dB lower. The connector at 1.001 km
        // therefore stands on the peak.
        for (int i = 1000; i < 2000; ++i)
            samples[i] -= i >= 1004 ? 0.4f : -15.0f;
        // The end's reflection fills samples 1500 to 1505, and everything after it is the 2 dB
        // floor.
        for (int i = 1500; i < 2000; ++i)
            samples[i] = i <= 1505 ? 50.0f : 2.0f;
        m_trace->setData(samples);

        TraceEvent* splice = makeEvent(0.5f, TraceEvent::Internal);
        TraceEvent* connector = makeEvent(1.001f, TraceEvent::Internal, TraceEvent::Reflective);
        connector->setLeadingSpan(0.6f, 0.999f);
        TraceEvent* end = makeEvent(1.501f, TraceEvent::EndOfFiber, TraceEvent::Reflective);
        end->setLeadingSpan(1.05f, 1.499f);
        // The list is indexed by table row to pick the event under test. Row 0, the launch, is
        // never chosen by the data, so its place holds a null pointer that must not be reached.
        TraceEvent* event = QList<TraceEvent*>{nullptr, splice, connector, end}.at(row);
        event->setLocation(location);
        // With spanLater the end is inserted with the span set above, 1.05 to 1.499 km, and gets
        // the tested one only afterwards, so that the row has to follow an edit.
        if (!spanLater)
            event->setLeadingSpan(leading);
        TraceEvent* launch = makeEvent(0.0f, TraceEvent::Initial, TraceEvent::Reflective);
        launch->setLaggingSpan(0.01f, 0.99f);
        m_table->insert(launch);
        m_table->insert(splice);
        m_table->insert(connector);
        m_table->insert(end);
        // The later checks address events by row, which only works if all four were taken in.
        QCOMPARE(m_model->rowCount(m_model->eventTableRoot(0)), 4);

        // Created after the insertions, so that column 5 can only be announced by the move or the
        // edited span.
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        if (!std::isnan(movedTo))
            event->setLocation(movedTo);
        if (spanLater)
            event->setLeadingSpan(leading);
        if (spanLater || !std::isnan(movedTo))
            QVERIFY(columnsAnnounced(changed, row).contains(5));
        const float cumulative = static_cast<Node*>(m_model->nodeOf(cell(row, 0)))->cummulativeLoss();
        // The tolerance of 0.005 dB is about 15 m of fibre, yet far below the connector's 0.4 dB,
        // so counting that loss wrongly fails the test.
        QVERIFY2(qAbs(cumulative - expected) < 0.005f, qPrintable(QString::number(cumulative)));
        // The text must be the node's cached figure, rounded to three decimals, not one computed
        // separately.
        QCOMPARE(cell(row, 5).data().toString(), QString::number(double(cumulative), 'f', 3) + QStringLiteral(" dB"));
        // Row 3 is the end, where the loss up to the event and the loss of the link have to be the
        // same figure.
        if (row == 3)
            QVERIFY2(qAbs(cumulative - m_trace->linkInfo()->loss()) < 1e-4f,
                     qPrintable(QString::number(m_trace->linkInfo()->loss())));
    }

    // A step the event table does not list (a splice under the threshold,
    // a bend, an event the user removed) bends no figure: on a clean fibre
    // of 0.2 dB/km with such a step of 0.5 dB at 5 km, a listed splice of
    // 0.1 dB at 7.5 km and a non-reflective end at 9 km, the power reaching
    // each event is the trace's at its location, whatever span it has.
    void cumulativeLossBesideUnlistedSteps_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<Corvane::Span>("leading");
        QTest::addColumn<float>("expected");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const Corvane::Span none(nan, nan);
        // 9 km at 0.2 dB/km is 1.8 dB; with the unlisted 0.5 dB and the splice's 0.1 dB that makes
        // 2.4 dB.
        QTest::newRow("end without a span") << 2 << none << 2.4f;
        // 7.5 km is 1.5 dB, plus the unlisted 0.5 dB. The splice's own 0.1 dB is not in it,
        // because sample 7500 still lies before that step.
        QTest::newRow("splice without a span") << 1 << none << 2.0f;
        // This span runs over both steps, at 5 and at 7.5 km, so a single straight line through it
        // would not give the power at the end.
        QTest::newRow("end's span across the step") << 2 << Corvane::Span(4.0f, 8.99f) << 2.4f;
        QTest::newRow("splice's span across the step") << 1 << Corvane::Span(0.2f, 7.49f) << 2.0f;
    }

    void cumulativeLossBesideUnlistedSteps()
    {
        QFETCH(int, row);
        QFETCH(Corvane::Span, leading);
        QFETCH(float, expected);
        // 10000 samples, 10 km, so that the end at 9 km has trace behind it. The steps start after
        // samples 5000 and 7500, which leaves those two samples on the upper level.
        Corvane::Trace::Data samples(10000);
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = 30.0f - 0.2f * 0.001f * float(i) - (i > 5000 ? 0.5f : 0.0f) - (i > 7500 ? 0.1f : 0.0f);
        // Sample 9000, where the end stands, is the last one on the fibre: 30 - 2.4 = 27.6 dB.
        for (int i = 9001; i < samples.size(); ++i)
            samples[i] = 2.0f;
        m_trace->setData(samples);
        TraceEvent* launch = makeEvent(0.0f, TraceEvent::Initial, TraceEvent::Reflective);
        launch->setLaggingSpan(0.01f, 0.99f);
        TraceEvent* splice = makeEvent(7.5f, TraceEvent::Internal);
        splice->setLoss(0.1f);
        TraceEvent* end = makeEvent(9.0f, TraceEvent::EndOfFiber);
        // Only the event under test gets the span, and it gets it before insertion; the other two
        // keep none.
        QList<TraceEvent*>{launch, splice, end}.at(row)->setLeadingSpan(leading);
        m_table->insert(launch);
        m_table->insert(splice);
        m_table->insert(end);
        const float cumulative = static_cast<Node*>(m_model->nodeOf(cell(row, 0)))->cummulativeLoss();
        QVERIFY2(qAbs(cumulative - expected) < 0.002f, qPrintable(QString::number(cumulative)));
        QCOMPARE(cell(row, 5).data().toString(), QString::number(double(cumulative), 'f', 3) + QStringLiteral(" dB"));
        // The link's loss must be 2.4 dB in each data row, including those that look at the
        // splice.
        QVERIFY2(qAbs(m_trace->linkInfo()->loss() - 2.4f) < 0.002f, qPrintable(QString::number(m_trace->linkInfo()->loss())));
    }

    // The cumulative loss is the launch level less the trace's power at the
    // event, on a clean fibre of 0.2 dB/km with a 0.5 dB event at 5 km whose
    // sample lies after the step: 1.5 dB. Only a sample that stands on the
    // event's own reflection reads the backscatter reaching it instead.
    void cumulativeLossAtTheEventsSample_data()
    {
        // Stored as an int and cast back to TraceEvent::Type in the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("peak"); // dB above the backscatter from sample 5000 on, for six samples
        QTest::addColumn<float>("expected");
        // 5 km of fibre is 1.0 dB, and the sample at the event already lies below the 0.5 dB step.
        // The next row expects the same of a reflective event, so the type alone must not change
        // the reading.
        QTest::newRow("splice, its sample after the step") << int(TraceEvent::Nonreflective) << 0.0f << 1.5f;
        QTest::newRow("connector, its sample after the step") << int(TraceEvent::Reflective) << 0.0f << 1.5f;
        // 12 dB above the backscatter the sample is the reflection's, so the level before the step
        // counts and the 0.5 dB is left out.
        QTest::newRow("connector, its sample on the rise") << int(TraceEvent::Reflective) << 12.0f << 1.0f;
        // 0.004 dB is too little to be taken for a reflection, so the sample is read as it is: 1.5
        // - 0.004 = 1.496 dB. The tolerance of 0.002 dB still tells this from 1.5.
        QTest::newRow("connector, its sample a noise above") << int(TraceEvent::Reflective) << 0.004f << 1.496f;
    }

    void cumulativeLossAtTheEventsSample()
    {
        QFETCH(int, type);
        QFETCH(float, peak);
        QFETCH(float, expected);
        // The step takes effect at sample 5000 itself, unlike in the test before, where it starts
        // one sample later. The peak lies on samples 5000 to 5005.
        Corvane::Trace::Data samples(10000);
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = 30.0f - 0.2f * 0.001f * float(i) - (i >= 5000 ? 0.5f : 0.0f) + (i >= 5000 && i < 5006 ? peak : 0.0f);
        for (int i = 9001; i < samples.size(); ++i)
            samples[i] = 2.0f;
        m_trace->setData(samples);
        TraceEvent* launch = makeEvent(0.0f, TraceEvent::Initial, TraceEvent::Reflective);
        launch->setLaggingSpan(0.01f, 0.99f);
        TraceEvent* event = makeEvent(5.0f, TraceEvent::Internal, TraceEvent::Type(type));
        event->setLoss(0.5f);
        m_table->insert(launch);
        m_table->insert(event);
        m_table->insert(makeEvent(9.0f, TraceEvent::EndOfFiber));
        // The launch level is checked first, so that a wrong cumulative loss below points to the
        // reading at the event.
        QVERIFY2(qAbs(m_trace->linkInfo()->initialPower() - 30.0f) < 0.002f,
                 qPrintable(QString::number(m_trace->linkInfo()->initialPower())));
        const float cumulative = static_cast<Node*>(m_model->nodeOf(cell(1, 0)))->cummulativeLoss();
        QVERIFY2(qAbs(cumulative - expected) < 0.002f, qPrintable(QString::number(cumulative)));
        QCOMPARE(cell(1, 5).data().toString(), QString::number(double(cumulative), 'f', 3) + QStringLiteral(" dB"));
    }

    // An end found at its reflection with no span of its own reads the
    // backscatter after the dead zone of the event before it: when that
    // event moves onto the step it marks, the end's cumulative loss and the
    // link loss follow at once.
    void figuresFollowTheEventBefore()
    {
        Corvane::Trace::Data samples = fibreSamples(2000);
        // The 0.4 dB step is at 1.49 km, only ten samples before the end's reflection at 1500.
        for (int i = 1490; i < 2000; ++i)
            samples[i] -= 0.4f;
        for (int i = 1500; i < 2000; ++i)
            samples[i] = i <= 1505 ? 50.0f : 2.0f;
        m_trace->setData(samples);
        TraceEvent* launch = makeEvent(0.0f, TraceEvent::Initial, TraceEvent::Reflective);
        launch->setLaggingSpan(0.01f, 0.99f);
        // Placed 190 m before the step it stands for, so the fibre after it is at two levels until
        // it is moved.
        TraceEvent* splice = makeEvent(1.3f, TraceEvent::Internal);
        splice->setLoss(0.4f);
        TraceEvent* end = makeEvent(1.501f, TraceEvent::EndOfFiber, TraceEvent::Reflective);
        m_table->insert(launch);
        m_table->insert(splice);
        m_table->insert(end);
        const float truth = 0.33f * 1.501f + 0.4f;
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy loss(m_trace->linkInfo(), &Corvane::LinkInformation::lossChanged);
        // The move keeps the splice between launch and end, so the rows stay as they are and the
        // end is still row 2. The end itself is not touched.
        splice->setLocation(1.49f);
        QVERIFY(columnsAnnounced(changed, 2).contains(5));
        QVERIFY(!loss.isEmpty());
        const float cumulative = static_cast<Node*>(m_model->nodeOf(cell(2, 0)))->cummulativeLoss();
        QVERIFY2(qAbs(cumulative - truth) < 0.005f, qPrintable(QString::number(cumulative)));
        QVERIFY2(qAbs(m_trace->linkInfo()->loss() - truth) < 0.005f,
                 qPrintable(QString::number(m_trace->linkInfo()->loss())));
    }

    // A new initial event puts the events before it out of range: they are
    // no longer on the link and have no loss up to them.
    void eventsOutOfRangeHaveNoCumulativeLoss()
    {
        fillTable();
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // The splice becomes the launch, which pushes the old initial event at 0 km out of the
        // range.
        m_table->at(1)->setPlacement(TraceEvent::Initial);
        QCOMPARE(m_table->at(0)->placement(), TraceEvent::OutOfRange);
        QVERIFY(columnsAnnounced(changed, 0).contains(5));
        // Out of range reads as an unknown loss, while the new initial event in row 1 has an empty
        // cell.
        QCOMPARE(cell(0, 5).data().toString(), QStringLiteral("* dB"));
        QVERIFY(!cell(1, 5).data().isValid());
        QVERIFY(cell(2, 5).data().toString().endsWith(QStringLiteral(" dB")));
    }

    // An event out of the range is none of the link's: no verdict, however
    // its loss stands against the limits; where the fibre runs on past the
    // trace its unmeasured loss reads as the place it stands. Placing an
    // event out of the range, or back, announces both cells.
    void eventsOutOfRangeHaveNoVerdict()
    {
        fillTable();
        // The 0.3 is the qualifier's loss limit in dB.
        FakeQualifier qualifier(0.3f);
        m_model->setEventQualifier(&qualifier);
        // 1.8 km is behind the end at 1.5 km, so inserting the event changes its placement from
        // Internal to OutOfRange.
        TraceEvent* beyond = makeEvent(1.8f, TraceEvent::Internal);
        beyond->setLoss(0.5f);
        m_table->insert(beyond);
        QCOMPARE(beyond->placement(), TraceEvent::OutOfRange);
        // 0.5 dB is over the limit, so the missing icon comes from the placement alone. The loss
        // itself is known and is still shown.
        QVERIFY(!cell(4, 1).data(Qt::DecorationRole).isValid());
        QVERIFY(cell(4, 3).data().toString().endsWith(QStringLiteral(" dB")));

        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        TraceEvent* splice = m_table->at(1);
        // Within the range an unknown loss fails with this qualifier and reads "* dB". This sets
        // the state from which the icon has to vanish and the text has to change.
        splice->setLoss(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(cell(1, 3).data().toString(), QStringLiteral("* dB"));
        QCOMPARE(iconName(cell(1, 1).data(Qt::DecorationRole)), QStringLiteral("status-fail"));
        // Forgets what setting the loss announced, so that the columns found below stem from the
        // change of placement.
        changed.clear();
        // A new initial event after it puts it out of the range.
        m_table->at(2)->setPlacement(TraceEvent::Initial);
        QCOMPARE(splice->placement(), TraceEvent::OutOfRange);
        QVERIFY(!cell(1, 1).data(Qt::DecorationRole).isValid());
        QCOMPARE(cell(1, 3).data().toString(), QStringLiteral("Out Of Range"));
        QCOMPARE(cell(1, 13).data().toString(), QStringLiteral("Out Of Range"));
        QVERIFY(columnsAnnounced(changed, 1).contains(1));
        QVERIFY(columnsAnnounced(changed, 1).contains(3));
    }

    void macrobendShowsIconButNoText()
    {
        FakeIconProvider provider;
        m_model->setEventIconProvider(&provider);
        TraceEvent* bend = makeEvent(0.7f, TraceEvent::Internal, TraceEvent::Macrobend);
        bend->setCause(TraceEvent::Bend);
        m_table->insert(bend);
        const QModelIndex type = cell(0, 0);
        QVERIFY(!type.data(Qt::DisplayRole).isValid());
        // Drops earlier requests, so that the one counted below comes from this single data()
        // call.
        provider.requests.clear();
        QCOMPARE(colourOf(type.data(Qt::DecorationRole)), QColor(Qt::blue));
        QCOMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests.at(0).type, TraceEvent::Macrobend);
        QCOMPARE(provider.requests.at(0).cause, TraceEvent::Bend);
        // Compared with the event's current placement, since the table may change the one given at
        // creation.
        QCOMPARE(provider.requests.at(0).placement, m_table->at(0)->placement());
        QVERIFY(provider.requests.at(0).flag);
        // Only the type column carries the provider's icon.
        QVERIFY(!cell(0, 2).data(Qt::DecorationRole).isValid());
    }

    void iconProviderHook()
    {
        fillTable();
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // No provider was set before, so nothing changes and nothing may be announced.
        m_model->setEventIconProvider(nullptr);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!cell(1, 0).data(Qt::DecorationRole).isValid());

        FakeIconProvider provider;
        m_model->setEventIconProvider(&provider);
        // One signal covers the type column of all four rows, which is why its corners are checked
        // directly.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), cell(0, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), cell(3, 0));
        QCOMPARE(colourOf(cell(1, 0).data(Qt::DecorationRole)), QColor(Qt::green));
        provider.changeIcons();
        QCOMPARE(changed.count(), 2);
        // Setting the same provider again is no change and stays silent; replacing it by none does
        // announce.
        m_model->setEventIconProvider(&provider);
        QCOMPARE(changed.count(), 2);
        m_model->setEventIconProvider(nullptr);
        QCOMPARE(changed.count(), 3);
        // The provider outlives its use here, and the model must no longer listen to it.
        provider.changeIcons();
        QCOMPARE(changed.count(), 3);
    }

    // The verdicts follow the qualifier: a changed limit or switch marks the
    // events again at once, announcing the verdict column of the rows whose
    // verdict changed. The launch (reflectance unknown) never fails on its
    // reflectance.
    void changedLimitsMarkTheEventsAgain()
    {
        fillTable();
        EventQualifier qualifier;
        m_model->setEventQualifier(&qualifier);
        // Reads the four verdicts anew from the cells on each call, so each comparison shows the
        // state after the latest change.
        const auto verdicts = [this] {
            QStringList names;
            for (int row = 0; row < 4; ++row)
                names.append(iconName(cell(row, 1).data(Qt::DecorationRole)));
            return names;
        };
        const QString pass = QStringLiteral("status-pass");
        const QString fail = QStringLiteral("status-fail");
        // The limits a new qualifier starts with let all four events pass.
        QCOMPARE(verdicts(), QStringList({pass, pass, pass, pass}));

        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // Applies to reflective events only: the connector's 0.4 dB fails, and the splice is not
        // concerned.
        qualifier.setMaximumLoss(0.3f, TraceEvent::Reflective);
        QCOMPARE(verdicts(), QStringList({pass, pass, fail, pass}));
        QCOMPARE(columnsAnnounced(changed, 2), QList<int>{1});
        // -45 dB is higher than -50 dB, so the connector now fails on two counts. That is why
        // raising the loss limit to 1.0 dB next does not clear it, and only the limit of -40 dB
        // does.
        qualifier.setMaximumReflectance(-50.0f);
        QCOMPARE(verdicts(), QStringList({pass, pass, fail, pass}));
        qualifier.setMaximumLoss(1.0f, TraceEvent::Reflective);
        QCOMPARE(verdicts(), QStringList({pass, pass, fail, pass}));
        qualifier.setMaximumReflectance(-40.0f);
        QCOMPARE(verdicts(), QStringList({pass, pass, pass, pass}));
        // Now the splice's 0.1 dB is over its limit, and the reflective events are untouched.
        qualifier.setMaximumLoss(0.05f, TraceEvent::Nonreflective);
        QCOMPARE(verdicts(), QStringList({pass, fail, pass, pass}));
        changed.clear();
        qualifier.setEnabled(false);
        QCOMPARE(verdicts(), QStringList({pass, pass, pass, pass}));
        QCOMPARE(columnsAnnounced(changed, 1), QList<int>{1});
        // A qualifier let go no longer marks anything.
        m_model->setEventQualifier(nullptr);
        // The 0.05 dB limit is still in force in the qualifier and would fail the splice if the
        // model were still following it.
        qualifier.setEnabled(true);
        QCOMPARE(verdicts(), QStringList({pass, pass, pass, pass}));
    }

    void qualifierIcons()
    {
        fillTable();
        // Without a qualifier every event passes.
        QCOMPARE(iconName(cell(2, 1).data(Qt::DecorationRole)), QStringLiteral("status-pass"));
        // The colour shows that the name was really resolved to the theme's picture.
        QCOMPARE(colourOf(cell(2, 1).data(Qt::DecorationRole)), QColor(Qt::green));

        FakeQualifier qualifier(0.3f);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        m_model->setEventQualifier(&qualifier);
        // The connector (0.4 dB) fails; the splice (0.1 dB) passes.
        QCOMPARE(iconName(cell(2, 1).data(Qt::DecorationRole)), QStringLiteral("status-fail"));
        QCOMPARE(colourOf(cell(2, 1).data(Qt::DecorationRole)), QColor(Qt::red));
        QCOMPARE(iconName(cell(1, 1).data(Qt::DecorationRole)), QStringLiteral("status-pass"));
        QCOMPARE(columnsAnnounced(changed, 2), QList<int>{1});
        // The splice passed before and passes now; an unchanged verdict is not announced.
        QVERIFY(columnsAnnounced(changed, 1).isEmpty());
        QVERIFY(!cell(2, 1).data(Qt::DisplayRole).isValid());

        // Crossing the limit: the loss cell, then the verdict.
        changed.clear();
        // The exact list also shows that column 5 stays quiet: the cumulative loss is read from
        // the samples, not added up from the events' losses.
        m_table->at(1)->setLoss(0.5f);
        QCOMPARE(columnsAnnounced(changed, 1), (QList<int>{3, 1}));
        QCOMPARE(iconName(cell(1, 1).data(Qt::DecorationRole)), QStringLiteral("status-fail"));

        // A comment changes column 7 only; a cause column 14, then the type.
        changed.clear();
        m_table->at(1)->setComment(QStringLiteral("x"));
        QCOMPARE(columnsAnnounced(changed, 1), QList<int>{7});
        changed.clear();
        // The type cell follows because its icon is requested with the cause as well as the type.
        m_table->at(1)->setCause(TraceEvent::MechanicalSplice);
        QCOMPARE(columnsAnnounced(changed, 1), (QList<int>{14, 0}));
    }

    void insertionAndRemoval()
    {
        m_table->insert(makeEvent(0.0f, TraceEvent::Initial));
        m_table->insert(makeEvent(1.0f, TraceEvent::Internal));
        m_table->insert(makeEvent(1.5f, TraceEvent::EndOfFiber));
        const QModelIndex root = m_model->eventTableRoot(0);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);

        // 0.4 km belongs between 0 and 1.0 km, so the table puts the event into row 1 and the
        // later ones move down by one.
        m_table->insert(makeEvent(0.4f, TraceEvent::Internal));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).value<QModelIndex>(), root);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        // The event moved to row 2 now follows 0.4 km instead of 0.
        QCOMPARE(columnsAnnounced(changed, 2), QList<int>{6});
        QCOMPARE(cell(2, 6).data().toString(), QStringLiteral("0.600 km"));
        // Each node must know its new row after the shift, since nodes and indexes have to agree
        // on it.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(m_model->nodeOf(cell(row, 0))->row(), row);

        // With the event gone, the one at 1.0 km follows the launch again and its spacing goes
        // back from 0.6 to 1.0 km.
        m_table->removeAt(1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(cell(1, 6).data().toString(), QStringLiteral("1.000 km"));
        QCOMPARE(m_model->rowCount(root), 3);
    }

    void clearing()
    {
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        // Clearing an empty table must not announce a removal, as there is no valid range of rows
        // for it.
        m_table->clear();
        QCOMPARE(removed.count(), 0);
        for (int i = 0; i < 5; ++i)
            m_table->insert(makeEvent(0.2f * float(i), TraceEvent::Internal));
        // All five rows go in one removal, first 0 to last 4, and not one by one.
        m_table->clear();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 4);
        QCOMPARE(m_model->rowCount(m_model->eventTableRoot(0)), 0);
    }

    void movingAnEvent()
    {
        fillTable();
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // From 0.5 to 0.6 km the splice stays in row 1. Its location is announced first, then the
        // figures that depend on it; of the connector only the spacing changes, 1.0 - 0.6 = 0.4
        // km.
        m_table->at(1)->setLocation(0.6f);
        const QList<int> own = columnsAnnounced(changed, 1);
        QCOMPARE(own.first(), 2);
        QVERIFY(own.contains(6));
        QVERIFY(own.contains(5));
        QCOMPARE(columnsAnnounced(changed, 2), QList<int>{6});
        QCOMPARE(cell(2, 6).data().toString(), QStringLiteral("0.400 km"));
    }

    void distanceUnitsAnnounceDistanceColumns()
    {
        fillTable();
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        m_model->setDistanceUnits(QStringLiteral("m"));
        const QList<int> columns = columnsAnnounced(changed, 2);
        // The seven columns that show a distance. Others may be announced too, as only their
        // presence is checked.
        for (int c : {2, 8, 9, 10, 11, 12, 6})
            QVERIFY2(columns.contains(c), qPrintable(QString::number(c)));
        QCOMPARE(cell(2, 2).data().toString(), QStringLiteral("1000.000 m"));
        QCOMPARE(cell(2, 6).data().toString(), QStringLiteral("500.000 m"));
    }

    void initialPowerRecomputesCumulativeLoss()
    {
        fillTable();
        const float before = static_cast<Node*>(m_model->nodeOf(cell(2, 0)))->cummulativeLoss();
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        Corvane::Trace::Data raised = fibreSamples(2000);
        // Raising all samples by the same 1 dB cancels out of launch level less power; the further
        // 2 dB on the first sample alone are what changes the difference.
        for (float& v : raised)
            v += 1.0f;
        raised[0] += 2.0f;
        m_trace->setData(raised);
        QVERIFY(columnsAnnounced(changed, 2).contains(5));
        const float after = static_cast<Node*>(m_model->nodeOf(cell(2, 0)))->cummulativeLoss();
        QVERIFY(after != before);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the definition.
CORVANE_TEST_MAIN(TestTraceListModelEvents)
#include "tst_tracelistmodelevents.moc"

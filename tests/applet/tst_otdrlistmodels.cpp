// The pick lists of the OTDR screens: whole-number acquisition choices,
// ranges per pulse width, and macrobend thresholds and results, each under
// QAbstractItemModelTester.

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/RangeListModel.h"
#include "corvane/lib/core/Measurement.h"

#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Corvane;

// Each slot builds its own models on the stack, fills them through their setters and reads them
// back through indexes, data roles and signal spies, so no state passes between slots. The two
// slots with a _data partner run once per row of that partner's table. Where a model tester is
// attached, it goes on before the first fill, so it checks every change the slot makes and reports
// a broken model rule as a test failure.
class TestOtdrListModels : public QObject
{
    Q_OBJECT

private slots:
    // The unit does double duty: it picks the model under test and is the suffix expected in its
    // display text. The bool column tells whether a row answers Qt::UserRole + 1; the durations
    // are expected not to.
    void acquisitionLists_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("role33");
        QTest::newRow("pulse widths") << "ns" << "Pulse Width" << true;
        QTest::newRow("wavelengths") << "nm" << "Wavelength" << true;
        QTest::newRow("durations") << "s" << "Duration" << false;
    }
    void acquisitionLists()
    {
        // The header column is not fetched here because QTEST further down reads it from the
        // current row by name.
        QFETCH(QString, unit);
        QFETCH(bool, role33);
        PulseWidthListModel pulseWidths;
        WavelengthListModel wavelengths;
        DurationListModel durations;
        // The casts give all branches one pointer type, without which the conditional expression
        // would not compile. A unit other than ns and nm ends at the durations.
        IntegerListModel* model = unit == QLatin1String("ns") ? static_cast<IntegerListModel*>(&pulseWidths)
                                : unit == QLatin1String("nm") ? static_cast<IntegerListModel*>(&wavelengths)
                                                              : static_cast<IntegerListModel*>(&durations);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model, SIGNAL(modelReset()));
        // The setters have a different name in each class, so all three models are filled and only
        // the selected one is checked.
        const auto fill = [&](const QList<int>& values) {
            pulseWidths.setPulseWidths(values);
            wavelengths.setWavelengths(values);
            durations.setDurations(values);
        };

        fill({30, 10, 60});
        QCOMPARE(model->toList(), (QList<int>{10, 30, 60}));
        QCOMPARE(model->indexOf(30).row(), 1);
        QVERIFY(!model->indexOf(20).isValid());
        // The whole fill is announced as a single reset.
        QCOMPARE(resets.count(), 1);
        // The same list in the same order changes nothing, so the reset count stays at 1.
        fill({30, 10, 60});
        QCOMPARE(resets.count(), 1);
        // The same values in another order count as a new list: there is a second reset although
        // the sorted contents stay 10, 30, 60.
        fill({60, 30, 10});
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model->toList(), (QList<int>{10, 30, 60}));

        const QModelIndex first = model->index(0, 0);
        // The expected text comes from Measurement::join, so this check does not fix the
        // separator; wavelengthText spells it out.
        QCOMPARE(first.data().toString(), Measurement::join(QStringLiteral("10"), unit));
        QCOMPARE(first.data(Qt::EditRole).toInt(), 10);
        QCOMPARE(first.data(Qt::UserRole + 1).isValid(), role33);
        QTEST(model->headerData(0, Qt::Horizontal).toString(), "header");
        // Vertical headers are row numbers counted from 0, so section 2 reads 2.
        QCOMPARE(model->headerData(2, Qt::Vertical).toInt(), 2);
    }

    void wavelengthText()
    {
        WavelengthListModel model;
        model.setWavelengths({1550, 1310});
        // The input is sorted, which puts 1550 at row 1 behind 1310.
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("1550 nm"));
        QSignalSpy removed(&model, SIGNAL(rowsRemoved(QModelIndex,int,int)));
        // Clearing is announced as one removal that covers both rows, not one signal per row.
        model.clear();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    // This model is a two-level tree: pulse widths are the top rows in the order they were first
    // set, and each has its own ranges as children, sorted ascending.
    void rangesPerPulseWidth()
    {
        PulseWidthToRangeListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRanges(100, {20, 5, 10});
        model.setRanges(30, {5, 10});
        // A new pulse width is the last top row, even when smaller.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1, 0).data(Qt::EditRole).toInt(), 30);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("30 ns"));
        QCOMPARE(model.toList(100), (QList<float>{5, 10, 20}));
        // The index of the pulse width's top row, which serves as the parent for its ranges.
        const QModelIndex root = model.rangeListRoot(100);
        QVERIFY(model.isRangeListRoot(root));
        QCOMPARE(model.index(2, 0, root).data().toString(), QStringLiteral("20 km"));
        // at() gives the stored number, while the display role above adds the unit.
        QCOMPARE(model.at(model.index(2, 0, root)), 20.0f);

        // Nearest: a tie keeps the shorter range.
        QCOMPARE(model.at(model.findNearestRange(30, 7.5f)), 5.0f);
        // 16 is 6 away from 10 but 4 away from 20, so the longer range wins.
        QCOMPARE(model.at(model.findNearestRange(100, 16.0f)), 20.0f);
        // Matching within 1e-5 of the smaller value.
        QCOMPARE(model.indexOf(100, 20.0001f).row(), 2);
        // At 20 the tolerance is 20 * 1e-5 = 0.0002: an offset of 0.0001 still matches, one of
        // 0.01 does not.
        QVERIFY(!model.indexOf(100, 20.01f).isValid());
        // A pulse width without a list.
        QVERIFY(!model.rangeListRoot(10).isValid());
        // Lookups do not fall back to a neighbouring pulse width: 5 exists under 30 and 100, yet
        // asking under 10 finds nothing.
        QVERIFY(!model.indexOf(10, 5).isValid());
        QVERIFY(!model.findNearestRange(10, 5).isValid());
        QVERIFY(model.toList(10).isEmpty());
        // Nothing in this test assigns a precision, so 3 is what the model starts with for nm.
        QCOMPARE(model.precisionOf(QStringLiteral("nm")), 3);

        // A longer list for a known pulse width: the new rows are announced.
        QSignalSpy inserted(&model, SIGNAL(rowsInserted(QModelIndex,int,int)));
        // The list grows from two ranges to four, and the growth must arrive as one insertion
        // under the existing top row.
        model.setRanges(30, {2, 5, 10, 50});
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.rowCount(model.rangeListRoot(30)), 4);
        // A known pulse width is updated in place and adds no top row.
        QCOMPARE(model.rowCount(), 2);
    }

    // Display units affect the text only: the stored range stays in km and is what the edit role
    // returns.
    void rangeDisplayUnits()
    {
        PulseWidthToRangeListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRanges(100, {1.5f});
        QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        model.setDisplayDistanceUnits(QStringLiteral("m"));
        QCOMPARE(changed.count(), 1);
        const QModelIndex range = model.index(0, 0, model.rangeListRoot(100));
        QCOMPARE(range.data().toString(), QStringLiteral("1500 m"));
        QCOMPARE(range.data(Qt::EditRole).toFloat(), 1.5f);
        // Setting the unit already in use must not announce anything.
        model.setDisplayDistanceUnits(QStringLiteral("m"));
        QCOMPARE(changed.count(), 1);
        // A new precision for the unit on display is announced like a unit change. The text stays
        // the same because no trailing zero is shown: 1500, not 1500.0.
        model.assignPrecision(QStringLiteral("m"), 1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(range.data().toString(), QStringLiteral("1500 m"));
    }

    void flatRanges()
    {
        RangeListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRanges({10, 2.5f}, QStringLiteral("km"));
        QCOMPARE(model.toList(), (QList<float>{2.5f, 10}));
        // The tolerance at 10 is 0.0001, so an offset of 0.00005 still finds row 1.
        QCOMPARE(model.indexOf(10.00005f).row(), 1);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("2.5 km"));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Range"));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void macrobendThresholds()
    {
        MacrobendListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setMacrobends({0.5f, 0.2f, 1.0f});
        QCOMPARE(model.toList(), (QList<float>{0.2f, 0.5f, 1.0f}));
        // Here at() takes a row number, not an index as in the pulse width tree.
        QCOMPARE(model.at(0), 0.2f);
        QCOMPARE(model.indexOf(0.5f).row(), 1);
        QCOMPARE(model.index(1, 0).data(Qt::EditRole).toFloat(), 0.5f);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Loss"));
    }

    // A bend reads its excess over the threshold it was found with, in the
    // system's dB format; the code carries the whole loss difference.
    void macrobendResultText_data()
    {
        // The hundreds of a code give the event and the rest gives the loss difference: 400.5 is
        // event 4 with 0.5 dB, which is 0.300 dB over a threshold of 0.2.
        QTest::addColumn<float>("code");
        QTest::addColumn<float>("threshold");
        QTest::addColumn<QString>("text");
        // 1234 and 1235 are matched before that split, which would otherwise read 1234 as event 12
        // with 34 dB.
        QTest::newRow("first") << 1234.0f << 0.5f << "Event 1 Start";
        QTest::newRow("last") << 1235.0f << 0.5f << "Event End of Fiber";
        QTest::newRow("no bend") << 300.0f << 0.5f << "At Event 3 loss < thresh (no bend)";
        QTest::newRow("bend") << 400.5f << 0.2f << "At Event 4 loss  > thresh by 0.300 dB (BEND)";
        QTest::newRow("difference equal to the threshold") << 300.5f << 0.5f
                                                           << "At Event 3 loss  > thresh by 0.000 dB (BEND)";
        // 300.1 has no exact float value, so the difference is slightly off 0.1 and must still
        // round to 0.100.
        QTest::newRow("single-precision difference") << 300.1f << 0.0f << "At Event 3 loss  > thresh by 0.100 dB (BEND)";
        // The rest may exceed 1: 301.5 is event 3 with 1.5 dB, 1.000 dB over the threshold.
        QTest::newRow("difference of 1 dB and more") << 301.5f << 0.5f << "At Event 3 loss  > thresh by 1.000 dB (BEND)";
        // Below 100 there is no event number, and the text is empty.
        QTest::newRow("no event") << 50.0f << 0.5f << "";
        QTest::newRow("negative") << -300.0f << 0.5f << "";
    }
    void macrobendResultText()
    {
        QFETCH(float, code);
        QFETCH(float, threshold);
        MacrobendResultsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The code under test goes to row 1, behind a fixed first entry that is larger than most
        // of the codes and would move if the model sorted.
        model.setMacrobendResults({1234.0f, code}, threshold);
        // Kept in the order given.
        QCOMPARE(model.at(0), 1234.0f);
        QCOMPARE(model.threshold(), threshold);
        QTEST(model.index(1, 0).data().toString(), "text");
        // Results are text for display only; the edit role yields nothing.
        QCOMPARE(model.index(1, 0).data(Qt::EditRole).toString(), QString());
    }
};

// The include below pulls in the generated meta-object code, needed because a Q_OBJECT class is
// declared in a source file.
CORVANE_TEST_MAIN(TestOtdrListModels)
#include "tst_otdrlistmodels.moc"

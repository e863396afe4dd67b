// The data models of one fibre mode and the applet models of the OTDR
// screens, on the OTDR applet with fake OTDR devices: list names, choice
// reads and writes, units and the range cache, the current data model and
// trace, and the neutral answers while unbound.

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/otdr/RangeListModel.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/trace/FiberListModel.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceHeaderListModel.h"
#include "corvane/lib/trace/TraceListModel.h"

#include "../platform/LogCapture.h"
#include "FakeOtdrApplet.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>

#include <limits>
#include <memory>

using namespace Corvane;

namespace {

// Exercises the acquisition choices on two levels: StandardOtdrAppletDataModel bound straight to a
// StandardOtdrAppletData, and StandardOtdrAppletModel bound to a whole OtdrApplet. In the first
// kind of test a fake device goes in through setDevice(); in the second the applet finds it
// through this list, which initTestCase() makes the source of the installed devices. Tests write
// to the data and read through the model, or the other way round, so both directions are covered.
// The list owns nothing: a test's device must outlive the applet that uses it.
QList<AbstractDevice*> installed;
// InstalledDevices::setLookup() gets the plain address of this function, so the list it returns
// has to live at namespace scope and cannot be a member of the test object.
QList<AbstractDevice*> installedDevices() { return installed; }

/// An OTDR applet base that is no OtdrApplet.
class OtherOtdrApplet : public AbstractOtdrApplet
{
    Q_OBJECT

public:
    OtherOtdrApplet()
        : AbstractOtdrApplet(Settings(QStringLiteral("other.settings")))
    {
    }
};

// A device of both modes with ranges in kilometres and feet.
std::unique_ptr<FakeOtdr> rangedDevice()
{
    // Serving both modes lets one device stand behind single-mode and multimode data at the same
    // time; the mode of the data then decides which wavelengths are listed.
    std::unique_ptr<FakeOtdr> otdr(new FakeOtdr(QStringLiteral("A"), {Singlemode, Multimode}));
    otdr->pulseWidthList = {10, 100};
    otdr->units = QStringList{QStringLiteral("km"), QStringLiteral("ft")};
    // The kilometre ranges are given out of order, so a test that expects 5, 10, 50 for 100 ns
    // also proves that the list model sorts them.
    otdr->rangeLists[QStringLiteral("km")] = {{10, {2, 0.5f, 1}}, {100, {50, 5, 10}}};
    // Ranges are stored in kilometres whatever the units: 20000 ft is kept as 6.096 km and 40000
    // ft as 12.192 km.
    otdr->rangeLists[QStringLiteral("ft")] = {{10, {2000, 4000}}, {100, {20000, 40000}}};
    return otdr;
}

} // namespace

class TestOtdrAppletModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstalledDevices::setLookup(&installedDevices); }
    void cleanupTestCase() { InstalledDevices::setLookup(nullptr); }
    // Runs before every test function and data row, so that an applet opened on this settings file
    // does not start from choices stored by an earlier test.
    void init() { QFile::remove(QStringLiteral("otdr.settings")); }

    // Takes one model through four bindings, none, single mode, multimode and none again, and
    // checks that the list names and contents follow each time.
    void listsAreNamedAfterTheMode()
    {
        auto otdr = rangedDevice();
        StandardOtdrAppletData single(Singlemode);
        StandardOtdrAppletData multi(Multimode);
        single.setDevice(otdr.get());
        multi.setDevice(otdr.get());
        StandardOtdrAppletDataModel model;
        // The tester stays attached through all the bindings, so a list that changes its rows
        // without the proper model signals fails the test.
        QAbstractItemModelTester wavelengths(model.wavelengths(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.fibers()->objectName(), QStringLiteral("no.fibers"));

        model.setAppletData(&single);
        QCOMPARE(model.wavelengths()->objectName(), QStringLiteral("singlemode.wavelengths"));
        QCOMPARE(model.pulseWidths()->objectName(), QStringLiteral("singlemode.pulseWidths"));
        QCOMPARE(model.fibers()->objectName(), QStringLiteral("singlemode.fibers"));
        // ranges() answers null when there is no list for the units, as the unbound case below
        // shows, so the pointer is checked before its name is read.
        QVERIFY(model.ranges(QStringLiteral("km")));
        QCOMPARE(model.ranges(QStringLiteral("km"))->objectName(), QStringLiteral("singlemode.ranges.km"));
        QCOMPARE(model.wavelengths()->toList(), (QList<int>{1310, 1550}));
        // The device reports 50, 5, 10 under 100 ns; the list gives them in ascending order.
        QCOMPARE(model.ranges(QStringLiteral("km"))->toList(100), (QList<float>{5, 10, 50}));

        model.setAppletData(&multi);
        QCOMPARE(model.wavelengths()->objectName(), QStringLiteral("multimode.wavelengths"));
        QCOMPARE(model.ranges(QStringLiteral("ft"))->objectName(), QStringLiteral("multimode.ranges.ft"));
        QCOMPARE(model.wavelengths()->toList(), (QList<int>{850, 1300}));

        model.setAppletData(nullptr);
        QCOMPARE(model.fibers()->objectName(), QStringLiteral("no.fibers"));
        QCOMPARE(model.wavelengths()->rowCount(), 0);
        QCOMPARE(model.ranges(QStringLiteral("km")), nullptr);
        // Unbound: neutral answers, nothing changes.
        QVERIFY(!model.wavelength().isValid());
        QVERIFY(!model.range().isValid());
        QVERIFY(!model.resetRangeToNearest().isValid());
        model.setDuration(model.durations()->index(0, 0));
        // The units are held by the model itself, so unlike the other choices they can be set and
        // read back with no data bound.
        model.setDistanceUnits(QStringLiteral("ft"));
        QCOMPARE(model.distanceUnits(), QStringLiteral("ft"));
    }

    void choicesReadAndWrite()
    {
        // No device is involved: the duration and macrobend lists are filled by hand, which leaves
        // only the mapping between a stored value and its row under test.
        StandardOtdrAppletData data(Singlemode);
        StandardOtdrAppletDataModel model;
        model.setAppletData(&data);
        model.durations()->setDurations({10, 30, 60, 120, 180, 240, 360});
        model.macrobends()->setMacrobends({0.5f, 0.2f, 1.0f});

        // 15 s is not among the choices, and the answer is an invalid index instead of the nearest
        // row.
        data.setDuration(15.0);
        QVERIFY(!model.duration().isValid());
        // The fraction is cut off before the lookup: 30.7 becomes 30, found in row 1. Rounding
        // would give 31, which is not in the list.
        data.setDuration(30.7);
        QCOMPARE(model.duration().row(), 1);
        model.setDuration(model.durations()->index(2, 0));
        QCOMPARE(data.duration(), 60.0f);

        // The index is looked up by value, so the test does not depend on the order in which the
        // list keeps its macrobends.
        const QModelIndex half = model.macrobends()->indexOf(0.5f);
        model.setMacrobend(half);
        QCOMPARE(data.macrobend(), 0.5f);
        QCOMPARE(model.macrobend(), half);

        // An index of another list, or no row, changes nothing.
        model.setDuration(model.macrobends()->index(0, 0));
        model.setDuration(QModelIndex());
        QCOMPARE(data.duration(), 60.0f);
    }

    // A stored duration of any size, NaN too, finds its choice through a
    // saturated whole number, never through an undefined conversion.
    void durationsBeyondAnInt_data()
    {
        QTest::addColumn<float>("duration");
        QTest::addColumn<QList<int>>("durations");
        QTest::addColumn<int>("row");
        const int most = std::numeric_limits<int>::max();
        const int least = std::numeric_limits<int>::min();
        // 1e30 lies far above the largest int, so it saturates to that value and matches row 1;
        // the negative case saturates to the smallest int in row 0.
        QTest::newRow("huge") << 1e30f << QList<int>{10, most} << 1;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << QList<int>{10, most} << 1;
        QTest::newRow("hugely negative") << -1e30f << QList<int>{least, 10} << 0;
        // NaN counts as 0, which is why this list holds a 0 for it to match.
        QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << QList<int>{0, 10} << 0;
    }

    void durationsBeyondAnInt()
    {
        QFETCH(float, duration);
        QFETCH(QList<int>, durations);
        QFETCH(int, row);
        StandardOtdrAppletData data(Singlemode);
        StandardOtdrAppletDataModel model;
        model.setAppletData(&data);
        model.durations()->setDurations(durations);
        data.setDuration(duration);
        QCOMPARE(model.duration().row(), row);
    }

    void unitsAndRangeCache()
    {
        auto otdr = rangedDevice();
        StandardOtdrAppletData data(Singlemode);
        StandardOtdrAppletDataModel model;
        model.setAppletData(&data);
        model.setDistanceUnits(QStringLiteral("km"));
        data.setDevice(otdr.get()); // the first pulse width, 10 ns
        QAbstractItemModelTester rangesTester(model.ranges(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The pulse width comes first because 10 km is offered only under 100 ns; the list for 10
        // ns ends at 2 km.
        data.setPulseWidth(100);
        data.setRange(10);
        QCOMPARE(model.range().data(Qt::EditRole).toFloat(), 10.0f);

        // A device change refills the cache: the shortest range of every pulse
        // width and unit, the current choice for the current pair.
        emit data.deviceChanged(otdr.get());
        QCOMPARE(model.readCachedRangeIndex().data(Qt::EditRole).toFloat(), 10.0f);
        data.setPulseWidth(10);
        // At the refill 100 ns was current, so that pair kept its 10 km instead of the shortest 5
        // km. The pair with 10 ns was not current and holds its shortest range, 0.5 km.
        QCOMPARE(model.readCachedRangeIndex().data(Qt::EditRole).toFloat(), 0.5f);
        data.setPulseWidth(100);

        // In feet, 5 km (16404 ft) is nearest to 20000 ft, kept in kilometres.
        data.setRange(5);
        model.setDistanceUnits(QStringLiteral("ft"));
        QCOMPARE(model.ranges()->objectName(), QStringLiteral("singlemode.ranges.ft"));
        QCOMPARE(data.range(), 6.096f);
        QCOMPARE(model.range().data(Qt::EditRole).toFloat(), 20000.0f);
        QCOMPARE(model.range().data().toString(), QStringLiteral("20000 ft"));
        // 7 km is about 22966 ft, which is 2966 ft from 20000 and 17034 ft from 40000. This reset
        // takes the nearest range even though it is shorter than the old one, unlike a change of
        // units.
        data.setRange(7);
        QCOMPARE(model.resetRangeToNearest().data(Qt::EditRole).toFloat(), 20000.0f);
        QCOMPARE(data.range(), 6.096f);
    }

    // A change of units keeps a range that reaches as far as the old one:
    // 2 km (6562 ft) is nearer 4000 ft than 20000 ft under 10 ns, but 4000 ft
    // would stop 0.8 km short. Back in kilometres the old range returns.
    void unitsKeepTheReach()
    {
        auto otdr = rangedDevice();
        // Adds 20000 ft to the choices under 10 ns, so that a range long enough for the old 2 km
        // exists beside the nearer but shorter 4000 ft.
        otdr->rangeLists[QStringLiteral("ft")] = {{10, {2000, 4000, 20000}}, {100, {20000, 40000}}};
        StandardOtdrAppletData data(Singlemode);
        StandardOtdrAppletDataModel model;
        model.setAppletData(&data);
        model.setDistanceUnits(QStringLiteral("km"));
        data.setDevice(otdr.get());
        data.setPulseWidth(10);
        data.setRange(2);
        QCOMPARE(model.range().data(Qt::EditRole).toFloat(), 2.0f);
        model.setDistanceUnits(QStringLiteral("ft"));
        QCOMPARE(model.range().data(Qt::EditRole).toFloat(), 20000.0f);
        QVERIFY(data.range() >= 2.0f);
        model.setDistanceUnits(QStringLiteral("km"));
        QCOMPARE(model.range().data(Qt::EditRole).toFloat(), 2.0f);
        QCOMPARE(data.range(), 2.0f);
        // Nothing reaches far enough: the longest there is.
        data.setPulseWidth(100);
        // 50 km is about 164042 ft, beyond both ranges offered in feet, so the choice falls back
        // to 40000 ft and the reach does shrink.
        data.setRange(50);
        model.setDistanceUnits(QStringLiteral("ft"));
        QCOMPARE(model.range().data(Qt::EditRole).toFloat(), 40000.0f);
    }

    void appletModelFollowsTheApplet()
    {
        auto otdr = rangedDevice();
        // Filled before install(), so that the applet finds the device; the wavelengths checked
        // further down come from it.
        installed = {otdr.get()};
        OtdrApplet applet{Settings(QStringLiteral("otdr.settings"))};
        new RecordingUi(&applet);
        applet.install();
        StandardOtdrAppletModel model;
        // Unbound: neutral.
        QCOMPARE(model.traces(), nullptr);
        QVERIFY(!model.wavelength().isValid());
        // Listening starts before the first change of units, so the count of 3 below includes the
        // one made while no applet was bound.
        QSignalSpy units(&model, SIGNAL(distanceUnitsChanged(QString)));
        model.setDistanceUnits(QStringLiteral("km"));

        model.setApplet(&applet);
        QAbstractItemModelTester headersTester(model.headers(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.current(), model.singlemode());
        QVERIFY(model.traceSelection());
        QItemSelectionModel* selection = model.traceSelection();
        // Setting the same applet again must keep the selection model object, or views already
        // attached to it would follow a stale one.
        model.setApplet(&applet);
        QCOMPARE(model.traceSelection(), selection);
        applet.setFiberMode(Multimode);
        QCOMPARE(model.current(), model.multimode());
        applet.setFiberMode(Singlemode);
        QCOMPARE(model.current(), model.singlemode());
        QCOMPARE(model.wavelengths()->toList(), (QList<int>{1310, 1550}));

        // The same units again still announce themselves.
        model.setDistanceUnits(QStringLiteral("km"));
        model.setDistanceUnits(QStringLiteral("km"));
        QCOMPARE(units.count(), 3);

        // Once connected to the list as the screens do, the first trace
        // becomes current; a second leaves it. Unconnected, nothing moves.
        auto* unlisted = new Trace;
        applet.traces()->append(unlisted);
        QCOMPARE(model.currentTrace(), nullptr);
        // Emptied so that the next trace appended is again the first of the list, this time with
        // the connection in place.
        applet.traces()->clear();
        // A connection by signature text is only checked at run time, hence the check of its
        // result.
        QVERIFY(connect(applet.traces(), SIGNAL(rowsInserted(QModelIndex,int,int)), &model,
                        SLOT(onTraceListRowsInserted(QModelIndex,int,int))));
        auto* first = new Trace;
        first->header()->setWavelength(1310);
        auto* second = new Trace;
        second->header()->setWavelength(1550);
        applet.traces()->append(first);
        QCOMPARE(model.currentTrace(), first);
        applet.traces()->append(second);
        QCOMPARE(model.currentTrace(), first);
        TraceHeaderListModel* headers = model.headers();
        QCOMPARE(headers->rowCount(), 2);
        // The header list has one row for each trace, in list order; the column is found by name,
        // so the test does not depend on the column order.
        QCOMPARE(headers->index(1, headers->columnOf("wavelength")).data().toString(), QStringLiteral("1550 nm"));
    }

    // The model accepts the abstract applet type and converts it itself. A failed conversion is
    // logged once and leaves the model unbound, with null or empty answers.
    void applicationWithoutOtdrApplet()
    {
        OtherOtdrApplet other;
        StandardOtdrAppletModel model;
        LogCapture log;
        model.setApplet(&other);
        QCOMPARE(log.startingWith(QStringLiteral("attempting to set applet to a type that cannot be converted to OtdrApplet  ")).size(),
                 1);
        QCOMPARE(model.applet(), nullptr);
        QCOMPARE(model.current(), nullptr);
        QCOMPARE(model.traceSelection(), nullptr);
        // headers() still returns a model here, only without rows and columns, so it can be used
        // without a null check.
        QCOMPARE(model.headers()->rowCount(), 0);
        QCOMPARE(model.headers()->columnCount(), 0);
        QCOMPARE(model.currentTrace(), nullptr);
    }
};

// Classes with Q_OBJECT are defined in this source file, so their generated code has to be
// included below.
CORVANE_TEST_MAIN(TestOtdrAppletModels)
#include "tst_otdrappletmodels.moc"

// A slice of the analysis grid (see grid/AnalysisGrid.h): fibres measured on
// the simulated module through the product's chain, processed and analysed
// as the OTDR applet does it, and held to the grid's checks: the end within
// a pulse length and a sample of the fibre's, nothing after it, no event
// but the end with a negative or no loss, the link loss within 0.3 dB of the
// fibre's, no "out of range" on a fibre that ends well inside the range.
// Every pulse width, short and long fibres, each end, echoes on and off, the
// saturating connector, and nothing plugged in, two seeds each. Run the whole
// grid with the program analysis-grid.

#include "AnalysisGrid.h"

#include "TestMain.h"

#include <QMap>

#include <cmath>
#include <memory>

using AnalysisGrid::Row;

Q_DECLARE_METATYPE(AnalysisGrid::Row)
Q_DECLARE_METATYPE(AnalysisGrid::LinkLoss)

namespace {

Row fibre(int pulseNs, int wavelength, float rangeKm, double lengthKm, double endDb, bool echoes, bool connector)
{
    Row row;
    row.pulseNs = pulseNs;
    row.wavelength = wavelength;
    row.rangeKm = rangeKm;
    row.lengthKm = lengthKm;
    row.endDb = endDb;
    row.echoes = echoes;
    row.connector = connector;
    return row;
}

Row nothingPlugged(int pulseNs, int wavelength, float rangeKm)
{
    Row row;
    row.pulseNs = pulseNs;
    row.wavelength = wavelength;
    row.rangeKm = rangeKm;
    row.connected = false;
    return row;
}

constexpr double None = AnalysisGrid::NaN;

} // namespace

class TestAnalysisGrid : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AnalysisGrid::Instrument> m_instrument;

private slots:
    void initTestCase()
    {
        m_instrument.reset(new AnalysisGrid::Instrument);
        QString error;
        QVERIFY2(m_instrument->open(&error), qPrintable(error));
    }

    void cleanupTestCase() { m_instrument.reset(); }

    void sliceOfTheGrid_data()
    {
        QTest::addColumn<Row>("row");
        const QVector<Row> rows = {
            // The 537 m fibre at 10 and 50 ns on the 2 km range, echoes on.
            fibre(10, 1310, 2, 0.537, -14, true, false),
            fibre(50, 1550, 2, 0.537, -21, true, false),
            // 150 m on the shortest range.
            fibre(10, 1550, 0.5f, 0.15, None, false, false),
            // 150 m with an open end on a longer range: the end's tail is
            // no fibre.
            fibre(10, 1310, 2, 0.15, -21, false, false),
            // A connector 215 m into a 537 m fibre: the fibre behind it
            // still shows the receiver's recovery to the end.
            fibre(10, 1310, 5, 0.537, -21, false, true),
            // A connector 60 m into a 150 m fibre: the receiver's recovery
            // from it stands above the backscatter before it up to the end.
            // Neither its loss nor the link's is measured, and neither reads
            // as a gain.
            fibre(10, 1310, 2, 0.15, -14, false, true),
            fibre(10, 1550, 2, 0.15, -14, false, true),
            // Behind the connector the backscatter holds for a short span
            // only, and its level there reads a little above the one
            // before it, within its noise: no gain, no loss told apart.
            fibre(50, 1550, 1, 0.537, -21, false, true),
            fibre(100, 1310, 2, 0.15, -14, false, true),
            // Behind the connector at 60 m the recovery holds to the 150 m
            // end, over a stretch too short to show that it still falls:
            // the link does not read a gain.
            fibre(50, 1310, 2, 0.15, -21, false, true),
            // An open end whose recovery outlasts the 1 km range: the trace
            // falls on, far more steeply than fibre, to the range's end
            // without reaching the noise; no fibre runs past the range.
            fibre(10, 1550, 1, 0.537, -14, false, true),
            fibre(100, 1310, 1, 0.537, -14, false, false),
            // A weak end at 500 ns: the trace falls at its pulse's trailing
            // edge, as the smoothing spreads it, which is no end without a
            // reflection after the reflective one.
            fibre(500, 1550, 5, 0.537, -45, false, true),
            // 2.5 km at 5 us on 20 km: the connector a pulse length past the
            // launch's dead zone stands only 0.6 dB above the backscatter at
            // the receiver's limit, and the line before it ends short of
            // its rise.
            fibre(5000, 1310, 20, 2.5, -14, false, true),
            // The same at 1 us on the 2 km range: the connector and the end
            // both drive the receiver to its limit, the end at about twice
            // the connector's distance.
            fibre(1000, 1310, 2, 1.2, -14, false, true),
            // At 1 us on the 10 km range the connector's tail runs into
            // the end's rise.
            fibre(1000, 1550, 10, 1.2, -21, false, true),
            // 537 m at 500 ns with echoes: the connector's echo stands just
            // before the end, whose rise ends its dead zone.
            fibre(500, 1310, 1, 0.537, -14, true, true),
            // An open end that drives the receiver to its limit: the
            // recovery stands above the backscatter before it and wanders on
            // its way into the noise; a bump of it is no reflection, the
            // stretch after the end no fibre.
            fibre(50, 1310, 100, 12.0, -14, false, false),
            // 150 m with an open end and echoes: the end's echo stands
            // inside the end's own recovery and is no fibre breaking off.
            fibre(50, 1310, 2, 0.15, -14, true, false),
            // A non-reflective end inside the connector's recovery, which
            // outlasts the fibre: the signal ends in the tail, the fibre
            // where the trace breaks off before it.
            fibre(50, 1310, 1, 0.537, None, false, true),
            // The same at 500 ns: the fibre behind the connector holds only
            // a few pulse lengths before it ends without a reflection.
            fibre(500, 1310, 1, 0.537, None, false, true),
            // 1.2 km at 5 us: the backscatter after the launch stands half a
            // dB under the receiver's limit, and the end's rise follows the
            // launch's pulse by less than a pulse length.
            fibre(5000, 1310, 5, 1.2, -21, false, false),
            // The same with the connector inside the launch and an open
            // end: the trace's fall a few samples into the end's pulse is
            // the end's own, and the end is its reflection.
            fibre(5000, 1310, 5, 1.2, -14, false, true),
            // 12 km at 5 us on 100 km: the noise past the end comes in
            // bursts, and the converter reads most of it as its lowest step;
            // neither is fibre going on behind the end.
            fibre(5000, 1310, 100, 12.0, -21, false, true),
            fibre(1000, 1550, 5, 0.537, -14, false, false),
            // A non-reflective end at 50 ns on 50 km: a burst of the noise
            // after the fall holds the signal on past it.
            fibre(50, 1310, 50, 6.0, None, false, false),
            // A non-reflective end at 10 and 100 ns: bursts of the noise
            // after the fall hold the running mean up for dozens of
            // samples, none of them far above the floor; the line the fall
            // is judged against ends on the backscatter, not in them.
            fibre(10, 1550, 5, 2.5, None, false, false),
            fibre(100, 1310, 50, 6.35, None, false, false),
            // The same at 5 us behind a connector at 1 km: the connector's
            // dead zone reaches past three pulse lengths before the signal's
            // end, and the fibre behind it holds its level up to where the
            // end's pulse begins to leave it.
            fibre(5000, 1310, 5, 2.5, None, false, true),
            // At 1 us a connector 215 m in follows the launch's dead zone by
            // less than a pulse length: the backscatter before it is read
            // there, not across the launch at the receiver's limit.
            fibre(1000, 1550, 1, 0.537, None, false, true),
            // At 500 ns a weak end lies 320 m behind the connector, two
            // pulse lengths past where the connector's echo would: it is no
            // echo.
            fibre(500, 1550, 1, 0.537, -45, false, true),
            // 12 km at 10 us: the connector at 4.8 km drives the receiver to
            // its limit less than a pulse length after the launch's dead
            // zone, with little backscatter before it.
            fibre(10000, 1310, 20, 12.0, -21, false, true),
            // 150 m at 500 ns on the shortest range: the end, within a few
            // pulse lengths of the launch, stands higher than it.
            fibre(500, 1310, 0.5f, 0.15, -14, false, false),
            // 12 km at 20 us: the receiver held at its limit over most of
            // the fibre, a little backscatter before the end.
            fibre(20000, 1310, 200, 12.0, -30, false, false),
            // Samples of 16 m behind a pulse of 10 m: the end rises within
            // one sample, which is where it lies, not the one before.
            fibre(100, 1550, 200, 40.0, -14, false, true),
            fibre(50, 1310, 200, 25.0, -21, true, false),
            // 6 km on the 50 km range at 100 ns and 1310 nm.
            fibre(100, 1310, 50, 6.0, -30, false, false),
            fibre(10, 1310, 10, 1.2, -45, false, false),
            fibre(50, 1310, 5, 2.5, None, false, true),
            fibre(10, 1550, 5, 2.5, -14, true, true),
            fibre(50, 1310, 10, 6.0, None, false, false),
            fibre(100, 1550, 10, 6.35, -14, true, true),
            fibre(500, 1310, 1, 0.537, -30, true, false),
            fibre(500, 1550, 20, 12.0, -45, true, true),
            fibre(1000, 1310, 50, 25.0, -14, false, true),
            fibre(1000, 1550, 200, 40.0, None, false, false),
            fibre(5000, 1550, 100, 60.0, None, false, false),
            fibre(10000, 1550, 200, 80.0, -21, true, false),
            fibre(20000, 1310, 100, 40.0, -14, true, true),
            fibre(20000, 1550, 200, 105.0, -30, false, false),
            // A trace of a few pulse lengths: a long pulse fills the fibre
            // from the launch on and holds the receiver at its limit, and
            // its recovery falls into the noise (see also
            // aFibreInsideTheLaunch).
            fibre(20000, 1310, 10, 0.537, None, false, false),
            // The same with the end's echo, at twice the fibre's length,
            // within a few pulse lengths of the launch's fall into the noise:
            // an echo is no fibre going on (at 10 us with a connector).
            fibre(20000, 1550, 100, 6.35, -14, true, false),
            fibre(10000, 1550, 5, 0.537, None, true, true),
            // 1.2 km at 20 us: the trace stands above the noise for the
            // pulse and the fibre, half a pulse length longer than the
            // launch alone would; a fibre is connected, and the link shows
            // no loss rather than an end at the start's none.
            fibre(20000, 1310, 10, 1.2, None, false, false),
            // 150 m at 500 ns on 2 km, and 537 m at 1 us on 5 km with the
            // connector: the trace's first noise block holds its fall into
            // the noise, and reads dBs of noise, but the end's rise out of
            // the backscatter far above it is no noise.
            fibre(500, 1310, 2, 0.15, -30, false, false),
            fibre(1000, 1550, 5, 0.537, -14, false, true),
            // 150 m at 1 us: the end's reflection drives the receiver to its
            // limit a pulse length after a launch that stays under it, and
            // is no launch.
            fibre(1000, 1310, 0.5f, 0.15, -30, false, false),
            fibre(1000, 1310, 2, 0.15, -30, true, false),
            // A connector (at 10 us) or an end (at 5 us) that drives the
            // receiver to its limit little above the backscatter, a few
            // samples past the launch's dead zone: the trace bends near the
            // limit as much as the noise block reads, but only a reflection
            // reaches the limit.
            fibre(10000, 1310, 100, 12.0, None, false, true),
            fibre(5000, 1310, 20, 1.2, -14, false, true),
            // The same connector rising only tenths of a dB out of the
            // backscatter just past the launch's dip: the samples it holds
            // at the limit are no backscatter the link's start is read from.
            fibre(10000, 1310, 100, 12.0, -21, false, true),
            // 150 m at 500 ns on 2 km: less than half a pulse of backscatter
            // lies between the launch's dead zone and the end, and gives the
            // link's loss.
            fibre(500, 1550, 2, 0.15, -21, true, false),
            // At 1 us on 0.5 km the launch's pulse covers 100 m of the
            // 150 m: the few dozen samples after its dead zone give the loss
            // where they fall like fibre.
            fibre(1000, 1550, 0.5f, 0.15, -30, true, false),
            // At 5 and 10 us the backscatter between the launch's dead zone
            // and the end stands only tenths of a dB under the receiver's
            // limit, and gives the loss: the 6 km fibre's echo at 12 km, the
            // connector hidden in the launch.
            fibre(10000, 1550, 100, 6.0, -14, true, true),
            fibre(10000, 1310, 100, 6.0, -21, false, false),
            fibre(5000, 1550, 5, 1.2, -30, false, false),
            // 150 m at 500 ns and 1 us: the end lies within the dead zone of
            // the launch (or of the connector merged into it), and after it
            // the receiver's recovery falls into the noise, or on to the end
            // of the short range, more steeply than any fibre. None of it is
            // fibre; the end's echo on the way changes nothing.
            fibre(1000, 1310, 2, 0.15, -21, true, false),
            fibre(1000, 1310, 0.5f, 0.15, None, false, true),
            fibre(500, 1310, 0.5f, 0.15, None, true, true),
            // The recovery wanders about its course and holds a level over
            // tens of metres, as fibre would: at 500 ns on 2 km that spans a
            // pulse length.
            fibre(500, 1550, 2, 0.15, None, true, true),
            // At 5 us on 2.5 km the connector at 1 km merges into the
            // launch's dead zone, which then reaches past three pulse
            // lengths before the signal's end: the line before the fall is
            // drawn over the fibre behind it.
            fibre(5000, 1550, 5, 2.5, None, false, true),
            // At 1 us on 1 km the noise block that holds a non-reflective
            // end at 537 m reads dBs of noise: the fall is judged against
            // the noise about the line before it, or the end is read far
            // down the pulse's trailing edge, with the link's loss.
            fibre(1000, 1310, 1, 0.537, None, true, true),
            // Backscatter within half a dB of the limit after the launch's
            // plateau, where the first noise block holds the floor: that
            // block's noise made it part of the limit, and the link's loss
            // none or the end's (at 5 us on 20 km, 1550 nm), or the end the
            // place the loss is read from (10 us, 6 km; 500 ns with the
            // connector). Read as backscatter, the end's echo with the
            // connector is an echo still, its source clear of the launch.
            fibre(5000, 1550, 20, 1.2, -30, false, false),
            fibre(5000, 1550, 20, 1.2, -14, true, true),
            fibre(10000, 1310, 100, 6.0, -45, false, false),
            fibre(500, 1310, 2, 0.15, -45, false, true),
            // At 10 us the smoothing carries the launch's plateau on over
            // the backscatter's first tenths of a dB below it: the line
            // before the first candidate is drawn after that, or a -61 dB
            // reflection stands in the fibre.
            fibre(10000, 1550, 20, 12.0, -45, true, true),
            // At 10 ns the receiver's recovery from a -21 dB end behind a
            // connector comes down to the backscatter's level 90 m on and
            // falls 10 dB over 300 m, wandering: a wander held a level over
            // the last few pulse lengths, as fibre breaking off would, and
            // the end read 0.4 km late with a loss of 12 dB.
            fibre(10, 1550, 1, 0.537, -21, false, true),
            // At 20 us on 10 km the launch's pulse fills 1.2 km of fibre and
            // drops into the noise at once, where a burst a few samples on
            // (or just before the smoothed trace reaches the noise) read as
            // a reflection: the end was taken there, 2.4 km late.
            fibre(20000, 1550, 10, 1.2, -45, false, false),
            // 150 m with a connector at 60 m that drives the receiver past
            // its limit: its recovery outlasts the 90 m of fibre behind it,
            // and the fibre's end is the backscatter leaving the sum within
            // a pulse length. Read as the recovery's course, the end was the
            // connector or beyond the range.
            fibre(10, 1310, 0.5f, 0.15, None, false, true),
            fibre(100, 1310, 0.5f, 0.15, None, true, true),
            // The same 150 m with an open end and its echo, at 50 and 100 ns
            // on 2 km: the end's recovery falls by 25 dB a km, and the echo
            // rides on it 150 m on. The echo's pulse lifted the level the
            // recovery seemed to hold, the connector's recovery just before
            // the end passed for fibre ten times as steep as any, and the
            // end was read 0.2 to 0.6 km late. The connector's recovery
            // lifts the backscatter before the end above the launch's: the
            // link seemed to gain, and gave that as its loss.
            fibre(50, 1550, 2, 0.15, -14, true, true),
            fibre(100, 1550, 2, 0.15, -14, true, true),
            // 537 m at 10 ns on 1 km: past the end the converter reads half
            // the quiet floor at its bottom, and the noise comes in bursts of
            // a few samples. The noise blocks' robust spread read next to
            // none, the noise held the signal up to the range's end, and its
            // bursts were reflections, the end 0.2 to 0.4 km late.
            fibre(10, 1310, 1, 0.537, None, false, false),
            nothingPlugged(10, 1310, 0.5f),
            nothingPlugged(10, 1310, 100),
            nothingPlugged(1000, 1550, 20),
            nothingPlugged(20000, 1550, 20),
            // A long pulse on the shortest range it is offered with leaves
            // under three pulse lengths of samples, too few for a fibre's
            // end; the launch's fall into the noise shows nothing is there.
            nothingPlugged(5000, 1310, 1),
            nothingPlugged(10000, 1550, 2),
            nothingPlugged(20000, 1310, 5),
        };
        for (const Row& row : rows) {
            for (quint64 seed : {1, 2}) {
                Row seeded = row;
                seeded.seed = seed;
                QTest::newRow(qPrintable(seeded.name())) << seeded;
            }
        }
        // Rows whose noise shows the fault at one seed only.
        const QVector<QPair<Row, quint64>> seededRows = {
            // At 500 ns on 0.5 km, the receiver's dip after the connector's
            // pulse at the limit, and the fall at the end after the fibre
            // behind it, read as the recovery from the launch: the fibre
            // behind comes back far above the recovery's course, and is no
            // echo.
            {fibre(500, 1550, 0.5f, 0.15, -45, false, true), 4},
            // At 500 ns on 0.5 km the recovery after the connector merged
            // into the launch wanders about its course: against the fibre's
            // line carried from it, a wander read as a reflection, and the
            // recovery as fibre going on to the range's end.
            {fibre(500, 1550, 0.5f, 0.15, None, false, true), 2},
            // The same 150 m at 50 ns.
            {fibre(50, 1310, 0.5f, 0.15, None, false, true), 1},
            // At 10 ns the connector's recovery lifts the 90 m of fibre
            // behind it by 3.5 dB: read across it, the connector gained that
            // much.
            {fibre(10, 1550, 2, 0.15, -21, false, true), 2},
            // 150 m at 10 ns, a -45 dB end 90 m behind the connector: the
            // connector's echo, halfway, lifted the noise the end's peak was
            // held against, and the end was read at the connector.
            {fibre(10, 1310, 0.5f, 0.15, -45, true, true), 1},
            // The same without the echo: the end's peak rises over two
            // samples, and the line before the second took in the first.
            {fibre(10, 1310, 0.5f, 0.15, -45, false, true), 2},
            // At 10 ns and 1550 nm the connector's recovery falls before the
            // end at the 10 dB a km bound: the end's fall into the noise,
            // held to twice that, read as fibre going on, the end 0.2 km late.
            {fibre(10, 1550, 0.5f, 0.15, -14, true, true), 1},
            // 537 m at 50 ns on 5 km: the connector's echo shortened the
            // stretch its loss was read over to the recovery's wander, which
            // read as a gain 40 m before the echo.
            {fibre(50, 1310, 5, 0.537, -14, true, true), 1},
            // The same at another seed: over the spans of one pass the echo
            // read a loss of its own and was taken for a reflection; over
            // the next its spans read a gain, kept as its loss.
            {fibre(50, 1310, 5, 0.537, -14, true, true), 8},
            // 12 km at 100 ns, non-reflective end: past the fall the
            // converter reads the quiet floor at its bottom between bursts
            // of a few samples. A burst 80 m on stood 18 dB over the line at
            // the bottom before it and was taken for the end's reflection,
            // the fall before it for a 33 dB splice.
            {fibre(100, 1550, 20, 12.0, None, false, false), 8},
            // The same on 100 km: the bursts held the signal's end 1.7 km
            // past the fall, the line before it lay in the noise, and the
            // fibre was read as running on beyond what the pulse reaches.
            {fibre(100, 1550, 100, 12.0, None, false, false), 4},
            // Non-reflective ends of long fibres at 50 and 100 ns: the line
            // the fall is held against, drawn over 16 samples, was carried
            // to it with its slope's noise, and a dip of the noise two
            // samples before the fall was read as the end, 10 to 33 m early.
            {fibre(50, 1550, 100, 40.0, None, false, false), 7},
            {fibre(100, 1550, 100, 60.0, None, false, false), 5},
            // 537 m at 10 ns behind a connector, a -45 dB end: where the
            // trace is quiet, the end's first rising sample stood just short
            // of the least height, and the noise the next one was held
            // against, of each sample less its neighbours' mean, took in
            // that first sample and read ten times as high. The end's
            // reflection was missed, the end read 2 m late, and the link
            // loss 0.4 dB low.
            {fibre(10, 1550, 1, 0.537, -45, false, true), 2},
            // 150 m at 500 ns on 0.5 km, a -30 dB end and its echo: the
            // echo's pulse, left out of the pieces the trace past the end is
            // judged by, took two of the four, too few to judge by. The end
            // was read at the echo, 0.3 km.
            {fibre(500, 1550, 0.5f, 0.15, -30, true, false), 3},
            // 150 m at 50 ns: the connector's recovery lifts the fibre
            // behind it by half a dB, less than a join of unlike fibres may
            // gain, and the connector read a loss of -0.49 dB. After a
            // reflection that drove the receiver to its limit no gain is
            // read across it.
            {fibre(50, 1310, 0.5f, 0.15, -14, false, true), 3},
            // 60 km at 10 us on 100 km, the connector and its echo: a bend
            // of the smoothed backscatter 2 km before the end, above the
            // line before it for a few samples, was read as a reflection.
            // Its loss could not be measured that close to the end ("nan"),
            // and neither could the link's.
            {fibre(10000, 1310, 100, 60.0, -21, true, true), 2},
            // 6.35 km at 10 and 20 us on 100 km, a -14 dB end and its echo:
            // the pulse fills the fibre from the launch on and holds the
            // receiver at its limit past the end, then the trace falls into
            // the noise, which the receiver's recovery lifts. At 20 us the
            // echo at 12.7 km within the stretch the fall is judged by kept
            // that stretch from reading as noise; at 10 us the echo, with
            // no reflection before it to be the echo of, was read as the
            // end. The end read at 12.5-14.9 km, the link loss 100-240 dB.
            {fibre(20000, 1550, 100, 6.35, -14, true, false), 9},
            {fibre(10000, 1550, 100, 6.35, -14, true, false), 9},
            // 150 m behind a connector at 60 m that drives the receiver past
            // its limit, non-reflective end, at 50 and 100 ns: the fibre's
            // backscatter is most of the trace before the end, and the
            // recovery left after it falls steeply in dB. Held against the
            // recovery's bends in dB, the 3 dB fall at the end read as its
            // wander: the end was read at the connector, or the recovery as
            // fibre to 0.4 km with a 12 dB loss at the connector.
            {fibre(50, 1310, 2, 0.15, None, false, true), 2},
            {fibre(100, 1550, 0.5f, 0.15, None, false, true), 10},
            // 537 m at 10 ns, the connector at 215 m: its recovery's wander
            // held a level for 25 m and dropped 0.2 dB, 200 m on, while the
            // trace after it still fell at 4 dB a km. The drop read as a
            // splice, the level before it as a gain across the connector,
            // and the connector's loss as "nan".
            {fibre(10, 1550, 1, 0.537, -14, false, true), 8},
            // The same 150 m at 50 ns, where the recovery left after the end
            // is a third of the fall: a fall of the backscatter's size that
            // takes away twice what is left, after a reflection the trace
            // behind reads as fibre going on, was still held against the
            // wander's worst bend of that third (three times it). The end
            // was read 0.25 km late with a 13 dB loss at the connector, or
            // the recovery as fibre running past the 0.5 km range.
            {fibre(50, 1310, 2, 0.15, None, false, true), 3},
            {fibre(50, 1550, 0.5f, 0.15, None, false, true), 7},
            // 1.2 km at 100 ns on 10 km, non-reflective end: 0.6 km past the
            // fall into the noise, bursts of it held the running mean above
            // the floor over a stretch as long as the signal's, after as
            // long a stretch below. The signal was taken to end there, the
            // fall read as a 33 dB splice, and the end 0.67 km late.
            {fibre(100, 1310, 10, 1.2, None, false, false), 6},
            // The same 150 m at 10 ns: the trace holds next to no noise, and
            // the end's 0.9 dB fall stands clear of the recovery's worst bend
            // over the span (0.5 dB). It was held against the noise of window
            // means as the whole trace reads them, which on a recovery holds
            // its wander again: 0.35 dB, thirty times the samples' own. The
            // end was read at the connector.
            {fibre(10, 1550, 0.5f, 0.15, None, false, true), 2},
            // The same 150 m at 50 ns on 2 km, where the trace behind the
            // connector reads as fibre going on: the end's fall leaves a
            // third of the backscatter before the connector, which no fibre
            // going on does, but takes away 1.8 times that, short of twice.
            // The end was read 0.32 km late with a 14 dB connector loss.
            {fibre(50, 1550, 2, 0.15, None, false, true), 4},
            // 2.5 km at 50 ns, a -21 dB end that drives the receiver to its
            // limit: 60 m on, the recovery's wander climbed back to within
            // 0.3 dB of the backscatter's level, after dipping 1.7 dB below
            // it, and then fell 3 dB. That read as fibre holding its level
            // and breaking off: no end, the end's reflection a 10.9 dB loss,
            // and the fibre "Out Of Range" 0.3 km on.
            {fibre(50, 1310, 5, 2.5, -21, false, false), 9},
        };
        for (const auto& [row, seed] : seededRows) {
            Row seeded = row;
            seeded.seed = seed;
            QTest::newRow(qPrintable(seeded.name())) << seeded;
        }
    }

    void sliceOfTheGrid()
    {
        QFETCH(Row, row);
        // A row of the grid: the pulse offered on the range.
        QVERIFY(m_instrument->offers().ranges(row.pulseNs).contains(row.rangeKm));
        const AnalysisGrid::Measurability measurability = m_instrument->measurability(row);
        QVERIFY2(measurability.measurable, qPrintable(measurability.error));
        row.linkLoss = measurability.linkLoss;
        const AnalysisGrid::Outcome outcome = m_instrument->run(row);
        QStringList failures;
        for (const AnalysisGrid::Failure& f : outcome.failures)
            failures.append(QStringLiteral("%1: %2").arg(f.kind, f.text));
        QVERIFY2(outcome.held(), qPrintable(failures.join(QStringLiteral("; ")) + QStringLiteral(" | ") + outcome.read));
    }

    // What the noise-free trace shows of the link's loss, which the grid
    // holds the link loss to: at 20 us the receiver stays at its limit over
    // the first kilometres of backscatter, and a connector there shows
    // nothing; a short fibre inside the launch shows no backscatter at all.
    void linkLossTheTraceShows_data()
    {
        using AnalysisGrid::LinkLoss;
        QTest::addColumn<Row>("row");
        QTest::addColumn<LinkLoss>("shown");
        QTest::newRow("537 m at 10 ns, connector") << fibre(10, 1310, 2, 0.537, -14, false, true) << LinkLoss::Shown;
        QTest::newRow("12 km at 1 us, connector") << fibre(1000, 1550, 20, 12.0, -21, false, true) << LinkLoss::Shown;
        QTest::newRow("12 km at 20 us") << fibre(20000, 1310, 50, 12.0, -14, false, false) << LinkLoss::Shown;
        QTest::newRow("12 km at 20 us, connector at 4.8 km")
            << fibre(20000, 1310, 50, 12.0, -14, false, true) << LinkLoss::ConnectorHidden;
        QTest::newRow("537 m at 20 us") << fibre(20000, 1310, 10, 0.537, None, false, false) << LinkLoss::NotShown;
    }
    void linkLossTheTraceShows()
    {
        QFETCH(Row, row);
        QFETCH(AnalysisGrid::LinkLoss, shown);
        const AnalysisGrid::Measurability measurability = m_instrument->measurability(row);
        QVERIFY2(measurability.error.isEmpty(), qPrintable(measurability.error));
        QCOMPARE(int(measurability.linkLoss), int(shown));
    }

    // A long pulse that fills a short fibre holds the receiver at its limit
    // from the launch to where the pulse leaves the fibre, and the trace
    // drops from there into the noise or along the receiver's recovery; the
    // end's echo may stand further on. The end is read within a pulse
    // length, the echo is no end, and with no backscatter to read between
    // the launch and the end the link's loss is not given (it read tens of
    // dB below zero, or the analysis refused the trace). On the shortest
    // range that holds the fibre too, and with a connector inside it. The
    // grid finds no stretch of backscatter on the noise-free trace either.
    void aFibreInsideTheLaunch_data()
    {
        QTest::addColumn<Row>("row");
        QTest::newRow("6 km at 20 us on 100 km") << fibre(20000, 1310, 100, 6.0, -14, true, false);
        QTest::newRow("537 m at 10 us on 20 km") << fibre(10000, 1310, 20, 0.537, -14, true, false);
        QTest::newRow("1.2 km at 10 us on 20 km, connector") << fibre(10000, 1310, 20, 1.2, -21, true, true);
        QTest::newRow("6.35 km at 20 us on 20 km, connector") << fibre(20000, 1550, 20, 6.35, -30, false, true);
        QTest::newRow("537 m at 5 us on 2 km") << fibre(5000, 1310, 2, 0.537, -21, false, false);
        QTest::newRow("1.2 km at 10 us on 5 km") << fibre(10000, 1550, 5, 1.2, -14, true, false);
    }
    void aFibreInsideTheLaunch()
    {
        QFETCH(Row, row);
        const AnalysisGrid::Measurability measurability = m_instrument->measurability(row);
        QVERIFY2(measurability.measurable, qPrintable(measurability.error));
        QCOMPARE(int(measurability.linkLoss), int(AnalysisGrid::LinkLoss::NotShown));
        row.linkLoss = measurability.linkLoss;
        for (quint64 seed : {1, 2}) {
            row.seed = seed;
            const AnalysisGrid::Outcome outcome = m_instrument->run(row);
            QVERIFY2(outcome.held(), qPrintable(outcome.read));
            QVERIFY2(outcome.read.contains(QStringLiteral("link loss nan dB")), qPrintable(outcome.read));
        }
    }

    // At 20 us on 1310 nm the controller raises the APD's bias on every
    // acquisition whose scan count falls below the one before and lowers it
    // again on the next: the same fibre reads 0.2 dB higher after a scan on
    // a shorter range. On the raised trace of 60 km, a bend of the smoothed
    // backscatter 1 km before the end stood 0.019 dB above the line before
    // it, as high as a reflection must stand at 20 us, and was taken for the
    // end's reflection: the end read at 59.05 km with a reflectance of
    // -53 dB, the link loss 0.3 dB low. The grid holds the bias by the
    // seed, whatever the scans before: odd seeds at the raised one.
    void eitherApdBias_data()
    {
        QTest::addColumn<Row>("row");
        QTest::newRow("60 km at 20 us, non-reflective end") << fibre(20000, 1310, 200, 60.0, None, false, false);
        QTest::newRow("60 km at 20 us, -30 dB end, connector") << fibre(20000, 1310, 200, 60.0, -30, true, true);
    }
    void eitherApdBias()
    {
        QFETCH(Row, row);
        const AnalysisGrid::Measurability measurability = m_instrument->measurability(row);
        QVERIFY2(measurability.measurable, qPrintable(measurability.error));
        row.linkLoss = measurability.linkLoss;
        QMap<quint64, quint16> biases;
        for (quint64 seed : {9, 8, 9}) {
            row.seed = seed;
            const AnalysisGrid::Outcome outcome = m_instrument->run(row);
            QVERIFY2(!biases.contains(seed) || biases.value(seed) == m_instrument->lastApdBias(),
                     "the same seed ran at another bias");
            biases.insert(seed, m_instrument->lastApdBias());
            QVERIFY2(outcome.held(), qPrintable(QStringLiteral("seed %1: ").arg(seed) + outcome.read));
        }
        QVERIFY2(biases.value(9) > biases.value(8), "the odd seed did not run at the raised bias");
    }

};

CORVANE_TEST_MAIN(TestAnalysisGrid)
#include "tst_analysisgrid.moc"

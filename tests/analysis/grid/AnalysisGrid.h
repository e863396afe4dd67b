#pragma once
// Thread: the main thread of the program or test that runs the grid. The
// simulated module registers itself process-wide as "sim:otdr0": one
// instrument per process.

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <limits>
#include <memory>

namespace Corvane {
class Trace;
}

/**
 * The event analysis over the grid of what the instrument offers, measured
 * through the whole chain: the simulated OTDR module with its shipped
 * receiver (recovery tail, noise), calibrated as the OTDR device plug-in
 * calibrates it from its shipped defaults, scanned by the product's
 * controller and manual scanner with the device's processing, the OTDR
 * applet's trend filter and analysis plug-in (with the applet's thresholds),
 * and the link figures of the trace.
 *
 * Shared by the program analysis-grid (the whole grid) and the test
 * tst_analysisgrid (a slice of it).
 */
namespace AnalysisGrid {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// The saturating connector inside the fibre: where (a share of the
/// length), its loss and its reflectance.
constexpr double ConnectorShare = 0.4;
constexpr double ConnectorLossDb = 0.5;
constexpr double ConnectorReflectanceDb = -20.0;
/// The applet's default duration of a test.
constexpr float DurationS = 10.0f;
/// How far the link loss may lie from the fibre's.
constexpr double LinkLossToleranceDb = 0.3;
/**
 * A fibre's end is measurable when the backscatter that reaches it stands
 * this far above the trace's noise floor (the rms of one sample of a noisy
 * scan, as the device's processing states it in the header): a linear
 * signal-to-noise ratio of 10 in one sample, before any averaging or
 * smoothing. The backscatter is read on a noise-free scan of the same
 * set-up, clear of the end's fall (two pulse lengths and four samples before
 * the end) and carried to the end by the fibre's attenuation; a fibre too
 * short to leave that much clear of the launch (four pulse lengths and four
 * samples) is read at the trace's highest level over it.
 */
constexpr double MeasurableMarginDb = 5.0;

/**
 * How the link's loss shows on a fibre's noise-free trace. The receiver
 * shows the fibre's backscatter as it is where it stands clear of its
 * limit and of any recovery from a reflection, outside the launch's and the
 * connector's pulses and before the end; a level is read from a stretch of
 * at least a pulse length and LinkStretchSamples samples. A long pulse may
 * hold the receiver at its limit over the first kilometres of a fibre, or
 * over all of a short one: a connector under that stretch changes nothing
 * the trace shows, and with no stretch at all the trace shows no loss.
 */
enum class LinkLoss {
    Shown,           ///< stretches on both sides of the connector (if any)
    ConnectorHidden, ///< stretches after the connector only
    NotShown,        ///< no stretch after the connector, or none at all
};
constexpr int LinkStretchSamples = 8;

/// One measurement of the grid.
struct Row
{
    int pulseNs = 0;
    int wavelength = 0;
    float rangeKm = 0.0f;
    /// The longer of the two ranges a fibre is measured on.
    bool longRange = false;
    /// False: nothing is plugged into the front connector.
    bool connected = true;
    double lengthKm = 0.0;
    /// The end's reflectance; NaN for a non-reflective end.
    double endDb = NaN;
    bool echoes = false;
    /// The saturating connector at ConnectorShare of the length.
    bool connector = false;
    quint64 seed = 1;
    /// What the noise-free trace shows of the link's loss (see
    /// Instrument::measurability()).
    LinkLoss linkLoss = LinkLoss::Shown;

    /// The parameters as key=value words, the keys --filter takes.
    QString name() const;
    /// The fibre's loss from the launch to the end: attenuation x length
    /// and the connector's loss.
    double fibreLossDb() const;
    /// Where the end lies: the length, or the launch without a fibre.
    double endKm() const { return connected ? lengthKm : 0.0; }
};

/// What a row held against: one kind ("end place", "link loss", ...) and
/// what was read.
struct Failure
{
    QString kind;
    QString text;
};

struct Outcome
{
    QVector<Failure> failures;
    /// The end, the link loss and the events as read.
    QString read;
    bool held() const { return failures.isEmpty(); }
};

/// Whether a set-up's end stands clear of the noise, and the levels read.
struct Measurability
{
    bool measurable = false;
    /// The module's configuration refuses the set-up: the scan does not
    /// start (error holds the configuration's errors).
    bool refused = false;
    double levelDb = NaN; ///< the backscatter before the end, noise-free
    double floorDb = NaN; ///< the noise floor of one sample
    LinkLoss linkLoss = LinkLoss::Shown;
    QString error;        ///< non-empty when the scans failed
};

/// The grid's dimensions; every value is one row each.
struct Dimensions
{
    QVector<int> pulses{10, 50, 100, 500, 1000, 5000, 10000, 20000};
    QVector<int> wavelengths{1310, 1550};
    QVector<double> lengthsKm{0.15, 0.537, 1.2, 2.5, 6.0, 6.35, 12.0, 25.0, 40.0, 60.0, 80.0, 105.0};
    QVector<double> endsDb{-14.0, -21.0, -30.0, -45.0, NaN};
    int seeds = 10;
};

/// Rows kept by --filter: per key, the values accepted (any of them).
class Filter
{
public:
    /// Adds "key=value[,value...]"; false with the reason for an unknown
    /// key or a value that cannot be read.
    bool add(const QString& clause, QString* error);
    bool accepts(const Row& row) const;
    bool isEmpty() const { return m_allowed.isEmpty(); }
    static QStringList keys();

private:
    QHash<QString, QStringList> m_allowed;
};

/// The ranges, resolutions and pulse widths the OTDR device offers, read
/// from its shipped defaults by the device itself.
class Offers
{
public:
    Offers();
    ~Offers();
    bool load(const QString& defaultsFile, QString* error);
    /// load() with the defaults the OTDR device plug-in ships.
    bool loadShipped(QString* error);
    /// The ranges (km) offered with @p pulseNs in single-mode, shortest first.
    QList<float> ranges(int pulseNs) const;
    /// The resolution the applet selects for the pulse and range.
    float resolution(int pulseNs, float rangeKm) const;
    QList<int> pulseWidths() const;
    QList<int> wavelengths() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// Rows that share everything but the end, the echoes and the seed: one
/// measurability decision for all of them.
struct Group
{
    Row setup; ///< non-reflective end, echoes off, seed 1
    QVector<Row> rows;
    /// A rough cost, for dealing groups out to workers.
    double cost = 0.0;
};

struct Plan
{
    QVector<Group> groups;
    /// Rows left out before any scan, by reason.
    QMap<QString, int> dropped;
    int rowCount() const;
};

/// The fibre rows and the rows without a fibre that @p filter keeps.
Plan plan(const Offers& offers, const Dimensions& dimensions, const Filter& filter);

/// The shortest offered range that holds a fibre of @p lengthKm with room
/// for the pulse; 0 for none.
float shortRange(const QList<float>& offered, double lengthKm, int pulseNs);
/// A range at least four times @p shortKm (the longest offered when none
/// is), 0 for none.
float longRange(const QList<float>& offered, float shortKm);

/// The simulated instrument and the applet's processing, one per process.
class Instrument
{
public:
    Instrument();
    ~Instrument();

    /// Wires module, channel, calibrated controller, device, scanner, trend
    /// filter and analyzer; false with the step that failed.
    bool open(QString* error);
    const Offers& offers() const;

    enum class Stage {
        NoiselessScan, ///< the scan of the fibre without the receiver's noise
        SteadyScan,    ///< the same with a receiver that recovers at once
        Scan,          ///< the scan alone
        Analysis,      ///< scan, trend filter and analysis
    };
    /// Measures @p row into @p trace as the applet does, up to @p stage;
    /// false with the reason.
    bool measure(const Row& row, Corvane::Trace* trace, QString* error, Stage stage = Stage::Analysis);
    /// Whether the set-up scans at all and the end of @p setup's fibre
    /// stands clear of the noise (without a fibre: whether it scans), and
    /// what its noise-free trace shows of the link's loss.
    Measurability measurability(const Row& setup, double marginDb = MeasurableMarginDb);
    /// Whether the module's configuration refused the last measure().
    bool lastRefused() const;
    /// The APD bias the module's last acquisition ran at. Where the
    /// controller raises it for every other acquisition (by the scan counts
    /// of the scans before), measure() holds it instead: rows with an odd
    /// seed are analysed at the raised bias, the rest and the noise-free
    /// scans at the other.
    quint16 lastApdBias() const;
    /// Measures and checks one row.
    Outcome run(const Row& row);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// What the noise-free trace @p clean of @p row, and @p steady of the same
/// with a receiver that recovers at once, show of the link's loss.
LinkLoss linkLossShown(const Row& row, const Corvane::Trace& clean, const Corvane::Trace& steady);

/// The checks of one analysed trace of @p row. Where the trace shows the
/// link's loss, it is read within LinkLossToleranceDb of the fibre's (less a
/// hidden connector's); where it does not, a loss given is one of the two.
/// A connector with no backscatter shown on one side may have no loss.
Outcome check(const Row& row, const Corvane::Trace& trace);

/// One line per event: kind, place, loss, reflectance.
QString describeEvents(const Corvane::Trace& trace);

} // namespace AnalysisGrid

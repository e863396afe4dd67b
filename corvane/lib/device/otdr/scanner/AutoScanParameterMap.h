#pragma once
// Thread: made and filled on the GUI thread; a run (reset, test
// configurations, evaluations) goes on in the scan thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/otdr/scanner/AbstractAutoScanParameterMap.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QString>

namespace Corvane {

class OtdrResolutionMapper;

/**
 * Chooses range, pulse width and resolution from short test scans: each
 * test scan measures where the fibre ends and how far its end stands above
 * the noise; while the end lies closer than a quarter of the test range the
 * next test range and pulse width follow from it; once it lies far enough
 * out, the pulse width comes from the candidates, the range from the
 * candidate ranges in the distance units and the resolution from the
 * resolution table.
 *
 * Units: ranges and fibre length in km (candidate ranges in the unit they
 * are stored under), pulse widths in ns, resolution in m, heights in dB (5
 * log10 units).
 *
 * The candidates, the distance units and the mapper are read and written
 * under a lock. A run takes the distance units once, at its reset, so a
 * change from the GUI thread during a run applies to the next run.
 */
class CORVANE_EXPORT AutoScanParameterMap : public AbstractAutoScanParameterMap
{
    Q_OBJECT

public:
    explicit AutoScanParameterMap(QObject* parent = nullptr);
    ~AutoScanParameterMap() override;

    float range() const override;
    int pulseWidth() const override;
    /// From the resolution table; 1.0 without one.
    float resolution() const override;
    bool buildConfiguration(AbstractOtdrConfiguration* configuration) override;
    bool generateMapping(const QVector<quint32>& samples, const AbstractOtdrConfiguration* configuration) override;
    void resetMapping() override;

    /// Pulse width for the measurement (and the next test scan) from the
    /// fibre length and the height of its end above the noise.
    virtual float calculatePulseWidth();
    /// The first candidate range of the run's distance units beyond 1.25
    /// times the fibre length, else the last, in km; NaN without candidates.
    virtual float calculateRange();
    /// As calculateRange(), from the "km" candidates of @p pulseWidth (or of
    /// the next longer candidate pulse width); NaN without candidates.
    virtual float calculateTestRange(int pulseWidth);
    virtual float calculateTestPulseWidth();

    /// An empty list removes the entry.
    void setRanges(int pulseWidth, const QString& unit, const QList<float>& ranges);
    QList<float> ranges(int pulseWidth, const QString& unit) const;
    void setPulseWidths(const QList<int>& pulseWidths);
    QList<int> pulseWidths() const;
    void setResolutionMapper(OtdrResolutionMapper* mapper);
    OtdrResolutionMapper* resolutionMapper() const;
    QString distanceUnits() const;
    /// Half the largest candidate range ever set, km.
    float maximumTestRange() const;
    int testScanCount() const { return m_testScanCount; }

    void setHeightAboveNoiseFloor(float height) { m_heightAboveNoiseFloor = height; }
    float heightAboveNoiseFloor() const { return m_heightAboveNoiseFloor; }
    void setRange(float kilometres) { m_range = kilometres; }
    void setPulseWidth(float nanoseconds) { m_pulseWidth = nanoseconds; }

public slots:
    void setDistanceUnits(const QString& distanceUnits);

private:
    /// The pulse width for the fibre length; logs the partition when asked.
    float pulseWidthForLength(bool logPartition);
    /// The first entry beyond 1.25 L (the last excluded), else the last,
    /// each times @p factor; NaN for an empty list.
    float chooseRange(const QList<float>& candidates, float factor) const;

    mutable QMutex m_mutex; // guards the candidates, the units and the mapper
    QString m_distanceUnits;
    float m_distanceFactor = 1; // km per distance unit
    QHash<QPair<int, QString>, QList<float>> m_ranges;
    QList<int> m_pulseWidths;
    QPointer<OtdrResolutionMapper> m_mapper;
    float m_maximumTestRange = 0;

    // The run's own state; only the thread that runs the map touches it.
    QString m_runUnits;
    float m_runFactor = 1;
    float m_range;
    float m_pulseWidth = 0;
    float m_heightAboveNoiseFloor = 20;
    int m_testScanCount = 0;
};

} // namespace Corvane

#pragma once
// Thread: GUI thread; filled once by the device, then read by the
// automatic parameter map in the scan thread.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QString>
#include <QVector>

namespace Corvane {

/**
 * A calibration table of the sampling resolution (m) by pulse width (ns,
 * rows) and range (km, columns), interpolated linearly (bilinearly inside
 * the grid) and clamped to its edges outside it. Cells not yet known are
 * NaN. Ranges compare fuzzily (relative 1e-5).
 *
 * Built by setResolution() in any order; the whole-table setters do not
 * check the shape.
 */
class CORVANE_EXPORT OtdrResolutionMapper : public QObject
{
    Q_OBJECT

public:
    using Table = QVector<QVector<float>>;

    explicit OtdrResolutionMapper(QObject* parent = nullptr);
    ~OtdrResolutionMapper() override;

    /// 1.0 for an empty table.
    float map(float range, float pulseWidth) const;
    /// Needs a non-empty table.
    virtual float calculateResolution(int pulseWidth, float range) const;

    void setResolution(int pulseWidth, float range, float resolution);
    int insertPulseWidth(int pulseWidth);
    int insertRange(float range);
    void insertPulseWidthRow(int index);
    void insertRangeColumn(int index);
    int findClosestPulseWidth(int pulseWidth, bool& exact) const;
    int findClosestRange(float range, bool& exact) const;

    float resolution() const { return m_resolution; }
    float range() const { return m_range; }
    int pulseWidth() const { return m_pulseWidth; }

    QVector<float> ranges() const { return m_ranges; }
    void setRanges(const QVector<float>& ranges);
    QVector<int> pulseWidths() const { return m_pulseWidths; }
    void setPulseWidths(const QVector<int>& pulseWidths);
    Table resolutions() const { return m_resolutions; }
    void setResolutions(const Table& resolutions);

    /// The table as text: a header line of ranges, one line per pulse width.
    QString toString() const;

public slots:
    /// Nothing when fuzzy-equal to the current range.
    void setRange(qreal range);
    void setPulseWidth(int pulseWidth);
    /// Recomputes the current resolution (1.0 for an empty table) and emits it.
    void update();

signals:
    void resolutionChanged(qreal resolution);

private:
    bool isEmpty() const;

    QVector<float> m_ranges;
    QVector<int> m_pulseWidths;
    Table m_resolutions;
    float m_range = 0;
    int m_pulseWidth = 0;
    float m_resolution = 1.0f;
};

} // namespace Corvane

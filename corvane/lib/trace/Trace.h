#pragma once
// Thread: the trace object lives on the GUI thread; its samples may be
// replaced from the scan thread and are guarded by a recursive mutex.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/TraceHeader.h"

#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QRecursiveMutex>
#include <QVarLengthArray>

namespace Corvane {

class EventTable;
class LinkInformation;

/**
 * One OTDR trace: backscatter samples in dB, one per distance step, with its
 * header (acquisition settings and distance mapping), event table, link
 * figures and the launch power of the samples.
 *
 * The recursive mutex guards only the sample array. Every Iterator holds it
 * from construction to destruction; data() hands out an unguarded reference.
 * Everything else belongs to the thread that owns the trace.
 *
 * destroyed() is emitted once, first thing in the destructor, while the
 * samples, the mutex, the header, the event table and the link figures all
 * still exist: every observer may still read the trace, whatever the order
 * of the connections.
 */
class CORVANE_EXPORT Trace : public QObject
{
    Q_OBJECT

public:
    /// The samples: contiguous 32-bit floats. (Qt 5 requires at least one
    /// inline element, so the array keeps room for one sample in place.)
    using Data = QVarLengthArray<float, 1>;

    class Iterator;

    explicit Trace(QObject* parent = nullptr);
    ~Trace() override;

    // Samples
    const Data& data() const;
    float at(int i) const;
    float first() const;
    float last() const;
    int size() const;
    bool isEmpty() const;
    float initialPower() const { return m_initialPower; }
    /// A number that changes with every change of the samples and that no
    /// other trace of the process ever had: a figure computed from the
    /// samples holds as long as it stays the same.
    quint64 dataRevision() const;
    /// AnalysisUtilities::endOfInitialReflection() of this trace, kept while
    /// the samples and the header fields it is found from stay the same: the
    /// launch power and the link figures both need it after every change of
    /// the samples, and finding it filters the samples.
    float endOfInitialReflection() const;

    /// Replaces the samples (the storage is reused when large enough),
    /// recomputes the launch power, emits dataAboutToChange/dataChanged.
    void setData(const Data& data);
    /// As setData(data), for @p size samples that @p fill(float* samples)
    /// writes straight into the trace's storage (it must not read this
    /// trace's samples: they are gone by then): a reader converts its values
    /// into place instead of into an array that is then copied.
    template <typename Fill>
    void setData(int size, Fill fill)
    {
        replaceData(size, [](void* context, float* samples) { (*static_cast<Fill*>(context))(samples); }, &fill);
    }
    /// Removes every sample; the initial power keeps its value.
    void clear();

    // Parts
    TraceHeader* header() const { return const_cast<TraceHeader*>(&m_header); }
    EventTable* eventTable() const { return m_eventTable; }
    LinkInformation* linkInfo() const { return m_linkInfo; }

    // Distance mapping
    int indexOf(float location) const { return calculateIndexOf(location); }
    float locationOf(int index) const { return calculateLocationOf(index); }
    int calculateIndexOf(float location) const;
    float calculateLocationOf(int index) const;
    float linearInterpolate(float location) const;
    float power(float location) const;
    float cubicSplineInterpolate(float location) const;
    QRectF calculateWindow() const;

    // Header forwarders
    int pulseWidth() const { return m_header.pulseWidth(); }
    int wavelength() const { return m_header.wavelength(); }
    float range() const { return m_header.range(); }
    float resolution() const { return m_header.resolution(); }
    float duration() const { return m_header.duration(); }
    int accumulationCount() const { return m_header.accumulationCount(); }
    float ior() const { return m_header.ior(); }
    float backscatter() const { return m_header.backscatter(); }
    float noiseFloor() const { return m_header.noiseFloor(); }
    float launchOffset() const { return m_header.launchOffset(); }
    float acquisitionOffset() const { return m_header.acquisitionOffset(); }
    float panelOffset() const { return m_header.panelOffset(); }
    float helixFactor() const { return m_header.helixFactor(); }
    QRectF window() const { return m_header.window(); }
    float distanceOffset() const { return m_header.distanceOffset(); }
    float distanceScale() const { return m_header.distanceScale(); }

    void setPulseWidth(int value) { m_header.setPulseWidth(value); }
    void setWavelength(int value) { m_header.setWavelength(value); }
    void setRange(float value) { m_header.setRange(value); }
    void setResolution(float value) { m_header.setResolution(value); }
    void setDuration(float value) { m_header.setDuration(value); }
    void setAccumulationCount(int value) { m_header.setAccumulationCount(value); }
    void setIor(float value) { m_header.setIor(value); }
    void setBackscatter(float value) { m_header.setBackscatter(value); }
    void setNoiseFloor(float value) { m_header.setNoiseFloor(value); }
    void setLaunchOffset(float value) { m_header.setLaunchOffset(value); }
    void setAcquisitionOffset(float value) { m_header.setAcquisitionOffset(value); }
    void setPanelOffset(float value) { m_header.setPanelOffset(value); }
    void setHelixFactor(float value) { m_header.setHelixFactor(value); }
    void setWindow(const QRectF& value) { m_header.setWindow(value); }

signals:
    void dataAboutToChange();
    void dataChanged();

private:
    friend class Iterator;
    friend CORVANE_EXPORT QDataStream& operator>>(QDataStream&, Trace&);
    friend CORVANE_EXPORT QDataStream& operator<<(QDataStream&, const Trace&);

    void replaceData(int size, void (*fill)(void* context, float* samples), void* context);

    mutable QRecursiveMutex m_mutex; // guards m_data and m_dataRevision
    Data m_data;
    quint64 m_dataRevision;
    TraceHeader m_header;
    EventTable* m_eventTable = nullptr;
    LinkInformation* m_linkInfo = nullptr;
    float m_initialPower;

    /// What the kept end of the initial reflection was found from, compared
    /// bit for bit (a NaN field is the same field again).
    struct HeadReflectionInputs
    {
        quint64 dataRevision = 0;
        qint32 pulseWidth = 0;
        float ior = 0.0f;
        float resolution = 0.0f;
        float scale = 0.0f;
        float offset = 0.0f;
        float unused = 0.0f; // no padding: the struct is compared as bytes
    };
    mutable HeadReflectionInputs m_headInputs; // guarded by m_mutex
    mutable float m_headEnd = 0.0f;
    mutable bool m_headKnown = false;
};

/**
 * A cursor over a range of a trace's samples. It keeps the trace locked from
 * construction to destruction (one recursive level per iterator) and carries
 * the header's mapping as it was when the range was set. It must not outlive
 * its trace.
 */
class CORVANE_EXPORT Trace::Iterator
{
public:
    explicit Iterator(const Trace* trace);
    Iterator(int first, int last, const Trace* trace);
    Iterator(const Trace* trace, const float* current, const float* begin, const float* end, float scale,
             float offset);
    Iterator(const Iterator& other);
    Iterator& operator=(const Iterator&) = delete;
    ~Iterator();

    float operator*() const { return *m_current; }
    float operator[](int k) const { return m_current[k]; }

    bool operator==(const Iterator& o) const { return m_current == o.m_current; }
    bool operator!=(const Iterator& o) const { return m_current != o.m_current; }
    bool operator<(const Iterator& o) const { return m_current < o.m_current; }
    bool operator<=(const Iterator& o) const { return m_current <= o.m_current; }
    bool operator>(const Iterator& o) const { return m_current > o.m_current; }
    bool operator>=(const Iterator& o) const { return m_current >= o.m_current; }

    Iterator& operator++() { ++m_current; return *this; }
    Iterator& operator--() { --m_current; return *this; }
    Iterator& operator+=(int k) { m_current += k; return *this; }
    Iterator& operator-=(int k) { m_current -= k; return *this; }
    Iterator operator++(int);
    Iterator operator--(int);
    Iterator operator+(int k) const;
    Iterator operator-(int k) const;
    int operator-(const Iterator& o) const { return int(m_current - o.m_current); }

    float power() const { return *m_current; }
    int index() const;
    float location() const { return m_offset + m_scale * float(index()); }
    bool atEnd() const { return m_current == m_end; }
    bool atStart() const { return m_current == m_begin; }
    bool isValid() const { return m_begin <= m_current && m_current < m_end; }
    void moveToStart() { m_current = m_begin; }
    void moveToEnd() { m_current = m_end; }

    const float* begin() const { return m_begin; }
    const float* end() const { return m_end; }

private:
    void setRange(int first, int last);

    const Trace* m_trace = nullptr;
    const float* m_current = nullptr;
    const float* m_begin = nullptr;
    const float* m_end = nullptr;
    float m_scale = 0.0f;
    float m_offset = 0.0f;
};

CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const Trace& trace);
/// Reads header and samples; on any stream failure the trace is left as it
/// was. The samples go through setData (signals, launch power).
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, Trace& trace);

} // namespace Corvane

// The sample array is a Qt container, so its stream operators live beside
// Qt's own where argument-dependent lookup finds them.
CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const Corvane::Trace::Data& data);
/// Reads a count and that many samples. A negative count, or one larger than
/// the stream can hold, sets ReadCorruptData and leaves @p data unchanged.
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, Corvane::Trace::Data& data);

Q_DECLARE_METATYPE(Corvane::Trace*)
Q_DECLARE_METATYPE(Corvane::Trace::Data)

#include "corvane/lib/trace/Trace.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace Corvane {

namespace {
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Revisions of the samples, counted for the whole process.
quint64 nextDataRevision()
{
    static std::atomic<quint64> last{0};
    return ++last;
}
}

void registerTraceMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<Corvane::TraceMeasurementMode>("Corvane::TraceMeasurementMode");
        qRegisterMetaType<Corvane::Span>("Corvane::Span");
        qRegisterMetaType<Corvane::Trace*>("Corvane::Trace*");
        qRegisterMetaType<Corvane::TraceEvent*>("Corvane::TraceEvent*");
        qRegisterMetaType<Corvane::Trace::Data>("Corvane::Trace::Data");
        return true;
    }();
    (void)done;
}

Trace::Trace(QObject* parent)
    : QObject(parent)
    , m_dataRevision(nextDataRevision())
    , m_header(this)
    , m_initialPower(NaN)
{
    registerTraceMetaTypes();
    m_eventTable = new EventTable(this);
    m_linkInfo = new LinkInformation(this);
}

Trace::~Trace()
{
    // Observers (link figures, list model nodes, views) learn of the end
    // while the samples, the mutex and the header still exist, whatever the
    // order of their connections.
    emit destroyed(this);
    // ~QObject emits it again, whatever blockSignals says: nobody is left
    // to hear it twice.
    disconnect(this, &QObject::destroyed, nullptr, nullptr);
}

const Trace::Data& Trace::data() const
{
    QMutexLocker lock(&m_mutex);
    return m_data;
}

float Trace::at(int i) const
{
    QMutexLocker lock(&m_mutex);
    return m_data.at(i);
}

float Trace::first() const
{
    QMutexLocker lock(&m_mutex);
    return m_data.first();
}

float Trace::last() const
{
    QMutexLocker lock(&m_mutex);
    return m_data.last();
}

int Trace::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_data.size();
}

bool Trace::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_data.isEmpty();
}

void Trace::setData(const Data& data)
{
    QMutexLocker lock(&m_mutex);
    if (&data == &m_data)
        return;
    setData(data.size(), [&data](float* samples) { std::copy(data.constBegin(), data.constEnd(), samples); });
}

void Trace::replaceData(int size, void (*fill)(void* context, float* samples), void* context)
{
    QMutexLocker lock(&m_mutex);
    emit dataAboutToChange();
    // QVarLengthArray's copy-assignment allocates afresh whenever the new
    // size reaches the capacity, as every trace of the same length does;
    // resize() keeps an allocation that fits (and, after clear(), copies
    // nothing when it must grow).
    m_data.clear();
    m_data.resize(size);
    fill(context, m_data.data());
    m_dataRevision = nextDataRevision();
    m_initialPower = AnalysisUtilities::launchPower(this);
    emit dataChanged();
}

void Trace::clear()
{
    QMutexLocker lock(&m_mutex);
    emit dataAboutToChange();
    m_data.clear();
    m_dataRevision = nextDataRevision();
    emit dataChanged();
}

quint64 Trace::dataRevision() const
{
    QMutexLocker lock(&m_mutex);
    return m_dataRevision;
}

float Trace::endOfInitialReflection() const
{
    QMutexLocker lock(&m_mutex);
    HeadReflectionInputs inputs;
    inputs.dataRevision = m_dataRevision;
    inputs.pulseWidth = m_header.pulseWidth();
    inputs.ior = m_header.ior();
    inputs.resolution = m_header.resolution();
    inputs.scale = m_header.scale();
    inputs.offset = m_header.offset();
    static_assert(sizeof(HeadReflectionInputs) == sizeof(quint64) + 6 * 4, "no padding bytes");
    if (m_headKnown && std::memcmp(&inputs, &m_headInputs, sizeof inputs) == 0)
        return m_headEnd;
    m_headEnd = AnalysisUtilities::endOfInitialReflection(this);
    m_headInputs = inputs;
    m_headKnown = true;
    return m_headEnd;
}

int Trace::calculateIndexOf(float location) const
{
    const float v = m_header.inverseOffset() + location * m_header.inverseScale();
    if (v != v)
        return 0;
    if (v >= float(INT_MAX))
        return INT_MAX;
    if (v <= float(INT_MIN))
        return INT_MIN;
    return int(v);
}

float Trace::calculateLocationOf(int index) const
{
    return m_header.offset() + float(index) * m_header.scale();
}

float Trace::linearInterpolate(float x) const
{
    const int i = indexOf(x);
    const int n = m_data.size();
    if (i < 0 || i >= n)
        return NaN;
    if (i < n - 1) {
        const float x0 = locationOf(i);
        const float x1 = locationOf(i + 1);
        const float t = (x - x0) / (x1 - x0);
        return (1.0f - t) * m_data[i] + t * m_data[i + 1];
    }
    return m_data[i];
}

float Trace::power(float location) const
{
    QMutexLocker lock(&m_mutex);
    if (std::fabs(m_header.resolution()) <= 1e-5f)
        return NaN;
    return linearInterpolate(location);
}

float Trace::cubicSplineInterpolate(float x) const
{
    const int i = indexOf(x);
    const float ym1 = m_data[i - 1], y0 = m_data[i], y1 = m_data[i + 1], y2 = m_data[i + 2];
    const float x0 = locationOf(i);
    const float h = locationOf(i + 1) - x0;
    const float resolution = m_header.resolution();
    const float m0 = (y0 - ym1) / resolution;
    const float m1 = (y2 - y1) / resolution;
    const float t = (x - x0) / h;
    const float a = m0 * h - (y1 - y0);
    const float b = (y1 - y0) - m1 * h;
    return (1.0f - t) * y0 + t * y1 + t * (1.0f - t) * (a * (1.0f - t) + b * t);
}

QRectF Trace::calculateWindow() const
{
    QMutexLocker lock(&m_mutex);
    if (m_data.isEmpty())
        return QRectF(0, 0, 0, 0);
    const auto mm = std::minmax_element(m_data.constBegin(), m_data.constEnd());
    const float lo = *mm.first, hi = *mm.second;
    const float x0 = locationOf(0);
    return QRectF(x0, lo, locationOf(m_data.size() - 1) - x0, std::fabs(hi - lo));
}

// --- Iterator ---------------------------------------------------------------

// The iterator holds the trace's lock from construction to destruction; the
// sample count is read only once the lock is held, so a scan thread cannot
// resize the samples between the count and the range.
Trace::Iterator::Iterator(const Trace* trace)
    : m_trace(trace)
{
    if (m_trace) {
        m_trace->m_mutex.lock();
        setRange(0, m_trace->m_data.size());
    }
}

Trace::Iterator::Iterator(int first, int last, const Trace* trace)
    : m_trace(trace)
{
    if (m_trace) {
        m_trace->m_mutex.lock();
        const int n = m_trace->m_data.size();
        // A last before the first gives an empty range at the first.
        const int begin = qBound(0, first, n);
        setRange(begin, qBound(begin, last, n));
    }
}

Trace::Iterator::Iterator(const Trace* trace, const float* current, const float* begin, const float* end, float scale,
                          float offset)
    : m_trace(trace), m_current(current), m_begin(begin), m_end(end), m_scale(scale), m_offset(offset)
{
    if (m_trace)
        m_trace->m_mutex.lock();
}

Trace::Iterator::Iterator(const Iterator& o)
    : m_trace(o.m_trace), m_current(o.m_current), m_begin(o.m_begin), m_end(o.m_end), m_scale(o.m_scale),
      m_offset(o.m_offset)
{
    if (m_trace)
        m_trace->m_mutex.lock();
}

Trace::Iterator::~Iterator()
{
    if (m_trace)
        m_trace->m_mutex.unlock();
}

void Trace::Iterator::setRange(int first, int last)
{
    m_scale = m_trace->m_header.scale();
    m_offset = m_trace->m_header.offset();
    const float* base = m_trace->m_data.constData();
    m_begin = m_current = base + first;
    m_end = base + last;
}

Trace::Iterator Trace::Iterator::operator++(int)
{
    Iterator old(*this);
    ++m_current;
    return old;
}

Trace::Iterator Trace::Iterator::operator--(int)
{
    Iterator old(*this);
    --m_current;
    return old;
}

Trace::Iterator Trace::Iterator::operator+(int k) const
{
    return Iterator(m_trace, m_current + k, m_begin, m_end, m_scale, m_offset);
}

Trace::Iterator Trace::Iterator::operator-(int k) const
{
    return Iterator(m_trace, m_current - k, m_begin, m_end, m_scale, m_offset);
}

int Trace::Iterator::index() const
{
    return m_trace ? int(m_current - m_trace->m_data.constData()) : int(m_current - m_begin);
}

// --- Streams ----------------------------------------------------------------

namespace detail {

// Reads a sample array into @p out; false (with the stream's status set) when
// the stream is short or its count cannot be right.
bool readSamples(QDataStream& s, Trace::Data& out)
{
    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok)
        return false;
    // Streams before Qt 4.6 write a float in 4 bytes whatever the precision.
    const bool fourBytes = s.version() < QDataStream::Qt_4_6
        || s.floatingPointPrecision() == QDataStream::SinglePrecision;
    const qint64 width = fourBytes ? 4 : 8;
    QIODevice* device = s.device();
    // A random-access device tells how much is left; a sequential one gets a
    // generous cap, and the loop below still stops at the first short read.
    const qint64 available = device && !device->isSequential() ? device->bytesAvailable() : qint64(1) << 31;
    if (count < 0 || qint64(count) * width > available) {
        CLOG(WARNING, "core") << "FAILED to read trace samples: corrupt sample count" << count;
        s.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    Trace::Data tmp;
    tmp.resize(count);
    for (int i = 0; i < count; ++i) {
        s >> tmp[i];
        if (s.status() != QDataStream::Ok)
            return false;
    }
    out = tmp;
    return true;
}

} // namespace detail

QDataStream& operator<<(QDataStream& s, const Trace& trace)
{
    QMutexLocker lock(&trace.m_mutex);
    s << trace.m_header << trace.m_data;
    return s;
}

QDataStream& operator>>(QDataStream& s, Trace& trace)
{
    TraceHeader header;
    s >> header;
    if (s.status() != QDataStream::Ok)
        return s;
    Trace::Data samples;
    if (!detail::readSamples(s, samples))
        return s;
    trace.m_header.assignStreamedFields(header);
    trace.setData(samples);
    return s;
}

} // namespace Corvane

QDataStream& operator<<(QDataStream& s, const Corvane::Trace::Data& data)
{
    s << qint32(data.size());
    for (float v : data)
        s << v;
    return s;
}

QDataStream& operator>>(QDataStream& s, Corvane::Trace::Data& data)
{
    Corvane::detail::readSamples(s, data);
    return s;
}


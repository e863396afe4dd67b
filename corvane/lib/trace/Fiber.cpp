/*
 * Keeps the properties of an optical fibre in an implicitly shared block and looks up its
 * per-wavelength values and protocol limits. A lookup goes from a whole nanometre to its
 * parameters and from there by protocol to the limits; getters answer 0 or NaN where nothing is
 * listed. Setters of stored values give up silently on a read-only fibre, and a wavelength must be
 * listed through its IOR or backscatter before it can take limits. The stream operators use
 * count-prefixed lists, and a fibre is replaced only after its whole record was read.
 */
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Fiber_p.h"

#include <QDataStream>
#include <QIODevice>
#include <QVector>

#include <cmath>
#include <cstring>

namespace Corvane {

namespace {

const QString kModePlaceholder = QStringLiteral("%(mode)");

// A float wavelength names the whole nanometre below it (toward zero); a value
// that no int can hold names no wavelength at all.
bool toWavelength(float wavelength, int* result)
{
    // The range is tested before the cast because converting NaN, an infinity or a float beyond
    // int is undefined behaviour. 1550.9 passes and becomes 1550; 3e9 is refused and leaves the
    // result untouched.
    if (!std::isfinite(wavelength) || wavelength <= -2147483648.0f || wavelength >= 2147483648.0f)
        return false;
    *result = static_cast<int>(wavelength);
    return true;
}

QString number(float value)
{
    return QString::number(double(value), 'g', 6);
}

quint32 floatBits(float value)
{
    if (value == 0.0f) // +0 and -0 hash alike, as they compare equal
        return 0;
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Fills @p container with the entries of a count-prefixed list, each read
// and stored by @p readEntry while the stream reads well. A stream that
// failed before is not read any further, and a list that cannot be read
// whole leaves the container empty: a fibre never carries part of a list.
// The stream keeps the status of its first failure.
template <typename Container, typename ReadEntry>
void readList(QDataStream& stream, Container& container, ReadEntry readEntry)
{
    container.clear();
    if (stream.status() != QDataStream::Ok)
        return;
    quint32 count = 0;
    stream >> count;
    // The status is tested before each entry, so a corrupt count of several billion ends at the
    // first failed read instead of running to the count.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i)
        readEntry();
    if (stream.status() != QDataStream::Ok)
        container.clear();
}

void writeLimits(QDataStream& stream, const QHash<Fiber::Protocol, ProtocolLimits>& limits)
{
    stream << quint32(limits.size());
    // The entries go out in the reverse of the hash's iteration order.
    QVector<QHash<Fiber::Protocol, ProtocolLimits>::const_iterator> entries;
    entries.reserve(limits.size());
    for (auto it = limits.constBegin(); it != limits.constEnd(); ++it)
        entries.append(it);
    for (int i = entries.size() - 1; i >= 0; --i) {
        const auto& it = entries.at(i);
        stream << it.key() << it.value().maximumDistance << it.value().maximumAttenuation
               << it.value().maximumOrl;
    }
}

void readLimits(QDataStream& stream, QHash<Fiber::Protocol, ProtocolLimits>& limits)
{
    readList(stream, limits, [&] {
        Fiber::Protocol protocol;
        ProtocolLimits value;
        stream >> protocol >> value.maximumDistance >> value.maximumAttenuation >> value.maximumOrl;
        if (stream.status() == QDataStream::Ok)
            limits.insert(protocol, value);
    });
}

void writeParameters(QDataStream& stream, const QMap<int, FiberParameters>& parameters)
{
    stream << quint32(parameters.size());
    // The map is walked from its end, so the longest wavelength goes out first: 1550 before 1310.
    // The reader's map sorts by key again and does not depend on this order.
    auto it = parameters.constEnd();
    while (it != parameters.constBegin()) {
        --it;
        stream << qint32(it.key()) << it.value();
    }
}

void readParameters(QDataStream& stream, QMap<int, FiberParameters>& parameters)
{
    readList(stream, parameters, [&] {
        qint32 wavelength = 0;
        FiberParameters value;
        stream >> wavelength >> value;
        if (stream.status() == QDataStream::Ok)
            parameters.insert(wavelength, value);
    });
}

// The variant form of a fibre mode is a zero-terminated byte string.
void saveFiberMode(QDataStream& stream, const void* data)
{
    // Read as a plain integer so that values outside the enumerators can be tested by range. Mode
    // 2 is written as "multimode" and therefore loads as 1, while the stream operator of Fiber
    // keeps the number 2.
    const qint32 mode = *static_cast<const FiberMode*>(data);
    const char* text = "invalid"; // -1, and any other negative value, which is no mode
    if (mode == Singlemode)
        text = "singlemode";
    else if (mode > 0)
        text = "multimode";
    stream << text;
}

void loadFiberMode(QDataStream& stream, void* data)
{
    char* raw = nullptr;
    // The stream allocates the buffer with new[], so it is freed here. After a failed read it is
    // null; the text is then empty, no name matches and the mode ends up invalid.
    stream >> raw;
    const QString text = QString::fromLatin1(raw);
    delete[] raw;
    FiberMode mode = InvalidFiberMode;
    if (text.compare(QLatin1String("singlemode"), Qt::CaseInsensitive) == 0)
        mode = Singlemode;
    else if (text.compare(QLatin1String("multimode"), Qt::CaseInsensitive) == 0)
        mode = Multimode;
    *static_cast<FiberMode*>(data) = mode;
}

} // namespace

QString fiberModeText(FiberMode mode)
{
    switch (mode) {
    case Singlemode:
        return QStringLiteral("Singlemode");
    case Multimode:
        return QStringLiteral("Multimode");
    default:
        return QString();
    }
}

bool Fiber::Protocol::operator==(const Protocol& other) const
{
    return number == other.number && name == other.name && detail == other.detail;
}

// Must use no field that operator== leaves out, or equal protocols could get different hashes and
// miss each other. The sum wraps in unsigned arithmetic, which is well defined.
uint qHash(const Fiber::Protocol& protocol, uint seed)
{
    uint hash = 17;
    hash = hash * 23 + qHash(protocol.name);
    hash = hash * 23 + qHash(protocol.detail);
    hash = hash * 23 + floatBits(protocol.number);
    return hash ^ seed;
}

bool Fiber::_metaTypesRegisterd = false;

Fiber::Fiber()
    : d(new FiberData)
{
    registerMetaTypes();
}

Fiber::Fiber(FiberMode mode)
    : d(new FiberData)
{
    registerMetaTypes();
    d->mode = mode;
    d->type = QStringLiteral("Other");
    // Nominal core by mode: 9 for singlemode, 50 for multimode and 0 for anything else.
    d->core = mode == Singlemode ? 9.0f : mode == Multimode ? 50.0f : 0.0f;
    d->cladding = 125.0f;
}

Fiber::Fiber(FiberMode mode, const QString& type, const QString& manufacturer, float core, float cladding)
    : d(new FiberData)
{
    registerMetaTypes();
    d->mode = mode;
    d->type = type;
    d->manufacturer = manufacturer;
    d->core = core;
    d->cladding = cladding;
}

Fiber::Fiber(const Fiber& other)
    : d(other.d)
{
    registerMetaTypes();
}

// Defaulted here and not in the header because copying or releasing the shared pointer needs the
// complete FiberData.
Fiber& Fiber::operator=(const Fiber& other) = default;
Fiber::~Fiber() = default;

FiberMode Fiber::mode() const { return d->mode; }
QString Fiber::type() const { return d->type; }
QString Fiber::manufacturer() const { return d->manufacturer; }
float Fiber::core() const { return d->core; }
float Fiber::cladding() const { return d->cladding; }
bool Fiber::isReadonly() const { return d->readonly; }
bool Fiber::isValid() const { return d->mode != InvalidFiberMode; }

int Fiber::wavelengthCount() const { return d->parameters.size(); }
bool Fiber::containsWavelength(int wavelength) const { return d->parameters.contains(wavelength); }
// Ascending, since the map is sorted by key; FiberListModel takes its row order from this.
QList<int> Fiber::wavelengths() const { return d->parameters.keys(); }

float Fiber::ior(int wavelength) const
{
    const auto it = d->parameters.constFind(wavelength);
    // 0 also stands for a wavelength that is not listed, so containsWavelength() is needed to tell
    // it from a stored 0.
    return it == d->parameters.constEnd() ? 0.0f : it->ior;
}

float Fiber::backscatter(int wavelength) const
{
    const auto it = d->parameters.constFind(wavelength);
    return it == d->parameters.constEnd() ? 0.0f : it->backscatter;
}

bool Fiber::containsProtocol(int wavelength, const Protocol& protocol) const
{
    const auto it = d->parameters.constFind(wavelength);
    return it != d->parameters.constEnd() && it->limits.contains(protocol);
}

QList<Fiber::Protocol> Fiber::protocols(float wavelength) const
{
    int nm = 0;
    if (!toWavelength(wavelength, &nm))
        return {};
    const auto it = d->parameters.constFind(nm);
    // The protocols come in the hash's iteration order, which is not sorted and may differ between
    // fibres with the same entries.
    return it == d->parameters.constEnd() ? QList<Protocol>() : it->limits.keys();
}

namespace {

// The pointer leads into the map itself and is good only until the map changes, so the getters
// read through it at once. Null covers an unusable wavelength, an unlisted one and an unknown
// protocol.
const ProtocolLimits* findLimits(const QMap<int, FiberParameters>& parameters, float wavelength,
                                 const Fiber::Protocol& protocol)
{
    int nm = 0;
    if (!toWavelength(wavelength, &nm))
        return nullptr;
    const auto it = parameters.constFind(nm);
    if (it == parameters.constEnd())
        return nullptr;
    const auto limit = it->limits.constFind(protocol);
    return limit == it->limits.constEnd() ? nullptr : &limit.value();
}

// Answer for a limit that does not exist. An unset limit gives NaN too, so callers see no
// difference and have to test with isnan, as NaN equals nothing.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

float Fiber::maximumDistance(float wavelength, const Protocol& protocol) const
{
    const ProtocolLimits* limits = findLimits(d->parameters, wavelength, protocol);
    return limits ? limits->maximumDistance : kNaN;
}

float Fiber::maximumAttenuation(float wavelength, const Protocol& protocol) const
{
    const ProtocolLimits* limits = findLimits(d->parameters, wavelength, protocol);
    return limits ? limits->maximumAttenuation : kNaN;
}

float Fiber::maximumOrl(float wavelength, const Protocol& protocol) const
{
    const ProtocolLimits* limits = findLimits(d->parameters, wavelength, protocol);
    return limits ? limits->maximumOrl : kNaN;
}

bool Fiber::operator==(const Fiber& other) const
{
    // Exact float comparison on purpose: this is the identity of a listed fibre.
    return d->mode == other.d->mode && d->type == other.d->type
        && d->manufacturer == other.d->manufacturer && d->core == other.d->core
        && d->cladding == other.d->cladding;
}

QString Fiber::toString(const QString& pattern) const
{
    // Placeholders are replaced one after the other in the whole text. With type "Other", core 9
    // and cladding 125, "%(type) %(core)/%(cladding)" becomes "Other 9/125".
    QString result = pattern;
    // A mode number outside the three enumerators leaves the placeholder standing, while
    // InvalidFiberMode replaces it with nothing.
    if (d->mode == Singlemode || d->mode == Multimode || d->mode == InvalidFiberMode)
        result.replace(kModePlaceholder, fiberModeText(d->mode));
    result.replace(QLatin1String("%(type)"), d->type);
    result.replace(QLatin1String("%(manufacturer)"), d->manufacturer);
    result.replace(QLatin1String("%(core)"), number(d->core));
    result.replace(QLatin1String("%(cladding)"), number(d->cladding));
    return result;
}

void Fiber::setCore(float core)
{
    // The non-const arrow of the shared pointer detaches before the flag is read, so a shared
    // block is copied even when the fibre turns out to be read-only.
    if (!d->readonly)
        d->core = core;
}

void Fiber::setCladding(float cladding)
{
    if (!d->readonly)
        d->cladding = cladding;
}

void Fiber::setIor(int wavelength, float ior)
{
    // The map operator adds an unlisted wavelength with default values, so this call also lists
    // it, with a backscatter of 0 until that is set.
    if (!d->readonly)
        d->parameters[wavelength].ior = ior;
}

void Fiber::setBackscatter(int wavelength, float backscatter)
{
    if (!d->readonly)
        d->parameters[wavelength].backscatter = backscatter;
}

ProtocolLimits* Fiber::writableLimits(float wavelength, const Protocol& protocol)
{
    int nm = 0;
    // contains() comes before the map operator so that a limit does not list a wavelength by
    // itself: for 1310 on a fibre that has only 1550 the result is null and the setters do
    // nothing.
    if (d->readonly || !toWavelength(wavelength, &nm) || !d->parameters.contains(nm))
        return nullptr;
    // A new entry starts with every limit unset; the caller sets one.
    return &d->parameters[nm].limits[protocol];
}

void Fiber::setMaximumDistance(float wavelength, const Protocol& protocol, float value)
{
    if (ProtocolLimits* limits = writableLimits(wavelength, protocol))
        limits->maximumDistance = value;
}

void Fiber::setMaximumAttenuation(float wavelength, const Protocol& protocol, float value)
{
    if (ProtocolLimits* limits = writableLimits(wavelength, protocol))
        limits->maximumAttenuation = value;
}

void Fiber::setMaximumOrl(float wavelength, const Protocol& protocol, float value)
{
    if (ProtocolLimits* limits = writableLimits(wavelength, protocol))
        limits->maximumOrl = value;
}

void Fiber::setReadonly(bool readonly)
{
    if (d->readonly != readonly)
        d->readonly = readonly;
}

void Fiber::registerMetaTypes()
{
    if (_metaTypesRegisterd)
        return;
    qRegisterMetaType<Fiber>("Corvane::Fiber");
    qRegisterMetaType<Fiber::Protocol>("Corvane::Fiber::Protocol");
    // Both names lead to the same type. A QVariant is streamed with the name of its type, so data
    // under either name can be loaded.
    const int modeType = qRegisterMetaType<FiberMode>("Corvane::FiberMode");
    qRegisterMetaType<FiberMode>("FiberMode");
    qRegisterMetaTypeStreamOperators<Fiber>("Fiber");
    qRegisterMetaTypeStreamOperators<Fiber::Protocol>("Fiber::Protocol");
    QMetaType::registerStreamOperators(modeType, saveFiberMode, loadFiberMode);
    QMetaType::registerStreamOperators("FiberMode", saveFiberMode, loadFiberMode);
    _metaTypesRegisterd = true;
}

QDataStream& operator<<(QDataStream& stream, const Fiber& fiber)
{
    const FiberData& d = *fiber.d;
    // The field order is the format and must match the reader. The read-only flag is not written.
    stream << qint32(d.mode) << d.type << d.manufacturer << d.core << d.cladding;
    writeParameters(stream, d.parameters);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Fiber& fiber)
{
    // Read into a scratch block first, so that a truncated or corrupt stream
    // leaves the fibre as it was instead of half replaced.
    qint32 mode = InvalidFiberMode;
    FiberData read;
    stream >> mode >> read.type >> read.manufacturer >> read.core >> read.cladding;
    readParameters(stream, read.parameters);
    if (stream.status() != QDataStream::Ok)
        return stream;
    // Dereferencing detaches, so other handles on the old block keep their contents. The read-only
    // flag of this fibre stays as it was, since it is not among the copied fields.
    FiberData& d = *fiber.d;
    d.mode = static_cast<FiberMode>(mode);
    d.type = read.type;
    d.manufacturer = read.manufacturer;
    d.core = read.core;
    d.cladding = read.cladding;
    d.parameters = read.parameters;
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const FiberParameters& parameters)
{
    stream << parameters.ior << parameters.backscatter;
    writeLimits(stream, parameters.limits);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, FiberParameters& parameters)
{
    // Fills the argument directly, unlike the reader of Fiber; after a failure the limits are
    // empty and the two numbers are not to be relied on.
    stream >> parameters.ior >> parameters.backscatter;
    readLimits(stream, parameters.limits);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Fiber::Protocol& protocol)
{
    return stream << protocol.name << protocol.number << protocol.detail;
}

QDataStream& operator>>(QDataStream& stream, Fiber::Protocol& protocol)
{
    return stream >> protocol.name >> protocol.number >> protocol.detail;
}

} // namespace Corvane

/*
 * Keeps the settings and texts of a trace and derives from them the linear mapping between sample
 * index and distance. The two static formulas compute scale and offset from given inputs, so a
 * setter can announce the coming mapping before it stores anything. The three offsets and the
 * helix factor go through changeOffsets(), which frames the change with a signal before and one
 * after; the other setters store and then emit. assign() takes a whole header in one step, and the
 * stream operators read and write the fields in a fixed order without emitting. Code that writes a
 * mapping input directly has to call updateIndexToLocationTransformation() afterwards, because
 * scale, offset and their inverses are stored, not computed on demand.
 */
#include "corvane/lib/trace/TraceHeader.h"

#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/core/Log.h"

#include <QDateTime>

#include <bitset>
#include <cmath>
#include <cstring>

namespace Corvane {

TraceHeader::TraceHeader(QObject* parent)
    : QObject(parent)
{
    // One reading of the clock for both: each local-time conversion looks
    // at the time zone file again.
    const QDateTime now = QDateTime::currentDateTime();
    m_date = now.date();
    m_time = now.time();
    // Derives the mapping from the member defaults: with resolution 1 and no offsets or helix
    // factor the scale is 1, so a location equals its sample index.
    updateIndexToLocationTransformation();
}

TraceHeader::~TraceHeader() = default;

// Static, so that callers can work out the scale of a helix factor that is not stored yet. A
// factor of 0.02 gives 0.98, which turns 10 km into 9.8 km; a factor of 1 gives 0.
float TraceHeader::calculateScale(float helixFactor)
{
    return 1.0f - helixFactor;
}

// The larger of launch and acquisition offset counts, not their sum. Panel 0.5, launch 1 and
// acquisition 2 give -(0.5 + 2) = -2.5 km at helix factor 0, and -1.25 km at helix factor 0.5: the
// helix part shrinks the offset just as it shrinks the sample spacing.
float TraceHeader::calculateOffset(float panelOffset, float launchOffset, float acquisitionOffset,
                                   float helixFactor)
{
    // Equal values and any NaN operand select the launch offset.
    const float m = launchOffset < acquisitionOffset ? acquisitionOffset : launchOffset;
    return -calculateScale(helixFactor) * (panelOffset + m);
}

// Has to run after each change of resolution, helix factor or one of the offsets, or the stored
// mapping no longer fits its inputs.
void TraceHeader::updateIndexToLocationTransformation()
{
    m_scale = calculateScale(m_helixFactor) * m_resolution;
    m_offset = calculateOffset(m_panelOffset, m_launchOffset, m_acquisitionOffset, m_helixFactor);
    // The inverses turn a location back into an index: index = inverseOffset + location *
    // inverseScale. With scale 0.004 and offset -2 they are 250 and 500, so location 0 lies at
    // sample 500. Both use the scale and offset computed just above, hence the order. With scale
    // 0, as after clear(), they are not finite.
    m_inverseScale = 1.0f / m_scale;
    m_inverseOffset = -m_offset / m_scale;
}

// Each setter call is a change of its own: the three offsets and the helix factor each send their
// own pair of mapping signals, so listeners see the intermediate mappings on the way to the
// cleared state.
void TraceHeader::clear()
{
    setDate(QDate::currentDate());
    setTime(QTime::currentTime());
    setFiberType(0);
    const QString empty;
    setLanguage(empty);
    setFiberID(empty);
    setCableID(empty);
    setCableCode(empty);
    setComment(empty);
    setUser(empty);
    setLocationA(empty);
    setLocationB(empty);
    setManufacturer(empty);
    setMainframeModel(empty);
    setMainframeSerial(empty);
    setModuleModel(empty);
    setModuleSerial(empty);
    setSoftwareRevision(empty);
    setDeviceNotes(empty);
    setPulseWidth(0);
    setWavelength(0);
    setRange(0.0f);
    setResolution(0.0f);
    setDuration(0.0f);
    setAccumulationCount(0);
    // Index 0 means unset and takes the early return in setIor(), so the resolution of 0 stored
    // above is not rescaled.
    setIor(0.0f);
    setBackscatter(0.0f);
    setNoiseFloor(0.0f);
    setLaunchOffset(0.0f);
    setAcquisitionOffset(0.0f);
    setPanelOffset(0.0f);
    setWindow(QRectF(0, 0, 0, 0));
    // A cleared header carries no mapping (scale 0) until resolution and
    // helix factor are set again; this is the one place helix factor 1 is
    // stored, so it bypasses the range check of setHelixFactor.
    applyHelixFactor(1.0f);
    setActualWavelength(0.0f);
    setTraceType(Standard);
}

// The distance-mapping signals are not sent here: they carry the helix part of the scale and the
// offset, and neither depends on the resolution. Listeners that use the full scale have to follow
// resolutionChanged, which goes out once the mapping is up to date.
void TraceHeader::setResolution(float resolution)
{
    m_resolution = resolution;
    updateIndexToLocationTransformation();
    emit resolutionChanged(m_resolution);
}

// Changing the index also rescales the resolution, so the order of calls matters: to store a known
// pair, set the index first and the resolution second. The other way round, the resolution just
// set is multiplied by old / new index.
void TraceHeader::setIor(float ior)
{
    // A group index is either unset (0) or a finite value of at least 1; any
    // other value would rescale the resolution into nonsense.
    if (!fuzzyZero(ior) && !(std::isfinite(ior) && ior >= 1.0f && ior <= 3.0f)) {
        CLOG(WARNING, "core") << "FAILED to set the index of refraction: out of range:" << ior;
        return;
    }
    // Unsetting the index keeps the resolution. It also forgets the old index, so going from 1.5
    // to 0 and then to 2 does not rescale at all, whereas going from 1.5 straight to 2 does.
    if (fuzzyZero(ior)) {
        m_ior = ior;
        emit iorChanged(m_ior);
        return;
    }
    const float old = m_ior;
    // A difference within the fuzzy tolerance is stored but not applied to the resolution, so
    // setting nearly the same index does not make the resolution drift.
    if (fuzzyEqual(old, ior)) {
        m_ior = ior;
        emit iorChanged(m_ior);
        return;
    }
    // Samples are equally spaced in time and light covers less distance at a higher index, so the
    // spacing goes with 1 / index. From 1.5 to 2 the ratio is 0.75, and a resolution of 0.004
    // becomes 0.003.
    const float ratio = old / ior;
    m_ior = ior;
    emit iorChanged(m_ior);
    // An old index of 0 gives ratio 0 and leaves the resolution alone, as there is nothing to
    // convert from. Slots of iorChanged run before this step and still read the old resolution.
    if (ratio == ratio && ratio > 0.0f)
        setResolution(m_resolution * ratio);
}

// Common path of the setters that move the mapping. The caller passes all four inputs as they will
// be after the change, three of them current and one new; field and value have to name that same
// new input, or the announced mapping differs from the one stored.
void TraceHeader::changeOffsets(float launch, float acquisition, float panel, float helix,
                                void (TraceHeader::*notify)(float), float* field, float value)
{
    // Read before the store below, which overwrites them; the closing signal reports them as the
    // previous mapping.
    const float currentScale = distanceScale();
    const float current = m_offset;
    const float nextScale = calculateScale(helix);
    const float next = calculateOffset(panel, launch, acquisition, helix);
    // Sent while the header still holds the old state, so a slot can read old positions from the
    // getters and take the coming mapping from the arguments.
    emit distanceTransformationAboutToChanged(currentScale, current, nextScale, next);
    *field = value;
    // Comes before the field's own signal, so that its slots already read the new mapping.
    updateIndexToLocationTransformation();
    (this->*notify)(*field);
    // The argument order is turned round against the first signal: here the new mapping comes
    // first and the previous one second.
    emit distanceTransformationChanged(nextScale, next, currentScale, current);
}

void TraceHeader::setLaunchOffset(float launchOffset)
{
    // Every location is measured from it: a NaN or an endless offset would
    // leave no event with a place and no trace point where it is drawn.
    if (!std::isfinite(launchOffset)) {
        // A refused value leaves the stored offset as it was and emits nothing.
        CLOG(WARNING, "core") << "FAILED to set the launch offset: out of range:" << launchOffset;
        return;
    }
    changeOffsets(launchOffset, m_acquisitionOffset, m_panelOffset, m_helixFactor, &TraceHeader::launchOffsetChanged,
                  &m_launchOffset, launchOffset);
}

// Moves the mapping only while it exceeds the launch offset. With a launch offset of 2, going from
// 1 to 1.5 leaves sample 0 where it was, yet the signals go out with equal old and new values.
void TraceHeader::setAcquisitionOffset(float acquisitionOffset)
{
    changeOffsets(m_launchOffset, acquisitionOffset, m_panelOffset, m_helixFactor,
                  &TraceHeader::acquisitionOffsetChanged, &m_acquisitionOffset, acquisitionOffset);
}

void TraceHeader::setPanelOffset(float panelOffset)
{
    changeOffsets(m_launchOffset, m_acquisitionOffset, panelOffset, m_helixFactor, &TraceHeader::panelOffsetChanged,
                  &m_panelOffset, panelOffset);
}

// The upper bound is exclusive because a factor of 1 would give scale 0 and put all samples at one
// location. A refused value is logged, changes nothing and emits nothing.
void TraceHeader::setHelixFactor(float helixFactor)
{
    // 1 - helixFactor scales every distance: it must stay a positive fraction.
    if (!(std::isfinite(helixFactor) && helixFactor >= 0.0f && helixFactor < 1.0f)) {
        CLOG(WARNING, "core") << "FAILED to set the helix factor: out of range:" << helixFactor;
        return;
    }
    applyHelixFactor(helixFactor);
}

// Stores without a range check; callers other than clear() have to check the factor first, as
// setHelixFactor() does.
void TraceHeader::applyHelixFactor(float helixFactor)
{
    changeOffsets(m_launchOffset, m_acquisitionOffset, m_panelOffset, helixFactor, &TraceHeader::helixFactorChanged,
                  &m_helixFactor, helixFactor);
}

// Here and in the simple setters below, the member is written before the signal goes out, so a
// slot that calls the getter reads the new value.
void TraceHeader::setPulseWidth(int value)
{
    m_pulseWidth = value;
    emit pulseWidthChanged(m_pulseWidth);
}

void TraceHeader::setWavelength(int value)
{
    m_wavelength = value;
    emit wavelengthChanged(m_wavelength);
}

void TraceHeader::setRange(float value)
{
    m_range = value;
    emit rangeChanged(m_range);
}

void TraceHeader::setDuration(float value)
{
    m_duration = value;
    emit durationChanged(m_duration);
}

void TraceHeader::setAccumulationCount(int value)
{
    m_accumulationCount = value;
    emit accumulationCountChanged(m_accumulationCount);
}

void TraceHeader::setBackscatter(float value)
{
    m_backscatter = value;
    emit backscatterChanged(m_backscatter);
}

void TraceHeader::setNoiseFloor(float value)
{
    m_noiseFloor = value;
    emit noiseFloorChanged(m_noiseFloor);
}

void TraceHeader::setWindow(const QRectF& value)
{
    m_window = value;
    emit windowChanged(m_window);
}

void TraceHeader::setDate(const QDate& value)
{
    m_date = value;
    emit dateChanged(m_date);
}

void TraceHeader::setTime(const QTime& value)
{
    m_time = value;
    emit timeChanged(m_time);
}

// Takes a plain int, so codes outside ItuFiberType are stored unchanged.
void TraceHeader::setFiberType(int value)
{
    m_fiberType = value;
    emit fiberTypeChanged(m_fiberType);
}

void TraceHeader::setLanguage(const QString& value)
{
    m_language = value;
    emit languageChanged(m_language);
}

void TraceHeader::setFiberID(const QString& value)
{
    m_fiberID = value;
    emit fiberIDChanged(m_fiberID);
}

void TraceHeader::setCableID(const QString& value)
{
    m_cableID = value;
    emit cableIDChanged(m_cableID);
}

void TraceHeader::setCableCode(const QString& value)
{
    m_cableCode = value;
    emit cableCodeChanged(m_cableCode);
}

void TraceHeader::setComment(const QString& value)
{
    m_comment = value;
    emit commentChanged(m_comment);
}

void TraceHeader::setUser(const QString& value)
{
    m_user = value;
    emit userChanged(m_user);
}

void TraceHeader::setLocationA(const QString& value)
{
    m_locationA = value;
    emit locationAChanged(m_locationA);
}

void TraceHeader::setLocationB(const QString& value)
{
    m_locationB = value;
    emit locationBChanged(m_locationB);
}

void TraceHeader::setManufacturer(const QString& value)
{
    m_manufacturer = value;
    emit manufacturerChanged(m_manufacturer);
}

void TraceHeader::setMainframeModel(const QString& value)
{
    m_mainframeModel = value;
    emit mainframeModelChanged(m_mainframeModel);
}

void TraceHeader::setMainframeSerial(const QString& value)
{
    m_mainframeSerial = value;
    emit mainframeSerialChanged(m_mainframeSerial);
}

void TraceHeader::setModuleModel(const QString& value)
{
    m_moduleModel = value;
    emit moduleModelChanged(m_moduleModel);
}

void TraceHeader::setModuleSerial(const QString& value)
{
    m_moduleSerial = value;
    emit moduleSerialChanged(m_moduleSerial);
}

void TraceHeader::setSoftwareRevision(const QString& value)
{
    m_softwareRevision = value;
    emit softwareRevisionChanged(m_softwareRevision);
}

void TraceHeader::setDeviceNotes(const QString& value)
{
    m_deviceNotes = value;
    emit deviceNotesChanged(m_deviceNotes);
}

// Independent of setWavelength(): neither setter updates the other value.
void TraceHeader::setActualWavelength(float value)
{
    m_actualWavelength = value;
    emit actualWavelengthChanged(m_actualWavelength);
}

void TraceHeader::setTraceType(TraceType value)
{
    m_traceType = value;
    emit traceTypeChanged(m_traceType);
}

namespace {

// The fields of a header in the order assign() announces them.
enum HeaderField {
    // The values index the bitset in assign(). A new field needs an entry here, a comparison and a
    // signal in assign(), a copy in assignStreamedFields() and, if it is saved, a place in both
    // stream operators.
    DateField,
    TimeField,
    FiberTypeField,
    LanguageField,
    FiberIdField,
    CableIdField,
    CableCodeField,
    CommentField,
    UserField,
    LocationAField,
    LocationBField,
    ManufacturerField,
    MainframeModelField,
    MainframeSerialField,
    ModuleModelField,
    ModuleSerialField,
    SoftwareRevisionField,
    DeviceNotesField,
    PulseWidthField,
    WavelengthField,
    RangeField,
    ResolutionField,
    DurationField,
    AccumulationCountField,
    IorField,
    BackscatterField,
    NoiseFloorField,
    LaunchOffsetField,
    AcquisitionOffsetField,
    PanelOffsetField,
    WindowField,
    HelixFactorField,
    ActualWavelengthField,
    TraceTypeField,
    // Has to stay last: its value, 34, is the number of fields and the size of the bitset.
    FieldCount
};

// Serves the dates, texts, integers and the trace type. Real values and rectangles go to the
// overloads below, which win over the template for their exact types.
template <typename T>
bool differs(const T& a, const T& b)
{
    return !(a == b);
}

// Bit for bit: a NaN stays the same value, and -0 is not +0.
bool differs(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) != 0;
}

// Has to be declared before the QRectF overload that calls it. Otherwise the template would take
// the coordinates, and a NaN would count as changed on each comparison.
bool differs(qreal a, qreal b)
{
    return std::memcmp(&a, &b, sizeof a) != 0;
}

// QRectF's own comparison is fuzzy.
bool differs(const QRectF& a, const QRectF& b)
{
    return differs(a.x(), b.x()) || differs(a.y(), b.y()) || differs(a.width(), b.width())
           || differs(a.height(), b.height());
}

} // namespace

// Works in strict phases: settle the values to take, compare them with the present ones, announce,
// store everything, then emit. Mixing storing with emitting would let a slot read a header that is
// half old and half new.
void TraceHeader::assign(const TraceHeader& o, float panelOffset)
{
    // Repeats the range checks of setIor() and setHelixFactor(), and has to change together with
    // them. Unlike those setters, it replaces a refused value without a log entry.
    const bool iorValid = fuzzyZero(o.m_ior) || (std::isfinite(o.m_ior) && o.m_ior >= 1.0f && o.m_ior <= 3.0f);
    const bool helixValid = std::isfinite(o.m_helixFactor) && o.m_helixFactor >= 0.0f && o.m_helixFactor < 1.0f;
    const float helix = helixValid ? o.m_helixFactor : m_helixFactor;
    const float ior = iorValid ? o.m_ior : m_ior;
    const float launch = std::isfinite(o.m_launchOffset) ? o.m_launchOffset : m_launchOffset;

    std::bitset<FieldCount> changed;
    changed[DateField] = differs(m_date, o.m_date);
    changed[TimeField] = differs(m_time, o.m_time);
    changed[FiberTypeField] = differs(m_fiberType, o.m_fiberType);
    changed[LanguageField] = differs(m_language, o.m_language);
    changed[FiberIdField] = differs(m_fiberID, o.m_fiberID);
    changed[CableIdField] = differs(m_cableID, o.m_cableID);
    changed[CableCodeField] = differs(m_cableCode, o.m_cableCode);
    changed[CommentField] = differs(m_comment, o.m_comment);
    changed[UserField] = differs(m_user, o.m_user);
    changed[LocationAField] = differs(m_locationA, o.m_locationA);
    changed[LocationBField] = differs(m_locationB, o.m_locationB);
    changed[ManufacturerField] = differs(m_manufacturer, o.m_manufacturer);
    changed[MainframeModelField] = differs(m_mainframeModel, o.m_mainframeModel);
    changed[MainframeSerialField] = differs(m_mainframeSerial, o.m_mainframeSerial);
    changed[ModuleModelField] = differs(m_moduleModel, o.m_moduleModel);
    changed[ModuleSerialField] = differs(m_moduleSerial, o.m_moduleSerial);
    changed[SoftwareRevisionField] = differs(m_softwareRevision, o.m_softwareRevision);
    changed[DeviceNotesField] = differs(m_deviceNotes, o.m_deviceNotes);
    changed[PulseWidthField] = differs(m_pulseWidth, o.m_pulseWidth);
    changed[WavelengthField] = differs(m_wavelength, o.m_wavelength);
    changed[RangeField] = differs(m_range, o.m_range);
    changed[ResolutionField] = differs(m_resolution, o.m_resolution);
    changed[DurationField] = differs(m_duration, o.m_duration);
    changed[AccumulationCountField] = differs(m_accumulationCount, o.m_accumulationCount);
    // Compared with the value that will be kept, not the incoming one. If 1.5 is stored and 5
    // comes in, 1.5 stays and the field counts as unchanged.
    changed[IorField] = differs(m_ior, ior);
    changed[BackscatterField] = differs(m_backscatter, o.m_backscatter);
    changed[NoiseFloorField] = differs(m_noiseFloor, o.m_noiseFloor);
    changed[LaunchOffsetField] = differs(m_launchOffset, launch);
    changed[AcquisitionOffsetField] = differs(m_acquisitionOffset, o.m_acquisitionOffset);
    // Compared with the argument; the panel offset inside the other header is ignored.
    changed[PanelOffsetField] = differs(m_panelOffset, panelOffset);
    changed[WindowField] = differs(m_window, o.m_window);
    changed[HelixFactorField] = differs(m_helixFactor, helix);
    changed[ActualWavelengthField] = differs(m_actualWavelength, o.m_actualWavelength);
    changed[TraceTypeField] = differs(m_traceType, o.m_traceType);
    // The same header again (a file read twice, the defaults on a header
    // that has them): every listener already holds every value.
    if (changed.none())
        return;

    // Taken before the fields are copied, since the copy recomputes the mapping.
    const float currentScale = distanceScale();
    const float current = m_offset;
    const float nextScale = calculateScale(helix);
    const float next = calculateOffset(panelOffset, launch, o.m_acquisitionOffset, helix);
    // Goes out for a change of any field, so a new comment text alone also sends the mapping pair,
    // then with equal old and new values.
    emit distanceTransformationAboutToChanged(currentScale, current, nextScale, next);

    m_panelOffset = panelOffset;
    assignStreamedFields(o);
    // The copy above brought in the other header's index and helix factor as they were. The
    // checked values replace them, and the mapping has to be computed again because the copy used
    // the unchecked helix factor.
    m_ior = ior;
    m_helixFactor = helix;
    updateIndexToLocationTransformation();

    // The flags were settled before the copy; comparing again here would find the fields already
    // equal. The signals pass the members, so if a slot changes a field whose signal is still to
    // come, that signal carries the newer value.
    if (changed[DateField])
        emit dateChanged(m_date);
    if (changed[TimeField])
        emit timeChanged(m_time);
    if (changed[FiberTypeField])
        emit fiberTypeChanged(m_fiberType);
    if (changed[LanguageField])
        emit languageChanged(m_language);
    if (changed[FiberIdField])
        emit fiberIDChanged(m_fiberID);
    if (changed[CableIdField])
        emit cableIDChanged(m_cableID);
    if (changed[CableCodeField])
        emit cableCodeChanged(m_cableCode);
    if (changed[CommentField])
        emit commentChanged(m_comment);
    if (changed[UserField])
        emit userChanged(m_user);
    if (changed[LocationAField])
        emit locationAChanged(m_locationA);
    if (changed[LocationBField])
        emit locationBChanged(m_locationB);
    if (changed[ManufacturerField])
        emit manufacturerChanged(m_manufacturer);
    if (changed[MainframeModelField])
        emit mainframeModelChanged(m_mainframeModel);
    if (changed[MainframeSerialField])
        emit mainframeSerialChanged(m_mainframeSerial);
    if (changed[ModuleModelField])
        emit moduleModelChanged(m_moduleModel);
    if (changed[ModuleSerialField])
        emit moduleSerialChanged(m_moduleSerial);
    if (changed[SoftwareRevisionField])
        emit softwareRevisionChanged(m_softwareRevision);
    if (changed[DeviceNotesField])
        emit deviceNotesChanged(m_deviceNotes);
    if (changed[PulseWidthField])
        emit pulseWidthChanged(m_pulseWidth);
    if (changed[WavelengthField])
        emit wavelengthChanged(m_wavelength);
    if (changed[RangeField])
        emit rangeChanged(m_range);
    // The resolution arrives exactly as the other header holds it. A changed index, announced
    // further down, does not rescale it here.
    if (changed[ResolutionField])
        emit resolutionChanged(m_resolution);
    if (changed[DurationField])
        emit durationChanged(m_duration);
    if (changed[AccumulationCountField])
        emit accumulationCountChanged(m_accumulationCount);
    if (changed[IorField])
        emit iorChanged(m_ior);
    if (changed[BackscatterField])
        emit backscatterChanged(m_backscatter);
    if (changed[NoiseFloorField])
        emit noiseFloorChanged(m_noiseFloor);
    if (changed[LaunchOffsetField])
        emit launchOffsetChanged(m_launchOffset);
    if (changed[AcquisitionOffsetField])
        emit acquisitionOffsetChanged(m_acquisitionOffset);
    if (changed[PanelOffsetField])
        emit panelOffsetChanged(m_panelOffset);
    if (changed[WindowField])
        emit windowChanged(m_window);
    if (changed[HelixFactorField])
        emit helixFactorChanged(m_helixFactor);
    if (changed[ActualWavelengthField])
        emit actualWavelengthChanged(m_actualWavelength);
    if (changed[TraceTypeField])
        emit traceTypeChanged(m_traceType);
    emit distanceTransformationChanged(nextScale, next, currentScale, current);
}

// Plain copy without range checks or signals; a caller that needs either adds it, as assign()
// does. Members are written directly because setIor() would rescale the resolution copied just
// before it.
void TraceHeader::assignStreamedFields(const TraceHeader& o)
{
    const float panel = m_panelOffset;
    m_date = o.m_date;
    m_time = o.m_time;
    m_fiberType = o.m_fiberType;
    m_language = o.m_language;
    m_fiberID = o.m_fiberID;
    m_cableID = o.m_cableID;
    m_cableCode = o.m_cableCode;
    m_comment = o.m_comment;
    m_user = o.m_user;
    m_locationA = o.m_locationA;
    m_locationB = o.m_locationB;
    m_manufacturer = o.m_manufacturer;
    m_mainframeModel = o.m_mainframeModel;
    m_mainframeSerial = o.m_mainframeSerial;
    m_moduleModel = o.m_moduleModel;
    m_moduleSerial = o.m_moduleSerial;
    m_softwareRevision = o.m_softwareRevision;
    m_deviceNotes = o.m_deviceNotes;
    m_pulseWidth = o.m_pulseWidth;
    m_wavelength = o.m_wavelength;
    m_range = o.m_range;
    m_resolution = o.m_resolution;
    m_duration = o.m_duration;
    m_accumulationCount = o.m_accumulationCount;
    m_ior = o.m_ior;
    m_backscatter = o.m_backscatter;
    m_noiseFloor = o.m_noiseFloor;
    m_launchOffset = o.m_launchOffset;
    m_acquisitionOffset = o.m_acquisitionOffset;
    m_window = o.m_window;
    m_helixFactor = o.m_helixFactor;
    m_actualWavelength = o.m_actualWavelength;
    m_traceType = o.m_traceType;
    m_panelOffset = panel;
    updateIndexToLocationTransformation();
}

// The order and types written here are the storage format, and operator>> has to mirror them
// exactly. The panel offset and the derived mapping are not written. The casts to qint32 fix the
// integers at 32 bits whatever the platform's int.
QDataStream& operator<<(QDataStream& s, const TraceHeader& h)
{
    s << h.m_date << h.m_time << qint32(h.m_fiberType);
    s << h.m_language << h.m_fiberID << h.m_cableID << h.m_cableCode << h.m_comment << h.m_user << h.m_locationA
      << h.m_locationB << h.m_manufacturer << h.m_mainframeModel << h.m_mainframeSerial << h.m_moduleModel
      << h.m_moduleSerial << h.m_softwareRevision << h.m_deviceNotes;
    // QDataStream writes real values in the precision set on the stream, so writer and reader have
    // to use the same stream version and floating-point precision.
    s << qint32(h.m_pulseWidth) << qint32(h.m_wavelength) << h.m_range << h.m_resolution << h.m_duration
      << qint32(h.m_accumulationCount) << h.m_ior << h.m_backscatter << h.m_noiseFloor << h.m_launchOffset
      << h.m_acquisitionOffset << h.m_window << h.m_helixFactor << h.m_actualWavelength << qint32(h.m_traceType);
    return s;
}

// Fills the header in place without emitting, so listeners of a header in use are not told. The
// panel offset keeps its present value. The stream status is left for the caller to test.
QDataStream& operator>>(QDataStream& s, TraceHeader& h)
{
    qint32 fiberType = 0, pulseWidth = 0, wavelength = 0, accumulationCount = 0, traceType = 0;
    s >> h.m_date >> h.m_time >> fiberType;
    h.m_fiberType = fiberType;
    s >> h.m_language >> h.m_fiberID >> h.m_cableID >> h.m_cableCode >> h.m_comment >> h.m_user >> h.m_locationA
        >> h.m_locationB >> h.m_manufacturer >> h.m_mainframeModel >> h.m_mainframeSerial >> h.m_moduleModel
        >> h.m_moduleSerial >> h.m_softwareRevision >> h.m_deviceNotes;
    s >> pulseWidth >> wavelength >> h.m_range >> h.m_resolution >> h.m_duration >> accumulationCount >> h.m_ior
        >> h.m_backscatter >> h.m_noiseFloor >> h.m_launchOffset >> h.m_acquisitionOffset >> h.m_window
        >> h.m_helixFactor >> h.m_actualWavelength >> traceType;
    h.m_pulseWidth = pulseWidth;
    h.m_wavelength = wavelength;
    h.m_accumulationCount = accumulationCount;
    // Numbers outside the enum fall back to Standard: 2 becomes Difference, 7 becomes Standard. 0
    // takes the same fallback, which is its own value.
    h.m_traceType = (traceType >= 1 && traceType <= 3) ? TraceHeader::TraceType(traceType) : TraceHeader::Standard;
    // The mapping is not in the stream, so it is derived from the fields just read and the panel
    // offset already held.
    h.updateIndexToLocationTransformation();
    return s;
}

} // namespace Corvane

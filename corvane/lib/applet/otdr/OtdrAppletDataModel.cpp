/*
 * Turns a device's possible settings into item models for pick lists and turns picked rows back
 * into stored values. The applet data owns the values: reads search a list for the stored value,
 * writes fetch the value of a row and hand it over. Binding applet data and its deviceChanged
 * signal both lead to the virtual handleDeviceChanged(), which refills the lists and builds new
 * range models, one per unit. The derived class adds a cache of indexes into those range models,
 * so the cache has to be emptied whenever they are replaced. Ranges are stored in kilometres and
 * converted on the way to and from a model.
 */
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/RangeListModel.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/core/util/Saturating.h"
#include "corvane/lib/trace/FiberListModel.h"

#include <cmath>
#include <limits>

namespace Corvane {

// --- OtdrAppletDataModel -------------------------------------------------------

OtdrAppletDataModel::OtdrAppletDataModel(QObject* parent)
    : QObject(parent)
    , m_wavelengths(new WavelengthListModel(this))
    , m_fibers(new FiberListModel(this))
    , m_pulseWidths(new PulseWidthListModel(this))
{
    m_fibers->setObjectName(QStringLiteral("no.fibers"));
}

OtdrAppletDataModel::~OtdrAppletDataModel() = default;

OtdrAppletData* OtdrAppletDataModel::appletData() const
{
    return m_data.data();
}

// Worked out from the data bound at the moment of the call. Names already given to models do not
// follow later changes by themselves.
QString OtdrAppletDataModel::prefix() const
{
    if (!m_data)
        return QStringLiteral("invalid.");
    switch (m_data->fiberMode()) {
    case Singlemode:
        return QStringLiteral("singlemode.");
    case Multimode:
        return QStringLiteral("multimode.");
    default:
        return QStringLiteral("invalid.");
    }
}

void OtdrAppletDataModel::setAppletData(OtdrAppletData* data)
{
    if (data == m_data.data())
        return;
    // The hook runs while appletData() still returns the old data; its counterpart at the end runs
    // after the lists are rebuilt.
    handleAppletDataAboutToChange();
    // Cuts all connections from the old data to this object. Otherwise a device change there would
    // go on rebuilding the lists, now filled from other data.
    if (m_data)
        disconnect(m_data.data(), nullptr, this, nullptr);
    m_data = data;
    if (data) {
        // The string form is matched by its text, so the argument type must be spelled with its
        // namespace just as in the signal's declaration. The slot is virtual, so an override runs
        // as well.
        connect(data, SIGNAL(deviceChanged(Corvane::AbstractDevice*)), this, SLOT(handleDeviceChanged()));
        // prefix() reads m_data, so this must follow the assignment above.
        const QString p = prefix();
        if (m_fibers)
            m_fibers->setObjectName(p + QStringLiteral("fibers"));
        if (m_wavelengths)
            m_wavelengths->setObjectName(p + QStringLiteral("wavelengths"));
        if (m_pulseWidths)
            m_pulseWidths->setObjectName(p + QStringLiteral("pulseWidths"));
        // Range models made now get the new names; the old ones go below.
    } else {
        if (m_wavelengths)
            m_wavelengths->setWavelengths({});
        if (m_pulseWidths)
            m_pulseWidths->setPulseWidths({});
        clearRanges();
        if (m_fibers)
            m_fibers->setObjectName(QStringLiteral("no.fibers"));
    }
    // Binding counts as a device change: the data may already have a device, whose signal went out
    // before the connection existed.
    handleDeviceChanged();
    handleAppletDataChanged();
}

void OtdrAppletDataModel::handleAppletDataAboutToChange() {}
void OtdrAppletDataModel::handleAppletDataChanged() {}

void OtdrAppletDataModel::handleDeviceChanged()
{
    const OtdrAppletData* data = m_data.data();
    if (m_wavelengths)
        m_wavelengths->setWavelengths(data ? data->wavelengths() : QList<int>());
    if (m_pulseWidths)
        m_pulseWidths->setPulseWidths(data ? data->pulseWidths() : QList<int>());
    clearRanges();
    if (!data)
        return;
    const QStringList units = data->rangeUnits();
    // A unit listed twice does no harm: the second model replaces the first, and setRanges()
    // schedules the first for deletion.
    for (const QString& unit : units)
        setRanges(new PulseWidthToRangeListModel(this), unit);
}

void OtdrAppletDataModel::clearRanges()
{
    // Only models still owned by this object are deleted; one that was given another parent is
    // merely forgotten. deleteLater() keeps the rest alive until control returns to the event
    // loop, for callers still using them. The qualified QObject::parent() asks for the owner, not
    // for the parent of a model index.
    for (PulseWidthToRangeListModel* model : qAsConst(m_ranges)) {
        if (model && model->QObject::parent() == this)
            model->deleteLater();
    }
    m_ranges.clear();
}

void OtdrAppletDataModel::fillRanges(PulseWidthToRangeListModel* model, const QString& units) const
{
    const OtdrAppletData* data = m_data.data();
    if (!data)
        return;
    // One list of ranges per pulse width, so the same distance can occur under several widths.
    // Without applet data the model stays as it was given.
    const QList<int> pulseWidths = data->pulseWidths();
    for (int pulseWidth : pulseWidths)
        model->setRanges(pulseWidth, data->ranges(pulseWidth, units));
}

void OtdrAppletDataModel::setRanges(PulseWidthToRangeListModel* model, const QString& units)
{
    PulseWidthToRangeListModel* held = m_ranges.value(units);
    // Installing the held model again must not reach the deletion below. A null for a unit without
    // a model passes on to the removal, which then finds nothing.
    if (model == held && model)
        return;
    if (held && held->QObject::parent() == this)
        held->deleteLater();
    if (!model) {
        m_ranges.remove(units);
        return;
    }
    // This object takes ownership, which is what later lets clearRanges() and a replacement delete
    // the model.
    model->setParent(this);
    // The distances filled in below are asked for in these same units. range() and setRange() rely
    // on distanceUnits() to convert them.
    model->setDistanceUnits(units);
    model->setDisplayDistanceUnits(units);
    fillRanges(model, units);
    model->setObjectName(prefix() + QStringLiteral("ranges.") + units);
    m_ranges.insert(units, model);
}

void OtdrAppletDataModel::setWavelengths(WavelengthListModel* model)
{
    if (model == m_wavelengths)
        return;
    // A replaced list is deleted only while this object still owns it. Null is accepted as the new
    // list; the reads and writes of a wavelength then find no list and do nothing.
    if (m_wavelengths && m_wavelengths->parent() == this)
        m_wavelengths->deleteLater();
    m_wavelengths = model;
    if (model) {
        model->setParent(this);
        // Filled at once, since the next device change may be far off.
        model->setWavelengths(m_data ? m_data->wavelengths() : QList<int>());
    }
}

void OtdrAppletDataModel::setPulseWidths(PulseWidthListModel* model)
{
    if (model == m_pulseWidths)
        return;
    if (m_pulseWidths && m_pulseWidths->parent() == this)
        m_pulseWidths->deleteLater();
    m_pulseWidths = model;
    if (model) {
        model->setParent(this);
        model->setPulseWidths(m_data ? m_data->pulseWidths() : QList<int>());
    }
}

void OtdrAppletDataModel::setFibers(FiberListModel* model)
{
    if (model == m_fibers)
        return;
    if (m_fibers && m_fibers->QObject::parent() == this)
        m_fibers->deleteLater();
    m_fibers = model;
    // Unlike the other lists, this one is not filled here: the fibres do not come from the device,
    // so the model brings its own content.
    if (model)
        model->setParent(this);
}

QModelIndex OtdrAppletDataModel::fiber() const
{
    if (!m_data || !m_fibers)
        return QModelIndex();
    return m_fibers->indexOf(m_data->fiber());
}

void OtdrAppletDataModel::setFiber(const QModelIndex& index)
{
    // An index of another model is refused, as its row number would pick an unrelated fibre.
    if (!m_data || !m_fibers || !index.isValid() || index.model() != m_fibers)
        return;
    m_data->setFiber(m_fibers->at(index));
}

// --- StandardOtdrAppletDataModel -------------------------------------------------

StandardOtdrAppletDataModel::StandardOtdrAppletDataModel(QObject* parent)
    : OtdrAppletDataModel(parent)
    , m_durations(new DurationListModel(this))
    , m_macrobends(new MacrobendListModel(this))
    , m_macrobendResults(new MacrobendResultsModel(this))
{
}

StandardOtdrAppletDataModel::~StandardOtdrAppletDataModel() = default;

StandardOtdrAppletData* StandardOtdrAppletDataModel::appletData() const
{
    // Null also when the bound data is a plain OtdrAppletData. Every read and write below then
    // behaves as if nothing were bound.
    return qobject_cast<StandardOtdrAppletData*>(OtdrAppletDataModel::appletData());
}

bool StandardOtdrAppletDataModel::isRowOf(const QModelIndex& index, const QAbstractItemModel* model)
{
    // The row count is checked because a plain index does not follow its list: after a refill from
    // five rows to three, an old index to row 4 still names this model but has no value behind it.
    return model && index.isValid() && index.model() == model && index.row() < model->rowCount(index.parent());
}

QModelIndex StandardOtdrAppletDataModel::wavelength() const
{
    const StandardOtdrAppletData* data = appletData();
    return data && wavelengths() ? wavelengths()->indexOf(data->wavelength()) : QModelIndex();
}

void StandardOtdrAppletDataModel::setWavelength(const QModelIndex& index)
{
    if (StandardOtdrAppletData* data = appletData()) {
        if (isRowOf(index, wavelengths()))
            data->setWavelength(wavelengths()->at(index));
    }
}

QModelIndex StandardOtdrAppletDataModel::pulseWidth() const
{
    const StandardOtdrAppletData* data = appletData();
    return data && pulseWidths() ? pulseWidths()->indexOf(data->pulseWidth()) : QModelIndex();
}

void StandardOtdrAppletDataModel::setPulseWidth(const QModelIndex& index)
{
    if (StandardOtdrAppletData* data = appletData()) {
        if (isRowOf(index, pulseWidths()))
            data->setPulseWidth(pulseWidths()->at(index));
    }
}

// Cutting off the fraction means a stored 29.7 is searched as 29, not 30.
QModelIndex StandardOtdrAppletDataModel::duration() const
{
    const StandardOtdrAppletData* data = appletData();
    // The duration comes from the settings: any number, NaN and infinity too.
    return data ? m_durations->indexOf(truncateSaturating<int>(data->duration())) : QModelIndex();
}

void StandardOtdrAppletDataModel::setDuration(const QModelIndex& index)
{
    if (StandardOtdrAppletData* data = appletData()) {
        if (isRowOf(index, m_durations))
            data->setDuration(qreal(m_durations->at(index)));
    }
}

QModelIndex StandardOtdrAppletDataModel::macrobend() const
{
    const StandardOtdrAppletData* data = appletData();
    return data ? m_macrobends->indexOf(data->macrobend()) : QModelIndex();
}

void StandardOtdrAppletDataModel::setMacrobend(const QModelIndex& index)
{
    if (StandardOtdrAppletData* data = appletData()) {
        if (isRowOf(index, m_macrobends))
            data->setMacrobend(m_macrobends->at(index));
    }
}

QModelIndex StandardOtdrAppletDataModel::macrobendResult() const
{
    const StandardOtdrAppletData* data = appletData();
    return data ? m_macrobendResults->indexOf(data->macrobendResult()) : QModelIndex();
}

void StandardOtdrAppletDataModel::setMacrobendResult(const QModelIndex& index)
{
    if (StandardOtdrAppletData* data = appletData()) {
        if (isRowOf(index, m_macrobendResults))
            data->setMacrobendResult(m_macrobendResults->at(index));
    }
}

PulseWidthToRangeListModel* StandardOtdrAppletDataModel::ranges() const
{
    // No units are set until the first setDistanceUnits(). Until then the range reads give invalid
    // indexes and setRange() changes nothing.
    return m_distanceUnits.isEmpty() ? nullptr : ranges(m_distanceUnits);
}

QModelIndex StandardOtdrAppletDataModel::range() const
{
    const PulseWidthToRangeListModel* model = ranges();
    const StandardOtdrAppletData* data = appletData();
    if (!model || !data)
        return QModelIndex();
    // The stored kilometres are brought into the model's units before the search: 5 km is looked
    // up as 5000 in a model in metres.
    const float inUnits = data->range() * Measurement::conversionFactor(QStringLiteral("km"), model->distanceUnits());
    return model->indexOf(data->pulseWidth(), inUnits);
}

void StandardOtdrAppletDataModel::setRange(const QModelIndex& index)
{
    const PulseWidthToRangeListModel* model = ranges();
    StandardOtdrAppletData* data = appletData();
    // Top-level rows of a range model stand for pulse widths and their children for ranges, so an
    // index without a parent is no range. Only the distance is stored; the pulse width the row
    // sits under is not taken over.
    if (!model || !data || !index.isValid() || index.model() != model || !index.parent().isValid())
        return;
    const float kilometres = model->at(index) * Measurement::conversionFactor(model->distanceUnits(), QStringLiteral("km"));
    data->setRange(kilometres);
}

QModelIndex StandardOtdrAppletDataModel::resetRangeToNearest()
{
    const PulseWidthToRangeListModel* model = ranges();
    const StandardOtdrAppletData* data = appletData();
    if (!model || !data)
        return QModelIndex();
    const float inUnits = data->range() * Measurement::conversionFactor(QStringLiteral("km"), model->distanceUnits());
    const QModelIndex nearest = model->findNearestRange(data->pulseWidth(), inUnits);
    // When nothing is found the index is invalid, and setRange() leaves the stored range alone.
    setRange(nearest);
    return nearest;
}

QModelIndex StandardOtdrAppletDataModel::findClosestRange(const QModelIndex& index) const
{
    const PulseWidthToRangeListModel* current = ranges();
    // The index may come from a model in other units, so its own model supplies the conversion: a
    // 20 mi row is searched as about 32.2 in a kilometre model.
    const auto* source = qobject_cast<const PulseWidthToRangeListModel*>(index.model());
    const StandardOtdrAppletData* data = appletData();
    if (!current || !source || !data || !index.isValid() || !index.parent().isValid())
        return QModelIndex();
    const float value = source->at(index)
        * Measurement::conversionFactor(source->distanceUnits(), current->distanceUnits());
    return current->findNearestRange(data->pulseWidth(), value);
}

QModelIndex StandardOtdrAppletDataModel::findCoveringRange(float km) const
{
    const PulseWidthToRangeListModel* model = ranges();
    const StandardOtdrAppletData* data = appletData();
    // NaN fails every comparison below, so without this check it would end in the fallback and
    // select the longest range.
    if (!model || !data || std::isnan(km))
        return QModelIndex();
    const QModelIndex root = model->rangeListRoot(data->pulseWidth());
    const float wanted = km * Measurement::conversionFactor(QStringLiteral("km"), model->distanceUnits());
    // A rounding of the unit conversion is no shortfall.
    const float tolerance = 1e-4f * wanted;
    int best = -1;
    int longest = -1;
    // One pass finds both the shortest sufficient row and the longest row, so the list need not be
    // sorted. Of 10, 20 and 40, a wanted 15 gives 20, while a wanted 50 is reached by none and
    // gives 40.
    for (int row = 0; row < model->rowCount(root); ++row) {
        const float r = model->at(model->index(row, 0, root));
        if (longest < 0 || r > model->at(model->index(longest, 0, root)))
            longest = row;
        // For a wanted 40 the tolerance is 0.004: a row of 39.997 still counts as covering it,
        // 39.99 does not. The strict comparison keeps the first of equal rows.
        if (r >= wanted - tolerance && (best < 0 || r < model->at(model->index(best, 0, root))))
            best = row;
    }
    // Both are still -1 when there are no rows, and the result is then an invalid index.
    const int row = best >= 0 ? best : longest;
    return row >= 0 ? model->index(row, 0, root) : QModelIndex();
}

void StandardOtdrAppletDataModel::setDistanceUnits(const QString& units)
{
    if (units == m_distanceUnits)
        return;
    // This and range() below depend on the current units, so both must run before m_distanceUnits
    // changes.
    writeCachedRangeIndex();
    const QPersistentModelIndex chosen = range();
    StandardOtdrAppletData* data = appletData();
    // The fibre the range reached must still be reached in the new units: the
    // shortest range that covers it, not the nearest, which may fall short
    // (50 km is nearer 20 mi than 40 mi). A range an earlier switch chose
    // stands for the distance that switch covered, so switching back and
    // forth does not grow the range.
    float km = data ? data->range() : std::numeric_limits<float>::quiet_NaN();
    // Exact comparison works because m_switchedRange was read back from the data; any other range
    // set since breaks the match. With 20 and 40 mi offered, 50 km becomes 40 mi, stored as about
    // 64.4 km. Switching back then looks for 50 km again, not 64.4. The initial -1 matches no real
    // distance.
    if (data && km == m_switchedRange)
        km = m_coveredRange;
    m_distanceUnits = units;
    const QModelIndex covering = findCoveringRange(km);
    setRange(covering.isValid() ? covering : findClosestRange(chosen));
    // Recorded after setRange(), so that data->range() is the value as stored. The wanted distance
    // is kept even if the longest range fell short of it, so a later switch can still reach it.
    if (data && covering.isValid()) {
        m_coveredRange = km;
        m_switchedRange = data->range();
    }
}

void StandardOtdrAppletDataModel::writeCachedRangeIndex(int pulseWidth, const QString& units, const QModelIndex& index)
{
    if (units.isEmpty())
        return;
    // Replaces an earlier entry for the same pair. A persistent index follows its row when the
    // model moves it and turns invalid when the model is destroyed.
    m_cache.insert(qMakePair(pulseWidth, units), QPersistentModelIndex(index));
}

void StandardOtdrAppletDataModel::writeCachedRangeIndex()
{
    // An invalid range() is written as well, so the entry can stand for a range that is not in the
    // list.
    if (const StandardOtdrAppletData* data = appletData())
        writeCachedRangeIndex(data->pulseWidth(), m_distanceUnits, range());
}

QModelIndex StandardOtdrAppletDataModel::readCachedRangeIndex() const
{
    const StandardOtdrAppletData* data = appletData();
    if (!data)
        return QModelIndex();
    // A pair never written gives a default index, which is invalid, so callers need to check only
    // one thing.
    return m_cache.value(qMakePair(data->pulseWidth(), m_distanceUnits));
}

void StandardOtdrAppletDataModel::handleDeviceChanged()
{
    // The base goes first because it replaces the range models; the loop below must take its
    // indexes from the new ones.
    OtdrAppletDataModel::handleDeviceChanged();
    // The entries point into models now waiting for deletion, and their pulse widths may not exist
    // on the new device.
    m_cache.clear();
    const StandardOtdrAppletData* data = appletData();
    if (!data)
        return;
    const QList<int> pulseWidths = data->pulseWidths();
    const QStringList units = rangeUnits();
    for (int pw : pulseWidths) {
        for (const QString& unit : units) {
            const PulseWidthToRangeListModel* model = ranges(unit);
            const QModelIndex root = model ? model->rangeListRoot(pw) : QModelIndex();
            // Until a range is chosen, the first one offered stands for its pulse width and unit.
            // The root must be valid, since row 0 under an invalid root would be a pulse width,
            // not a range.
            if (root.isValid() && model->rowCount(root) > 0)
                writeCachedRangeIndex(pw, unit, model->index(0, 0, root));
        }
    }
    // Comes last so that the stored range overrides the first-row default for the current pulse
    // width and units.
    writeCachedRangeIndex();
}

} // namespace Corvane

/*
 * Keeps system-wide preferences and moves them between a Settings handle, the applet's members and
 * ApplicationResources, where they appear under "system/" keys. setup() calls restore() and then
 * publishes; later, setters such as setCompany() store, publish and signal a change, and
 * teardown() saves. The two fibre lists live in files of their own, whose paths the settings name.
 * Two static tables remember, per applet, which of these files were refused on loading and which
 * already match their model. saveFiberList() consults both before it writes, so the lists must be
 * loaded before they are saved.
 */
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"

#include "corvane/lib/applet/system/DistanceUnitsListModel.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/applet/system/RecentStringListModel.h"
#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/FiberListModel.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace Corvane {

namespace {

const char* const logger = "applet-system";

// Per applet (GUI thread), the fibre-list files as named in its settings
// that exist but could not be read: the lists shown are not the files', so
// the files are never written over.
QHash<const CorvaneSystemApplet*, QStringList>& unreadFiberListsOf()
{
    static QHash<const CorvaneSystemApplet*, QStringList> lists;
    return lists;
}

// Per applet (GUI thread), per fibre-list model, the list path whose file
// holds exactly the model's fibres (read from it or written to it, and not
// changed since): such a list is not written again.
QHash<const CorvaneSystemApplet*, QHash<const FiberListModel*, QString>>& fiberListsOnDiskOf()
{
    static QHash<const CorvaneSystemApplet*, QHash<const FiberListModel*, QString>> lists;
    return lists;
}

// Any change of @p model's fibres makes it differ from its file.
void followFiberList(const CorvaneSystemApplet* applet, FiberListModel* model)
{
    // The contains() test keeps operator[] from creating an entry for an applet that has none, for
    // example after the destructor removed it while the models, which are its children, still
    // exist. The model is also the context object, so the connections end with it.
    auto changed = [applet, model] {
        if (fiberListsOnDiskOf().contains(applet))
            fiberListsOnDiskOf()[applet].remove(model);
    };
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, changed);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, changed);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, changed);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, model, changed);
    QObject::connect(model, &QAbstractItemModel::modelReset, model, changed);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, model, changed);
}

// An empty text means no entries; toStringList() alone would turn it into a list holding one empty
// string. Any other single text becomes a list of one.
QStringList stringList(const Settings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid() || (value.userType() == QMetaType::QString && value.toString().isEmpty()))
        return QStringList();
    return value.toStringList();
}

// No conversion is tried: a missing key or a value of another type gives a default place.
FileSystemPlace place(const Settings& settings, const QString& key)
{
    FileSystemPlace::registerMetaType();
    const QVariant value = settings.value(key);
    return value.userType() == qMetaTypeId<FileSystemPlace>() ? value.value<FileSystemPlace>() : FileSystemPlace();
}

} // namespace

CorvaneSystemApplet::CorvaneSystemApplet(const Settings& settings, QObject* parent)
    : AbstractApplet(settings, parent)
    , m_singlemodeFibers(new FiberListModel(this))
    , m_multimodeFibers(new FiberListModel(this))
    , m_locations(new RecentStringListModel(this))
    , m_availableDistanceUnits(new DistanceUnitsListModel(this))
    , m_places(new FileSystemPlaceListModel(this))
    , m_fileDialogInitializer(new FileDialogInitializer)
{
    qRegisterMetaType<RecentStringListModel*>("Corvane::RecentStringListModel*");
    qRegisterMetaType<DistanceUnitsListModel*>("Corvane::DistanceUnitsListModel*");
    qRegisterMetaType<FileSystemPlaceListModel*>("Corvane::FileSystemPlaceListModel*");
    FileSystemPlace::registerMetaType();
    // Connected before any list is loaded, so no change of the fibres goes unnoticed.
    followFiberList(this, m_singlemodeFibers);
    followFiberList(this, m_multimodeFibers);
}

// The tables are static and keyed by address. An entry left behind would pass to a later applet
// created at the same address, which might then skip writing a list that it should write.
CorvaneSystemApplet::~CorvaneSystemApplet()
{
    unreadFiberListsOf().remove(this);
    fiberListsOnDiskOf().remove(this);
}

// Without an ApplicationResources instance the value is dropped. Setters may run that early,
// because setup() publishes the current values again.
void CorvaneSystemApplet::publish(const QString& key, const QVariant& value)
{
    if (ApplicationResources* resources = ApplicationResources::application())
        resources->insert(key, value);
}

// The member is set before publishing and signalling, so a receiver that reads the applet back
// sees the new value, and one that sets the same value again stops at the comparison. The other
// setters of this kind keep the same order.
void CorvaneSystemApplet::setDistanceUnits(const QString& symbol)
{
    if (symbol == m_distanceUnits)
        return;
    m_distanceUnits = symbol;
    publish(QStringLiteral("system/distanceUnits"), symbol);
    emit distanceUnitsChanged(symbol);
}

void CorvaneSystemApplet::setTimezone(const QString& name)
{
    // Normalised before the comparison: "America/New York" becomes "America/New_York", so the two
    // spellings count as one zone and cause no second signal.
    QString zone = name;
    zone.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (zone == m_timezone)
        return;
    m_timezone = zone;
    handleTimezoneChanged();
    emit timezoneChanged(zone);
}

void CorvaneSystemApplet::setDateFormat(const QString& format)
{
    if (format == m_dateFormat)
        return;
    m_dateFormat = format;
    publish(QStringLiteral("system/dateFormat"), format);
    emit dateFormatChanged(format);
}

void CorvaneSystemApplet::setTimeFormat(const QString& format)
{
    if (format == m_timeFormat)
        return;
    m_timeFormat = format;
    publish(QStringLiteral("system/timeFormat"), format);
    emit timeFormatChanged(format);
}

void CorvaneSystemApplet::setCompany(const QString& company)
{
    if (company == m_company)
        return;
    m_company = company;
    publish(QStringLiteral("system/company"), company);
    emit companyChanged(company);
}

void CorvaneSystemApplet::setUser(const QString& user)
{
    if (user == m_user)
        return;
    m_user = user;
    publish(QStringLiteral("system/user"), user);
    emit userChanged(user);
}

QStringList CorvaneSystemApplet::locations() const
{
    return m_locations->stringList();
}

// Nothing is published here: setup() puts the model itself into the resources, and readers find
// the new strings through it.
void CorvaneSystemApplet::setLocations(const QStringList& locations)
{
    m_locations->setStringList(locations);
}

// The path is stored only once the sheet has been applied. If the file cannot be read, the former
// path and sheet stay and no signal is sent. Setting the current path again does not read the file
// anew.
void CorvaneSystemApplet::setStyleFileName(const QString& path)
{
    if (path == m_styleFileName)
        return;
    if (!applyStyleSheetFile(path))
        return;
    m_styleFileName = path;
    emit styleFileNameChanged(path);
}

bool CorvaneSystemApplet::applyStyleSheetFile(const QString& path)
{
    // Null when there is no application object or it is not a QApplication. The file is still read
    // then and the result still tells whether that worked; only applying the sheet is left out.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (path.isEmpty()) {
        if (application)
            application->setStyleSheet(QString());
        return true;
    }
    // A style sheet is a configuration file: only a regular file, and
    // never more of it than a style sheet may hold.
    QByteArray bytes;
    if (!readConfigurationFile(systemPath(path), &bytes, nullptr, StyleSheetFileLimit))
        return false;
    // The sheet ends at the first zero byte, and whatever follows it is ignored.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Latin-1 turns each byte into one character, so decoding cannot fail, but a character stored
    // as several bytes comes out as several characters.
    if (application)
        application->setStyleSheet(QString::fromLatin1(bytes));
    return true;
}

void CorvaneSystemApplet::setDate(const QDate& date)
{
    Q_UNUSED(date)
}

QDate CorvaneSystemApplet::date() const
{
    return QDate::currentDate();
}

void CorvaneSystemApplet::setTime(const QTime& time)
{
    Q_UNUSED(time)
}

QTime CorvaneSystemApplet::time() const
{
    return QTime::currentTime();
}

void CorvaneSystemApplet::handleTimezoneChanged()
{
}

void CorvaneSystemApplet::setup()
{
    // Comes first, so that what is published below are the restored values. Publishing them all
    // again matters because a setter returns early when the restored value equals the one already
    // held, and that value would otherwise be absent from the resources.
    restore();
    m_fileDialogInitializer->places = m_places;
    publish(QStringLiteral("system/dateFormat"), m_dateFormat);
    publish(QStringLiteral("system/timeFormat"), m_timeFormat);
    publish(QStringLiteral("system/company"), m_company);
    publish(QStringLiteral("system/user"), m_user);
    // Models are published as pointers, so later changes inside them are visible without
    // publishing again. The plain texts are copies, which the setters have to refresh.
    publish(QStringLiteral("system/locations"), QVariant::fromValue(m_locations));
    publish(QStringLiteral("system/distanceUnits"), m_distanceUnits);
    publish(QStringLiteral("system/availableDistanceUnits"), QVariant::fromValue(m_availableDistanceUnits));
    publish(QStringLiteral("system/fileSystemPlaces"), QVariant::fromValue(m_places));
}

void CorvaneSystemApplet::teardown()
{
    save();
}

// Values with a setter go through it, so listeners are told of those that differ from what the
// applet held. A refused fibre list does not fail the restore: loadFiberList() logs it and
// remembers its path, and the result stays true.
bool CorvaneSystemApplet::restoreApplet()
{
    const Settings s = settings();
    setDistanceUnits(s.value(QStringLiteral("distanceUnits/current"), QStringLiteral("km")).toString());
    setTimezone(s.value(QStringLiteral("timezone")).toString());
    setStyleFileName(s.value(QStringLiteral("style")).toString());
    setDateFormat(s.value(QStringLiteral("date/format")).toString());
    setTimeFormat(s.value(QStringLiteral("time/format")).toString());
    setCompany(s.value(QStringLiteral("company")).toString());
    setUser(s.value(QStringLiteral("user")).toString());
    setLocations(stringList(s, QStringLiteral("locations")));
    setInternalStoragePath(s.value(QStringLiteral("paths/internalStorage")).toString());
    m_fileDialogInitializer->lastDirectory = s.value(QStringLiteral("paths/lastDirectory")).toString();
    m_fileDialogInitializer->lastPlace = place(s, QStringLiteral("paths/lastPlace"));
    m_fileDialogInitializer->defaultDirectory = s.value(QStringLiteral("paths/defaultDirectory")).toString();
    m_fileDialogInitializer->defaultPlace = place(s, QStringLiteral("paths/defaultPlace"));
    const QStringList names = stringList(s, QStringLiteral("distanceUnits/available/fullName"));
    const QStringList symbols = stringList(s, QStringLiteral("distanceUnits/available/abbreviated"));
    // Names and symbols are paired by position and the shorter list decides: three names with two
    // symbols give two units.
    for (int i = 0; i < names.size() && i < symbols.size(); ++i)
        m_availableDistanceUnits->append(names.at(i), symbols.at(i));
    // The text is kept as the settings have it, because saveApplet() writes it back; only the
    // model gets the resolved path. An empty text is passed on as empty and not resolved.
    m_placeGroups = s.value(QStringLiteral("paths/placeGroups")).toString();
    m_places->setPlaceDirectory(m_placeGroups.isEmpty() ? QString() : systemPath(m_placeGroups));
    loadFiberList(s.value(QStringLiteral("fibers/singlemode")).toString(), m_singlemodeFibers);
    loadFiberList(s.value(QStringLiteral("fibers/multimode")).toString(), m_multimodeFibers);
    return true;
}

bool CorvaneSystemApplet::saveApplet()
{
    Settings s = settings();
    // An empty text or list where the file has no key is what the key reads
    // as already: writing it would change the file for nothing (and fail on
    // a read-only store). Values the file holds as they are the handle
    // leaves out by itself.
    auto setText = [&s](const QString& key, const QVariant& value) {
        // Lists are tested as lists because QVariant turns one with several entries into an empty
        // text, which would make two locations look like none.
        const bool empty = value.userType() == QMetaType::QStringList ? value.toStringList().isEmpty()
                                                                      : value.toString().isEmpty();
        // An empty value must still be written over an existing key: if the user name is cleared
        // and the key were skipped, the old name would return at the next restore.
        if (!empty || s.contains(key))
            s.setValue(key, value);
    };
    s.setValue(QStringLiteral("distanceUnits/current"), m_distanceUnits);
    setText(QStringLiteral("timezone"), m_timezone);
    s.setValue(QStringLiteral("date/format"), m_dateFormat);
    s.setValue(QStringLiteral("time/format"), m_timeFormat);
    setText(QStringLiteral("company"), m_company);
    setText(QStringLiteral("user"), m_user);
    setText(QStringLiteral("locations"), locations());
    s.setValue(QStringLiteral("paths/internalStorage"), m_internalStoragePath);
    s.setValue(QStringLiteral("paths/lastDirectory"), m_fileDialogInitializer->lastDirectory);
    s.setValue(QStringLiteral("paths/lastPlace"), QVariant::fromValue(m_fileDialogInitializer->lastPlace));
    s.setValue(QStringLiteral("paths/defaultDirectory"), m_fileDialogInitializer->defaultDirectory);
    s.setValue(QStringLiteral("paths/defaultPlace"), QVariant::fromValue(m_fileDialogInitializer->defaultPlace));
    s.setValue(QStringLiteral("distanceUnits/available/fullName"), m_availableDistanceUnits->names());
    s.setValue(QStringLiteral("distanceUnits/available/abbreviated"), m_availableDistanceUnits->symbols());
    s.setValue(QStringLiteral("paths/placeGroups"), m_placeGroups);
    // Each result has its own variable, so that a failure of the first list does not keep the
    // second from being saved, as joining the calls with && would. The settings are synced in
    // either case.
    const bool singlemode = saveFiberList(s.value(QStringLiteral("fibers/singlemode")).toString(), m_singlemodeFibers);
    const bool multimode = saveFiberList(s.value(QStringLiteral("fibers/multimode")).toString(), m_multimodeFibers);
    // The values reach the file now: a failed write is this save's, and the
    // values stay here for the next one.
    const bool synced = syncSettings(s, &m_settingsSaveFailure);
    return singlemode && multimode && synced;
}

// Returns true when there is nothing to load: no model, no path or no file. On a refusal the model
// keeps the fibres it had. Both tables store the path as the settings spell it, not the resolved
// one, and saveFiberList() must compare with that same spelling.
bool CorvaneSystemApplet::loadFiberList(const QString& path, FiberListModel* model)
{
    if (!model || path.isEmpty())
        return true;
    // Forgets an earlier refusal first, so that a file which can be read again is also saved
    // again, and a repeated refusal is listed once.
    unreadFiberListsOf()[this].removeAll(path);
    QFile file(systemPath(path));
    // exists() follows links and is false for a link whose target is gone. isSymLink() tells that
    // case from a missing file, so it is refused below and not taken for a new list.
    const QFileInfo info(file.fileName());
    // A missing list is a new, empty one: it is written at the first save.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Records the path, which bars saveFiberList() from writing to it, and returns false so that
    // each check can leave with its result.
    auto refuse = [this, &path](const QString& reason) {
        unreadFiberListsOf()[this].append(path);
        CLOG(WARNING, logger) << QString(QStringLiteral("FAILED to load fiber list: ") + path + QStringLiteral(" - ")
                                         + reason + QStringLiteral("; the file is left as it is"));
        return false;
    };
    // Only a regular file holds a list: a FIFO would block, a device never
    // end; and a list is a configuration file, never larger than one.
    if (!info.isFile())
        return refuse(info.exists() ? QStringLiteral("no regular file") : QStringLiteral("a link to nothing"));
    // A file of exactly the limit is still accepted.
    if (info.size() > ConfigurationFileLimit)
        return refuse(QStringLiteral("longer than %1 bytes").arg(ConfigurationFileLimit));
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("it cannot be opened: ") + file.errorString());
    const SerializerFactoryManager* registry = SerializerFactoryManager::applicationRegistry();
    if (!registry)
        return refuse(QStringLiteral("no fiber-list reader is installed"));
    // Read into a local list, so a file that fails halfway leaves the model untouched.
    QList<Fiber> fibers;
    if (!SerializerBuilder::read(&file, &fibers, *registry))
        return refuse(QStringLiteral("it is no fiber list of a version that can be read, or a value in it is wrong"));
    model->setFibers(fibers);
    // Must follow setFibers(): the change signals of the model remove its entry, so one inserted
    // earlier would be lost and the unchanged list written again.
    fiberListsOnDiskOf()[this].insert(model, path);
    return true;
}

// Returns true also when the file is deliberately left alone, so false stands for a real failure
// that saveApplet() reports. A model without an entry in the on-disk table yields an empty path
// there, which cannot equal the path here, since an empty one has already returned.
bool CorvaneSystemApplet::saveFiberList(const QString& path, FiberListModel* model)
{
    if (!model || path.isEmpty())
        return true;
    // What the user has in the file was never read: an empty or default
    // list written now would replace it.
    if (unreadFiberListsOf().value(this).contains(path))
        return true;
    const QString target = systemPath(path);
    // The file holds this list already: writing it again would change
    // nothing, and the shipped list's folder may be read-only or full.
    if (fiberListsOnDiskOf().value(this).value(model) == path && QFileInfo(target).isFile())
        return true;
    if (linksOutOfFolder(target)) {
        CLOG(WARNING, logger) << QString(QStringLiteral("FAILED to save fiber list: ") + path
                                         + QStringLiteral(" - it is a link that leads out of its folder"));
        return false;
    }
    // May be null; the list is then not written and the save counts as failed.
    const SerializerFactoryManager* registry = SerializerFactoryManager::applicationRegistry();
    // Written beside the file, which is replaced only when the list is whole
    // and on the disk.
    AtomicFile file(target);
    QList<Fiber> fibers = model->toList();
    // The chain stops at the first failure: the file is not opened without a registry, and nothing
    // is serialised unless it opened.
    bool written = registry && file.open()
        && SerializerBuilder::write(file.device(), &fibers, QFileInfo(target).suffix(), *registry);
    // commit() can fail as well, so its result replaces the earlier one. After a failed write the
    // new content is dropped and the existing file stays.
    if (written)
        written = file.commit();
    else
        file.cancel();
    // Recorded only after a successful commit, so a failed save is tried again next time. The
    // insert replaces the model's former path, if it had one.
    if (written)
        fiberListsOnDiskOf()[this].insert(model, path);
    // The reason is added only if the file object has one; a missing registry, for example, leaves
    // no error text there.
    if (!written)
        CLOG(WARNING, logger) << QString(QStringLiteral("FAILED to save fiber list: ") + path
                                         + (file.errorString().isEmpty() ? QString()
                                                                         : QStringLiteral(" - ") + file.errorString()));
    return written;
}

} // namespace Corvane

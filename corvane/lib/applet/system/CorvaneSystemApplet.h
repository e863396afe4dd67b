#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/system/FileDialogInitializer.h"

#include <QDate>
#include <QTime>

#include <memory>

namespace Corvane {

class DistanceUnitsListModel;
class FiberListModel;
class FileSystemPlaceListModel;
class RecentStringListModel;

/**
 * Base of the system applet: the applet that the application installs
 * before every other one and shuts down after them (the product application
 * tracks the first installed applet of this class). It keeps the system-wide
 * user settings every applet reads: distance unit and selectable units, time
 * zone, date and time formats, company and user, recent test locations,
 * storage places and the file dialogs' start values, the internal storage
 * path, the style sheet, and the single-mode and multi-mode fibre lists
 * (fibre-list files read and written through the serializer plug-ins).
 *
 * setup() restores the settings and publishes eight application resources;
 * teardown() saves. Setters change nothing and emit nothing for an equal
 * value. Paths read from the settings (fibre lists, place directory, style)
 * are resolved under the system root when used.
 *
 * A fibre-list file is replaced only when the new list was written in full;
 * a list that cannot be written is logged ("FAILED to save fiber list: ")
 * and makes saveApplet() return false once every settings key is written.
 */
class CORVANE_EXPORT CorvaneSystemApplet : public AbstractApplet
{
    Q_OBJECT
    Q_PROPERTY(QString distanceUnits READ distanceUnits WRITE setDistanceUnits NOTIFY distanceUnitsChanged)
    Q_PROPERTY(QString timezone READ timezone WRITE setTimezone NOTIFY timezoneChanged)
    Q_PROPERTY(QString dateFormat READ dateFormat WRITE setDateFormat NOTIFY dateFormatChanged)
    Q_PROPERTY(QString timeFormat READ timeFormat WRITE setTimeFormat NOTIFY timeFormatChanged)
    Q_PROPERTY(QString company READ company WRITE setCompany NOTIFY companyChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)

public:
    explicit CorvaneSystemApplet(const Settings& settings, QObject* parent = nullptr);
    ~CorvaneSystemApplet() override;

    FiberListModel* singlemodeFibers() const { return m_singlemodeFibers; }
    FiberListModel* multimodeFibers() const { return m_multimodeFibers; }

    QString distanceUnits() const { return m_distanceUnits; }
    void setDistanceUnits(const QString& symbol);
    DistanceUnitsListModel* availableDistanceUnits() const { return m_availableDistanceUnits; }
    QString timezone() const { return m_timezone; }
    /// Blanks become "_".
    void setTimezone(const QString& name);
    QString dateFormat() const { return m_dateFormat; }
    void setDateFormat(const QString& format);
    QString timeFormat() const { return m_timeFormat; }
    void setTimeFormat(const QString& format);
    QString company() const { return m_company; }
    void setCompany(const QString& company);
    QString user() const { return m_user; }
    void setUser(const QString& user);
    QStringList locations() const;
    void setLocations(const QStringList& locations);
    RecentStringListModel* locationsModel() const { return m_locations; }
    FileSystemPlaceListModel* fileSystemPlaces() const { return m_places; }
    QString internalStoragePath() const { return m_internalStoragePath; }
    void setInternalStoragePath(const QString& path) { m_internalStoragePath = path; }
    FileDialogInitializer* fileDialogInitializer() const { return m_fileDialogInitializer.get(); }
    QString styleFileName() const { return m_styleFileName; }
    /// Applies the style sheet file (an empty name clears the style sheet);
    /// a file that cannot be read changes nothing.
    void setStyleFileName(const QString& path);

    virtual void setDate(const QDate& date);
    virtual QDate date() const;
    virtual void setTime(const QTime& time);
    virtual QTime time() const;
    virtual void handleTimezoneChanged();
    /// Why the last setDate() or setTime() left the clock as it was; empty
    /// after one that set it or set nothing.
    QString clockError() const { return m_clockError; }

    /// Why the last save could not write the settings file ("No space left
    /// on device"); empty when it wrote them (or had nothing to write).
    QString settingsSaveFailure() const { return m_settingsSaveFailure; }

signals:
    void styleFileNameChanged(const QString& fileName);
    void dateChanged(const QDate& date);
    void dateFormatChanged(const QString& format);
    void timeChanged(const QTime& time);
    void timeFormatChanged(const QString& format);
    void timezoneChanged(const QString& timezone);
    void distanceUnitsChanged(const QString& distanceUnits);
    void companyChanged(const QString& company);
    void userChanged(const QString& user);

protected:
    void setup() override;
    void setClockError(const QString& reason) { m_clockError = reason; }
    void teardown() override;
    bool saveApplet() override;
    bool restoreApplet() override;

    bool applyStyleSheetFile(const QString& path);
    /// False (and a "FAILED" line) when a file that opened could not be read.
    bool loadFiberList(const QString& path, FiberListModel* model);
    /// False (and a "FAILED" line) when the list could not be written.
    bool saveFiberList(const QString& path, FiberListModel* model);

private:
    void publish(const QString& key, const QVariant& value);

    FiberListModel* m_singlemodeFibers;
    FiberListModel* m_multimodeFibers;
    QString m_distanceUnits;
    QString m_styleFileName;
    QString m_timezone;
    QString m_timeFormat;
    QString m_dateFormat;
    QString m_company;
    QString m_user;
    RecentStringListModel* m_locations;
    DistanceUnitsListModel* m_availableDistanceUnits;
    FileSystemPlaceListModel* m_places;
    QString m_placeGroups; // the place directory as the settings name it
    QString m_internalStoragePath;
    QString m_settingsSaveFailure;
    std::unique_ptr<FileDialogInitializer> m_fileDialogInitializer;
    QString m_clockError;
};

} // namespace Corvane

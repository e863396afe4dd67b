#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>

namespace Corvane {
class CorvaneSystemApplet;
class DateTimeFormatList;
class DistanceUnitsListModel;
class StyleSheetListModel;
class TimezoneListModel;
} // namespace Corvane

namespace Tessary {

/**
 * The lists behind the system screens' pick fields, and the system
 * applet's values as indexes into them. Setters given an invalid index
 * change nothing.
 */
class SYSTEMAPPLET_EXPORT SystemAppletModel : public QObject
{
    Q_OBJECT

public:
    explicit SystemAppletModel(QObject* parent = nullptr);
    ~SystemAppletModel() override;

    /// With an applet, fills the time zones and the style sheets; without
    /// one, empties them. The time zone tables are read when the list is
    /// first asked for, which the start screen never does.
    void setApplet(Corvane::CorvaneSystemApplet* applet);
    Corvane::CorvaneSystemApplet* applet() const { return m_applet; }

    Corvane::TimezoneListModel* timezoneList() const;
    Corvane::DateTimeFormatList* dateFormatList() const { return m_dateFormats; }
    Corvane::DateTimeFormatList* timeFormatList() const { return m_timeFormats; }
    Corvane::StyleSheetListModel* styleSheetList() const { return m_styleSheets; }
    /// The applet's unit list, or null without applet.
    Corvane::DistanceUnitsListModel* distanceUnitsList() const;

    /**
     * Lists the "*.qss" files of the styles folder in the system's own form
     * ("/usr/share/tessary/styles/x.qss", without TESSARY_ROOT), the form
     * in which the applet stores its style.
     */
    void findAvailableStyles();

    QModelIndex styleSheet() const;
    QModelIndex timezone() const;
    QModelIndex dateFormat() const;
    QModelIndex timeFormat() const;
    /// Column 0 of the row of the applet's unit symbol.
    QModelIndex distanceUnits() const;

    void setStyleSheet(const QModelIndex& index);
    void setTimezone(const QModelIndex& index);
    void setDateFormat(const QModelIndex& index);
    void setTimeFormat(const QModelIndex& index);
    /// Takes the symbol in column 1 of the index's row.
    void setDistanceUnits(const QModelIndex& index);

private:
    QPointer<Corvane::CorvaneSystemApplet> m_applet;
    Corvane::TimezoneListModel* m_timezones;
    // The applet is set and the time zone list not filled for it yet.
    mutable bool m_timezonesPending = false;
    Corvane::DateTimeFormatList* m_dateFormats;
    Corvane::DateTimeFormatList* m_timeFormats;
    Corvane::StyleSheetListModel* m_styleSheets;
};

} // namespace Tessary

/*
 * Translates between the system applet's stored values and rows of list models. Getters look up
 * the applet's current value in the matching list; setters write the value at the chosen row back
 * to the applet. Without an applet, getters return an invalid index and setters do nothing.
 * setApplet() lists the style sheets at once but only marks the time zones as pending, and
 * timezoneList() fills them on first use.
 */
#include "tessary/plugins/systemapplet/SystemAppletModel.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/DateTimeFormatList.h"
#include "corvane/lib/applet/system/DistanceUnitsListModel.h"
#include "corvane/lib/applet/system/StyleSheetListModel.h"
#include "corvane/lib/applet/system/TimezoneListModel.h"
#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/SystemPath.h"

#include <QCoreApplication>
#include <QDir>

namespace Tessary {

SystemAppletModel::SystemAppletModel(QObject* parent)
    : QObject(parent)
    , m_timezones(new Corvane::TimezoneListModel(this))
    , m_dateFormats(new Corvane::DateTimeFormatList(this))
    , m_timeFormats(new Corvane::DateTimeFormatList(this))
    , m_styleSheets(new Corvane::StyleSheetListModel(this))
{
}

SystemAppletModel::~SystemAppletModel() = default;

void SystemAppletModel::setApplet(Corvane::CorvaneSystemApplet* applet)
{
    if (applet == m_applet)
        return;
    if (m_applet)
        disconnect(m_applet, nullptr, this, nullptr);
    m_applet = applet;
    // Emptied here because findAvailableStyles() returns early without a CorvaneApplication, which
    // would leave the previous applet's files listed.
    m_styleSheets->setFileNames(QStringList());
    if (applet) {
        m_timezonesPending = true;
        findAvailableStyles();
    } else {
        // Dropping the mark keeps a later timezoneList() from refilling the list emptied here.
        m_timezonesPending = false;
        m_timezones->setTimezones(QList<Corvane::Timezone>());
    }
}

Corvane::TimezoneListModel* SystemAppletModel::timezoneList() const
{
    if (m_timezonesPending) {
        // Cleared before the list is filled, so a call back into this method meanwhile does not
        // build the zones again.
        m_timezonesPending = false;
        m_timezones->setTimezones(Corvane::TimezoneListBuilder().zones());
    }
    return m_timezones;
}

Corvane::DistanceUnitsListModel* SystemAppletModel::distanceUnitsList() const
{
    return m_applet ? m_applet->availableDistanceUnits() : nullptr;
}

void SystemAppletModel::findAvailableStyles()
{
    auto* application = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    const QDir styles(application->location(Corvane::CorvaneApplication::StylesLocation));
    const QString root = Corvane::systemRoot();
    QStringList files;
    const QFileInfoList entries = styles.entryInfoList({QStringLiteral("*.qss")}, QDir::Files | QDir::Readable);
    for (const QFileInfo& entry : entries) {
        QString path = entry.absoluteFilePath();
        // With the root "/target", "/target/usr/x.qss" becomes "/usr/x.qss". The slash added for
        // the test keeps "/target2/usr/x.qss" from matching; only the root's own length is
        // removed, so the path keeps its leading slash.
        if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')))
            path.remove(0, root.size());
        files.append(path);
    }
    m_styleSheets->setFileNames(files);
}

QModelIndex SystemAppletModel::styleSheet() const
{
    return m_applet ? m_styleSheets->indexOf(m_applet->styleFileName()) : QModelIndex();
}

QModelIndex SystemAppletModel::timezone() const
{
    // The lookup uses spaces for underscores, so "America/New_York" is searched as "America/New
    // York". The code therefore stores a choice through identifierAt(), not through this form.
    return m_applet ? timezoneList()->indexOf(QString(m_applet->timezone()).replace(QLatin1Char('_'), QLatin1Char(' ')))
                    : QModelIndex();
}

QModelIndex SystemAppletModel::dateFormat() const
{
    return m_applet ? m_dateFormats->indexOf(m_applet->dateFormat()) : QModelIndex();
}

QModelIndex SystemAppletModel::timeFormat() const
{
    return m_applet ? m_timeFormats->indexOf(m_applet->timeFormat()) : QModelIndex();
}

QModelIndex SystemAppletModel::distanceUnits() const
{
    if (!m_applet)
        return QModelIndex();
    const QModelIndex index = m_applet->availableDistanceUnits()->symbolIndex(m_applet->distanceUnits());
    // Whatever column the symbol was found in, the result points at column 0; an unknown symbol
    // stays an invalid index.
    return index.isValid() ? index.sibling(index.row(), 0) : index;
}

void SystemAppletModel::setStyleSheet(const QModelIndex& index)
{
    if (m_applet && index.isValid())
        m_applet->setStyleFileName(m_styleSheets->at(index));
}

void SystemAppletModel::setTimezone(const QModelIndex& index)
{
    if (m_applet && index.isValid())
        m_applet->setTimezone(timezoneList()->identifierAt(index));
}

void SystemAppletModel::setDateFormat(const QModelIndex& index)
{
    if (m_applet && index.isValid())
        m_applet->setDateFormat(m_dateFormats->at(index));
}

void SystemAppletModel::setTimeFormat(const QModelIndex& index)
{
    if (m_applet && index.isValid())
        m_applet->setTimeFormat(m_timeFormats->at(index));
}

void SystemAppletModel::setDistanceUnits(const QModelIndex& index)
{
    if (m_applet && index.isValid())
        m_applet->setDistanceUnits(index.sibling(index.row(), 1).data(Qt::DisplayRole).toString());
}

} // namespace Tessary

/*
 * Country codes are the only data the list stores; names are looked up in the one process-wide
 * mapper whenever a row is shown or sorted. The mapper fills two hashes, code to name and name to
 * code, while it is constructed, and it serves the static lookups once it has been installed.
 * Edits to the list go through insert() and removeAt(), which bracket each change with the row
 * signals views need, while clear() resets the model and sort() swaps rows in place.
 */
#include "corvane/lib/applet/system/CountryListModel.h"

#include "corvane/lib/applet/system/ZoneInfoTables.h"
#include "corvane/lib/core/Log.h"

#include <QIcon>

#include <cstdlib>

namespace Corvane {

namespace {

// Owned here: replacing the mapper deletes the old one, so it must come from new, and callers must
// not keep a pointer to it across a replacement.
CountryCodeMapper* installedMapper = nullptr;

void deleteMapperAtExit()
{
    CountryListModel::deleteMapper();
}

} // namespace

// The virtual call made during construction runs this class's own buildMaps(), even for a derived
// mapper; an override runs only when it is called after construction.
CountryCodeMapper::CountryCodeMapper()
{
    // One registration is enough: it deletes whichever mapper is installed.
    static const bool registered = std::atexit(deleteMapperAtExit) == 0;
    Q_UNUSED(registered)
    buildMaps();
}

CountryCodeMapper::~CountryCodeMapper() = default;

void CountryCodeMapper::buildMaps()
{
    QList<ZoneInfo::TableLine> lines;
    QHash<QString, QString> codeToName;
    QHash<QString, QString> nameToCode;
    // When the table cannot be read, both hashes stay empty and still replace the previous maps,
    // so a rebuild never mixes old and new entries.
    if (ZoneInfo::readTable(QStringLiteral("/usr/share/zoneinfo/iso3166.tab"), &lines)) {
        for (const ZoneInfo::TableLine& line : qAsConst(lines)) {
            if (line.fields.size() != 2) {
                CLOG(WARNING, "applet-system") << QString(QStringLiteral("could not parse ") + line.text);
                continue;
            }
            codeToName.insert(line.fields.at(0), line.fields.at(1));
            // If two codes carried the same name, both would keep their name, but the name would
            // lead back to the later code only.
            nameToCode.insert(line.fields.at(1), line.fields.at(0));
        }
    }
    setCodeToNameMap(codeToName);
    setNameToCodeMap(nameToCode);
}

CountryListModel::CountryListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QString CountryListModel::countryName(const QString& code)
{
    return installedMapper ? installedMapper->codeToNameMap().value(code) : QString();
}

QString CountryListModel::countryCode(const QString& name)
{
    return installedMapper ? installedMapper->nameToCodeMap().value(name) : QString();
}

QStringList CountryListModel::allCountryNames()
{
    return installedMapper ? installedMapper->nameToCodeMap().keys() : QStringList();
}

QStringList CountryListModel::allCountryCodes()
{
    return installedMapper ? installedMapper->codeToNameMap().keys() : QStringList();
}

void CountryListModel::setCountryCodeMapper(CountryCodeMapper* mapper)
{
    // Installing the same mapper again must stop here, or the delete below would destroy the
    // object that is about to be kept.
    if (mapper == installedMapper)
        return;
    delete installedMapper;
    installedMapper = mapper;
}

void CountryListModel::deleteMapper()
{
    setCountryCodeMapper(nullptr);
}

int CountryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_codes.size();
}

QVariant CountryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_codes.size())
        return QVariant();
    const QString& code = m_codes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return countryName(code);
    case Qt::DecorationRole:
        return QIcon::fromTheme(QStringLiteral("flags-") + code, QIcon());
    case CountryRole:
        return code;
    default:
        return QVariant();
    }
}

QVariant CountryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Country");
    return QVariant();
}

Qt::ItemFlags CountryListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QString CountryListModel::at(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this ? at(index.row()) : QString();
}

QModelIndex CountryListModel::indexOf(const QString& code) const
{
    const int row = m_codes.indexOf(code);
    return row < 0 ? QModelIndex() : index(row, 0);
}

void CountryListModel::insert(int row, const QString& code)
{
    if (m_codes.contains(code))
        return;
    // Clamped before the signal, so that views are told the row really used: row 9 in a list of
    // three becomes 3, an append.
    row = qBound(0, row, int(m_codes.size()));
    beginInsertRows(QModelIndex(), row, row);
    m_codes.insert(row, code);
    endInsertRows();
}

void CountryListModel::append(const QStringList& codes)
{
    for (const QString& code : codes)
        append(code);
}

void CountryListModel::removeAt(int row)
{
    if (row < 0 || row >= m_codes.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_codes.removeAt(row);
    endRemoveRows();
}

void CountryListModel::remove(const QString& code)
{
    // An unlisted code gives row -1, which removeAt() ignores.
    removeAt(m_codes.indexOf(code));
}

void CountryListModel::clear()
{
    beginResetModel();
    m_codes.clear();
    endResetModel();
}

void CountryListModel::sort(int column, Qt::SortOrder order)
{
    if (column != 0 || m_codes.isEmpty())
        return;
    // The sort works on row numbers through three callbacks: the name of a row, the comparison and
    // the swap. Each swap announces both rows, as their contents change while the row count stays
    // the same. Without a mapper all names are empty and compare equal.
    ZoneInfo::quickSortRows<QString>(
        0, m_codes.size() - 1, [this](int row) { return nameAt(row); },
        [order](const QString& a, const QString& b) { return compareNames(a, b, order); },
        [this](int i, int j) {
            m_codes.swapItemsAt(i, j);
            emit dataChanged(index(i, 0), index(i, 0));
            emit dataChanged(index(j, 0), index(j, 0));
        });
}

int CountryListModel::compareNames(const QString& a, const QString& b, Qt::SortOrder order)
{
    // Case-sensitive and independent of the locale. "Chad" against "Peru" is negative in ascending
    // order and positive in descending order.
    const int result = QString::compare(a, b);
    return order == Qt::DescendingOrder ? -result : result;
}

int CountryListModel::compareCodes(const QString& a, const QString& b, Qt::SortOrder order)
{
    return compareNames(countryName(a), countryName(b), order);
}

} // namespace Corvane

#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

namespace Corvane {

/**
 * The country names of the time-zone database: reads
 * "/usr/share/zoneinfo/iso3166.tab" (two-letter code, tab, name) into a map
 * from code to name and one from name to code when constructed. One mapper
 * serves the process, installed with CountryListModel::setCountryCodeMapper().
 */
class CORVANE_EXPORT CountryCodeMapper
{
public:
    /// Builds the maps; a missing table leaves them empty (one warning).
    CountryCodeMapper();
    virtual ~CountryCodeMapper();

    virtual void buildMaps();

    void setCodeToNameMap(const QHash<QString, QString>& map) { m_codeToName = map; }
    void setNameToCodeMap(const QHash<QString, QString>& map) { m_nameToCode = map; }
    QHash<QString, QString> codeToNameMap() const { return m_codeToName; }
    QHash<QString, QString> nameToCodeMap() const { return m_nameToCode; }

private:
    QHash<QString, QString> m_codeToName;
    QHash<QString, QString> m_nameToCode;
};

/**
 * Country codes shown by country name and flag icon ("flags-" and the
 * code from the icon theme); role 33 gives the code. No code is listed
 * twice. The static lookups go through the process's mapper and give
 * empty texts while none is installed.
 */
class CORVANE_EXPORT CountryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum DataRole { CountryRole = Qt::UserRole + 1 };

    explicit CountryListModel(QObject* parent = nullptr);

    static QString countryName(const QString& code);
    static QString countryCode(const QString& name);
    static QStringList allCountryNames();
    static QStringList allCountryCodes();
    /// Deletes the installed mapper and takes @p mapper (may be null).
    static void setCountryCodeMapper(CountryCodeMapper* mapper);
    static void deleteMapper();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The code of a row; empty outside the list.
    QString at(int row) const { return m_codes.value(row); }
    QString at(const QModelIndex& index) const;
    /// The name of a row's code; empty outside the list.
    QString nameAt(int row) const { return countryName(at(row)); }
    QString nameAt(const QModelIndex& index) const { return countryName(at(index)); }
    bool contains(const QString& code) const { return m_codes.contains(code); }
    bool isEmpty() const { return m_codes.isEmpty(); }
    QModelIndex indexOf(const QString& code) const;
    QStringList toList() const { return m_codes; }

    /// A code already listed is not added again.
    void insert(int row, const QString& code);
    void prepend(const QString& code) { insert(0, code); }
    void append(const QString& code) { insert(m_codes.size(), code); }
    void append(const QStringList& codes);
    /// A row outside the list changes and announces nothing.
    void removeAt(int row);
    void remove(const QString& code);
    void clear();

    /// By country name; columns other than 0 do nothing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    static int compareNames(const QString& a, const QString& b, Qt::SortOrder order);
    static int compareCodes(const QString& a, const QString& b, Qt::SortOrder order);

private:
    QStringList m_codes;
};

} // namespace Corvane

#pragma once
// Thread: any; handles sharing a block are serialised by the block's file mutex.

#include "corvane/CorvaneExport.h"

#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Corvane {

class SettingsData;

/**
 * A handle on an INI settings file with a root group. Copies share one data
 * block (file, root, read-only flag, protected prefixes); rootedAt() and
 * toReadOnly() give handles on new blocks that share the file.
 *
 * Every key is cleaned first (runs of slashes become one slash, one leading
 * and one trailing slash go) and then put below the root. Protected prefixes
 * are plain string prefixes of full keys, writable only through
 * setProtectedValue(). Nothing fails loudly: refused writes do nothing and
 * refused reads give their default.
 */
class CORVANE_EXPORT Settings
{
public:
    Settings();
    explicit Settings(const QString& fileName);
    Settings(const Settings& other);
    Settings& operator=(const Settings& other);
    ~Settings();

    bool isValid() const;
    bool isReadOnly() const;
    QString root() const;
    QSettings::Status status() const;
    /// The file name, empty for an invalid handle.
    QString fileName() const;

    void sync();
    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    void setProtectedValue(const QString& key, const QVariant& value);
    /**
     * Sets a value the program works out afresh at every start (where it
     * runs, what a loader file says), which no later start reads from the
     * file. Where the storage takes writes it is written as setValue()
     * writes it; where it takes none (read-only) the handle holds it in
     * memory, and it alone makes no save be tried.
     */
    void setStartupValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear();
    QStringList keys() const;
    QStringList allKeys() const;

    void protect(const QString& key);
    /// @p fileKey is a full file key, already rooted and cleaned.
    bool isProtected(const QString& fileKey) const;

    Settings rootedAt(const QString& path) const;
    Settings toReadOnly() const;

    template<typename T>
    QList<T> list(const QString& key) const
    {
        QList<T> result;
        const QVariant v = value(key);
        if (!v.isValid())
            return result;
        if (v.canConvert<QVariantList>()) {
            const QVariantList items = v.toList();
            for (const QVariant& item : items)
                result.append(item.value<T>());
        } else {
            result.append(v.value<T>());
        }
        return result;
    }

    template<typename T>
    void setList(const QString& key, const QList<T>& items)
    {
        if (items.size() == 1) {
            setValue(key, QVariant::fromValue(items.first()));
            return;
        }
        QVariantList values;
        values.reserve(items.size());
        for (const T& item : items)
            values.append(QVariant::fromValue(item));
        setValue(key, values);
    }

    template<typename K, typename V>
    QHash<K, V> hash(const QString& key) const
    {
        QHash<K, V> result;
        const Settings sub = rootedAt(key);
        const QStringList subKeys = sub.keys();
        for (const QString& subKey : subKeys)
            result.insert(QVariant(subKey).value<K>(), sub.value(subKey).template value<V>());
        return result;
    }

    template<typename K, typename V>
    void setHash(const QString& key, const QHash<K, V>& entries)
    {
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            setValue(key + QLatin1Char('/') + QVariant::fromValue(it.key()).toString(),
                     QVariant::fromValue(it.value()));
    }

private:
    QString cleanKey(const QString& key) const;
    QString makeRootedKey(const QString& key) const;
    void setRoot(const QString& root);
    void setReadOnly(bool readOnly);
    Settings clone() const;

    QExplicitlySharedDataPointer<SettingsData> d;
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::Settings)

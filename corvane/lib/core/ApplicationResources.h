#pragma once
// Thread: GUI thread only; the store takes no lock and its signals are
// delivered synchronously inside insert() and remove().

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Corvane {

/**
 * The process-wide store of named values that parts of the system publish
 * for each other (date and time formats, list models of recent locations and
 * distance units...). One store per process, owned by the application object.
 *
 * Keys are slash-separated; every operation cleans its key first (cleanKey())
 * and every signal carries the cleaned key. A value whose type is QObject*
 * itself is an object value: the store watches the object and removes every
 * key that holds it when the object is destroyed. The store never owns or
 * deletes the objects it holds.
 */
class CORVANE_EXPORT ApplicationResourcesObject : public QObject
{
    Q_OBJECT

public:
    explicit ApplicationResourcesObject(QObject* parent = nullptr);
    ~ApplicationResourcesObject() override;

    /// Runs of slashes become one slash; then one leading and one trailing
    /// slash are dropped.
    QString cleanKey(const QString& key) const;

    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    bool contains(const QString& key) const;

    /// The stored keys matched by the regular expression "^" + @p prefix (the
    /// prefix is neither cleaned nor escaped), in hash order. A prefix that
    /// is not a valid regular expression matches nothing.
    QStringList keys(const QString& prefix = QString()) const;

    /// Stores @p value under the cleaned key; emits inserted() when the key
    /// held no valid value, changed() otherwise (also for an equal value).
    void insert(const QString& key, const QVariant& value);
    /// The same as insert().
    void setValue(const QString& key, const QVariant& value);
    /// Removes the value under the cleaned key; emits removed() when there
    /// was one.
    void remove(const QString& key);

signals:
    void inserted(const QString& key, const QVariant& value);
    void removed(const QString& key);
    void changed(const QString& key, const QVariant& value);

private slots:
    void removeDeletedObject(const QObject* object);

private:
    static bool isObjectValue(const QVariant& value);

    QHash<QString, QVariant> m_values;
    QRegularExpression m_slashPattern;
};

/**
 * The application's store: the object store plus a typed read.
 */
class CORVANE_EXPORT ApplicationResources : public ApplicationResourcesObject
{
public:
    explicit ApplicationResources(QObject* parent = nullptr);
    ~ApplicationResources() override;

    /// The store of the running application, through the lookup the
    /// application object installs when it is built; null without one.
    static ApplicationResources* application();
    using Lookup = ApplicationResources* (*)();
    static void setApplicationLookup(Lookup lookup);

    using ApplicationResourcesObject::value;

    /**
     * The value under @p key converted to T. When the key holds a valid
     * value that converts to T, true is stored through @p ok (when not null)
     * and the converted value returned; otherwise false and T().
     */
    template <typename T>
    T value(const QString& key, bool* ok) const
    {
        const QVariant v = value(key);
        const bool converts = v.isValid() && v.canConvert<T>();
        if (ok)
            *ok = converts;
        return converts ? v.value<T>() : T();
    }
};

} // namespace Corvane

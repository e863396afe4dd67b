/*
 * Keeps a hash of named values and announces each change by signal. Reads and writes both pass
 * their key through cleanKey(), so different spellings of one path meet in the same entry. Storing
 * a QObject pointer also ties the entry to that object's destroyed() signal, which leads back into
 * remove(). A separate function pointer lets code find the application's store without knowing the
 * application class.
 */
#include "corvane/lib/core/ApplicationResources.h"

#include <atomic>

#include "corvane/lib/core/Log.h"

namespace Corvane {

ApplicationResourcesObject::ApplicationResourcesObject(QObject* parent)
    : QObject(parent)
    , m_slashPattern(QStringLiteral("//+"))
{
}

ApplicationResourcesObject::~ApplicationResourcesObject() = default;

QString ApplicationResourcesObject::cleanKey(const QString& key) const
{
    QString cleaned = key;
    // Collapsing runs first is what lets one removal at each end suffice: "//a///b//" becomes
    // "/a/b/", then "a/b". A key of "/" ends up empty.
    cleaned.replace(m_slashPattern, QStringLiteral("/"));
    if (cleaned.startsWith(QLatin1Char('/')))
        cleaned.remove(0, 1);
    if (cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    return cleaned;
}

QVariant ApplicationResourcesObject::value(const QString& key, const QVariant& defaultValue) const
{
    // The default stands in only for an absent key; an invalid QVariant that was stored comes back
    // as it is.
    return m_values.value(cleanKey(key), defaultValue);
}

bool ApplicationResourcesObject::contains(const QString& key) const
{
    return m_values.contains(cleanKey(key));
}

QStringList ApplicationResourcesObject::keys(const QString& prefix) const
{
    // Stored keys have no leading slash, so a prefix of "/a" finds nothing. In "a|b" the anchor
    // binds only to the "a".
    const QRegularExpression pattern(QLatin1Char('^') + prefix);
    if (!pattern.isValid()) {
        CLOG(WARNING, "core") << "FAILED to list application resources: invalid key pattern"
                              << prefix << ":" << pattern.errorString();
        return QStringList();
    }
    QStringList result;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (pattern.match(it.key()).hasMatch())
            result.append(it.key());
    }
    return result;
}

void ApplicationResourcesObject::insert(const QString& key, const QVariant& value)
{
    const QString cleaned = cleanKey(key);
    // Read before the overwrite, since it decides which signal goes out.
    const QVariant old = m_values.value(cleaned);
    m_values.insert(cleaned, value);

    if (isObjectValue(value)) {
        // A null pointer is stored but not watched. The unique connection keeps an object held
        // under several keys from triggering several scans.
        if (QObject* object = value.value<QObject*>())
            connect(object, &QObject::destroyed, this, &ApplicationResourcesObject::removeDeletedObject,
                    Qt::UniqueConnection);
    }

    if (old.isValid())
        emit changed(cleaned, value);
    else
        emit inserted(cleaned, value);
}

void ApplicationResourcesObject::setValue(const QString& key, const QVariant& value)
{
    insert(key, value);
}

void ApplicationResourcesObject::remove(const QString& key)
{
    const QString cleaned = cleanKey(key);
    if (m_values.remove(cleaned) > 0)
        emit removed(cleaned);
}

void ApplicationResourcesObject::removeDeletedObject(const QObject* object)
{
    // Collect first: remove() emits, and a receiver may change the store.
    QStringList doomed;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (isObjectValue(it.value()) && it.value().value<QObject*>() == object)
            doomed.append(it.key());
    }
    for (const QString& key : qAsConst(doomed)) {
        // A receiver of an earlier removed() may have stored something else
        // under this key meanwhile; that value stays.
        const QVariant current = m_values.value(key);
        if (isObjectValue(current) && current.value<QObject*>() == object)
            remove(key);
    }
}

bool ApplicationResourcesObject::isObjectValue(const QVariant& value)
{
    // Compares the exact type id, so a variant holding a pointer to a subclass does not count.
    return value.userType() == QMetaType::QObjectStar;
}

ApplicationResources::ApplicationResources(QObject* parent)
    : ApplicationResourcesObject(parent)
{
}

ApplicationResources::~ApplicationResources() = default;

namespace {

std::atomic<ApplicationResources::Lookup> applicationLookup{nullptr};

} // namespace

ApplicationResources* ApplicationResources::application()
{
    // Loaded once, so the pointer tested is the pointer called.
    const Lookup lookup = applicationLookup.load();
    return lookup ? lookup() : nullptr;
}

void ApplicationResources::setApplicationLookup(Lookup lookup)
{
    applicationLookup.store(lookup);
}

} // namespace Corvane

#pragma once
// Thread: GUI thread of the test program.

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace ZoneInfoFixture {

/// Where the test's TESSARY_ROOT holds the time-zone tables.
inline QString tablePath(const QString& table)
{
    return Corvane::Test::Environment::instance()->root() + QStringLiteral("/usr/share/zoneinfo/") + table;
}

/// Writes @p table ("zone.tab", "iso3166.tab") into the test's root.
inline bool writeTable(const QString& table, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(tablePath(table)).path());
    QFile file(tablePath(table));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

inline void removeTable(const QString& table)
{
    QFile::remove(tablePath(table));
}

/// Copies the built tree's real table into the test's root; false when the
/// build had none to copy (no tzdata on the build machine).
inline bool copyRealTable(const QString& table)
{
    const QString real = Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/share/zoneinfo/") + table;
    if (!QFile::exists(real))
        return false;
    removeTable(table);
    QDir().mkpath(QFileInfo(tablePath(table)).path());
    return QFile::copy(real, tablePath(table));
}

} // namespace ZoneInfoFixture

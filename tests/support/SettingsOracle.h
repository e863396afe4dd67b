#pragma once
// QSettings as the oracle of the settings codec: maps of the kinds of keys
// and values settings hold, made from any source of numbers (a seeded
// generator in a test, the fuzzer's bytes), written by one side and read by
// the other. Used by tst_settingsoracle and fuzz_settings_oracle.

#include "corvane/lib/core/IniCodec.h"

#include <QColor>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

namespace Corvane {
namespace Test {

/// A number below @p bound (at least 1).
using Pick = std::function<quint32(quint32 bound)>;

/// Characters that keys and texts are made of: plain ones, every character
/// the format escapes or quotes, and ones beyond Latin-1.
inline QChar oracleCharacter(const Pick& pick)
{
    static const QString special = QString::fromUtf8(" %=;,#[]\\\"'@!~$^&*()+{}|:<>?.-_\t\n\r\x01\x7f\xc3\xa9\xc3\xbf"
                                                     "\xe4\xb8\xad\xc2\x80");
    switch (pick(4)) {
    case 0:
        return special.at(int(pick(quint32(special.size()))));
    case 1:
        return QChar(ushort('0' + pick(10)));
    default:
        return QChar(ushort('a' + pick(26)));
    }
}

inline QString oracleText(const Pick& pick, int longest)
{
    QString text;
    const int length = int(pick(quint32(longest) + 1));
    for (int i = 0; i < length; ++i)
        text += oracleCharacter(pick);
    switch (pick(8)) {
    case 0: return QLatin1Char('@') + text;
    case 1: return QStringLiteral("@Variant(") + text + QLatin1Char(')');
    case 2: return QLatin1Char(' ') + text + QLatin1Char(' ');
    default: return text;
    }
}

/// A key part: never empty, no slash, and no group named "General" in any
/// letter case (QSettings writes each as "[%General]" and loses the case).
inline QString oracleKeyPart(const Pick& pick)
{
    QString part;
    const int length = 1 + int(pick(6));
    for (int i = 0; i < length; ++i) {
        const QChar c = oracleCharacter(pick);
        part += c == QLatin1Char('/') ? QLatin1Char('x') : c;
    }
    if (part.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        part += QLatin1Char('x');
    return part;
}

inline QVariant oracleValue(const Pick& pick, int depth = 0)
{
    switch (pick(depth > 0 ? 12 : 16)) {
    case 0: return oracleText(pick, 12);
    case 1: {
        QByteArray bytes;
        const int length = int(pick(10));
        for (int i = 0; i < length; ++i)
            bytes += char(pick(256));
        return bytes;
    }
    case 2: return int(pick(0xffffffffu));
    case 3: return qlonglong(pick(0xffffffffu)) * 1000003 - (qlonglong(1) << 40);
    case 4: return double(int(pick(2000001)) - 1000000) / double(1 + pick(1000));
    case 5: return bool(pick(2));
    case 6: return float(int(pick(20001)) - 10000) / 16.0f;
    case 7: return QSize(int(pick(5000)) - 100, int(pick(5000)));
    case 8: return QPoint(int(pick(5000)) - 2500, int(pick(5000)) - 2500);
    case 9: return QRect(int(pick(200)) - 100, int(pick(200)), int(pick(300)), int(pick(300)));
    case 10: return QDate(1990 + int(pick(60)), 1 + int(pick(12)), 1 + int(pick(28)));
    case 11: return QColor(int(pick(256)), int(pick(256)), int(pick(256)));
    case 12: {
        QStringList texts;
        const int count = int(pick(4));
        for (int i = 0; i < count; ++i)
            texts.append(oracleText(pick, 6));
        return texts;
    }
    case 13: {
        QVariantList items;
        const int count = int(pick(4));
        for (int i = 0; i < count; ++i)
            items.append(oracleValue(pick, depth + 1));
        return items;
    }
    case 14: {
        QVariantMap map;
        const int count = int(pick(3));
        for (int i = 0; i < count; ++i)
            map.insert(oracleText(pick, 4), oracleValue(pick, depth + 1));
        return map;
    }
    default:
        return QUrl(QStringLiteral("file:///media/") + QString::number(pick(1000)));
    }
}

/// Keys of one to three parts (so nested groups) with their values.
inline QMap<QString, QVariant> oracleMap(const Pick& pick)
{
    QMap<QString, QVariant> values;
    const int count = int(pick(10));
    for (int i = 0; i < count; ++i) {
        QStringList parts;
        const int depth = 1 + int(pick(3));
        for (int p = 0; p < depth; ++p)
            parts.append(oracleKeyPart(pick));
        values.insert(parts.join(QLatin1Char('/')), oracleValue(pick));
    }
    return values;
}

/// Type and data-stream form: two values are the same only when both agree
/// (QVariant's own == converts between types).
inline QString oracleDescription(const QVariant& value)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << value;
    }
    return QString::fromLatin1(value.typeName() ? value.typeName() : "(invalid)") + QLatin1Char(' ')
           + QString::fromLatin1(bytes.toHex());
}

inline QStringList oracleDescription(const QMap<QString, QVariant>& values)
{
    QStringList lines;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        lines << it.key() + QStringLiteral(" = ") + oracleDescription(it.value());
    return lines;
}

/// What QSettings' own INI reader makes of @p text, read from @p file (a
/// name not used before: QSettings keeps what it read of a file by name).
inline QMap<QString, QVariant> readByQSettings(const QString& file, const QByteArray& text)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return {};
    out.close();
    QMap<QString, QVariant> values;
    {
        QSettings settings(file, QSettings::IniFormat);
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
    }
    QFile::remove(file);
    return values;
}

/// The text plain QSettings writes for @p values into @p file (a name not
/// used before).
inline QByteArray writtenByQSettings(const QString& file, const QMap<QString, QVariant>& values)
{
    {
        QSettings settings(file, QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QFile in(file);
    const QByteArray text = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    QFile::remove(file);
    return text;
}

/// Both directions for one map; empty when they agree, else what differs.
/// @p fileStem names fresh files (a counter is added).
inline QString compareWithQSettings(const QMap<QString, QVariant>& values, const QString& fileStem)
{
    static int serial = 0;
    auto fresh = [&fileStem] { return fileStem + QString::number(++serial) + QStringLiteral(".ini"); };

    // QSettings writes; both read what it wrote.
    const QByteArray byQSettings = writtenByQSettings(fresh(), values);
    const QByteArray byCodec = Ini::write(values);
    if (byCodec != byQSettings)
        return QStringLiteral("written differently:\n%1\n---\n%2")
            .arg(QString::fromLatin1(byCodec), QString::fromLatin1(byQSettings));
    const QStringList oracle = oracleDescription(readByQSettings(fresh(), byQSettings));
    QMap<QString, QVariant> read;
    QList<Ini::Refusal> refused;
    if (!Ini::read(byQSettings, &read, &refused) || !refused.isEmpty())
        return QStringLiteral("refused what QSettings wrote:\n%1").arg(QString::fromLatin1(byQSettings));
    if (oracleDescription(read) != oracle)
        return QStringLiteral("read differently from:\n%1\ncodec:\n%2\nQSettings:\n%3")
            .arg(QString::fromLatin1(byQSettings), oracleDescription(read).join(QLatin1Char('\n')),
                 oracle.join(QLatin1Char('\n')));

    // The codec writes what it read; QSettings reads that as before.
    const QByteArray again = Ini::write(read);
    if (oracleDescription(readByQSettings(fresh(), again)) != oracle)
        return QStringLiteral("QSettings reads the codec's text differently:\n%1").arg(QString::fromLatin1(again));
    return QString();
}

} // namespace Test
} // namespace Corvane

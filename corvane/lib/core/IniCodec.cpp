#include "corvane/lib/core/IniCodec.h"

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/SaveCopies.h"
#include "corvane/lib/core/SaveCopies_p.h"
#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Easylogging.h"

#include <QBuffer>
#include <QByteArrayList>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFileDevice>
#include <QHash>
#include <QLine>
#include <QMutex>
#include <QMutexLocker>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTime>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <cstring>

namespace Corvane {
namespace Ini {

namespace {

// --- The data-stream form of values ---------------------------------------------

constexpr int MaxNesting = 32;

bool isSystemType(const QByteArray& name)
{
    // Container templates stream by a stored count; the system's own types
    // read field by field.
    return !name.contains('<');
}

/// A C++ type name ("Corvane::FileSystemPlace"), with the zero byte Qt
/// streams after it or without.
bool isTypeName(QByteArray name)
{
    if (name.endsWith('\0'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 256 || (name.at(0) >= '0' && name.at(0) <= '9'))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
    });
}

/// How a streamed value goes on after its type number (and, from Qt 4.2
/// on, its null flag).
enum class Layout {
    Invalid, ///< nothing; a stream of Qt 4 still holds an empty text
    Plain,   ///< the value as the type streams itself
    List,    ///< a count, then that many values, each with its type
    Map,     ///< a count, then that many texts, each with a value
    Hash,    ///< as Map
    Texts,   ///< a count, then that many texts
    Bytes,   ///< a count, then that many byte arrays
    Named,   ///< the type's name, then the value as that type streams itself
};

/// Stands for "a stream of Qt 4 gives this type by its name, not by a number".
constexpr quint32 ByName = StreamedType::NamedInQt4;

struct StreamedTypeRow
{
    int type;          ///< the meta type, and the number a stream of Qt 5 or later holds
    quint32 qt4Number; ///< the number a stream of Qt 4 holds
    Layout layout;
};

// Every type whose number a settings file holds in a @Variant (a stream of
// Qt 4) or a @DateTime (a stream of Qt 5.6): what the system stores, and what
// QSettings writes for the values a caller may hand it. Any other number is
// a value no settings file holds. The numbers are checked against
// QDataStream's own by tst_settingsfile.
const StreamedTypeRow StreamedTypeRows[] = {
    {QMetaType::UnknownType, 0, Layout::Invalid},
    {QMetaType::Bool, 1, Layout::Plain},
    {QMetaType::Int, 2, Layout::Plain},
    {QMetaType::UInt, 3, Layout::Plain},
    {QMetaType::LongLong, 4, Layout::Plain},
    {QMetaType::ULongLong, 5, Layout::Plain},
    {QMetaType::Double, 6, Layout::Plain},
    {QMetaType::QChar, 7, Layout::Plain},
    {QMetaType::QVariantMap, 8, Layout::Map},
    {QMetaType::QVariantList, 9, Layout::List},
    {QMetaType::QString, 10, Layout::Plain},
    {QMetaType::QStringList, 11, Layout::Texts},
    {QMetaType::QByteArray, 12, Layout::Plain},
    {QMetaType::QDate, 14, Layout::Plain},
    {QMetaType::QTime, 15, Layout::Plain},
    {QMetaType::QDateTime, 16, Layout::Plain},
    {QMetaType::QUrl, 17, Layout::Plain},
    {QMetaType::QRect, 19, Layout::Plain},
    {QMetaType::QRectF, 20, Layout::Plain},
    {QMetaType::QSize, 21, Layout::Plain},
    {QMetaType::QSizeF, 22, Layout::Plain},
    {QMetaType::QLine, 23, Layout::Plain},
    {QMetaType::QLineF, 24, Layout::Plain},
    {QMetaType::QPoint, 25, Layout::Plain},
    {QMetaType::QPointF, 26, Layout::Plain},
    {QMetaType::QVariantHash, 28, Layout::Hash},
    {QMetaType::QUuid, ByName, Layout::Plain},
    {QMetaType::QColor, 67, Layout::Plain},
    {QMetaType::User, 127, Layout::Named},
    {QMetaType::Long, 129, Layout::Plain},
    {QMetaType::Short, 130, Layout::Plain},
    {QMetaType::Char, 131, Layout::Plain},
    {QMetaType::ULong, 132, Layout::Plain},
    {QMetaType::UShort, 133, Layout::Plain},
    {QMetaType::UChar, 134, Layout::Plain},
    {QMetaType::Float, 135, Layout::Plain},
    {QMetaType::SChar, 137, Layout::Plain},
    {QMetaType::QByteArrayList, 146, Layout::Bytes},
};

/// The row of the type that @p number stands for in a stream of @p version;
/// null when no settings value has it.
const StreamedTypeRow* streamedTypeRow(quint32 number, QDataStream::Version version)
{
    const bool qt4 = version < QDataStream::Qt_5_0;
    for (const StreamedTypeRow& row : StreamedTypeRows) {
        if (qt4 ? (row.qt4Number == number && number != ByName) : quint32(row.type) == number)
            return &row;
    }
    return nullptr;
}

class StreamedValueReader
{
public:
    explicit StreamedValueReader(QDataStream& stream) : m_stream(stream) {}

    bool read(QVariant* value, int depth);
    QString error() const { return m_error; }
    /// The value failed only because it names a type that is not known.
    bool unknownType() const { return m_unknownType; }

private:
    bool fail(const QString& reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
        return false;
    }
    bool ok() { return m_stream.status() == QDataStream::Ok || fail(QStringLiteral("the data ends early")); }
    qint64 remaining() const { return m_stream.device()->bytesAvailable(); }
    bool readCount(quint32* count, int smallestEntry);
    bool knownTimeSpec() const;
    bool readList(QVariant* value, int depth);
    bool readMap(QVariant* value, int depth, bool hash);
    bool readTexts(QVariant* value, bool bytes);
    bool readPlain(QVariant* value, int type);
    bool readNamed(QVariant* value);

    QDataStream& m_stream;
    QString m_error;
    bool m_unknownType = false;
};

bool StreamedValueReader::readCount(quint32* count, int smallestEntry)
{
    m_stream >> *count;
    if (!ok())
        return false;
    // Every entry takes at least this much: a larger count is no count.
    if (qint64(*count) * smallestEntry > remaining())
        return fail(QStringLiteral("a count of %1 with %2 bytes left").arg(*count).arg(remaining()));
    return true;
}

bool StreamedValueReader::readList(QVariant* value, int depth)
{
    quint32 count = 0;
    if (!readCount(&count, 4))
        return false;
    QVariantList items;
    for (quint32 i = 0; i < count; ++i) {
        QVariant item;
        if (!read(&item, depth + 1))
            return false;
        items.append(item);
    }
    *value = items;
    return true;
}

bool StreamedValueReader::readMap(QVariant* value, int depth, bool hash)
{
    quint32 count = 0;
    if (!readCount(&count, 8))
        return false;
    QVariantMap map;
    QVariantHash entries;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        m_stream >> key;
        if (!ok())
            return false;
        QVariant item;
        if (!read(&item, depth + 1))
            return false;
        if (hash)
            entries.insert(key, item);
        else
            map.insert(key, item);
    }
    *value = hash ? QVariant(entries) : QVariant(map);
    return true;
}

bool StreamedValueReader::readTexts(QVariant* value, bool bytes)
{
    quint32 count = 0;
    if (!readCount(&count, 4))
        return false;
    QStringList texts;
    QByteArrayList arrays;
    for (quint32 i = 0; i < count; ++i) {
        if (bytes) {
            QByteArray item;
            m_stream >> item;
            arrays.append(item);
        } else {
            QString item;
            m_stream >> item;
            texts.append(item);
        }
        if (!ok())
            return false;
    }
    *value = bytes ? QVariant::fromValue(arrays) : QVariant(texts);
    return true;
}

// Qt takes the kind of a streamed date and time (local, UTC, offset, zone)
// as it comes: any other number makes one that writes as another kind, so
// the value would change each time the file is written.
bool StreamedValueReader::knownTimeSpec() const
{
    if (m_stream.version() < QDataStream::Qt_5_2)
        return true; // older forms map every number to a kind
    // The date (a 64-bit day number) and the time (32-bit) come first.
    const QByteArray head = m_stream.device()->peek(8 + 4 + 1);
    if (head.size() < 8 + 4 + 1)
        return true; // too short: reading it fails anyway
    const int spec = qint8(head.at(12));
    return spec == Qt::LocalTime || spec == Qt::UTC || spec == Qt::OffsetFromUTC || spec == Qt::TimeZone;
}

bool StreamedValueReader::readNamed(QVariant* value)
{
    QByteArray name;
    m_stream >> name;
    if (!ok())
        return false;
    if (!isSystemType(name))
        return fail(QStringLiteral("the type \"%1\", which no settings value holds").arg(QString::fromLatin1(name)));
    if (!isTypeName(name))
        return fail(QStringLiteral("no type name"));
    const int type = QMetaType::type(name.constData());
    if (type == QMetaType::UnknownType) {
        // The system's plug-ins register their own types once they have
        // loaded, which may be after the file is read.
        m_unknownType = m_error.isEmpty();
        return fail(QStringLiteral("an unknown type \"%1\"").arg(QString::fromLatin1(name.constData())));
    }
    QVariant result(type, nullptr);
    if (!QMetaType::load(m_stream, type, result.data()))
        return fail(QStringLiteral("the type \"%1\" cannot be read").arg(QString::fromLatin1(name)));
    if (!ok())
        return false;
    *value = result;
    return true;
}

bool StreamedValueReader::readPlain(QVariant* value, int type)
{
    if (type == QMetaType::QDateTime && !knownTimeSpec())
        return fail(QStringLiteral("a date and time of no known kind"));
    QVariant result(type, nullptr);
    if (!QMetaType::load(m_stream, type, result.data()))
        return fail(QStringLiteral("the type %1 cannot be read").arg(type));
    if (!ok())
        return false;
    // A time zone that this system does not know reads as an invalid one,
    // which Qt cannot write again (it crashes): no date can be in it.
    if (type == QMetaType::QDateTime) {
        const QDateTime when = result.toDateTime();
        if (when.timeSpec() == Qt::TimeZone && !when.timeZone().isValid())
            return fail(QStringLiteral("a date and time in a time zone that is not known"));
    }
    *value = result;
    return true;
}

bool StreamedValueReader::read(QVariant* value, int depth)
{
    if (depth > MaxNesting)
        return fail(QStringLiteral("nested deeper than %1 levels").arg(MaxNesting));
    quint32 number = 0;
    m_stream >> number;
    if (!ok())
        return false;
    const StreamedTypeRow* row = streamedTypeRow(number, QDataStream::Version(m_stream.version()));
    if (!row)
        return fail(QStringLiteral("the type %1, which no settings value holds").arg(number));
    // Since Qt 4.2 a null flag follows the number; the value behind it is
    // streamed either way, so the flag tells nothing more.
    if (m_stream.version() >= QDataStream::Qt_4_2) {
        qint8 null = 0;
        m_stream >> null;
        if (!ok())
            return false;
    }
    switch (row->layout) {
    case Layout::Invalid:
        if (m_stream.version() < QDataStream::Qt_5_0) {
            QString empty;
            m_stream >> empty;
            if (!ok())
                return false;
        }
        *value = QVariant();
        return true;
    case Layout::Plain:
        return readPlain(value, row->type);
    case Layout::List:
        return readList(value, depth);
    case Layout::Map:
        return readMap(value, depth, false);
    case Layout::Hash:
        return readMap(value, depth, true);
    case Layout::Texts:
        return readTexts(value, false);
    case Layout::Bytes:
        return readTexts(value, true);
    case Layout::Named:
        return readNamed(value);
    }
    return fail(QStringLiteral("the type %1, which no settings value holds").arg(number));
}

QVariant decode(const QByteArray& bytes, QDataStream::Version version, QString* error, bool* unknownType)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(version);
    StreamedValueReader reader(stream);
    QVariant value;
    const bool ok = reader.read(&value, 0);
    if (unknownType)
        *unknownType = !ok && reader.unknownType();
    if (!ok) {
        if (error)
            *error = reader.error();
        return QVariant();
    }
    if (error)
        error->clear();
    return value;
}

// --- Values and their stored text ---------------------------------------------
//
// A stored text is one of: plain text ("@" doubled at its start), or a
// tagged form "@Tag(arguments)": ByteArray and String hold text, Variant
// and DateTime the data-stream form of a value (versions Qt 4.0 and Qt 5.6)
// with every byte as one character, Rect, Size and Point whole numbers
// parted by single blanks, and Invalid() nothing. Any other text that
// starts with "@" is plain text.

const QLatin1String ByteArrayTag("@ByteArray(");
const QLatin1String StringTag("@String(");
const QLatin1String VariantTag("@Variant(");
const QLatin1String DateTimeTag("@DateTime(");
const QLatin1String InvalidText("@Invalid()");

/**
 * @p value with every hash in it built afresh by inserting its entries in
 * the order of their keys. A hash streams its entries in the order it
 * holds them, which depends on the order they were inserted in: a hash
 * read back from a file (inserted in the written order) would otherwise
 * write in another order, and the text would change on every save.
 */
QVariant inKeyOrder(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        std::sort(keys.begin(), keys.end());
        QVariantHash ordered;
        ordered.reserve(keys.size());
        for (const QString& key : qAsConst(keys))
            ordered.insert(key, inKeyOrder(hash.value(key)));
        return ordered;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = inKeyOrder(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList items = value.toList();
        for (QVariant& item : items)
            item = inKeyOrder(item);
        return items;
    }
    default:
        return value;
    }
}

QString streamText(const QVariant& value, QDataStream::Version version)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

/// The whole numbers of "@Size(w h)" and its kind: exactly @p count of
/// them, each after a single blank; a text that is none is no such form.
bool numbersOf(const QString& text, int open, int count, QVector<int>* numbers)
{
    const QStringList parts = text.mid(open, text.size() - open - 1).split(QLatin1Char(' '));
    if (parts.size() != count)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        numbers->append(part.toInt()); // as QSettings: what is no int reads as 0
    }
    return true;
}

/// The value one stored text stands for; @p refusal gets the reason when it
/// cannot be read, @p unknownType is set when only its type is not known.
QVariant textToValue(const QString& text, QString* refusal, bool* unknownType = nullptr)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    if (text == InvalidText)
        return QVariant();
    if (!text.endsWith(QLatin1Char(')')))
        return text;
    auto inner = [&text](QLatin1String tag) { return text.mid(tag.size(), text.size() - tag.size() - 1); };
    if (text.startsWith(ByteArrayTag))
        return inner(ByteArrayTag).toLatin1();
    if (text.startsWith(StringTag))
        return inner(StringTag);
    const bool variant = text.startsWith(VariantTag);
    if (variant || text.startsWith(DateTimeTag)) {
        QString error;
        const QVariant value =
            decode(inner(variant ? VariantTag : DateTimeTag).toLatin1(),
                   variant ? QDataStream::Qt_4_0 : QDataStream::Qt_5_6, &error, unknownType);
        if (!error.isEmpty() && refusal)
            *refusal = error;
        return value;
    }
    QVector<int> n;
    if (text.startsWith(QLatin1String("@Rect(")) && numbersOf(text, 6, 4, &n)) {
        // Kept by its corners, which wrap as QRect's own do: a rectangle
        // wider than an int comes back as it was written.
        const int right = int(quint32(n[0]) + quint32(n[2]) - 1u);
        const int bottom = int(quint32(n[1]) + quint32(n[3]) - 1u);
        return QRect(QPoint(n[0], n[1]), QPoint(right, bottom));
    }
    if (text.startsWith(QLatin1String("@Size(")) && numbersOf(text, 6, 2, &n))
        return QSize(int(n[0]), int(n[1]));
    if (text.startsWith(QLatin1String("@Point(")) && numbersOf(text, 7, 2, &n))
        return QPoint(int(n[0]), int(n[1]));
    return text;
}

/// The value a comma list stands for: a list of texts when every item is
/// one, else a list of values. Refused when an item cannot be read, with
/// @p unknownType set when every such item only has a type not known yet.
QVariant textsToValue(const QStringList& texts, QString* refusal, bool* unknownType = nullptr)
{
    QVariantList items;
    bool allTexts = true;
    QString unreadable;
    QString unknown;
    for (const QString& text : texts) {
        QString error;
        bool itemUnknown = false;
        const QVariant item = textToValue(text, &error, &itemUnknown);
        if (!error.isEmpty()) {
            QString& reason = itemUnknown ? unknown : unreadable;
            if (reason.isEmpty())
                reason = error;
        }
        allTexts = allTexts && item.userType() == QMetaType::QString;
        items.append(item);
    }
    if (!unreadable.isEmpty() || !unknown.isEmpty()) {
        if (refusal)
            *refusal = unreadable.isEmpty() ? unknown : unreadable;
        if (unknownType)
            *unknownType = unreadable.isEmpty();
        return QVariant();
    }
    if (!allTexts)
        return items;
    QStringList list;
    for (const QVariant& item : qAsConst(items))
        list.append(item.toString());
    return list;
}

/// The stored text of one value, before escaping.
QString valueToText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return InvalidText;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return StringTag + text + QLatin1Char(')');
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::QByteArray:
    {
        const QByteArray bytes = value.toByteArray();
        return ByteArrayTag + QString::fromLatin1(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toString();
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        // By its corners: the width of a rectangle that spans more than
        // an int is written as its corners make it.
        const qint64 width = qint64(r.right()) - r.left() + 1;
        const qint64 height = qint64(r.bottom()) - r.top() + 1;
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(qint32(quint32(width))).arg(
            qint32(quint32(height)));
    }
    case QMetaType::QSize:
        return QStringLiteral("@Size(%1 %2)").arg(value.toSize().width()).arg(value.toSize().height());
    case QMetaType::QPoint:
        return QStringLiteral("@Point(%1 %2)").arg(value.toPoint().x()).arg(value.toPoint().y());
    case QMetaType::QDateTime:
        return DateTimeTag + streamText(value, QDataStream::Qt_5_6) + QLatin1Char(')');
    default:
        break;
    }
    return VariantTag + streamText(inKeyOrder(value), QDataStream::Qt_4_0) + QLatin1Char(')');
}

// --- Keys ---------------------------------------------------------------------------
//
// In a key, "/" is written "\", letters, digits, "-", "." and "_" stand as
// they are, and every other character is "%XX" (up to U+00FF) or "%UXXXX".

bool isKeyCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.'
           || u == '_';
}

QString hexDigits(uint value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

QString keyText(const QString& key)
{
    QString out;
    for (const QChar c : key) {
        if (isKeyCharacter(c))
            out += c;
        else if (c == QLatin1Char('/'))
            out += QLatin1Char('\\');
        else if (c.unicode() <= 0xff)
            out += QLatin1Char('%') + hexDigits(c.unicode(), 2);
        else
            out += QLatin1String("%U") + hexDigits(c.unicode(), 4);
    }
    return out;
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

/// The character "%XX" or "%UXXXX" writes, its @p digits characters at
/// @p at read as QSettings reads them: as a whole number in base 16, which
/// may have blanks around it, a sign or a "0x" (so "%+1" is U+0001 and
/// "%-1" U+FFFF); -1 when they are not all there or are no such number.
int escapedCharacter(const QString& text, int at, int digits)
{
    if (at + digits > text.size())
        return -1;
    bool ok = false;
    const int value = text.midRef(at, digits).toInt(&ok, 16);
    return ok ? int(ushort(value)) : -1;
}

QString keyFromText(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            continue;
        }
        if (c == QLatin1Char('%')) {
            const bool wide = i + 1 < text.size() && text.at(i + 1) == QLatin1Char('U');
            const int code = wide ? escapedCharacter(text, i + 2, 4) : escapedCharacter(text, i + 1, 2);
            if (code >= 0) {
                out += QChar(ushort(code));
                i += wide ? 5 : 2;
                continue;
            }
        }
        out += c; // a "%" that starts no escape stands for itself
    }
    return out;
}

// --- Value text ---------------------------------------------------------------------
//
// A value is a comma list of items. An item may be put in double quotes,
// which keep blanks, commas and semicolons; outside them, a semicolon starts
// a comment, blanks before an item and after a closing quote go, and blanks
// at the end of an item go unless it had quotes. A backslash starts an escape: a
// C character escape, "\0" to "\777..." in octal, "\xHHHH" in hexadecimal
// (the last four digits count), a line end (the item goes on on the next
// line); a backslash before any other character stands for nothing.

bool isHexDigit(QChar c)
{
    return hexValue(c) >= 0;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

/// The escaped, quoted where needed, text of one item.
QString escaped(const QString& text)
{
    QString out;
    bool afterNumber = false; // a following hex digit would extend the escape
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool numberEscape = afterNumber && isHexDigit(c);
        afterNumber = false;
        switch (u) {
        case 0: out += QLatin1String("\\0"); afterNumber = true; continue;
        case '\a': out += QLatin1String("\\a"); continue;
        case '\b': out += QLatin1String("\\b"); continue;
        case '\f': out += QLatin1String("\\f"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        case '\v': out += QLatin1String("\\v"); continue;
        case '"': out += QLatin1String("\\\""); continue;
        case '\\': out += QLatin1String("\\\\"); continue;
        default: break;
        }
        if (u < 0x20 || u >= 0x7f || numberEscape) {
            out += QLatin1String("\\x") + QString::number(u, 16);
            afterNumber = true;
        } else {
            out += c;
        }
    }
    const bool quoted = text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '))
                        || text.contains(QLatin1Char(';')) || text.contains(QLatin1Char(','))
                        || text.contains(QLatin1Char('='));
    return quoted ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

/**
 * Whether @p value is written as its items, parted by commas, rather than
 * as one stored text. Files written by QSettings show the rule: a list of
 * texts always is, whatever its length (a single text then stands alone on
 * the line); a list of values is unless it holds exactly one, which is kept
 * whole as a streamed value ("@Variant(...)") so that it reads back as a
 * list. Nothing else is.
 */
bool spreadsOverItems(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList:
        return value.toList().size() != 1;
    default:
        return false;
    }
}

QString valueLine(const QVariant& value)
{
    if (value.userType() == storedValueType()) {
        const StoredValue stored = value.value<StoredValue>();
        QStringList items;
        for (const QString& text : stored.texts)
            items.append(escaped(text));
        return items.join(QLatin1String(", "));
    }
    if (!spreadsOverItems(value))
        return escaped(valueToText(value));
    QStringList texts;
    for (const QVariant& item : value.toList())
        texts.append(escaped(valueToText(item)));
    // No items would leave the line empty, which reads back as one empty
    // text: an empty list is stored as no value at all.
    return texts.isEmpty() ? QString(InvalidText) : texts.join(QLatin1String(", "));
}

/// Reads the value that starts at @p at into its items; @p at ends on the
/// line end after it. @p list tells whether it had a comma.
void readValue(const QString& text, int& at, QStringList* items, bool* list)
{
    const int size = text.size();
    QString item = QLatin1String(""); // as QSettings: an empty first item is an empty text
    int kept = 0; // the item without blanks outside quotes at its end
    bool quoted = false;
    bool hadQuotes = false; // as QSettings: such an item keeps its blanks at the end
    *list = false;
    while (at < size && isBlank(text.at(at)))
        ++at;
    while (at < size) {
        const QChar c = text.at(at);
        if (!quoted && isLineEnd(c))
            break;
        ++at;
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            hadQuotes = true;
            // as QSettings: blanks after a closing quote go
            if (!quoted) {
                while (at < size && isBlank(text.at(at)))
                    ++at;
            }
            continue;
        }
        if (!quoted && c == QLatin1Char(';')) {
            while (at < size && !isLineEnd(text.at(at)))
                ++at;
            break;
        }
        if (!quoted && c == QLatin1Char(',')) {
            if (!hadQuotes)
                item.truncate(kept);
            items->append(item);
            item = QString(); // as QSettings: an empty item after a comma is a null text
            kept = 0;
            hadQuotes = false;
            *list = true;
            while (at < size && isBlank(text.at(at)))
                ++at;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            item += c;
            if (quoted || !isBlank(c))
                kept = item.size();
            continue;
        }
        if (at == size)
            break;
        const QChar e = text.at(at++);
        const ushort u = e.unicode();
        if (isLineEnd(e)) {
            if (e == QLatin1Char('\r') && at < size && text.at(at) == QLatin1Char('\n'))
                ++at;
            kept = item.size(); // as QSettings: the blanks before it stay
            continue;
        }
        ushort out = 0;
        bool has = true;
        switch (u) {
        case 'a': out = '\a'; break;
        case 'b': out = '\b'; break;
        case 'f': out = '\f'; break;
        case 'n': out = '\n'; break;
        case 'r': out = '\r'; break;
        case 't': out = '\t'; break;
        case 'v': out = '\v'; break;
        case '\\': case '\'': case '"': case '?': out = u; break;
        case 'x': {
            has = false;
            while (at < size && isHexDigit(text.at(at))) {
                out = ushort(out * 16 + hexValue(text.at(at++)));
                has = true;
            }
            break;
        }
        default:
            if (u >= '0' && u <= '7') {
                out = ushort(u - '0');
                while (at < size && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('7'))
                    out = ushort(out * 8 + (text.at(at++).unicode() - '0'));
            } else {
                has = false;
            }
        }
        if (has)
            item += QChar(out);
        kept = item.size(); // an escape ends the blanks before it

    }
    if (!hadQuotes)
        item.truncate(kept);
    items->append(item);
}

// --- Text that is no 8-bit text ---------------------------------------------------

/// The byte order marks of the wide forms of Unicode; UTF-32's little-endian
/// mark begins with UTF-16's, so it comes first.
struct WideMark
{
    QByteArray mark;
    const char* encoding;
};

/// Why @p data is no settings file when it starts with a byte order mark
/// of UTF-16 or UTF-32; empty otherwise.
QString wideTextReason(const QByteArray& data)
{
    static const WideMark marks[] = {
        {QByteArray("\xff\xfe\0\0", 4), "UTF-32"},
        {QByteArray("\0\0\xfe\xff", 4), "UTF-32"},
        {QByteArray("\xff\xfe", 2), "UTF-16"},
        {QByteArray("\xfe\xff", 2), "UTF-16"},
    };
    for (const WideMark& mark : marks) {
        if (data.startsWith(mark.mark))
            return QStringLiteral("it is %1 text (byte order mark %2); a settings file is 8-bit text")
                .arg(QLatin1String(mark.encoding), QString::fromLatin1(mark.mark.toHex(' ').toUpper()));
    }
    return QString();
}

/// The number of the line that @p at lies on, counted as the reader parts
/// lines: at a line feed, a carriage return, or both together.
int lineNumber(const QString& text, int at)
{
    int line = 1;
    for (int i = 0; i < at; ++i) {
        const QChar c = text.at(i);
        const bool pairedWithFeed = c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        if (isLineEnd(c) && !pairedWithFeed)
            ++line;
    }
    return line;
}

/// A full key that a caller can name: no empty part.
bool isReachable(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
           && !key.contains(QLatin1String("//"));
}

// --- The QSettings format --------------------------------------------------------

// Why the last read on this thread failed, where QSettings' status says
// too little.
thread_local QString readFailure;

// The files whose last read failed, and why. QSettings reads a file again
// before it writes it when the file changed on disk, and writes what it
// held over the file even when that read fails: a file someone replaced
// meanwhile (saved in UTF-16, or malformed) would be lost to the next
// save. So such a file is not written until it reads again.
struct UnreadFiles
{
    QMutex mutex; ///< guards reasons
    QHash<QString, QString> reasons;
};

UnreadFiles& unreadFiles()
{
    // Never destroyed: QSettings may write a file during the process's exit.
    static UnreadFiles* const files = new UnreadFiles;
    return *files;
}

void noteRead(const QString& fileName, const QString& failure)
{
    UnreadFiles& unread = unreadFiles();
    QMutexLocker lock(&unread.mutex);
    if (failure.isEmpty())
        unread.reasons.remove(fileName);
    else
        unread.reasons.insert(fileName, failure);
}

QString unreadReason(const QString& fileName)
{
    UnreadFiles& unread = unreadFiles();
    QMutexLocker lock(&unread.mutex);
    return unread.reasons.value(fileName);
}

bool readDevice(QIODevice& device, QSettings::SettingsMap& map)
{
    readFailure.clear();
    const QFileDevice* file = qobject_cast<QFileDevice*>(&device);
    const QString name = file ? file->fileName() : QStringLiteral("(settings)");
    const QByteArray data = readAtMost(device, MaxFileBytes);
    if (data.size() > MaxFileBytes) {
        CLOG(WARNING, "core") << "FAILED to read the settings" << qUtf8Printable(name) << ": longer than"
                              << MaxFileBytes << "bytes";
        if (file)
            noteRead(name, QStringLiteral("longer than %1 bytes").arg(MaxFileBytes));
        return false;
    }
    QList<Refusal> refused;
    const bool ok = read(data, &map, &refused, &readFailure);
    for (const Refusal& refusal : qAsConst(refused)) {
        CLOG(WARNING, "core") << "settings" << qUtf8Printable(name) << ": the value of"
                              << qUtf8Printable(refusal.key) << "cannot be read (" << qUtf8Printable(refusal.reason)
                              << ") and is left out";
    }
    if (file) {
        noteRead(name, ok ? QString()
                          : readFailure.isEmpty() ? QStringLiteral("it is not a settings file") : readFailure);
    }
    return ok;
}

// Why the last write on this thread failed; QSettings keeps no reason.
thread_local QString writeFailure;

bool writeDevice(QIODevice& device, const QSettings::SettingsMap& map)
{
    // QSettings names its copy itself ("NAME.XXXXXX", a name a person may
    // give a file too): the copy is marked as this program's before it has
    // that name, and recorded, so that the next start tells a copy a kill
    // leaves behind from one that someone keeps.
    writeFailure.clear();
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file && !markSaveCopy(file->handle(), file->fileName())) {
        writeFailure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (file) {
        const QString unread = unreadReason(file->fileName());
        if (!unread.isEmpty()) {
            writeFailure = QStringLiteral("it changed on disk and cannot be read now (%1); it is left as it is")
                               .arg(unread);
            return false;
        }
    }
    const QByteArray text = write(map);
    // The system's reason where there is one: Qt's text for a failed flush
    // can be "Unknown error".
    errno = 0;
    const bool written = device.write(text) == text.size() && (!file || flushToDisk(*file, &writeFailure));
    if (!written) {
        const int code = errno;
        writeFailure = code ? QString::fromLocal8Bit(std::strerror(code)) : device.errorString();
    }
    // QSettings renames the file over the old one once this returns true:
    // it must be on the disk whole by then.
    return written;
}

} // namespace

QString normalizedKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    QChar previous;
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && previous == QLatin1Char('/'))
            continue;
        out.append(c);
        previous = c;
    }
    if (out.startsWith(QLatin1Char('/')))
        out.remove(0, 1);
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

bool read(const QByteArray& data, QMap<QString, QVariant>* values, QList<Refusal>* refused, QString* notText)
{
    if (notText)
        notText->clear();
    // Read byte by byte, text of 16 or 32 bits gives keys with a zero
    // character beside every letter; written back, they are all that is
    // left of it.
    const QString wide = wideTextReason(data);
    if (!wide.isEmpty()) {
        if (notText)
            *notText = wide;
        return false;
    }
    // A UTF-8 byte order mark makes the file UTF-8; without one every byte
    // is one character.
    const bool utf8 = data.startsWith("\xef\xbb\xbf");
    const QString text = utf8 ? QString::fromUtf8(data.constData() + 3, data.size() - 3)
                              : QString::fromLatin1(data.constData(), data.size());
    const int size = text.size();
    QMap<QString, QString> reasons; // the keys refused so far, and why
    QString section;
    bool unnamed = false; // the section is "[]"
    bool wellFormed = true;
    // The first zero character outside a value: a value may hold one, as
    // for QSettings, but no 8-bit text has one anywhere else.
    int zeroAt = -1;
    const auto findZero = [&text, &zeroAt](int from, int to) {
        if (zeroAt < 0) {
            const int found = text.midRef(from, to - from).indexOf(QChar(0));
            if (found >= 0)
                zeroAt = from + found;
        }
    };
    int at = 0;
    while (at < size) {
        while (at < size && (isBlank(text.at(at)) || isLineEnd(text.at(at))))
            ++at;
        if (at == size)
            break;
        int end = at;
        while (end < size && !isLineEnd(text.at(end)))
            ++end;
        const QChar first = text.at(at);
        if (first == QLatin1Char(';')) {
            findZero(at, end);
            at = end;
            continue;
        }
        if (first == QLatin1Char('[')) {
            findZero(at, end);
            int close = text.indexOf(QLatin1Char(']'), at);
            if (close < 0 || close > end) {
                // The file is malformed; the rest of the line still names
                // the section that the lines below it are read into.
                wellFormed = false;
                close = end;
            }
            const QString name = text.mid(at + 1, close - at - 1).trimmed();
            // "[General]" in any letter case is the top; "%" before that
            // name, in any case, makes it a group of that name.
            const QLatin1String general("General");
            // "[]" is a group without a name: a key in it ("/k") is no key a
            // caller can name.
            unnamed = name.isEmpty();
            if (name.compare(general, Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.startsWith(QLatin1Char('%')) && name.midRef(1).compare(general, Qt::CaseInsensitive) == 0)
                section = name.mid(1);
            else
                section = keyFromText(name);
            at = end;
            continue;
        }
        const int equals = text.indexOf(QLatin1Char('='), at);
        if (equals < 0 || equals > end) {
            findZero(at, end);
            at = end; // no entry
            continue;
        }
        findZero(at, equals);
        const QString key = keyFromText(text.mid(at, equals - at).trimmed());
        at = equals + 1;
        QStringList items;
        bool list = false;
        readValue(text, at, &items, &list);
        const QString full = section.isEmpty() ? key : section + QLatin1Char('/') + key;
        if (unnamed || !isReachable(full) || !isReachable(key))
            continue;
        QString reason;
        bool unknownType = false;
        QVariant value = list ? textsToValue(items, &reason, &unknownType)
                              : textToValue(items.value(0), &reason, &unknownType);
        if (unknownType) {
            // Kept as it stands until whoever stores it has registered its type.
            value = QVariant::fromValue(StoredValue{items, list});
            reason.clear();
        }
        if (reason.isEmpty()) {
            values->insert(full, value);
            reasons.remove(full);
        } else {
            values->remove(full);
            reasons.insert(full, reason);
        }
    }
    if (refused) {
        for (auto it = reasons.constBegin(); it != reasons.constEnd(); ++it)
            refused->append(Refusal{it.key(), it.value()});
    }
    if (zeroAt >= 0) {
        if (notText)
            *notText = QStringLiteral("line %1 holds a zero byte outside a value, as UTF-16 and UTF-32 text do; a "
                                      "settings file is 8-bit text")
                           .arg(lineNumber(text, zeroAt));
        return false;
    }
    return wellFormed;
}

QByteArray write(const QMap<QString, QVariant>& values)
{
    // One section per first key part, the top ("General") first, then in
    // the order of their names; within a section its keys in order.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QString out;
    for (auto section = sections.constBegin(); section != sections.constEnd(); ++section) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        if (section.key().isEmpty())
            out += QLatin1String("[General]\n");
        else if (section.key().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            out += QLatin1String("[%") + section.key() + QLatin1String("]\n"); // in its own letter case
        else
            out += QLatin1Char('[') + keyText(section.key()) + QLatin1String("]\n");
        for (auto it = section->constBegin(); it != section->constEnd(); ++it)
            out += keyText(it.key()) + QLatin1Char('=') + valueLine(it.value()) + QLatin1Char('\n');
    }
    return out.toLatin1();
}

QVector<StreamedType> streamedTypes()
{
    QVector<StreamedType> types;
    for (const StreamedTypeRow& row : StreamedTypeRows)
        types.append(StreamedType{row.type, row.qt4Number == ByName ? StreamedType::NamedInQt4 : row.qt4Number});
    return types;
}

QVariant decodeStreamedValue(const QByteArray& bytes, QDataStream::Version version, QString* error)
{
    return decode(bytes, version, error, nullptr);
}

int storedValueType()
{
    static const int type = [] {
        const int id = qRegisterMetaType<StoredValue>("Corvane::Ini::StoredValue");
        QMetaType::registerEqualsComparator<StoredValue>();
        return id;
    }();
    return type;
}

QVariant resolved(const QVariant& value, QString* error)
{
    if (error)
        error->clear();
    if (value.userType() != storedValueType())
        return value;
    const StoredValue stored = value.value<StoredValue>();
    QString refusal;
    const QVariant result =
        stored.isList ? textsToValue(stored.texts, &refusal) : textToValue(stored.texts.value(0), &refusal);
    if (refusal.isEmpty())
        return result;
    if (error)
        *error = refusal;
    return QVariant();
}

QSettings::Format settingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readDevice, writeDevice, Qt::CaseSensitive);
    return format;
}

QString takeReadFailure()
{
    QString reason;
    reason.swap(readFailure);
    return reason;
}

namespace {

// QSettings writes its changes by itself too, on a timer, when its thread
// runs an event loop: such a save is begun and ended as every other one.
class TimedSaves : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        beginSettingsSave(fileName());
        const bool handled = QSettings::event(event);
        releaseSaveCopyMarkers();
        return handled;
    }
};

} // namespace

std::unique_ptr<QSettings> openSettings(const QString& fileName)
{
    return std::make_unique<TimedSaves>(fileName, settingsFormat());
}

QString takeWriteFailure()
{
    QString reason;
    reason.swap(writeFailure);
    return reason;
}

void sync(QSettings& settings)
{
    writeFailure.clear();
    beginSettingsSave(settings.fileName());
    settings.sync();
    releaseSaveCopyMarkers();
    if (settings.status() == QSettings::NoError)
        syncFolderOf(settings.fileName());
}

} // namespace Ini
} // namespace Corvane

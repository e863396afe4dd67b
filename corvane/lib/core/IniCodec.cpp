#include "corvane/lib/core/IniCodec.h"

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Easylogging.h"

#include <QBuffer>
#include <QByteArrayList>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFileDevice>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTextCodec>
#include <QTime>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Corvane {
namespace Ini {

namespace {

// --- Reading lines -------------------------------------------------------------

enum CharTrait { Space = 1, Special = 2 };

// Space: '\t', '\n', '\r', ' '; Special: '\n', '\r', '"', ';', '=', '\\'.
int traitsOf(char c)
{
    switch (c) {
    case '\t':
    case ' ':
        return Space;
    case '\n':
    case '\r':
        return Space | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

/// One logical line from @p dataPos: a line ends at a line break outside
/// quotes or at a ';' that starts a comment; a backslash keeps the next
/// character (a line break too) in the line. False when no line is left.
bool readLine(const QByteArray& data, int& dataPos, int& lineStart, int& lineLen, int& equalsPos)
{
    const int dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;

    lineStart = dataPos;
    while (lineStart < dataLen && (traitsOf(data.at(lineStart)) & Space))
        ++lineStart;

    int i = lineStart;
    while (i < dataLen) {
        char ch = data.at(i);
        bool atEnd = false;
        while (!(traitsOf(ch) & Special)) {
            if (++i == dataLen) {
                atEnd = true;
                break;
            }
            ch = data.at(i);
        }
        if (atEnd)
            break;

        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < dataLen) {
                const char escaped = data.at(i++);
                if (i < dataLen) {
                    const char next = data.at(i);
                    // \n, \r, \r\n and \n\r all end a line.
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < dataLen && (ch = data.at(i)) != '\n' && ch != '\r')
                    ++i;
                while (i < dataLen && (traitsOf(data.at(i)) & Space))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }

    dataPos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

// --- Keys ------------------------------------------------------------------------

const char hexDigits[] = "0123456789ABCDEF";

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/// A number in base 16 as QByteArray::toInt() reads it: the text ends at a
/// zero byte; blanks around the number, a sign and a "0x" are allowed;
/// anything else fails.
bool parseHex(const char* text, int length, int* value)
{
    for (int k = 0; k < length; ++k) {
        if (text[k] == '\0') {
            length = k;
            break;
        }
    }
    if (length == 0)
        return false;
    int i = 0;
    while (i < length && isAsciiSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && isHexDigit(text[i + 2]))
        i += 2;
    const int digitsStart = i;
    qint64 number = 0;
    while (i < length && isHexDigit(text[i])) {
        number = number * 16 + hexValue(text[i]);
        ++i;
    }
    if (i == digitsStart)
        return false;
    while (i < length && isAsciiSpace(text[i]))
        ++i;
    if (i != length)
        return false;
    *value = int(negative ? -number : number);
    return true;
}

/// Appends the key stored in @p key[from, to) to @p result: "\" is "/",
/// "%XX" and "%UXXXX" are characters.
void unescapeKey(const QByteArray& key, int from, int to, QString& result)
{
    int i = from;
    result.reserve(result.size() + (to - from));
    while (i < to) {
        const char ch = key.at(i);
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(ch);
            ++i;
            continue;
        }
        int numDigits = 2;
        int firstDigitPos = i + 1;
        if (key.at(i + 1) == 'U') {
            ++firstDigitPos;
            numDigits = 4;
        }
        int code = 0;
        if (firstDigitPos + numDigits > to || !parseHex(key.constData() + firstDigitPos, numDigits, &code)) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ushort(code & 0xffff));
        i = firstDigitPos + numDigits;
    }
}

void escapeKey(const QString& key, QByteArray& result)
{
    result.reserve(result.size() + key.size() * 3 / 2);
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += hexDigits[ch / 16];
            result += hexDigits[ch % 16];
        } else {
            result += "%U";
            char code[4];
            for (int i = 3; i >= 0; --i) {
                code[i] = hexDigits[ch % 16];
                ch >>= 4;
            }
            result.append(code, 4);
        }
    }
}

// --- Values ----------------------------------------------------------------------

void chopTrailingSpaces(QString& text, int limit)
{
    int n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t')))
        text.truncate(n--);
}

/// The value stored in @p data[from, to): a list when it holds a comma
/// outside quotes (then in @p list), else one text (in @p text).
bool unescapeValue(const QByteArray& data, int from, int to, QTextCodec* codec, QString& text, QStringList& list)
{
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    enum State { SkipSpaces, Normal, HexEscape, OctEscape };

    bool isList = false;
    bool inQuotedString = false;
    bool currentValueIsQuoted = false;
    ushort escapeValue = 0;
    int i = from;
    int chopLimit = 0;
    State state = SkipSpaces;

    for (;;) {
        switch (state) {
        case SkipSpaces:
            while (i < to && (data.at(i) == ' ' || data.at(i) == '\t'))
                ++i;
            state = Normal;
            chopLimit = text.size();
            break;

        case Normal: {
            if (i >= to) {
                if (!currentValueIsQuoted)
                    chopTrailingSpaces(text, chopLimit);
                if (isList)
                    list.append(text);
                return isList;
            }
            const char c = data.at(i);
            if (c == '\\') {
                ++i;
                if (i >= to) {
                    if (isList)
                        list.append(text);
                    return isList;
                }
                const char ch = data.at(i++);
                bool coded = false;
                for (const auto& code : escapeCodes) {
                    if (ch == code[0]) {
                        text += QLatin1Char(code[1]);
                        coded = true;
                        break;
                    }
                }
                if (coded) {
                    chopLimit = text.size();
                    break;
                }
                if (ch == 'x') {
                    escapeValue = 0;
                    if (i >= to) {
                        if (isList)
                            list.append(text);
                        return isList;
                    }
                    if (isHexDigit(data.at(i))) {
                        state = HexEscape;
                        break;
                    }
                } else if (ch >= '0' && ch <= '7') {
                    escapeValue = ushort(ch - '0');
                    state = OctEscape;
                    break;
                } else if (ch == '\n' || ch == '\r') {
                    if (i < to) {
                        const char next = data.at(i);
                        if ((next == '\n' || next == '\r') && next != ch)
                            ++i;
                    }
                }
                // Any other escaped character is dropped.
                chopLimit = text.size();
            } else if (c == '"') {
                ++i;
                currentValueIsQuoted = true;
                inQuotedString = !inQuotedString;
                if (!inQuotedString)
                    state = SkipSpaces;
            } else if (c == ',' && !inQuotedString) {
                if (!currentValueIsQuoted)
                    chopTrailingSpaces(text, chopLimit);
                if (!isList) {
                    isList = true;
                    list.clear();
                }
                list.append(text);
                text.clear();
                currentValueIsQuoted = false;
                ++i;
                state = SkipSpaces;
            } else {
                int j = i + 1;
                while (j < to) {
                    const char ch = data.at(j);
                    if (ch == '\\' || ch == '"' || ch == ',')
                        break;
                    ++j;
                }
                if (codec) {
                    text += codec->toUnicode(data.constData() + i, j - i);
                } else {
                    for (int k = i; k < j; ++k)
                        text += QLatin1Char(data.at(k));
                }
                i = j;
            }
            break;
        }

        case HexEscape: {
            if (i >= to) {
                text += QChar(escapeValue);
                if (isList)
                    list.append(text);
                return isList;
            }
            char ch = data.at(i);
            if (ch >= 'a')
                ch = char(ch - ('a' - 'A'));
            if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) {
                escapeValue = ushort(escapeValue << 4);
                escapeValue = ushort(escapeValue + (std::strchr(hexDigits, ch) - hexDigits));
                ++i;
            } else {
                text += QChar(escapeValue);
                state = Normal;
                chopLimit = text.size();
            }
            break;
        }

        case OctEscape: {
            if (i >= to) {
                text += QChar(escapeValue);
                if (isList)
                    list.append(text);
                return isList;
            }
            const char ch = data.at(i);
            if (ch >= '0' && ch <= '7') {
                escapeValue = ushort(escapeValue << 3);
                escapeValue = ushort(escapeValue + (ch - '0'));
                ++i;
            } else {
                text += QChar(escapeValue);
                state = Normal;
                chopLimit = text.size();
            }
            break;
        }
        }
    }
}

void escapeText(const QString& text, QByteArray& result)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const int startPos = result.size();
    result.reserve(startPos + text.size() * 3 / 2);
    for (const QChar c : text) {
        const uint ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && ch < 0x80 && isHexDigit(char(ch))) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                result += char(ch);
            }
        }
    }
    if (needsQuotes
        || (startPos < result.size() && (result.at(startPos) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(startPos, '"');
        result += '"';
    }
}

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

bool isPlainType(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QUuid:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QColor:
        return true;
    default:
        return false;
    }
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

bool StreamedValueReader::read(QVariant* value, int depth)
{
    if (depth > MaxNesting)
        return fail(QStringLiteral("nested deeper than %1 levels").arg(MaxNesting));
    quint32 stored = 0;
    m_stream >> stored;
    if (!ok())
        return false;
    if (stored > uint(std::numeric_limits<int>::max()))
        return fail(QStringLiteral("no type %1").arg(stored));
    int type = int(stored);
    if (m_stream.version() < QDataStream::Qt_5_0) {
        // The type numbers of Qt 4 streams, as QVariant reads them.
        if (stored == 127)
            type = QMetaType::User;
        else if (stored >= 128 && stored != uint(QMetaType::User))
            type = int(stored - 97);
        else if (stored == 75)
            type = QMetaType::QSizePolicy;
        else if (stored > 75 && stored <= 86)
            type = int(stored - 1);
    }
    if (m_stream.version() >= QDataStream::Qt_4_2) {
        qint8 isNull = 0;
        m_stream >> isNull;
        if (!ok())
            return false;
    }

    if (type == QMetaType::User) {
        QByteArray name;
        m_stream >> name;
        if (!ok())
            return false;
        if (!isSystemType(name))
            return fail(QStringLiteral("the type \"%1\", which no settings value holds").arg(QString::fromLatin1(name)));
        if (!isTypeName(name))
            return fail(QStringLiteral("no type name"));
        type = QMetaType::type(name.constData());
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

    switch (type) {
    case QMetaType::UnknownType:
        if (m_stream.version() < QDataStream::Qt_5_0) {
            // An invalid value still wrote an empty text.
            QString ignored;
            m_stream >> ignored;
            if (!ok())
                return false;
        }
        *value = QVariant();
        return true;
    case QMetaType::QVariantList:
        return readList(value, depth);
    case QMetaType::QVariantMap:
        return readMap(value, depth, false);
    case QMetaType::QVariantHash:
        return readMap(value, depth, true);
    case QMetaType::QStringList:
        return readTexts(value, false);
    case QMetaType::QByteArrayList:
        return readTexts(value, true);
    default:
        break;
    }
    if (!isPlainType(type))
        return fail(QStringLiteral("the type %1, which no settings value holds").arg(type));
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

// --- Values as text ----------------------------------------------------------------

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

/// The arguments of "@Size(w h)" and its kind, as QSettings splits them.
QStringList splitArguments(const QString& text, int open)
{
    QStringList result;
    QString item;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

/// The value of one stored text; @p refusal gets the reason when the text
/// names a value that cannot be read (the value is then left out), and
/// @p unknownType says whether that is only because its type is not known.
QVariant textToValue(const QString& text, QString* refusal, bool* unknownType = nullptr)
{
    if (!text.startsWith(QLatin1Char('@')))
        return QVariant(text);
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QVariant(text.midRef(11, text.size() - 12).toLatin1());
        if (text.startsWith(QLatin1String("@String(")))
            return QVariant(text.mid(8, text.size() - 9));
        if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = text.at(1) == QLatin1Char('D');
            const QByteArray bytes = text.midRef(dateTime ? 10 : 9).toLatin1();
            QString error;
            const QVariant value =
                decode(bytes, dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0, &error, unknownType);
            if (!error.isEmpty() && refusal)
                *refusal = error;
            return value;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 4) {
                // Its far corner must be a point too: left + width - 1 and
                // top + height - 1 within the coordinates' range.
                const qint64 left = a.at(0).toInt();
                const qint64 top = a.at(1).toInt();
                const qint64 right = left + a.at(2).toInt() - 1;
                const qint64 bottom = top + a.at(3).toInt() - 1;
                if (!fitsInt(right) || !fitsInt(bottom)) {
                    if (refusal)
                        *refusal = QStringLiteral("a rectangle whose far corner lies beyond the coordinates");
                    return QVariant();
                }
                return QVariant(QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom))));
            }
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 2)
                return QVariant(QSize(a.at(0).toInt(), a.at(1).toInt()));
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = splitArguments(text, 6);
            if (a.size() == 2)
                return QVariant(QPoint(a.at(0).toInt(), a.at(1).toInt()));
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return QVariant(text.mid(1));
    return QVariant(text);
}

/// As textToValue(), for the items of a comma list: a list with an item
/// that cannot be read is refused; one whose items can only not be read
/// because a type is not known is such a list too.
QVariant textsToValue(const QStringList& texts, QString* refusal, bool* unknownType = nullptr)
{
    QStringList plain = texts;
    for (int i = 0; i < plain.size(); ++i) {
        const QString& text = plain.at(i);
        if (!text.startsWith(QLatin1Char('@')))
            continue;
        if (text.size() >= 2 && text.at(1) == QLatin1Char('@')) {
            plain[i].remove(0, 1);
            continue;
        }
        QVariantList values;
        values.reserve(texts.size());
        QString unreadable;
        QString unknown;
        for (const QString& item : texts) {
            QString why;
            bool itemTypeUnknown = false;
            values.append(textToValue(item, &why, &itemTypeUnknown));
            QString& reason = itemTypeUnknown ? unknown : unreadable;
            if (reason.isEmpty())
                reason = why;
        }
        if (unknownType)
            *unknownType = unreadable.isEmpty() && !unknown.isEmpty();
        if (refusal)
            *refusal = unreadable.isEmpty() ? unknown : unreadable;
        return values;
    }
    return plain;
}

QString valueToText(const QVariant& value)
{
    if (value.userType() == storedValueType()) {
        // The reader keeps a whole value so, never an item of a list, which
        // this format cannot hold in a list.
        const StoredValue stored = value.value<StoredValue>();
        return stored.isList ? QStringLiteral("@Invalid()") : stored.texts.value(0);
    }
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            text = QLatin1String("@String(") + text + QLatin1Char(')');
        else if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        // A rectangle whose width or height is beyond an int is kept by its
        // corners, in the streamed form below.
        const QRect r = value.toRect();
        const qint64 width = qint64(r.right()) - r.left() + 1;
        const qint64 height = qint64(r.bottom()) - r.top() + 1;
        if (fitsInt(width) && fitsInt(height))
            return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(width).arg(height);
        break;
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default:
        break;
    }
    const bool dateTime = value.userType() == QMetaType::QDateTime;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
    }
    return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(bytes.constData(), bytes.size())
           + QLatin1Char(')');
}

// --- Sections ----------------------------------------------------------------------

bool readSection(const QString& section, const QByteArray& data, QTextCodec* codec, QMap<QString, QVariant>* values,
                 QList<Refusal>* refused)
{
    bool ok = true;
    int dataPos = 0;
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;
    QString text;
    QStringList list;
    while (readLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        if (equalsPos == -1) {
            if (data.at(lineStart) != ';')
                ok = false;
            continue;
        }
        int keyEnd = equalsPos;
        while (keyEnd > lineStart && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        QString key = section;
        unescapeKey(data, lineStart, keyEnd, key);
        if (key.isEmpty() || normalizedKey(key) != key)
            continue;

        // An empty value is an empty text, never a null one.
        text = QStringLiteral("");
        const bool isList = unescapeValue(data, equalsPos + 1, lineStart + lineLen, codec, text, list);
        QString refusal;
        bool unknownType = false;
        QVariant value = isList ? textsToValue(list, &refusal, &unknownType) : textToValue(text, &refusal, &unknownType);
        if (unknownType) {
            // Kept as it stands, to be read once its type is known.
            refusal.clear();
            const StoredValue stored{isList ? list : QStringList{text}, isList};
            value = QVariant(storedValueType(), &stored);
        }
        if (!refusal.isEmpty()) {
            // A later line may still give the key a readable value.
            values->remove(key);
            if (refused)
                refused->append({key, refusal});
            continue;
        }
        // The readable value wins over an earlier one that was not: the key
        // is no longer refused.
        if (refused) {
            refused->erase(std::remove_if(refused->begin(), refused->end(),
                                          [&key](const Refusal& earlier) { return earlier.key == key; }),
                           refused->end());
        }
        values->insert(key, value);
    }
    return ok;
}

// --- The QSettings format --------------------------------------------------------

bool readDevice(QIODevice& device, QSettings::SettingsMap& map)
{
    const QFileDevice* file = qobject_cast<QFileDevice*>(&device);
    const QString name = file ? file->fileName() : QStringLiteral("(settings)");
    const QByteArray data = readAtMost(device, MaxFileBytes);
    if (data.size() > MaxFileBytes) {
        CLOG(WARNING, "core") << "FAILED to read the settings" << qUtf8Printable(name) << ": longer than"
                              << MaxFileBytes << "bytes";
        return false;
    }
    QList<Refusal> refused;
    const bool ok = read(data, &map, &refused);
    for (const Refusal& refusal : qAsConst(refused)) {
        CLOG(WARNING, "core") << "settings" << qUtf8Printable(name) << ": the value of"
                              << qUtf8Printable(refusal.key) << "cannot be read (" << qUtf8Printable(refusal.reason)
                              << ") and is left out";
    }
    return ok;
}

bool writeDevice(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QByteArray text = write(map);
    if (device.write(text) != text.size())
        return false;
    // QSettings renames the file over the old one once this returns true:
    // it must be on the disk whole by then.
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (!file)
        return true;
    if (!file->flush() || file->error() != QFileDevice::NoError)
        return false;
    return syncToDisk(file->handle());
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

bool read(const QByteArray& data, QMap<QString, QVariant>* values, QList<Refusal>* refused)
{
    if (!values)
        return false;
    QTextCodec* codec = nullptr;
    int dataPos = 0;
    if (data.size() >= 3 && uchar(data.at(0)) == 0xef && uchar(data.at(1)) == 0xbb && uchar(data.at(2)) == 0xbf) {
        codec = QTextCodec::codecForName("UTF-8");
        dataPos = 3;
    }

    // Sections of one name are one section, read in the order of their
    // names; within one, a later line wins.
    QMap<QString, QByteArray> sections;
    QString currentSection;
    int currentSectionStart = dataPos;
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;
    bool ok = true;
    const auto flush = [&]() {
        QByteArray& sectionData = sections[currentSection];
        if (!sectionData.isEmpty())
            sectionData.append('\n');
        sectionData += data.mid(currentSectionStart, lineStart - currentSectionStart);
    };

    while (readLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        if (data.at(lineStart) != '[')
            continue;
        flush();
        QByteArray header;
        const int close = data.indexOf(']', lineStart);
        if (close == -1 || close >= lineStart + lineLen) {
            ok = false;
            header = data.mid(lineStart + 1, lineLen - 1);
        } else {
            header = data.mid(lineStart + 1, close - lineStart - 1);
        }
        header = header.trimmed();
        if (header.compare("general", Qt::CaseInsensitive) == 0) {
            currentSection.clear();
        } else {
            if (header.compare("%general", Qt::CaseInsensitive) == 0)
                currentSection = QString::fromLatin1(header.mid(1));
            else {
                currentSection.clear();
                unescapeKey(header, 0, header.size(), currentSection);
            }
            currentSection += QLatin1Char('/');
        }
        currentSectionStart = dataPos;
    }
    flush();

    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        // Lines without "=" are passed over, as QSettings does.
        readSection(it.key(), it.value(), codec, values, refused);
    }
    return ok;
}

QByteArray write(const QMap<QString, QVariant>& values)
{
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString& key = it.key();
        const int slash = key.indexOf(QLatin1Char('/'));
        if (slash == -1)
            sections[QString()].insert(key, it.value());
        else
            sections[key.left(slash)].insert(key.mid(slash + 1), it.value());
    }

    QByteArray text;
    bool first = true;
    for (auto section = sections.constBegin(); section != sections.constEnd(); ++section) {
        QByteArray header;
        escapeKey(section.key(), header);
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            // A group named General, in its own letter case (both readers
            // keep the case after the "%").
            header = "[%" + header + ']';
        else
            header = '[' + header + ']';
        if (!first)
            text += '\n';
        first = false;
        text += header;
        text += '\n';

        const QMap<QString, QVariant>& entries = section.value();
        for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
            escapeKey(entry.key(), text);
            text += '=';
            const QVariant& value = entry.value();
            if (value.userType() == storedValueType()) {
                const StoredValue stored = value.value<StoredValue>();
                for (int i = 0; i < stored.texts.size(); ++i) {
                    if (i != 0)
                        text += ", ";
                    escapeText(stored.texts.at(i), text);
                }
                text += '\n';
                continue;
            }
            // A one-element list is kept as its element's own form, as
            // QSettings keeps it.
            if (value.userType() == QMetaType::QStringList
                || (value.userType() == QMetaType::QVariantList && value.toList().size() != 1)) {
                const QVariantList items = value.toList();
                if (items.isEmpty()) {
                    text += "@Invalid()";
                } else {
                    for (int i = 0; i < items.size(); ++i) {
                        if (i != 0)
                            text += ", ";
                        escapeText(valueToText(items.at(i)), text);
                    }
                }
            } else {
                escapeText(valueToText(value), text);
            }
            text += '\n';
        }
    }
    return text;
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

} // namespace Ini
} // namespace Corvane

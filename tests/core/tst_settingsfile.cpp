// The settings file itself: what the reader takes and refuses, what the
// writer leaves behind on a full disk, and which files are no settings files.

#include "corvane/lib/core/FileSystemPlace.h"
#include "corvane/lib/core/IniCodec.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/SettingsFiles.h"

#include "FullDisk.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "WideText.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QEasingCurve>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QUrl>

#include <limits>

#include <sys/stat.h>

using Corvane::Settings;
namespace Ini = Corvane::Ini;

using Corvane::Test::fileContent;

namespace {

// What QSettings' own INI reader makes of @p text: every key it lists with
// its value (a key it lists but cannot look up, such as "a//b", is left out
// on both sides).
QMap<QString, QVariant> readByQSettings(const QString& file, const QByteArray& text, QSettings::Status* status)
{
    QFile::remove(file);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return {};
    out.close();
    QSettings settings(file, QSettings::IniFormat);
    *status = settings.status();
    QMap<QString, QVariant> values;
    for (const QString& key : settings.allKeys()) {
        if (!key.isEmpty() && settings.contains(key))
            values.insert(key, settings.value(key));
    }
    return values;
}

QMap<QString, QVariant> withoutUnreachableKeys(QMap<QString, QVariant> values)
{
    for (const QString& key : values.keys()) {
        if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/'))
            || key.contains(QLatin1String("//")))
            values.remove(key);
    }
    return values;
}

// Type and data-stream form: two values are the same only when both agree
// (QVariant's own == converts between types).
QString describe(const QVariant& value)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << value;
    }
    return QString::fromLatin1(value.typeName() ? value.typeName() : "(invalid)") + QLatin1Char(' ')
           + QString::fromLatin1(bytes.toHex());
}

QStringList describe(const QMap<QString, QVariant>& values)
{
    QStringList lines;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        lines << it.key() + QStringLiteral(" = ") + describe(it.value());
    return lines;
}

// The text QSettings keeps a value in between "@Variant(" and ")": every
// byte escaped.
QByteArray variantText(const QByteArray& stream, const QByteArray& form = "@Variant(")
{
    QByteArray text = form;
    for (const char c : stream)
        text += "\\x" + QByteArray::number(uchar(c), 16);
    return text + ')';
}

QByteArray streamed(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << value;
    return bytes;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

// @p text with every "#" a zero byte.
QByteArray withZeros(QByteArray text)
{
    return text.replace('#', '\0');
}

// Streams @p value as QVariant streams a value of a registered type, in
// the form a @Variant keeps (version Qt 4.0): only its name tells its type.
template<typename Value>
void streamAs(QDataStream& stream, const char* name, const Value& value)
{
    stream << quint32(127) << name << value;
}

} // namespace

// A type of the kind a plug-in registers once it has loaded: unknown to
// this process until valueOfALaterTypeIsKept() registers it.
struct LateValue
{
    qint32 number = 0;
    QString text;

    bool operator==(const LateValue& other) const { return number == other.number && text == other.text; }
};

QDataStream& operator<<(QDataStream& stream, const LateValue& value)
{
    return stream << value.number << value.text;
}

QDataStream& operator>>(QDataStream& stream, LateValue& value)
{
    return stream >> value.number >> value.text;
}

Q_DECLARE_METATYPE(LateValue)

class TestSettingsFile : public QObject
{
    Q_OBJECT

private:
    QString m_file;

private slots:
    void initTestCase()
    {
        Corvane::FileSystemPlace::registerMetaType();
    }

    void init()
    {
        // A file of each case's own: QSettings keeps what it read of a file
        // by name and notices a new content only by its size and time.
        m_file = QDir::current().filePath(QStringLiteral("%1-%2.settings")
                                              .arg(QTest::currentTestFunction(), QTest::currentDataTag())
                                              .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("-")));
        QFile::remove(m_file);
    }

    // The reader takes every file as QSettings' own INI reader does.
    void readsAsQSettings_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("general and groups") << QByteArray("[General]\na=1\n\n[g]\nb=2\nc\\d=3\n");
        QTest::newRow("group named General") << QByteArray("[%General]\nx=1\n[general]\ny=2\n");
        QTest::newRow("keys without a section") << QByteArray("top=1\n[s]\nk=v\n");
        QTest::newRow("escaped keys") << QByteArray("[a%20b]\n%2F=1\nk%U00E9y=2\n%zz=3\n");
        QTest::newRow("quotes and blanks") << QByteArray("a=\"  padded  \"\nb=  trimmed  \nc=\"x;y\"\n");
        QTest::newRow("escapes") << QByteArray("a=tab\\tnew\\nline\nb=\\x41\\x42\\0\nc=\\\"q\\\" \\\\ \\q\nd=\\101\\x4e2d\n");
        QTest::newRow("lists") << QByteArray("a=1, 2, 3\nb=one,\"t,wo\",three\nc=x,\nd=,\n");
        QTest::newRow("comments") << QByteArray("; a comment\na=1 ; trailing\n;b=2\nc=\"not;a comment\"\n");
        QTest::newRow("continued line") << QByteArray("a=first\\\nsecond\nb=2\r\nc=3\r");
        QTest::newRow("at forms") << QByteArray("a=@ByteArray(\\0\\x1\\x2)\nb=@String(x)\nc=@@at\nd=@Invalid()\n"
                                                "e=@Size(1 2)\nf=@Point(-3 4)\ng=@Rect(1 2 3 4)\nh=@Size(1)\n"
                                                "i=@Unknown(1)\nj=@@, @Size(5 6)\n");
        QTest::newRow("repeated section and key") << QByteArray("[s]\na=1\n[t]\nb=2\n[s]\na=3\nc=4\n");
        QTest::newRow("lines without equals") << QByteArray("[s]\njunk\na=1\n=2\n");
        QTest::newRow("unclosed section") << QByteArray("[broken\nkey=1\n");
        QTest::newRow("binary") << QByteArray("\x00\x01[\xff\xfe\n=\n[", 8); // a zero byte outside a value
        QTest::newRow("latin-1 bytes") << QByteArray("a=caf\xe9\n[gr\xfc\xdf]\nb=1\n");
        // A zero byte within a value is one of its characters.
        QTest::newRow("zero bytes in values") << withZeros("a=x#y\nb=\"q#\" \nc=1, #\nd=first\\\n#second\ne=v ;n#\n"
                                                           "f=\"line\n#end\"\n");
        QTest::newRow("variants") << "f=" + variantText(streamed(QVariant(0.8f))) + "\nu="
                                         + variantText(streamed(QUrl(QStringLiteral("file:///media/mmc"))))
                                         + "\nm=" + variantText(streamed(QVariantMap{{QStringLiteral("k"), 1.5f}}))
                                         + "\nl=" + variantText(streamed(QVariantList{1, QStringLiteral("x")}))
                                         + "\nc=" + variantText(streamed(QColor(1, 2, 3))) + "\n";
        QTest::newRow("storage place") << "p=" + variantText(streamed(QVariant::fromValue(Corvane::FileSystemPlace(
                                              QStringLiteral("mmc"), QStringLiteral("file:///media/mmc"))))) + "\n";
    }

    void readsAsQSettings()
    {
        QFETCH(QByteArray, text);
        QSettings::Status status = QSettings::NoError;
        const QMap<QString, QVariant> expected = withoutUnreachableKeys(readByQSettings(m_file, text, &status));
        QMap<QString, QVariant> read;
        QList<Ini::Refusal> refused;
        QString notText;
        const bool ok = Ini::read(text, &read, &refused, &notText);
        QVERIFY(refused.isEmpty());
        // Text that is no 8-bit text is refused where QSettings reads it
        // (see textThatIsNot8BitIsRefused()); its values still read alike.
        QCOMPARE(ok, status == QSettings::NoError && notText.isEmpty());
        QCOMPARE(describe(withoutUnreachableKeys(read)), describe(expected));
    }

    // A file that starts with a UTF-8 byte order mark is UTF-8 throughout,
    // as for QSettings, but the mark is no part of the first key (QSettings
    // keeps it there).
    void byteOrderMark()
    {
        QMap<QString, QVariant> read;
        QVERIFY(Ini::read("\xef\xbb\xbf  key=caf\xc3\xa9\n[g]\nb=\xc3\xbc\n", &read));
        QCOMPARE(read.keys(), (QStringList{QStringLiteral("g/b"), QStringLiteral("key")}));
        QCOMPARE(read.value(QStringLiteral("key")).toString(), QString::fromUtf8("caf\xc3\xa9"));
        QCOMPARE(read.value(QStringLiteral("g/b")).toString(), QString::fromUtf8("\xc3\xbc"));
    }

    // Text that is not 8-bit text (UTF-16 or UTF-32, a zero byte outside a
    // value) is refused with the reason, where QSettings would read keys
    // full of zero characters and write them back in place of the file.
    void textThatIsNot8BitIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // As an editor on another system saves it.
        const QString text = QString::fromUtf8("[General]\r\nbrightness=80\r\n\r\n[places]\r\n"
                                               "mmc=file:///media/mmc\r\nname=Caf\xc3\xa9\r\n");
        const QString utf16 = QStringLiteral("it is UTF-16 text (byte order mark %1); a settings file is 8-bit text");
        const QString utf32 = QStringLiteral("it is UTF-32 text (byte order mark %1); a settings file is 8-bit text");
        const QString zero = QStringLiteral("line %1 holds a zero byte outside a value, as UTF-16 and UTF-32 text "
                                            "do; a settings file is 8-bit text");
        using Corvane::Test::wideText;
        QTest::newRow("UTF-16, little-endian, with mark") << wideText(text, 2, false, true) << utf16.arg("FF FE");
        QTest::newRow("UTF-16, big-endian, with mark") << wideText(text, 2, true, true) << utf16.arg("FE FF");
        QTest::newRow("UTF-32, little-endian, with mark") << wideText(text, 4, false, true) << utf32.arg("FF FE 00 00");
        QTest::newRow("UTF-32, big-endian, with mark") << wideText(text, 4, true, true) << utf32.arg("00 00 FE FF");
        QTest::newRow("UTF-16, little-endian, no mark") << wideText(text, 2, false, false) << zero.arg(1);
        QTest::newRow("UTF-16, big-endian, no mark") << wideText(text, 2, true, false) << zero.arg(1);
        QTest::newRow("UTF-32, little-endian, no mark") << wideText(text, 4, false, false) << zero.arg(1);
        QTest::newRow("UTF-32, big-endian, no mark") << wideText(text, 4, true, false) << zero.arg(1);
        QTest::newRow("UTF-16 without a section") << wideText(QStringLiteral("a=1\nb=2\n"), 2, false, false)
                                                  << zero.arg(1);
        QTest::newRow("UTF-16 of a comment alone") << wideText(QStringLiteral(";a=1\n"), 2, false, false)
                                                  << zero.arg(1);
        QTest::newRow("zero byte in a key") << withZeros("[g]\na=1\nk#ey=2\n") << zero.arg(3);
        QTest::newRow("zero byte in a section") << withZeros("a=1\r\n[g#]\r\nb=2\r\n") << zero.arg(2);
        QTest::newRow("zero byte in a comment") << withZeros("a=1\r;note#\r") << zero.arg(2);
        QTest::newRow("zero byte in a line without =") << withZeros("a=1\n\njunk#\n") << zero.arg(3);
        QTest::newRow("zero byte in a key after a UTF-8 mark") << withZeros("\xef\xbb\xbf#k=1\n") << zero.arg(1);
        QTest::newRow("zero byte after a continued value") << withZeros("a=x\\\ny\nk#=1\n") << zero.arg(3);
    }

    void textThatIsNot8BitIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QMap<QString, QVariant> read;
        QString notText = QStringLiteral("(not set)");
        QVERIFY(!Ini::read(content, &read, nullptr, &notText));
        QCOMPARE(notText, reason);

        // The settings handle refuses the file with that reason and leaves it.
        QVERIFY(Corvane::Test::writeFile(m_file, content));
        {
            Settings settings(m_file);
            QVERIFY(settings.isValid());
            QCOMPARE(settings.status(), QSettings::FormatError);
            QCOMPARE(Corvane::settingsRefusalReason(settings), reason);
            settings.setValue(QStringLiteral("brightness"), 50);
            settings.sync();
        }
        QCOMPARE(fileContent(m_file), content);
    }

    // 8-bit text is read whatever its line ends, with no reason given; zero
    // characters that the writer writes (escaped) read back.
    void eightBitTextIsNotRefused()
    {
        QString notText = QStringLiteral("(not set)");
        QMap<QString, QVariant> read;
        QVERIFY(Ini::read("[g]\r\na=caf\xe9\rb=1\n", &read, nullptr, &notText));
        QCOMPARE(notText, QString());
        QCOMPARE(read.value(QStringLiteral("g/a")).toString(), QString::fromUtf8("caf\xc3\xa9"));
        notText = QStringLiteral("(not set)");
        QVERIFY(!Ini::read("[broken\n", &read, nullptr, &notText));
        QCOMPARE(notText, QString());

        const QMap<QString, QVariant> zeros{{QStringLiteral("k") + QChar(0) + QStringLiteral("ey"), QString(QChar(0))},
                                            {QString(QChar(0)) + QStringLiteral("/x"), 1}};
        const QByteArray written = Ini::write(zeros);
        QVERIFY2(!written.contains('\0'), written.constData());
        QMap<QString, QVariant> back;
        QVERIFY(Ini::read(written, &back, nullptr, &notText));
        QCOMPARE(notText, QString());
        QCOMPARE(back.keys(), zeros.keys());
        QCOMPARE(back.first().toString(), zeros.first().toString());
    }

    // The writer writes a new file as QSettings does, byte for byte, and
    // reads back what it wrote.
    void writesAsQSettings_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::newRow("texts") << QVariantMap{{QStringLiteral("a"), QStringLiteral("plain")},
                                              {QStringLiteral("b"), QStringLiteral("  padded ")},
                                              {QStringLiteral("c"), QStringLiteral("x;y,z=w")},
                                              {QStringLiteral("d"), QStringLiteral("@at")},
                                              {QStringLiteral("e"), QStringLiteral("tab\tnew\nquote\"back\\")},
                                              {QStringLiteral("f"), QString::fromUtf8("caf\xc3\xa9 \xe4\xb8\xad")},
                                              {QStringLiteral("g"), QString(QChar(0)) + QStringLiteral("a")}};
        QTest::newRow("numbers") << QVariantMap{{QStringLiteral("i"), 42},     {QStringLiteral("d"), 0.1},
                                                {QStringLiteral("f"), 0.8f},   {QStringLiteral("b"), true},
                                                {QStringLiteral("l"), qlonglong(1) << 40},
                                                {QStringLiteral("u"), 7u}};
        QTest::newRow("lists") << QVariantMap{
            {QStringLiteral("one"), QVariantList{3}},
            {QStringLiteral("none"), QVariantList()},
            {QStringLiteral("texts"), QStringList{QStringLiteral("a"), QStringLiteral("b,c"), QString()}},
            {QStringLiteral("mixed"), QVariantList{1, QStringLiteral("@x"), 2.5f}}};
        QTest::newRow("groups") << QVariantMap{{QStringLiteral("top"), 1},
                                               {QStringLiteral("General/x"), 2},
                                               {QStringLiteral("g/h/i"), 3},
                                               {QStringLiteral("sp ace/k%"), 4}};
        QTest::newRow("other values")
            << QVariantMap{{QStringLiteral("size"), QSize(3, 4)},
                           {QStringLiteral("rect"), QRect(1, 2, 3, 4)},
                           {QStringLiteral("point"), QPoint(-1, 2)},
                           {QStringLiteral("bytes"), QByteArray("\0\x7f\x80 a", 5)},
                           {QStringLiteral("url"), QUrl(QStringLiteral("file:///media/usb"))},
                           {QStringLiteral("when"), QDateTime(QDate(2011, 3, 5), QTime(14, 5), Qt::UTC)},
                           {QStringLiteral("invalid"), QVariant()},
                           {QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), QStringList()}}}};
    }

    void writesAsQSettings()
    {
        QFETCH(QVariantMap, values);
        {
            QSettings settings(m_file, QSettings::IniFormat);
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                settings.setValue(it.key(), it.value());
        }
        const QByteArray written = Ini::write(values);
        QCOMPARE(written, fileContent(m_file));
        QMap<QString, QVariant> back;
        QList<Ini::Refusal> refused;
        QVERIFY(Ini::read(written, &back, &refused));
        QVERIFY(refused.isEmpty());
        // Read by QSettings from a file of its own: from the one it has just
        // written it would give what it kept in memory (the values with their
        // types) until the file's time moves on by a second.
        QSettings::Status status = QSettings::NoError;
        QCOMPARE(describe(back), describe(readByQSettings(m_file + QStringLiteral(".read"), written, &status)));
        QFile::remove(m_file + QStringLiteral(".read"));
    }

    // A rectangle is kept by its corners: one whose width or height is
    // beyond an int reads back as it was written, and a stored one whose far
    // corner would lie beyond the coordinates is refused.
    void rectanglesAtTheEdgesOfTheCoordinates_data()
    {
        QTest::addColumn<QRect>("rect");
        const int least = std::numeric_limits<int>::min();
        const int most = std::numeric_limits<int>::max();
        QTest::newRow("whole plane") << QRect(QPoint(least, least), QPoint(most, most));
        QTest::newRow("wider than an int") << QRect(QPoint(-2105376126, 0), QPoint(276988546, 5));
        QTest::newRow("taller than an int") << QRect(QPoint(0, -2), QPoint(5, most));
        QTest::newRow("widest within an int") << QRect(QPoint(0, 0), QPoint(most - 1, 0));
        QTest::newRow("empty at the end") << QRect(QPoint(most, most), QPoint(most - 1, most - 1));
    }

    void rectanglesAtTheEdgesOfTheCoordinates()
    {
        QFETCH(QRect, rect);
        const QVariantMap values{{QStringLiteral("r"), rect}};
        const QByteArray written = Ini::write(values);
        QMap<QString, QVariant> back;
        QList<Ini::Refusal> refused;
        QVERIFY(Ini::read(written, &back, &refused));
        QVERIFY(refused.isEmpty());
        // By its corners: QtTest's text of a rectangle computes its width.
        const QRect read = back.value(QStringLiteral("r")).toRect();
        QCOMPARE(read.topLeft(), rect.topLeft());
        QCOMPARE(read.bottomRight(), rect.bottomRight());

        // A stored rectangle whose far corner lies beyond the coordinates
        // reads as QSettings reads it: its corners wrap as QRect's do.
        const QByteArray stored = "r=@Rect(2147483647 0 10 10)\ns=@Rect(0 -2147483648 1 -1)\nt=@Rect(1 2 3 4)\n";
        back.clear();
        QVERIFY(Ini::read(stored, &back, &refused));
        QVERIFY(refused.isEmpty());
        QSettings::Status status = QSettings::NoError;
        const QMap<QString, QVariant> expected = readByQSettings(m_file, stored, &status);
        QCOMPARE(back.keys(), expected.keys());
        for (const QString& key : expected.keys()) {
            QCOMPARE(back.value(key).toRect().topLeft(), expected.value(key).toRect().topLeft());
            QCOMPARE(back.value(key).toRect().bottomRight(), expected.value(key).toRect().bottomRight());
        }
    }

    // A stored value that cannot be read gives the default; the rest of the
    // file reads and the file can still be written.
    void unreadableValueIsRefused_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("reason");
        // A list in a map, as the shipped settings hold them, its count
        // made impossible.
        const QByteArray list = bigEndian(QMetaType::QVariantList);
        QTest::newRow("list of 0x7fffffff") << list + bigEndian(0x7fffffff) << QStringLiteral("count");
        QTest::newRow("list of 2^28") << list + bigEndian(0x10000000) + bigEndian(QMetaType::Int) + bigEndian(1)
                                      << QStringLiteral("count");
        QTest::newRow("map of 0xffffffff") << bigEndian(QMetaType::QVariantMap) + bigEndian(0xffffffff)
                                           << QStringLiteral("count");
        QTest::newRow("texts of 2^30") << bigEndian(QMetaType::QStringList) + bigEndian(0x40000000)
                                       << QStringLiteral("count");
        QByteArray nested;
        for (int i = 0; i < 100000; ++i)
            nested += list + bigEndian(1);
        QTest::newRow("lists nested 100000 deep") << nested << QStringLiteral("nested");
        QTest::newRow("image") << streamed(QImage(4, 4, QImage::Format_RGB32)) << QStringLiteral("no settings value");
        QTest::newRow("easing curve") << streamed(QEasingCurve(QEasingCurve::InOutQuad))
                                      << QStringLiteral("no settings value");
        QTest::newRow("no type name") << bigEndian(127) + bigEndian(6) + QByteArray("No pe\0", 6)
                                      << QStringLiteral("no type name");
        QTest::newRow("cut short") << bigEndian(QMetaType::QString) + bigEndian(100) << QStringLiteral("ends early");
        QTest::newRow("container template") << bigEndian(127) + bigEndian(11) + QByteArray("QList<int>\0", 11)
                                                   + bigEndian(0x7fffffff)
                                            << QStringLiteral("no settings value");
    }

    void unreadableValueIsRefused()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, reason);
        qRegisterMetaTypeStreamOperators<QList<int>>("QList<int>");
        // Qt 4 numbers its types above 127 differently; the ones used here
        // are below that.
        QMap<QString, QVariant> read;
        QList<Ini::Refusal> refused;
        const QByteArray text = "[g]\nbefore=1\nbad=" + variantText(stored) + "\nafter=2\n";
        QVERIFY(Ini::read(text, &read, &refused));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().key, QStringLiteral("g/bad"));
        QVERIFY2(refused.first().reason.contains(reason), qPrintable(refused.first().reason));

        QFile out(m_file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        Settings settings(m_file);
        QVERIFY(settings.isValid());
        QCOMPARE(settings.value(QStringLiteral("g/bad"), QStringLiteral("default")).toString(),
                 QStringLiteral("default"));
        QCOMPARE(settings.value(QStringLiteral("g/before")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("g/after")).toInt(), 2);
        QCOMPARE(settings.keys(), (QStringList{QStringLiteral("g/after"), QStringLiteral("g/before")}));
        settings.setValue(QStringLiteral("g/new"), 3);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        QCOMPARE(fileContent(m_file), QByteArray("[g]\nafter=2\nbefore=1\nnew=3\n"));
    }

    // A value of a type that a plug-in registers only once it has loaded,
    // after the file was first read, is kept as it stands: it reads as the
    // default while its type is unknown, a save writes it back unchanged,
    // and once the type is known it reads as its type. A list with an item
    // that is really unreadable is still refused.
    void valueOfALaterTypeIsKept()
    {
        QCOMPARE(QMetaType::type("LateValue"), int(QMetaType::UnknownType));
        const LateValue first{7, QStringLiteral("mmc")};
        const LateValue second{-2, QStringLiteral("usb, \"2\"")};
        QByteArray alone;
        QByteArray inMap;
        {
            QDataStream stream(&alone, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_4_0);
            streamAs(stream, "LateValue", first);
            QDataStream map(&inMap, QIODevice::WriteOnly);
            map.setVersion(QDataStream::Qt_4_0);
            map << quint32(QMetaType::QVariantMap) << quint32(1) << QStringLiteral("k");
            streamAs(map, "LateValue", second);
        }
        const QByteArray bad = variantText(bigEndian(QMetaType::QVariantList) + bigEndian(0x7fffffff));
        const QByteArray text = "[g]\nalone=" + variantText(alone) + "\nlist=" + variantText(alone) + ", "
            + variantText(inMap) + "\nmap=" + variantText(inMap) + "\nmixed=" + variantText(alone) + ", " + bad
            + "\nplain=1\n";

        QMap<QString, QVariant> read;
        QList<Ini::Refusal> refused;
        QVERIFY(Ini::read(text, &read, &refused));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().key, QStringLiteral("g/mixed"));
        QVERIFY2(refused.first().reason.contains(QLatin1String("count")), qPrintable(refused.first().reason));
        QCOMPARE(read.keys(), (QStringList{"g/alone", "g/list", "g/map", "g/plain"}));
        const QByteArray written = Ini::write(read);
        QMap<QString, QVariant> back;
        QList<Ini::Refusal> refusedBack;
        QVERIFY(Ini::read(written, &back, &refusedBack));
        QVERIFY(refusedBack.isEmpty());
        QCOMPARE(back, read);
        QCOMPARE(Ini::write(back), written);

        QVERIFY(Corvane::Test::writeFile(m_file, text));
        Settings settings(m_file);
        QVERIFY(settings.isValid());
        QCOMPARE(settings.value(QStringLiteral("g/alone"), QStringLiteral("default")).toString(),
                 QStringLiteral("default"));
        settings.setValue(QStringLiteral("g/plain"), 2);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        QMap<QString, QVariant> saved;
        QVERIFY(Ini::read(fileContent(m_file), &saved));
        QCOMPARE(saved.value(QStringLiteral("g/plain")).toString(), QStringLiteral("2"));
        saved.remove(QStringLiteral("g/plain"));
        read.remove(QStringLiteral("g/plain"));
        QCOMPARE(saved, read);

        // Registered later, through the handle that read the file before.
        qRegisterMetaType<LateValue>("LateValue");
        qRegisterMetaTypeStreamOperators<LateValue>("LateValue");
        QCOMPARE(settings.value(QStringLiteral("g/alone")).value<LateValue>(), first);
        const QVariantList list = settings.value(QStringLiteral("g/list")).toList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).value<LateValue>(), first);
        QCOMPARE(list.at(1).toMap().value(QStringLiteral("k")).value<LateValue>(), second);
        QCOMPARE(settings.value(QStringLiteral("g/map")).toMap().value(QStringLiteral("k")).value<LateValue>(),
                 second);
        QVERIFY(Ini::read(fileContent(m_file), &saved));
        QCOMPARE(saved.value(QStringLiteral("g/alone")).value<LateValue>(), first);
    }

    // A date and time in a time zone this system does not know reads as one
    // in an invalid zone, which Qt cannot write again, and one of no known
    // kind writes as another: both are refused, in a list too, and the file
    // still writes.
    void strangeDateTimeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // As a @DateTime keeps them: streamed values of version Qt 5.6.
        QByteArray when;
        QByteArray inList;
        {
            QDataStream stream(&when, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_5_6);
            stream << quint32(QMetaType::QDateTime) << qint8(0) << QDate(2020, 1, 2) << QTime(3, 4)
                   << qint8(Qt::TimeZone) << QStringLiteral("Nowhere/Never");
            QDataStream list(&inList, QIODevice::WriteOnly);
            list.setVersion(QDataStream::Qt_5_6);
            list << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
        }
        QTest::newRow("date and time") << variantText(when, "@DateTime(");
        QTest::newRow("in a list") << variantText(inList + when, "@DateTime(");
        // A kind that is neither local, UTC, an offset nor a zone: Qt takes
        // it and writes it as an offset of 0, which reads back as UTC.
        QByteArray strange;
        {
            QDataStream stream(&strange, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_5_6);
            stream << quint32(QMetaType::QDateTime) << qint8(0) << QDate(2020, 1, 2) << QTime(3, 4) << qint8(-30);
        }
        QTest::newRow("of no known kind") << variantText(strange, "@DateTime(");
    }

    void strangeDateTimeIsRefused()
    {
        QFETCH(QByteArray, stored);
        QMap<QString, QVariant> read;
        QList<Ini::Refusal> refused;
        QVERIFY(Ini::read("[g]\nwhen=" + stored + "\nafter=1\n", &read, &refused));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().key, QStringLiteral("g/when"));
        QCOMPARE(read.keys(), QStringList{QStringLiteral("g/after")});
        QCOMPARE(Ini::write(read), QByteArray("[g]\nafter=1\n"));
    }

    // A key written twice takes its later line, as QSettings does, also when
    // one of the two cannot be read: a key is either read or refused.
    void laterLineOfAKeyWins_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("refusedKeys");
        const QByteArray bad = variantText(bigEndian(QMetaType::QVariantList) + bigEndian(0x7fffffff));
        QTest::newRow("readable after unreadable") << "[g]\nk=" + bad + "\nk=2\n" << QVariant(QStringLiteral("2"))
                                                   << QStringList();
        QTest::newRow("unreadable after readable") << "[g]\nk=2\nk=" + bad + "\n" << QVariant()
                                                   << QStringList{QStringLiteral("g/k")};
        QTest::newRow("in two sections of one name") << "[g]\nk=" + bad + "\n[h]\nx=1\n[g]\nk=3\n"
                                                     << QVariant(QStringLiteral("3")) << QStringList();
    }

    void laterLineOfAKeyWins()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVariant, value);
        QFETCH(QStringList, refusedKeys);
        QMap<QString, QVariant> read;
        QList<Ini::Refusal> refused;
        QVERIFY(Ini::read(text, &read, &refused));
        QCOMPARE(read.value(QStringLiteral("g/k")), value);
        QStringList keys;
        for (const Ini::Refusal& refusal : qAsConst(refused))
            keys.append(refusal.key);
        QCOMPARE(keys, refusedKeys);
    }

    // A key that no caller can name is passed over, so that what is read
    // writes back to a text that reads the same.
    void unreachableKeysArePassedOver_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("section with a leading slash") << QByteArray("[/g]\nk=1\n[g]\nk=2\n") << QStringList{"g/k"};
        QTest::newRow("slashes doubled and trailing") << QByteArray("[g/]\nk=1\n[g]\nk\\=2\nj=3\n")
                                                      << QStringList{"g/j"};
        QTest::newRow("empty") << QByteArray("=1\n[g]\n=2\n") << QStringList();
        QTest::newRow("escaped slashes") << QByteArray("[General]\n%2Fk=1\nk%2F%2Fj=2\nk%2Fj=3\n")
                                         << QStringList{"k/j"};
    }

    void unreachableKeysArePassedOver()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, keys);
        QMap<QString, QVariant> read;
        QVERIFY(Ini::read(text, &read));
        QCOMPARE(read.keys(), keys);
        const QByteArray written = Ini::write(read);
        QMap<QString, QVariant> back;
        QVERIFY(Ini::read(written, &back));
        QCOMPARE(back, read);
        QCOMPARE(Ini::write(back), written);
    }

    // Groups named General in several letter cases stay apart through a
    // write and a read (QSettings writes each as "[%General]").
    void generalGroupsKeepTheirCase()
    {
        const QByteArray text("[General]\nz=3\n[%general]\nx=1\n[%GENERAL]\nw=0\n[%General]\ny=2\n");
        QMap<QString, QVariant> read;
        QVERIFY(Ini::read(text, &read));
        QCOMPARE(read.keys(), (QStringList{"GENERAL/w", "General/y", "general/x", "z"}));
        const QByteArray written = Ini::write(read);
        QMap<QString, QVariant> back;
        QVERIFY(Ini::read(written, &back));
        QCOMPARE(back, read);
        QCOMPARE(Ini::write(back), written);
        // QSettings reads the written text the same.
        const QString file = QDir::current().filePath(QStringLiteral("general.ini"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(written), qint64(written.size()));
        }
        {
            QSettings settings(file, QSettings::IniFormat);
            QStringList keys = settings.allKeys();
            keys.sort();
            QCOMPARE(keys, read.keys());
        }
        QVERIFY(QFile::remove(file));
    }

    // A hash read back from its text writes the same text again, whatever
    // order its entries were inserted in.
    void hashWritesTheSameAfterReadingIt()
    {
        QVariantHash hash;
        for (int i = 0; i < 200; ++i)
            hash.insert(QStringLiteral("key %1").arg(i * 7919 % 200), i);
        const QMap<QString, QVariant> values{{QStringLiteral("g/hash"), hash},
                                             {QStringLiteral("g/list"), QVariantList{hash, 1}}};
        QByteArray written = Ini::write(values);
        for (int round = 0; round < 3; ++round) {
            QMap<QString, QVariant> read;
            QList<Ini::Refusal> refused;
            QVERIFY(Ini::read(written, &read, &refused));
            QVERIFY(refused.isEmpty());
            QCOMPARE(read, values);
            QCOMPARE(Ini::write(read), written);
            written = Ini::write(read);
        }
    }

    void decodedValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("float") << QVariant(0.8f);
        QTest::newRow("url") << QVariant(QUrl(QStringLiteral("file:///media/mmc/data")));
        QTest::newRow("map of lists") << QVariant(QVariantMap{{QStringLiteral("a"), QVariantList{1, 2.5f}},
                                                              {QStringLiteral("b"), QStringList{QStringLiteral("x")}}});
        QTest::newRow("hash") << QVariant(QVariantHash{{QStringLiteral("h"), QByteArray("\0\1", 2)}});
        QTest::newRow("colour") << QVariant(QColor(Qt::red));
        QTest::newRow("date") << QVariant(QDate(2011, 3, 5));
        QTest::newRow("storage place") << QVariant::fromValue(
            Corvane::FileSystemPlace(QStringLiteral("usb"), QStringLiteral("file:///media/usb")));
    }

    void decodedValues()
    {
        QFETCH(QVariant, value);
        QString error;
        const QVariant decoded = Ini::decodeStreamedValue(streamed(value), QDataStream::Qt_4_0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(describe(decoded), describe(value));
    }

    // The codec's table of type numbers is QDataStream's: each type streams
    // under the number the table gives it (or, in a stream of Qt 4, by its
    // name), and decodes to the value streamed.
    void streamedTypeNumbersAreQDataStreams_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("Qt 4.0 (@Variant)") << int(QDataStream::Qt_4_0);
        QTest::newRow("Qt 5.6 (@DateTime)") << int(QDataStream::Qt_5_6);
    }

    void streamedTypeNumbersAreQDataStreams()
    {
        QFETCH(int, version);
        const bool qt4 = version < QDataStream::Qt_5_0;
        const QVector<Ini::StreamedType> types = Ini::streamedTypes();
        quint32 named = 0;
        for (const Ini::StreamedType& row : types) {
            if (row.type == QMetaType::User)
                named = row.qt4Number;
        }
        QVERIFY(named != 0);
        QCOMPARE(types.size(), 38);
        for (const Ini::StreamedType& row : types) {
            const QVariant value = row.type == QMetaType::User
                                       ? QVariant::fromValue(Corvane::FileSystemPlace(
                                           QStringLiteral("usb"), QStringLiteral("file:///media/usb")))
                                   : row.type == QMetaType::UnknownType ? QVariant()
                                                                        : QVariant(row.type, nullptr);
            const char* name = row.type == QMetaType::User ? "user type" : QMetaType::typeName(row.type);
            QByteArray bytes;
            {
                QDataStream stream(&bytes, QIODevice::WriteOnly);
                stream.setVersion(version);
                stream << value;
            }
            QDataStream in(bytes);
            in.setVersion(version);
            quint32 number = 0;
            in >> number;
            const quint32 expected =
                !qt4 ? quint32(row.type) : row.qt4Number == Ini::StreamedType::NamedInQt4 ? named : row.qt4Number;
            QVERIFY2(number == expected, qPrintable(QStringLiteral("%1: %2, not %3").arg(name).arg(number).arg(expected)));
            QString error;
            const QVariant decoded = Ini::decodeStreamedValue(bytes, QDataStream::Version(version), &error);
            QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, error)));
            QCOMPARE(describe(decoded), describe(value));
        }
    }

    // A number that is none of the table's is no value a settings file
    // holds, whatever data follows it.
    void otherTypeNumbersAreRefused_data()
    {
        streamedTypeNumbersAreQDataStreams_data();
    }

    void otherTypeNumbersAreRefused()
    {
        QFETCH(int, version);
        const bool qt4 = version < QDataStream::Qt_5_0;
        QSet<quint32> held;
        for (const Ini::StreamedType& row : Ini::streamedTypes())
            held.insert(qt4 ? row.qt4Number : quint32(row.type));
        int refused = 0;
        for (quint32 number = 0; number < 1100; ++number) {
            if (held.contains(number))
                continue;
            // Room for any value that number could stand for.
            const QByteArray bytes = bigEndian(number) + QByteArray(64, '\0');
            QString error;
            const QVariant decoded = Ini::decodeStreamedValue(bytes, QDataStream::Version(version), &error);
            QVERIFY2(!error.isEmpty() && !decoded.isValid(), qPrintable(QString::number(number)));
            ++refused;
        }
        QCOMPARE(refused, 1100 - (qt4 ? 37 : 38)); // in Qt 4, QUuid goes by name
    }

    // A full disk leaves the settings file as it was, and says so.
    void fullDiskKeepsTheOldFile()
    {
        {
            Settings settings(m_file);
            for (int i = 0; i < 20; ++i)
                settings.setValue(QStringLiteral("group/key%1").arg(i), QStringLiteral("value %1").arg(i));
        }
        const QByteArray before = fileContent(m_file);
        QVERIFY(before.size() > 200);

        Settings settings(m_file);
        QVERIFY(settings.isValid());
        settings.setValue(QStringLiteral("group/added"), QStringLiteral("one more"));
        {
            Corvane::Test::FullDisk full(64);
            QVERIFY(full.isActive());
            settings.sync();
        }
        QCOMPARE(settings.status(), QSettings::AccessError);
        QCOMPARE(fileContent(m_file), before);
        // Once there is room again, the change is written (the status keeps
        // the first error, as QSettings' does).
        settings.sync();
        QVERIFY(fileContent(m_file).contains("added=one more\n"));
    }

    // Only a regular file is a settings file: a device or a FIFO is refused
    // at once, without being read.
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("link to a device") << QStringLiteral("device");
        QTest::newRow("too long") << QStringLiteral("long");
    }

    void specialFilesAreRefused()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(m_file).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            if (!QFileInfo(QStringLiteral("/dev/zero")).exists())
                QSKIP("no /dev/zero on this machine");
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_file));
        } else {
            QFile out(m_file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const QByteArray line = "key=" + QByteArray(1000, 'x') + '\n';
            for (qint64 written = 0; written <= Ini::MaxFileBytes; written += line.size())
                out.write(line);
        }
        const QByteArray before = kind == QLatin1String("long") ? fileContent(m_file) : QByteArray();
        Settings settings(m_file);
        if (kind == QLatin1String("long")) {
            // Refused as a whole: the handle runs on defaults and leaves the
            // file as it is.
            QVERIFY(settings.isValid());
            QCOMPARE(settings.status(), QSettings::FormatError);
            settings.setValue(QStringLiteral("key"), 6);
            settings.sync();
            QCOMPARE(fileContent(m_file), before);
            settings.remove(QStringLiteral("key"));
        } else {
            // Refused without being opened: the handle runs on defaults in
            // memory and the entry stays what it is.
            QVERIFY(settings.isValid());
            QCOMPARE(settings.status(), QSettings::AccessError);
            settings.setValue(QStringLiteral("key"), 6);
            settings.sync();
            QCOMPARE(settings.value(QStringLiteral("key")).toInt(), 6);
            settings.remove(QStringLiteral("key"));
            QVERIFY(kind == QLatin1String("fifo") ? QFileInfo(m_file).isFile() == false && QFileInfo::exists(m_file)
                                                  : QFileInfo(m_file).isSymLink());
        }
        QCOMPARE(settings.value(QStringLiteral("key"), 5).toInt(), 5);
    }
};

CORVANE_TEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"

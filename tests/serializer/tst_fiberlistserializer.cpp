// The fibre-list serializer plug-in as the system applet reaches it: loaded
// by the registry, called through the builder over a file device.

#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/Fiber.h"

#include "TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cmath>

using Corvane::Fiber;
using FiberList = QList<Fiber>;

namespace {

// NaN is unequal to itself, so two unset limits would otherwise count as different.
bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

// The tests share one registry, filled in initTestCase(), and one folder. readFile() and
// writeFile() go through that registry, so the plug-in is reached only by way of the builder.
class TestFiberListSerializer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultLists_data();
    void defaultLists();
    void roundTrip();
    void unsetProtocolNumberSurvivesCycles();
    void writtenTextIsStable_data();
    void writtenTextIsStable();
    void badInput_data();
    void badInput();

private:
    bool readFile(const QString& path, FiberList* list);
    QByteArray writeFile(FiberList list);

    Corvane::SerializerFactoryManager* m_registry = nullptr;
    QTemporaryDir m_dir;
};

void TestFiberListSerializer::initTestCase()
{
    // Owned by the test object through the QObject parent, so nothing deletes it by hand.
    m_registry = new Corvane::SerializerFactoryManager(this);
    m_registry->addPluginDirectory(QStringLiteral(FIBERLIST_PLUGIN_DIR));
    // Exactly one factory must be found; with none or several, the later tests would not be
    // testing this plug-in for certain.
    QCOMPARE(m_registry->factories(QStringLiteral("fiberlist")).size(), 1);
    QVERIFY(m_dir.isValid());
}

// False covers both a file that cannot be opened and one that the serializer refuses.
bool TestFiberListSerializer::readFile(const QString& path, FiberList* list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return Corvane::SerializerBuilder::read(&file, list, *m_registry);
}

// Returns the bytes found on disk, or an empty array on any failure, so callers check for
// emptiness first. The file stays behind, and writtenTextIsStable() loads it again from the same
// path.
QByteArray TestFiberListSerializer::writeFile(FiberList list)
{
    const QString path = m_dir.filePath(QStringLiteral("stable.fiberlist"));
    // QSaveFile replaces the target only on commit(). If the writer fails, the chain stops before
    // that and the previous file is left as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)
        || !Corvane::SerializerBuilder::write(&out, &list, QStringLiteral("fiberlist"), *m_registry)
        || !out.commit())
        return QByteArray();
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The rows name list files from the share folder, each with the mode of all its fibres and a
// wavelength they must have values for.
void TestFiberListSerializer::defaultLists_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("wavelength");
    QTest::newRow("single-mode") << "singlemode.fiberlist" << int(Corvane::Singlemode) << 1310;
    QTest::newRow("multi-mode") << "multimode.fiberlist" << int(Corvane::Multimode) << 850;
}

void TestFiberListSerializer::defaultLists()
{
    QFETCH(QString, file);
    QFETCH(int, mode);
    QFETCH(int, wavelength);
    FiberList list;
    QVERIFY(readFile(QStringLiteral(FIBERLIST_SHARE_DIR "/") + file, &list));
    QVERIFY(list.size() >= 3);
    for (const Fiber& f : qAsConst(list)) {
        QCOMPARE(int(f.mode()), mode);
        QVERIFY(!f.type().isEmpty());
        QVERIFY(f.isReadonly());
        // The comparisons here and below are also false for NaN, so a value that is not a number
        // fails them too.
        QVERIFY(f.core() > 0.0f && f.core() < f.cladding());
        QVERIFY2(f.ior(wavelength) > 1.45f && f.ior(wavelength) < 1.5f, qPrintable(f.type()));
        QVERIFY(f.backscatter(wavelength) < -60.0f);
    }
}

void TestFiberListSerializer::roundTrip()
{
    // Quotes and letters outside ASCII have to come through the JSON text unharmed. The two
    // wavelengths get different protocols and limits, so a mix-up between them would show.
    Fiber a(Corvane::Singlemode, QStringLiteral("G.657.A2 \"bend\""), QStringLiteral("Ünïcode Fibres"), 8.6f, 124.7f);
    a.setIor(1310, 1.46761f);
    a.setBackscatter(1310, -79.43f);
    a.setIor(1550, 1.4682f);
    a.setBackscatter(1550, -81.7f);
    const Fiber::Protocol lr{QStringLiteral("10GBASE-LR"), 10.0f, QStringLiteral("IEEE 802.3ae")};
    // Only an ORL limit is set for this one, at 1550, which leaves its other limits unset for the
    // comparison below.
    const Fiber::Protocol pon{QStringLiteral("GPON"), 2.488f, QString()};
    a.setMaximumDistance(1310.0f, lr, 10.0f);
    a.setMaximumAttenuation(1310.0f, lr, 6.2f);
    a.setMaximumOrl(1550.0f, pon, 32.0f);
    a.setReadonly(true);
    Fiber b(Corvane::Multimode, QStringLiteral("OM4"), QString(), 50.0f, 125.0f);
    b.setIor(850, 1.482f);
    // The last entry is a default-made fibre with nothing filled in, which must survive as well.
    const FiberList written{a, b, Fiber()};

    const QString path = m_dir.filePath(QStringLiteral("list.fiberlist"));
    QSaveFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // write() gets the address of a list, so it works on a copy and the expected values stay
    // untouched.
    FiberList toWrite = written;
    QVERIFY(Corvane::SerializerBuilder::write(&out, &toWrite, QStringLiteral("fiberlist"), *m_registry));
    QVERIFY(out.commit());

    FiberList read;
    QVERIFY(readFile(path, &read));
    QCOMPARE(read.size(), written.size());
    for (int i = 0; i < read.size(); ++i) {
        const Fiber& x = written.at(i);
        const Fiber& y = read.at(i);
        QCOMPARE(y, x);
        // Checked separately, so the result does not hang on what the comparison of two fibres
        // covers.
        QCOMPARE(y.isReadonly(), x.isReadonly());
        QCOMPARE(y.wavelengths(), x.wavelengths());
        for (int nm : x.wavelengths()) {
            QCOMPARE(y.ior(nm), x.ior(nm));
            QCOMPARE(y.backscatter(nm), x.backscatter(nm));
            // Equal counts, together with finding every written protocol below, rule out extra
            // ones in the list read back.
            QCOMPARE(y.protocols(float(nm)).size(), x.protocols(float(nm)).size());
            for (const Fiber::Protocol& p : x.protocols(float(nm))) {
                QVERIFY(y.containsProtocol(nm, p));
                QVERIFY(sameFloat(y.maximumDistance(float(nm), p), x.maximumDistance(float(nm), p)));
                QVERIFY(sameFloat(y.maximumAttenuation(float(nm), p), x.maximumAttenuation(float(nm), p)));
                QVERIFY(sameFloat(y.maximumOrl(float(nm), p), x.maximumOrl(float(nm), p)));
            }
        }
    }
}

// A protocol whose number is unset (NaN) equals no protocol, so it can never
// be found again; its entries must still not multiply however often the list
// is saved and loaded, and the protocols beside them keep their limits.
void TestFiberListSerializer::unsetProtocolNumberSurvivesCycles()
{
    Fiber f(Corvane::Singlemode, QStringLiteral("G.652.D"), QString(), 9.0f, 125.0f);
    f.setIor(1550, 1.4682f);
    const Fiber::Protocol unnumbered{QStringLiteral("CWDM"), NAN, QStringLiteral("site rule")};
    const Fiber::Protocol numbered{QStringLiteral("GPON"), 2.488f, QString()};
    f.setMaximumDistance(1550.0f, unnumbered, 40.0f);
    // Only one limit is set for the unnumbered protocol. It cannot be found again, so a second
    // setter would add another entry and the count below would be 3.
    f.setMaximumDistance(1550.0f, numbered, 20.0f);
    f.setMaximumAttenuation(1550.0f, numbered, 12.5f);
    f.setMaximumOrl(1550.0f, numbered, 30.0f);
    QCOMPARE(f.protocols(1550.0f).size(), 2);
    FiberList list{f};
    const QString path = m_dir.filePath(QStringLiteral("cycles.fiberlist"));
    // Each cycle saves what the one before loaded, so a single extra entry per cycle would add up
    // and be caught.
    for (int cycle = 0; cycle < 3; ++cycle) {
        QSaveFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(Corvane::SerializerBuilder::write(&out, &list, QStringLiteral("fiberlist"), *m_registry));
        QVERIFY(out.commit());
        // Emptied first, so whatever is checked next came from the file.
        list.clear();
        QVERIFY(readFile(path, &list));
        QCOMPARE(list.size(), 1);
        const Fiber& read = list.first();
        QCOMPARE(read.protocols(1550.0f).size(), 2);
        // Counted by name and by isnan(), because comparing with the unnumbered protocol is false
        // even for its own entry.
        int unnumberedEntries = 0;
        for (const Fiber::Protocol& p : read.protocols(1550.0f))
            unnumberedEntries += p.name == unnumbered.name && std::isnan(p.number) ? 1 : 0;
        QCOMPARE(unnumberedEntries, 1);
        QCOMPARE(read.maximumDistance(1550.0f, numbered), 20.0f);
        QCOMPARE(read.maximumAttenuation(1550.0f, numbered), 12.5f);
        QCOMPARE(read.maximumOrl(1550.0f, numbered), 30.0f);
    }
}

// The fibre keeps its protocols in a hash, whose order differs from process
// to process (its seed) and with the order the entries came in. The text
// written must depend on neither: the same list always gives the same file,
// and saving what was loaded gives it again. The rows are hash seeds (708
// and 710 wrote the found list differently the second time); the protocols,
// numbered and unnumbered, some nameless, are set in no order.
void TestFiberListSerializer::writtenTextIsStable_data()
{
    QTest::addColumn<int>("seed");
    for (int seed : {0, 1, 2, 3, 708, 710, 4099})
        QTest::addRow("hash seed %d", seed) << seed;
}

void TestFiberListSerializer::writtenTextIsStable()
{
    QFETCH(int, seed);
    // Has to come before the fibre is built, since a hash takes up the seed in force when it gets
    // its data.
    qSetGlobalQHashSeed(seed);
    // A failing check returns early; the guard still gives the next tests a random seed, which is
    // what -1 asks for.
    const auto randomSeedAgain = qScopeGuard([] { qSetGlobalQHashSeed(-1); });

    Fiber f(Corvane::Singlemode, QStringLiteral("G.652.D"), QString(), 9.0f, 125.0f);
    f.setIor(1550, 1.4682f);
    QVector<Fiber::Protocol> set;
    for (int i = 0; i < 24; ++i) {
        // 7 and 24 have no common factor: i = 0, 1, 2, 3, 4 gives k = 0, 7, 14, 21, 4, and no k
        // comes twice.
        const int k = (i * 7) % 24;  // every k once, out of order
        // k = 8 gives P2 with number 8 and "note 8", k = 7 gives P1 with number 7 and no detail.
        // Each of the six names gets four numbers, so sorting by name alone would not settle the
        // order.
        set.append({QStringLiteral("P%1").arg(k % 6), float(k), k % 4 ? QString() : QStringLiteral("note %1").arg(k)});
    }
    // Four nameless protocols join the 24, three of them unnumbered. Two of those are alike in
    // every part, and both must be kept.
    set.insert(5, {QString(), NAN, QString()});
    set.insert(11, {QString(), NAN, QStringLiteral("site rule")});
    set.insert(17, {QString(), NAN, QString()});
    set.insert(3, {QString(), 40.0f, QStringLiteral("IEEE802.3ae")});
    for (int i = 0; i < set.size(); ++i) {
        // The index serves as the distance, so each entry has its own value and even the two alike
        // differ in their limits.
        f.setMaximumDistance(1550.0f, set.at(i), float(i));
        if (!std::isnan(set.at(i).number))  // each setter adds an unnumbered one
            f.setMaximumOrl(1550.0f, set.at(i), i % 3 ? float(30 + i) : NAN);
    }
    // 28 entries: the fibre has merged none and added none.
    QCOMPARE(f.protocols(1550.0f).size(), set.size());

    const QByteArray first = writeFile({f});
    QVERIFY(!first.isEmpty());
    // Down to the protocols of the first wavelength of the first fibre. A missing step yields an
    // empty array, which the size check below catches.
    const QJsonArray protocols = QJsonDocument::fromJson(first)
                                     .object()[QStringLiteral("fibers")].toArray().first().toObject()
                                     [QStringLiteral("wavelengths")].toArray().first().toObject()
                                     [QStringLiteral("protocols")].toArray();
    QCOMPARE(protocols.size(), set.size());
    // By name, then number with unset ones last, then detail.
    QStringList order;
    for (const QJsonValue& p : protocols) {
        // Each entry becomes name/number/detail, with "-" for the null that stands for an unset
        // number. The nameless one with number 40 reads "/40/IEEE802.3ae".
        const QJsonObject o = p.toObject();
        order.append(o[QStringLiteral("name")].toString() + QLatin1Char('/')
                     + (o[QStringLiteral("number")].isNull() ? QStringLiteral("-") : QString::number(o[QStringLiteral("number")].toDouble()))
                     + QLatin1Char('/') + o[QStringLiteral("detail")].toString());
    }
    // An empty name sorts before P0. Among the nameless, 40 comes before the unset numbers, and of
    // those the ones without detail come first.
    const QStringList expected{QStringLiteral("/40/IEEE802.3ae"), QStringLiteral("/-/"), QStringLiteral("/-/"),
                               QStringLiteral("/-/site rule")};
    QCOMPARE(order.mid(0, 4), expected);
    // Starts at 5, so the first pair is entries 4 and 5, both named and numbered. The four
    // nameless ones are compared above, and their "-" is no number to convert.
    for (int i = 5; i < order.size(); ++i) {
        const QString a = order.at(i - 1).section(QLatin1Char('/'), 0, 0);
        const QString b = order.at(i).section(QLatin1Char('/'), 0, 0);
        // Numbers are compared by value: P4 has 4, 10, 16 and 22, and as text "10" would come
        // before "4".
        QVERIFY2(a < b || (a == b && order.at(i - 1).section(QLatin1Char('/'), 1, 1).toDouble()
                                         < order.at(i).section(QLatin1Char('/'), 1, 1).toDouble()),
                 qPrintable(order.join(QLatin1String(", "))));
    }

    FiberList read;
    // The same path writeFile() uses, so this loads the text just kept in first.
    const QString path = m_dir.filePath(QStringLiteral("stable.fiberlist"));
    QVERIFY(readFile(path, &read));
    QCOMPARE(writeFile(read), first);

    // A list the fuzzer made: twenty unnumbered protocols, nameless but one,
    // beside a numbered one.
    FiberList found;
    QVERIFY(readFile(QStringLiteral(FIBERLIST_FOUND_DIR "/roundtrip-unstable.fiberlist"), &found));
    // The found file itself need not be in the written order. The first save sets the text that
    // the second one, made from the reloaded list, has to match.
    const QByteArray once = writeFile(found);
    QVERIFY(!once.isEmpty());
    found.clear();
    QVERIFY(readFile(path, &found));
    QCOMPARE(writeFile(found), once);
}

// Each row must be refused by the read. Most are close to a valid list, so that one particular
// check has to catch them.
void TestFiberListSerializer::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("mode = singlemode\n");
    QTest::newRow("truncated") << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": )");
    QTest::newRow("other format") << QByteArray(R"({"format": "other", "version": "1.0", "fibers": []})");
    QTest::newRow("unknown version") << QByteArray(R"({"format": "tessary-fiberlist", "version": "7.0", "fibers": []})");
    QTest::newRow("fibers not a list") << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": 3})");
    QTest::newRow("unknown mode")
        << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": "fewmode"}]})");
    QTest::newRow("core not a number") << QByteArray(
        R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": "singlemode", "core": "9"}]})");
    // Beyond a float: read as infinite, it would have been written back as
    // null, and the protocol's limits with it.
    QTest::newRow("protocol number beyond a float")
        << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": "singlemode",)"
                      R"( "wavelengths": [{"wavelength": 1550, "ior": 1.4682, "protocols": [{"name": "10GBASE-ER",)"
                      R"( "number": 4e112, "maximumDistance": 40}]}]}]})");
    // The largest float is about 3.4e38, so -1e39 fits a double but not a float.
    QTest::newRow("ior beyond a float")
        << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": "singlemode",)"
                      R"( "wavelengths": [{"wavelength": 1310, "ior": -1e39}]}]})");
    // Wavelengths are whole numbers; 1310.5 has to be refused, not rounded or cut to 1310.
    QTest::newRow("fractional wavelength")
        << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": "singlemode",)"
                      R"( "wavelengths": [{"wavelength": 1310.5, "ior": 1.4}]}]})");
    QByteArray huge = R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [)";
    // 5 MiB of blanks between the brackets are still valid JSON for an empty list, so only the
    // size can be the reason to refuse it.
    huge.append(QByteArray(5 * 1024 * 1024, ' '));
    huge.append("]}");
    QTest::newRow("larger than any list") << huge;
    // One object naming a member twice, also when one name is spelled with
    // an escape; a repeated member holding a list cost memory on every read.
    QTest::newRow("member named twice")
        << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": "multimode", "core": 62.5,)"
                      R"( "wavelengths": [{"wavelength": 850}], "core": 50, "wavelengths": [{"wavelength": 1300}]}]})");
    // The raw string passes the escape on as written, and the JSON reader turns it into a c, which
    // makes this a second "core".
    QTest::newRow("member named twice, once escaped")
        << QByteArray(R"({"format": "tessary-fiberlist", "version": "1.0", "fibers": [{"mode": "multimode", "core": 62.5,)"
                      R"( "\u0063ore": 50}]})");
}

void TestFiberListSerializer::badInput()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("bad.fiberlist"));
    QFile file(path);
    // The rows share this path, so the bytes of a longer earlier row must not remain behind a
    // shorter one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closing flushes the bytes, which readFile() then reads through a QFile of its own.
    file.close();
    // A fibre is put in beforehand to show that a refused read leaves the caller's list alone:
    // neither emptied nor filled with the part read before the error.
    FiberList list{Fiber(Corvane::Multimode)};
    QVERIFY(!readFile(path, &list));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().mode(), Corvane::Multimode);
}

CORVANE_TEST_MAIN(TestFiberListSerializer)
#include "tst_fiberlistserializer.moc"

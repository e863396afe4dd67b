/*
 * Checks an optical fibre value class through Qt Test: its constructors, values per wavelength,
 * limits per protocol, read-only flag, copying, text patterns, and its form in streams, variants
 * and settings. Slots ending in _data fill the rows that the slot of the same base name fetches.
 * Many tests start from sampleFiber() and judge the outcome with sameContents(), because the
 * class's own equality leaves out the values per wavelength. The fibres are built anew inside each
 * test, so no fibre carries over from one to the next. Stream tests must give the reader the
 * writer's version and precision, since the bytes record neither.
 */
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/trace/Fiber.h"

#include "TestMain.h"

#include <QBuffer>
#include <QDataStream>
#include <QSettings>

#include <cmath>
#include <cstring>
#include <limits>

using Corvane::Fiber;
using Corvane::FiberMode;
using Corvane::FiberParameters;
using Corvane::ProtocolLimits;

namespace {

// NaN is unequal to itself, so results that may be NaN are tested with std::isnan, not QCOMPARE.
// Here it serves as an input: a wavelength that cannot be converted and a protocol number that
// matches nothing.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Equality of protocols takes in name, number and detail, so a lookup has to repeat all three. The
// "10GBASE-LR" entry of sampleFiber() is asked for with 10.0f and "SMF"; leaving out the detail
// makes another protocol.
Fiber::Protocol protocol(const QString& name, float number, const QString& detail = QString())
{
    Fiber::Protocol p;
    p.name = name;
    p.number = number;
    p.detail = detail;
    return p;
}

// A single-mode fibre with two wavelengths, one with limits for two protocols.
Fiber sampleFiber()
{
    Fiber fiber(Corvane::Singlemode, QStringLiteral("G.652.D"), QStringLiteral("Acme"), 9.0f, 125.0f);
    // 1550 is entered before 1310, so the ascending list that wavelengths() returns cannot be mere
    // insertion order.
    fiber.setIor(1550, 1.4682f);
    fiber.setBackscatter(1550, -81.5f);
    fiber.setIor(1310, 1.4677f);
    fiber.setBackscatter(1310, -79.25f);
    const Fiber::Protocol ethernet = protocol(QStringLiteral("10GBASE-LR"), 10.0f, QStringLiteral("SMF"));
    const Fiber::Protocol fibreChannel = protocol(QStringLiteral("FC"), 8.5f);
    // The limits have to follow setIor() or setBackscatter() for 1310: a limit for a wavelength
    // without an entry is dropped without notice.
    fiber.setMaximumDistance(1310, ethernet, 10000.0f);
    fiber.setMaximumAttenuation(1310, ethernet, 6.2f);
    fiber.setMaximumOrl(1310, ethernet, 12.0f);
    // Only the attenuation is set for this protocol, so its distance and ORL stay NaN and each
    // comparison of sample fibres meets unset limits too.
    fiber.setMaximumAttenuation(1310, fibreChannel, 6.4f);
    return fiber;
}

// Takes two NaNs as equal, because an unset limit reads as NaN and == alone would report two unset
// limits as a difference. Other values must match exactly, with no tolerance.
bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Everything a fibre holds, the per-wavelength values included.
bool sameContents(const Fiber& a, const Fiber& b)
{
    // Fiber's own comparison covers mode, type, manufacturer, core and cladding, which is why the
    // wavelengths and their values are walked separately. The read-only flag is not compared here;
    // tests that care about it check isReadonly() themselves.
    if (a != b || a.wavelengths() != b.wavelengths())
        return false;
    for (int w : a.wavelengths()) {
        if (!sameFloat(a.ior(w), b.ior(w)) || !sameFloat(a.backscatter(w), b.backscatter(w)))
            return false;
        QList<Fiber::Protocol> pa = a.protocols(w);
        // With equal counts and distinct protocols, finding each protocol of a in b is enough to
        // show that both hold the same set. No second pass from b to a is needed, and the order of
        // the two lists does not matter.
        if (pa.size() != b.protocols(w).size())
            return false;
        for (const Fiber::Protocol& p : pa) {
            // containsProtocol() is asked first because an absent protocol answers NaN, which
            // sameFloat() would accept as equal to a limit that is present but unset.
            if (!b.containsProtocol(w, p) || !sameFloat(a.maximumDistance(w, p), b.maximumDistance(w, p))
                || !sameFloat(a.maximumAttenuation(w, p), b.maximumAttenuation(w, p))
                || !sameFloat(a.maximumOrl(w, p), b.maximumOrl(w, p)))
                return false;
        }
    }
    return true;
}

// Gives the bytes of a fibre for one stream version and precision. QDataStream heeds the precision
// only from version 4.6 on; an older version writes a float in 4 bytes whatever is passed here.
QByteArray write(const Fiber& fiber, int version, int precision)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    out.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
    out << fiber;
    return bytes;
}

// One value per setter, so that a data row can name the setter to call. The switch in
// readonlyIgnoresModifiers() turns it into calls; a new value needs a case there and a row in the
// data slot.
enum Modifier { SetCore, SetCladding, SetIor, SetBackscatter, SetDistance, SetAttenuation, SetOrl };

} // namespace

// The macro specialises a template of Qt's, so it must stand at global scope, after the unnamed
// namespace closes, and ahead of the addColumn<Modifier>() and QFETCH that rely on it.
Q_DECLARE_METATYPE(Modifier)

class TestFiber : public QObject
{
    Q_OBJECT

private slots:
    void constructors_data()
    {
        QTest::addColumn<Fiber>("fiber");
        // Held as int, since some rows use modes without a named enumerator, such as 5.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<float>("core");
        QTest::addColumn<float>("cladding");
        QTest::addColumn<bool>("valid");

        // The default constructor leaves the type empty and both diameters 0, whereas giving just
        // a mode fills in "Other" and a cladding of 125.
        QTest::newRow("default") << Fiber() << -1 << QString() << QString() << 0.0f << 0.0f << false;
        QTest::newRow("singlemode") << Fiber(Corvane::Singlemode) << 0 << "Other" << QString() << 9.0f << 125.0f
                                    << true;
        // The default core follows the mode: 9 for single-mode, 50 for multimode, 0 for the two
        // other modes tried below.
        QTest::newRow("multimode") << Fiber(Corvane::Multimode) << 1 << "Other" << QString() << 50.0f << 125.0f
                                   << true;
        QTest::newRow("invalid mode") << Fiber(Corvane::InvalidFiberMode) << -1 << "Other" << QString() << 0.0f
                                      << 125.0f << false;
        // Differs from the row above in the mode alone, yet counts as valid. Validity therefore
        // hangs on the mode and not on a known core size, and a mode without a name is not
        // rejected.
        QTest::newRow("other mode") << Fiber(static_cast<FiberMode>(5)) << 5 << "Other" << QString() << 0.0f
                                    << 125.0f << true;
        // Given diameters win over the mode's defaults: the core is 62.5 here, not 50.
        QTest::newRow("full") << Fiber(Corvane::Multimode, "OM3", "Beta", 62.5f, 125.0f) << 1 << "OM3" << "Beta"
                              << 62.5f << 125.0f << true;
    }

    void constructors()
    {
        QFETCH(Fiber, fiber);
        QFETCH(int, mode);
        QFETCH(QString, type);
        QFETCH(QString, manufacturer);
        QFETCH(float, core);
        QFETCH(float, cladding);
        QFETCH(bool, valid);
        QCOMPARE(int(fiber.mode()), mode);
        QCOMPARE(fiber.type(), type);
        QCOMPARE(fiber.manufacturer(), manufacturer);
        QCOMPARE(fiber.core(), core);
        QCOMPARE(fiber.cladding(), cladding);
        QCOMPARE(fiber.isValid(), valid);
        QVERIFY(!fiber.isReadonly());
        QCOMPARE(fiber.wavelengthCount(), 0);
    }

    // An absent wavelength answers 0 for IOR and backscatter but NaN for limits. A 0 can thus also
    // be a stored value, and only containsWavelength() tells the two apart.
    void missingWavelengthAnswersDefaults()
    {
        const Fiber fiber = sampleFiber();
        const Fiber::Protocol p = protocol("10GBASE-LR", 10.0f, "SMF");
        QCOMPARE(fiber.ior(1625), 0.0f);
        QCOMPARE(fiber.backscatter(1625), 0.0f);
        // Asked after the two reads above, so it also shows that reading a missing wavelength does
        // not create an entry for it.
        QVERIFY(!fiber.containsWavelength(1625));
        QVERIFY(!fiber.containsProtocol(1625, p));
        QVERIFY(fiber.protocols(1625).isEmpty());
        QVERIFY(std::isnan(fiber.maximumOrl(1625, p)));
        // A wavelength without limits for the protocol.
        QVERIFY(!fiber.containsProtocol(1550, p));
        QVERIFY(std::isnan(fiber.maximumDistance(1550, p)));
    }

    // Either setIor() or setBackscatter() creates a missing entry; the value not given starts at 0
    // and the protocol list is empty. New entries take their place by wavelength: 1625 goes last,
    // and 1490 later lands between 1310 and 1550.
    void setIorCreatesEntryInOrder()
    {
        Fiber fiber = sampleFiber();
        fiber.setIor(1625, 1.47f);
        QCOMPARE(fiber.wavelengths(), QList<int>({1310, 1550, 1625}));
        QCOMPARE(fiber.wavelengthCount(), 3);
        QCOMPARE(fiber.ior(1625), 1.47f);
        QCOMPARE(fiber.backscatter(1625), 0.0f);
        QVERIFY(fiber.protocols(1625).isEmpty());
        fiber.setBackscatter(1490, -80.0f);
        QCOMPARE(fiber.wavelengths(), QList<int>({1310, 1490, 1550, 1625}));
        QCOMPARE(fiber.ior(1490), 0.0f);
    }

    // Limits do not create a wavelength, unlike IOR and backscatter. Once the entry exists, the
    // first limit set for a protocol adds that protocol with its other two limits at NaN.
    void limitsNeedAWavelengthAndStartUnset()
    {
        Fiber fiber(Corvane::Singlemode);
        const Fiber::Protocol p = protocol("OTU2", 2.0f);
        fiber.setMaximumDistance(1625, p, 40.0f);
        QVERIFY(!fiber.containsWavelength(1625));
        QVERIFY(!fiber.containsProtocol(1625, p));

        fiber.setIor(1625, 1.47f);
        fiber.setMaximumDistance(1625, p, 40.0f);
        QVERIFY(fiber.containsProtocol(1625, p));
        QCOMPARE(fiber.maximumDistance(1625, p), 40.0f);
        QVERIFY(std::isnan(fiber.maximumAttenuation(1625, p)));
        QVERIFY(std::isnan(fiber.maximumOrl(1625, p)));

        // A second limit for the same protocol joins its existing entry: the distance of 40 stays,
        // the attenuation is still unset, and the list still holds one protocol.
        fiber.setMaximumOrl(1625, p, 30.0f);
        QCOMPARE(fiber.maximumDistance(1625, p), 40.0f);
        QVERIFY(std::isnan(fiber.maximumAttenuation(1625, p)));
        QCOMPARE(fiber.maximumOrl(1625, p), 30.0f);
        QCOMPARE(fiber.protocols(1625).size(), 1);
    }

    // A float wavelength is cut to its whole part, not rounded: 1310.9 finds 1310, while 1309.99
    // becomes 1309 and finds nothing. NaN, infinity and 1e20 do not fit an int, and C++ leaves
    // such a conversion undefined, so they must count as not found without being cast.
    void floatWavelengthTruncates_data()
    {
        QTest::addColumn<float>("wavelength");
        QTest::addColumn<bool>("found");
        QTest::newRow("1310.9") << 1310.9f << true;
        QTest::newRow("1310.0") << 1310.0f << true;
        QTest::newRow("1309.99") << 1309.99f << false;
        QTest::newRow("NaN") << kNaN << false;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << false;
        QTest::newRow("beyond int") << 1e20f << false;
    }

    void floatWavelengthTruncates()
    {
        QFETCH(float, wavelength);
        QFETCH(bool, found);
        Fiber fiber = sampleFiber();
        const Fiber::Protocol p = protocol("10GBASE-LR", 10.0f, "SMF");
        // A missing entry answers NaN, and NaN == 10000 is false, so this one comparison serves
        // found and not-found rows alike.
        QCOMPARE(fiber.maximumDistance(wavelength, p) == 10000.0f, found);
        QCOMPARE(fiber.protocols(wavelength).size(), found ? 2 : 0);
        // The setter must choose the wavelength as the getters do. With 1310.9 the entry at 1310
        // changes to 5; with 1309.99 or NaN it has to keep its 10000.
        fiber.setMaximumDistance(wavelength, p, 5.0f);
        QCOMPARE(fiber.maximumDistance(1310, p), found ? 5.0f : 10000.0f);
    }

    // A protocol whose number is NaN differs even from itself, so no lookup can match it, not even
    // straight after a limit was set for it.
    void nanProtocolIsNeverFound()
    {
        Fiber fiber = sampleFiber();
        const Fiber::Protocol p = protocol("any", kNaN);
        QVERIFY(p != p);
        fiber.setMaximumDistance(1310, p, 3.0f);
        QVERIFY(!fiber.containsProtocol(1310, p));
        QVERIFY(std::isnan(fiber.maximumDistance(1310, p)));
        // A default-constructed protocol carries NaN as its number, so it is in the same position:
        // it needs a real number before it can serve as a key.
        QVERIFY(std::isnan(Fiber::Protocol().number));
    }

    // The bits column is the number's IEEE 754 single-precision pattern, 0x41200000 for 10.
    // Negative zero is the exception: its own pattern has the sign bit set, yet it must enter the
    // hash as 0.
    void protocolEqualityAndHash_data()
    {
        QTest::addColumn<float>("number");
        QTest::addColumn<quint32>("bits");
        QTest::newRow("10") << 10.0f << quint32(0x41200000);
        QTest::newRow("+0") << 0.0f << quint32(0);
        QTest::newRow("-0") << -0.0f << quint32(0);
        QTest::newRow("-1.5") << -1.5f << quint32(0xBFC00000);
    }

    void protocolEqualityAndHash()
    {
        QFETCH(float, number);
        QFETCH(quint32, bits);
        const Fiber::Protocol p = protocol("name", number, "detail");
        // Since 529 is 23 * 23 and 206839 is 17 * 23 * 23 * 23, this equals starting at 17 and,
        // for name, detail and bits in turn, multiplying by 23 and adding. The arithmetic is
        // unsigned and wraps on overflow. Changing the order or a factor in qHash() breaks this
        // test.
        const uint expected = 206839u + 529u * qHash(QStringLiteral("name")) + 23u * qHash(QStringLiteral("detail"))
            + bits;
        QCOMPARE(qHash(p), expected);
        QVERIFY(p == protocol("name", number, "detail"));
        QVERIFY(p != protocol("name", number, "other"));
        QVERIFY(p != protocol("other", number, "detail"));
        QVERIFY(p != protocol("name", number + 1.0f, "detail"));
    }

    // 0.0f == -0.0f holds, so the two make equal keys, and a hash container requires equal keys to
    // have equal hashes; otherwise a limit stored under one sign could be missed under the other.
    void zeroSignsAreOneProtocol()
    {
        QVERIFY(protocol("a", 0.0f) == protocol("a", -0.0f));
        QCOMPARE(qHash(protocol("a", 0.0f)), qHash(protocol("a", -0.0f)));
    }

    void readonlyIgnoresModifiers_data()
    {
        QTest::addColumn<Modifier>("modifier");
        QTest::newRow("core") << SetCore;
        QTest::newRow("cladding") << SetCladding;
        QTest::newRow("ior") << SetIor;
        QTest::newRow("backscatter") << SetBackscatter;
        QTest::newRow("distance") << SetDistance;
        QTest::newRow("attenuation") << SetAttenuation;
        QTest::newRow("orl") << SetOrl;
    }

    void readonlyIgnoresModifiers()
    {
        QFETCH(Modifier, modifier);
        const Fiber::Protocol known = protocol("10GBASE-LR", 10.0f, "SMF");
        const Fiber::Protocol fresh = protocol("new", 1.0f);
        // Where a setter can both change and create, the lambda does both: 1310 has an entry and
        // 1625 has none, "known" has limits at 1310 and "fresh" has none at 1550. A lock that
        // stopped only one of the two paths would be noticed.
        auto apply = [&](Fiber& f) {
            switch (modifier) {
            case SetCore: f.setCore(50.0f); break;
            case SetCladding: f.setCladding(250.0f); break;
            case SetIor: f.setIor(1310, 2.0f); f.setIor(1625, 2.0f); break;
            case SetBackscatter: f.setBackscatter(1310, 1.0f); f.setBackscatter(1625, 1.0f); break;
            case SetDistance: f.setMaximumDistance(1310, known, 1.0f); f.setMaximumDistance(1550, fresh, 1.0f); break;
            case SetAttenuation: f.setMaximumAttenuation(1310, known, 1.0f); f.setMaximumAttenuation(1550, fresh, 1.0f); break;
            case SetOrl: f.setMaximumOrl(1310, known, 1.0f); f.setMaximumOrl(1550, fresh, 1.0f); break;
            }
        };

        const Fiber original = sampleFiber();
        Fiber locked = original;
        locked.setReadonly(true);
        apply(locked);
        QVERIFY(sameContents(locked, original));
        QCOMPARE(locked.core(), original.core());
        QCOMPARE(locked.cladding(), original.cladding());

        // The same call on a writable fibre changes it, so the check above means something.
        Fiber writable = original;
        apply(writable);
        QVERIFY(!sameContents(writable, original) || writable.core() != original.core()
                || writable.cladding() != original.cladding());

        // Unlocking must bring back normal behaviour, with nothing left over from the ignored
        // calls: the same calls now give the same fibre as on the copy that was never locked.
        locked.setReadonly(false);
        QVERIFY(!locked.isReadonly());
        apply(locked);
        QVERIFY(sameContents(locked, writable) && locked.core() == writable.core()
                && locked.cladding() == writable.cladding());
    }

    // A write to a copy must not reach the fibre it was copied from. After b is changed, a still
    // reads 1.4677 at 1310 and a core of 9, while b reads 1.5.
    void copiesShareUntilWritten()
    {
        Fiber a = sampleFiber();
        a.setReadonly(true);
        Fiber b = a;
        QVERIFY(b.isReadonly()); // the flag travels with copies
        // Has to come before the two setters, which would otherwise be ignored. It unlocks b
        // alone; a stays read-only.
        b.setReadonly(false);
        b.setIor(1310, 1.5f);
        b.setCore(10.0f);
        QVERIFY(a.isReadonly());
        QCOMPARE(a.ior(1310), 1.4677f);
        QCOMPARE(a.core(), 9.0f);
        QCOMPARE(b.ior(1310), 1.5f);
    }

    // Only the five constructor arguments decide equality. The rows vary one of them at a time, or
    // the values and the flag that must not count.
    void equality_data()
    {
        QTest::addColumn<Fiber>("other");
        QTest::addColumn<bool>("equal");
        const Fiber base(Corvane::Singlemode, "G.652.D", "Acme", 9.0f, 125.0f);
        Fiber withValues = base;
        withValues.setIor(1310, 1.5f);
        withValues.setReadonly(true);
        QTest::newRow("identity only") << base << true;
        QTest::newRow("values and read-only differ") << withValues << true;
        // The smallest float above 9 already makes another fibre, so diameters are compared
        // exactly.
        QTest::newRow("core off by one ulp")
            << Fiber(Corvane::Singlemode, "G.652.D", "Acme", std::nextafter(9.0f, 10.0f), 125.0f) << false;
        QTest::newRow("cladding") << Fiber(Corvane::Singlemode, "G.652.D", "Acme", 9.0f, 125.5f) << false;
        QTest::newRow("mode") << Fiber(Corvane::Multimode, "G.652.D", "Acme", 9.0f, 125.0f) << false;
        QTest::newRow("type") << Fiber(Corvane::Singlemode, "G.657", "Acme", 9.0f, 125.0f) << false;
        // Differs from the base in the case of one letter, so the manufacturer is compared
        // case-sensitively.
        QTest::newRow("manufacturer") << Fiber(Corvane::Singlemode, "G.652.D", "acme", 9.0f, 125.0f) << false;
    }

    void equality()
    {
        QFETCH(Fiber, other);
        QFETCH(bool, equal);
        // This fibre has two wavelengths and the first row's has none, so even that row shows that
        // the values per wavelength are left out.
        const Fiber base = sampleFiber();
        QCOMPARE(base == other, equal);
        QCOMPARE(base != other, !equal);
    }

    // Numbers are written with up to six significant digits and no trailing zeros: 8.123456 gives
    // 8.12346, 125 gives 125. Placeholders are case-sensitive and each occurrence is replaced.
    void toStringExpandsPlaceholders_data()
    {
        QTest::addColumn<Fiber>("fiber");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QString list = QStringLiteral("%(type) %(manufacturer) %(core)/%(cladding)um");
        QTest::newRow("list template") << Fiber(Corvane::Singlemode, "T", "M", 9.0f, 125.0f) << list
                                       << "T M 9/125um";
        QTest::newRow("62.5") << Fiber(Corvane::Multimode, "OM1", "M", 62.5f, 125.0f) << list << "OM1 M 62.5/125um";
        QTest::newRow("six digits") << Fiber(Corvane::Singlemode, "T", "M", 8.123456f, 125.0f) << "%(core)"
                                    << "8.12346";
        QTest::newRow("mode 0") << Fiber(Corvane::Singlemode) << "%(mode)!" << "Singlemode!";
        QTest::newRow("mode 1 twice") << Fiber(Corvane::Multimode) << "%(mode)/%(mode)" << "Multimode/Multimode";
        // The invalid mode expands to nothing, while mode 5, which has no text, leaves the
        // placeholder standing.
        QTest::newRow("mode -1 removed") << Fiber() << "[%(mode)]" << "[]";
        QTest::newRow("mode 5 kept") << Fiber(static_cast<FiberMode>(5)) << "[%(mode)]" << "[%(mode)]";
        QTest::newRow("case-sensitive") << Fiber(Corvane::Singlemode) << "%(TYPE)" << "%(TYPE)";
        // The replacements run one after another over the whole text, type before core: "%(type)"
        // becomes "%(core)", and that becomes "9". Doing core first would leave "%(core)" in the
        // result.
        QTest::newRow("later step expands earlier text")
            << Fiber(Corvane::Singlemode, "%(core)", "M", 9.0f, 125.0f) << "%(type)" << "9";
    }

    void toStringExpandsPlaceholders()
    {
        QFETCH(Fiber, fiber);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(fiber.toString(pattern), expected);
    }

    void streamRoundTrip_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("floatBytes");
        // Double precision is requested, but version 4.0 predates the setting, so a float still
        // takes 4 bytes. In version 5.15 the same request gives 8.
        QTest::newRow("4.0") << int(QDataStream::Qt_4_0) << int(QDataStream::DoublePrecision) << 4;
        QTest::newRow("5.15 single") << int(QDataStream::Qt_5_15) << int(QDataStream::SinglePrecision) << 4;
        QTest::newRow("5.15 double") << int(QDataStream::Qt_5_15) << int(QDataStream::DoublePrecision) << 8;
    }

    void streamRoundTrip()
    {
        QFETCH(int, version);
        QFETCH(int, precision);
        QFETCH(int, floatBytes);
        Fiber original = sampleFiber();
        original.setReadonly(true);
        const QByteArray bytes = write(original, version, precision);

        // After mode, the two texts, core, cladding and the map count comes
        // the highest wavelength first.
        const int textBytes = 4 + 2 * QStringLiteral("G.652.D").size() + 4 + 2 * QStringLiteral("Acme").size();
        // A QString is stored as a 4-byte length and two bytes per character, so the texts take 18
        // + 12 = 30 bytes. The wavelength then starts at 4 + 30 + 8 + 4 = 46 with 4-byte floats
        // and at 54 with 8-byte ones. 1550 is 0x060E, and the explicit length 4 is needed because
        // the literal begins with zero bytes.
        QCOMPARE(bytes.mid(4 + textBytes + 2 * floatBytes + 4, 4), QByteArray("\x00\x00\x06\x0e", 4)); // 1550 first

        Fiber fresh;
        QDataStream in(bytes);
        in.setVersion(version);
        in.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
        in >> fresh;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QVERIFY(sameContents(fresh, original));
        QVERIFY(!fresh.isReadonly()); // the flag does not travel through the stream

        // Reading from a stream replaces the contents of a read-only fibre as well; the flag holds
        // back the setters only, and it is still set afterwards.
        Fiber locked(Corvane::Multimode);
        locked.setReadonly(true);
        QDataStream again(bytes);
        again.setVersion(version);
        again.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
        again >> locked;
        QVERIFY(sameContents(locked, original));
        QVERIFY(locked.isReadonly());
    }

    // Reads the bytes field by field with plain types. A round trip would still pass if writer and
    // reader changed together; this test fails as soon as the order, width or number of the fields
    // changes, and with it the ability to read stored data.
    void streamLayout()
    {
        Fiber fiber(static_cast<FiberMode>(1), "T", "M", 9.0f, 125.0f);
        fiber.setIor(1310, 1.5f);
        fiber.setBackscatter(1310, -80.0f);
        const QByteArray bytes = write(fiber, QDataStream::Qt_4_0, QDataStream::DoublePrecision);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_4_0);
        qint32 mode;
        QString type, manufacturer;
        float core, cladding, ior, backscatter;
        quint32 wavelengths, protocols;
        qint32 wavelength;
        in >> mode >> type >> manufacturer >> core >> cladding >> wavelengths >> wavelength >> ior >> backscatter
            >> protocols;
        QCOMPARE(in.status(), QDataStream::Ok);
        // Nothing follows the protocol count of 0, so no read-only flag or other extra field is
        // written.
        QVERIFY(in.atEnd());
        QCOMPARE(mode, 1);
        QCOMPARE(type, QStringLiteral("T"));
        QCOMPARE(manufacturer, QStringLiteral("M"));
        QCOMPARE(core, 9.0f);
        QCOMPARE(cladding, 125.0f);
        QCOMPARE(wavelengths, 1u);
        QCOMPARE(wavelength, 1310);
        QCOMPARE(ior, 1.5f);
        QCOMPARE(backscatter, -80.0f);
        QCOMPARE(protocols, 0u);
    }

    // Reading is all or nothing: on failure the target keeps its old contents, its own wavelength
    // 850 included. The cuts fall before the mode, inside it, inside the type's characters (which
    // start at byte 8), halfway, and one byte short of the end.
    void truncatedStreamKeepsFiber()
    {
        const QByteArray bytes = write(sampleFiber(), QDataStream::Qt_4_0, QDataStream::DoublePrecision);
        for (int cut : {0, 3, 10, int(bytes.size()) / 2, int(bytes.size()) - 1}) {
            Fiber target(Corvane::Multimode, "OM4", "Other", 50.0f, 125.0f);
            target.setIor(850, 1.49f);
            const Fiber before = target;
            QDataStream in(bytes.left(cut));
            in.setVersion(QDataStream::Qt_4_0);
            in >> target;
            QVERIFY2(in.status() != QDataStream::Ok, qPrintable(QString::number(cut)));
            QVERIFY2(sameContents(target, before), qPrintable(QString::number(cut)));
        }
    }

    // FiberParameters behaves differently from a whole Fiber: what was read before the break
    // stays, here the IOR, but the limits are emptied even though the first of the two entries was
    // complete.
    void truncatedHashIsEmptied()
    {
        FiberParameters parameters;
        parameters.ior = 1.5f;
        parameters.limits.insert(protocol("a", 1.0f), ProtocolLimits());
        parameters.limits.insert(protocol("b", 2.0f), ProtocolLimits());
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            out << parameters;
        }
        FiberParameters read;
        // Two bytes fewer cut into the last limit of the second protocol, so the break comes as
        // late as possible.
        QDataStream in(bytes.left(bytes.size() - 2));
        in.setVersion(QDataStream::Qt_4_0);
        in >> read;
        QCOMPARE(in.status(), QDataStream::ReadPastEnd);
        QCOMPARE(read.ior, 1.5f);
        QVERIFY(read.limits.isEmpty());

        FiberParameters whole;
        QDataStream all(bytes);
        all.setVersion(QDataStream::Qt_4_0);
        all >> whole;
        QCOMPARE(all.status(), QDataStream::Ok);
        QCOMPARE(whole.limits.size(), 2);
        QVERIFY(whole.limits.contains(protocol("b", 2.0f)));
        // Limits that were never set are NaN, and NaN survives the trip through the stream.
        QVERIFY(std::isnan(whole.limits.value(protocol("b", 2.0f)).maximumOrl));
    }

    // An error present before the read must still be there afterwards, so that a caller who checks
    // once at the end sees it. The entry inserted beforehand gives the read something to remove;
    // the bytes belong to a whole Fiber, and the values read from them are not checked.
    void badStatusIsPutBack()
    {
        const QByteArray bytes = write(sampleFiber(), QDataStream::Qt_4_0, QDataStream::DoublePrecision);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_4_0);
        in.setStatus(QDataStream::ReadCorruptData);
        FiberParameters parameters;
        parameters.limits.insert(protocol("a", 1.0f), ProtocolLimits());
        in >> parameters;
        QCOMPARE(in.status(), QDataStream::ReadCorruptData);
        // A failed stream fills no list: nothing read after the failure is trusted.
        QVERIFY(parameters.limits.isEmpty());
    }

    // The short and the qualified name must lead to the same type id, so that data stored under
    // either can be loaded. A variant reports the qualified name, and that is the one written to
    // streams.
    void metaTypeNames()
    {
        Fiber::registerMetaTypes();
        const int fiber = qMetaTypeId<Fiber>();
        QCOMPARE(QMetaType::type("Corvane::Fiber"), fiber);
        QCOMPARE(QMetaType::type("Fiber"), fiber);
        QCOMPARE(QMetaType::type("Corvane::Fiber::Protocol"), qMetaTypeId<Fiber::Protocol>());
        QCOMPARE(QMetaType::type("Fiber::Protocol"), qMetaTypeId<Fiber::Protocol>());
        QCOMPARE(QMetaType::type("Corvane::FiberMode"), qMetaTypeId<FiberMode>());
        QCOMPARE(QMetaType::type("FiberMode"), qMetaTypeId<FiberMode>());
        QCOMPARE(QByteArray(QVariant::fromValue(Fiber()).typeName()), QByteArray("Corvane::Fiber"));
    }

    void fiberVariantRoundTrip()
    {
        // A variant of a custom type is streamed with its type name and handled by the stream
        // operators registered for it, so registration has to precede both the writing and the
        // reading.
        Fiber::registerMetaTypes();
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            out << QVariant::fromValue(sampleFiber());
        }
        QVERIFY(bytes.contains("Corvane::Fiber"));
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_4_0);
        QVariant v;
        in >> v;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(v.userType(), qMetaTypeId<Fiber>());
        QVERIFY(sameContents(v.value<Fiber>(), sampleFiber()));
    }

    // The text form is coarser than the number: 7 is written as "multimode" and would be read back
    // as 1, and negative modes become "invalid".
    void fiberModeWrittenAsText_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0") << 0 << QByteArray("singlemode");
        QTest::newRow("1") << 1 << QByteArray("multimode");
        QTest::newRow("7") << 7 << QByteArray("multimode");
        QTest::newRow("-1") << -1 << QByteArray("invalid");
        QTest::newRow("-5") << -5 << QByteArray("invalid");
    }

    void fiberModeWrittenAsText()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, text);
        Fiber::registerMetaTypes();
        const FiberMode value = static_cast<FiberMode>(mode);
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Goes through the meta type system, as a variant does; save() returns false if no stream
        // operators are registered for the type.
        QVERIFY(QMetaType::save(out, qMetaTypeId<FiberMode>(), &value));
        // A quint32 length that counts the terminating zero, then the bytes.
        QDataStream in(bytes);
        quint32 length = 0;
        in >> length;
        // For "singlemode" the length is 11: ten letters and the terminating zero.
        QCOMPARE(int(length), text.size() + 1);
        QCOMPARE(bytes.mid(4), text + '\0');
    }

    void fiberModeReadFromText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("mode");
        // Builds the input with QDataStream's own operator for C strings, which writes the length
        // and the terminating zero that the mode's reader expects.
        auto text = [](const char* t) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << t;
            return bytes;
        };
        QTest::newRow("singlemode") << text("singlemode") << 0;
        QTest::newRow("SingleMode") << text("SingleMode") << 0;
        QTest::newRow("multimode") << text("multimode") << 1;
        QTest::newRow("MULTImode") << text("MULTImode") << 1;
        QTest::newRow("invalid") << text("invalid") << -1;
        QTest::newRow("empty") << text("") << -1;
        // The whole word has to match, apart from case; the beginning of a known one is not
        // enough.
        QTest::newRow("other") << text("single") << -1;
        QTest::newRow("missing") << QByteArray() << -1;
    }

    void fiberModeReadFromText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, mode);
        Fiber::registerMetaTypes();
        QDataStream in(bytes);
        // Starts as a valid mode, so the rows expecting -1 show that unknown or missing text
        // overwrites the target instead of leaving it alone.
        FiberMode value = Corvane::Singlemode;
        QMetaType::load(in, qMetaTypeId<FiberMode>(), &value);
        QCOMPARE(int(value), mode);
    }

    void settingsHoldFibersAndModes()
    {
        const QString file = QDir::current().filePath(QStringLiteral("otdr.settings"));
        Fiber singlemode = sampleFiber();
        const Fiber multimode(Corvane::Multimode, "OM3", "Beta", 50.0f, 125.0f);
        {
            Corvane::Settings settings(file);
            QVERIFY(settings.isValid());
            settings.setValue(QStringLiteral("singlemode/fiber"), QVariant::fromValue(singlemode));
            settings.setValue(QStringLiteral("multimode/fiber"), QVariant::fromValue(multimode));
            settings.setValue(QStringLiteral("fiberMode"), QVariant::fromValue(Corvane::Multimode));
            // A list of one is a case of its own: INI text separates entries by commas, and a
            // single entry has none to mark it as a list.
            settings.setList(QStringLiteral("one"), QList<FiberMode>{Corvane::Singlemode});
            settings.setList(QStringLiteral("modes"),
                             QList<FiberMode>{Corvane::Multimode, Corvane::Singlemode, Corvane::InvalidFiberMode});
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        // The file holds the mode as its text form and the fibre with 4-byte
        // floats (core 9 and cladding 125 side by side), as QSettings writes
        // variants through a stream of version 4.0.
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray content = raw.readAll();
        // The search starts at "orvane" because C is also a hex digit, and QSettings escapes such
        // a letter when it follows a \x escape. Of the four \0, the first ends the type name; the
        // other three and \n are the length 10, "multimode" with its terminating zero.
        QVERIFY2(content.contains("orvane::FiberMode\\0\\0\\0\\0\\nmultimode\\0"), content.constData());
        // 9 is 0x41100000 and 125 is 0x42FA0000 as floats, high byte first, which is QDataStream's
        // default order.
        QVERIFY2(content.contains("\\x41\\x10\\0\\0\\x42\\xfa\\0\\0"), content.constData());

        Corvane::Settings settings(file);
        QVERIFY(sameContents(settings.value(QStringLiteral("singlemode/fiber")).value<Fiber>(), singlemode));
        QVERIFY(sameContents(settings.value(QStringLiteral("multimode/fiber")).value<Fiber>(), multimode));
        QCOMPARE(settings.value(QStringLiteral("fiberMode")).value<FiberMode>(), Corvane::Multimode);
        QCOMPARE(settings.list<FiberMode>(QStringLiteral("one")), QList<FiberMode>{Corvane::Singlemode});
        // The extra parentheses round the expected list keep the preprocessor from taking the
        // commas inside the braces as separators between macro arguments.
        QCOMPARE(settings.list<FiberMode>(QStringLiteral("modes")),
                 (QList<FiberMode>{Corvane::Multimode, Corvane::Singlemode, Corvane::InvalidFiberMode}));
    }
};

// The test class is declared in a source file, so moc's output for it has to be included after the
// class; without it the Q_OBJECT members would have no definition.
CORVANE_TEST_MAIN(TestFiber)
#include "tst_fiber.moc"

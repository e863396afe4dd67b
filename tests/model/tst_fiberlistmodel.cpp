/*
 * Tests an item model that shows a list of fibres as a three-level tree, and a proxy that narrows
 * it to the IOR and backscatter cells. A fibre row keeps its parameters under column 5, one row
 * for each wavelength, and a wavelength row keeps its protocol limits under column 3. init() gives
 * each test a fresh model with Qt's model tester attached, and the proxy tests call watchProxy()
 * to put a second such pair on top. Tests then change the list, compare what signal spies recorded
 * and read the cells back, often through persistent indexes taken before the change.
 */
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/FiberListModel.h"

#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>

#include <cmath>
#include <limits>
#include <memory>

using Corvane::Fiber;
using Corvane::FiberListModel;
using Corvane::FiberParametersTableModel;

namespace {

// NaN is not equal to itself, so cells that hold it are checked with std::isnan, and a protocol
// with this number is expected to match nothing.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

Fiber::Protocol protocol(const QString& name, float number, const QString& detail = QString())
{
    Fiber::Protocol p;
    p.name = name;
    p.number = number;
    p.detail = detail;
    return p;
}

// fiberA() files its limits under this value and lookups() searches with it, so both have to use
// the same name, number and detail.
const Fiber::Protocol kEthernet = protocol(QStringLiteral("10GBASE-LR"), 10.0f, QStringLiteral("SMF"));

// Wavelengths given out of order on purpose: rows follow ascending wavelength.
Fiber fiberA()
{
    Fiber fiber(Corvane::Singlemode, QStringLiteral("G.652.D"), QStringLiteral("Acme"), 9.0f, 125.0f);
    fiber.setIor(1550, 1.4682f);
    fiber.setBackscatter(1550, -81.5f);
    fiber.setIor(1310, 1.4677f);
    fiber.setBackscatter(1310, -79.254f);
    // Only 1310 gets limits, which leaves 1550 with an empty limits root. Distance and ORL are set
    // but nothing fills the column between them, so that cell reads NaN.
    fiber.setMaximumDistance(1310, kEthernet, 10000.0f);
    fiber.setMaximumOrl(1310, kEthernet, 12.0f);
    return fiber;
}

// Shares no wavelength with fiberA() and has no protocol limits, so a lookup that lands on the
// wrong fibre finds nothing instead of a plausible value.
Fiber fiberB()
{
    Fiber fiber(Corvane::Multimode, QStringLiteral("OM3"), QStringLiteral("Beta"), 50.0f, 125.0f);
    fiber.setIor(850, 1.496f);
    fiber.setBackscatter(850, -68.0f);
    fiber.setIor(1300, 1.491f);
    fiber.setBackscatter(1300, -76.0f);
    return fiber;
}

// Has no wavelengths, so its parameters root has no rows.
Fiber fiberC()
{
    return Fiber(Corvane::Singlemode, QStringLiteral("G.657"), QStringLiteral("Gamma"), 9.0f, 125.0f);
}

// The number goes into the type text, which makes fibres with different numbers unequal.
Fiber numbered(int i)
{
    return Fiber(Corvane::Singlemode, QStringLiteral("T%1").arg(i), QStringLiteral("M"), 9.0f, 125.0f);
}

// Collects what is logged, to check the one warning the proxy writes.
class LogCapture : public el::LogDispatchCallback
{
public:
    // The logging library is given the callback's type, not an object, so the test has no instance
    // to ask; the lines live in a static instead. They outlast a test and have to be cleared
    // before a new capture.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

protected:
    // Joins the logger's id and the message with a blank, which is why the text expected in
    // proxyRefusesOtherSources() begins with "default".
    void handle(const el::LogDispatchData* data) override
    {
        lines().append(QStringLiteral("%1 %2").arg(
            QString::fromStdString(data->logMessage()->logger()->id()),
            QString::fromStdString(data->logMessage()->message())));
    }
};

} // namespace

class TestFiberListModel : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the declarations put each model before its tester
    // and the source before the proxy that reads it.
    std::unique_ptr<FiberListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<FiberParametersTableModel> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;

    // Needs the model from init(). The proxy's tester is attached before the source is set, so it
    // also watches the proxy take on its first source.
    void watchProxy()
    {
        m_proxy = std::make_unique<FiberParametersTableModel>();
        m_proxyTester = std::make_unique<QAbstractItemModelTester>(
            m_proxy.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_proxy->setSourceModel(m_model.get());
    }

private slots:
    void init()
    {
        m_model = std::make_unique<FiberListModel>();
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        // Testers go before the models they watch, and the proxy before its source, so nothing is
        // left pointing at a deleted object.
        m_proxyTester.reset();
        m_proxy.reset();
        m_tester.reset();
        m_model.reset();
    }

    void emptyModel()
    {
        QCOMPARE(m_model->rowCount(), 0);
        // The column count does not depend on the rows: five columns of fibre data and a sixth
        // that only carries the parameters.
        QCOMPARE(m_model->columnCount(), 6);
        QVERIFY(!m_model->index(0, 0).isValid());
        // An invalid index yields a fibre that reports itself invalid, so callers can test the
        // result of at().
        QVERIFY(!m_model->at(QModelIndex()).isValid());
        QVERIFY(!m_model->parametersRoot(0).isValid());
        QCOMPARE(m_model->fiberDisplayRoleTemplate(), QStringLiteral("%(type) %(manufacturer) %(core)/%(cladding)\u00b5m"));
    }

    void headers_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("0") << 0 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Mode");
        QTest::newRow("1") << 1 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Type");
        QTest::newRow("2") << 2 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Manufacturer");
        QTest::newRow("3") << 3 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Core");
        QTest::newRow("4") << 4 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Cladding");
        // Column 5 has no label because it holds no text of its own, only the parameter rows below
        // it.
        QTest::newRow("5") << 5 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("edit role") << 0 << int(Qt::Horizontal) << int(Qt::EditRole) << QVariant();
        QTest::newRow("vertical") << 0 << int(Qt::Vertical) << int(Qt::DisplayRole) << QVariant();
    }

    void headers()
    {
        QFETCH(int, section);
        QFETCH(int, orientation);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        QCOMPARE(m_model->headerData(section, Qt::Orientation(orientation), role), expected);
    }

    void insertSkipsEqualFibres()
    {
        m_model->insert(fiberA());
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        // insert() goes by mode, type, manufacturer, core and cladding. The extra IOR at 1625 does
        // not make this a new fibre, and the listed one keeps its own wavelengths, 1310 and 1550.
        Fiber sameIdentity(Corvane::Singlemode, QStringLiteral("G.652.D"), QStringLiteral("Acme"), 9.0f, 125.0f);
        sameIdentity.setIor(1625, 1.5f);
        m_model->insert(sameIdentity);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(m_model->at(m_model->index(0, 0)).wavelengths(), QList<int>({1310, 1550}));

        // Of these four only B and C are new: A is already listed and the second B repeats the
        // first. Each accepted fibre is announced by itself, so two signals arrive, the first for
        // row 1.
        m_model->insert(QList<Fiber>{fiberB(), fiberA(), fiberC(), fiberB()});
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(m_model->toList(), (QList<Fiber>{fiberA(), fiberB(), fiberC()}));
        QVERIFY(m_model->contains(fiberC()));
        QCOMPARE(m_model->indexOf(fiberC()), m_model->index(2, 0));
        QVERIFY(!m_model->indexOf(numbered(1)).isValid());
    }

    void setFibersReplacesEverything()
    {
        // Five old fibres against three new ones keep the two ranges apart: one removal of rows 0
        // to 4, then one insertion of rows 0 to 2.
        m_model->setFibers({numbered(1), numbered(2), numbered(3), numbered(4), numbered(5)});
        QCOMPARE(m_model->rowCount(), 5);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        // Equal fibres are not filtered here.
        m_model->setFibers({fiberA(), fiberB(), fiberA()});
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 4);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QCOMPARE(m_model->rowCount(), 3);

        // An empty list still removes the old rows but announces no insertion, so the count stays
        // at 1 from the call before.
        m_model->setFibers({});
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(inserted.count(), 1);
    }

    void clearAnnouncesOnlyWhenNotEmpty()
    {
        m_model->setFibers({fiberA(), fiberB()});
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        m_model->clear();
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(removed.count(), 1);
        // An empty model has no rows to announce; a removal signal here would carry an empty
        // range.
        m_model->clear();
        QCOMPARE(removed.count(), 1);
    }

    void removeRenumbers()
    {
        m_model->setFibers({fiberA(), fiberB(), fiberC()});
        // Both persistent indexes belong to the last fibre, one a plain cell and one its
        // parameters root. Taking out the fibre before it has to move both from row 2 to row 1.
        const QPersistentModelIndex third = m_model->index(2, 3);
        const QPersistentModelIndex thirdRoot = m_model->parametersRoot(2);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        // Removing a fibre that is not listed changes nothing and sends no signal.
        m_model->remove(numbered(9));
        QCOMPARE(removed.count(), 0);
        m_model->remove(fiberB());
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(m_model->rowCount(), 2);
        QCOMPARE(m_model->at(m_model->index(1, 0)), fiberC());
        QCOMPARE(third.row(), 1);
        // The core tells the fibres apart: C reads 9 and the removed B would read 50, so the text
        // shows that the index still follows C.
        QCOMPARE(third.data().toString(), QStringLiteral("9\u00b5m"));
        QCOMPARE(thirdRoot.row(), 1);
        QCOMPARE(m_model->parametersRoot(m_model->index(1, 2)), QModelIndex(thirdRoot));
    }

    void treeShape()
    {
        // The fibre with protocol limits sits in row 1, so code that confuses its row with row 0
        // reads B and fails.
        m_model->setFibers({fiberB(), fiberA()});
        const QModelIndex root = m_model->parametersRoot(1);
        QVERIFY(m_model->isParametersRoot(root));
        QCOMPARE(root.column(), 5);
        QCOMPARE(m_model->rowCount(root), 2);
        // The four columns are wavelength, IOR, backscatter and the root of the protocol limits.
        QCOMPARE(m_model->columnCount(root), 4);
        // Children hang under column 5 alone. Views and proxies that look for them under column 0
        // find none.
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(m_model->rowCount(m_model->index(1, column)), 0);
            QVERIFY(!m_model->hasChildren(m_model->index(1, column)));
        }
        QCOMPARE(m_model->index(0, 0, root).data().toString(), QStringLiteral("1310nm"));
        QCOMPARE(m_model->index(1, 0, root).data().toString(), QStringLiteral("1550nm"));
        QCOMPARE(m_model->parent(m_model->index(1, 2, root)), root);

        // Row 0 is 1310, which has one protocol, while row 1 is 1550 and has none. The root column
        // exists in both, and only the row count below it differs.
        const QModelIndex limitsRoot = m_model->index(0, 3, root);
        QVERIFY(m_model->isProtocolLimitsRoot(limitsRoot));
        QVERIFY(!m_model->isProtocolLimitsRoot(m_model->index(0, 2, root)));
        QCOMPARE(m_model->rowCount(limitsRoot), 1);
        QCOMPARE(m_model->columnCount(limitsRoot), 6);
        QCOMPARE(m_model->rowCount(m_model->index(1, 3, root)), 0);
        // From the deepest level parent() climbs one step, at() goes up to the fibre itself and
        // parametersRoot() stops at column 5 of the fibre's row.
        QCOMPARE(m_model->parent(m_model->index(0, 4, limitsRoot)), limitsRoot);
        QCOMPARE(m_model->at(m_model->index(0, 4, limitsRoot)), fiberA());
        QCOMPARE(m_model->parametersRoot(m_model->index(0, 4, limitsRoot)), root);
    }

    void lookups()
    {
        m_model->setFibers({fiberB(), fiberA()});
        // Column 2 is an arbitrary choice: a cell in the fibre's row is enough to name the fibre
        // in these lookups.
        const QModelIndex row = m_model->index(1, 2);
        QVERIFY(m_model->containsWavelength(1550, row));
        QCOMPARE(m_model->rowOfWavelength(1550, row), 1);
        QCOMPARE(m_model->rowOfWavelength(1310, row), 0);
        QCOMPARE(m_model->rowOfWavelength(1625, row), -1);
        QVERIFY(!m_model->containsWavelength(1625, row));
        QCOMPARE(m_model->rowOfWavelength(1310, QModelIndex()), -1);

        // A plain number names the fibre's row in the list. The result is the cell in the
        // wavelength's row, here row 1 for 1550, at column 1 for IOR or column 2 for backscatter.
        const QModelIndex ior = m_model->iorIndex(1550, 1);
        QCOMPARE(ior.row(), 1);
        QCOMPARE(ior.column(), 1);
        QCOMPARE(ior.parent(), m_model->parametersRoot(1));
        QCOMPARE(m_model->backscatterIndex(1310, 1).column(), 2);
        // The overload that takes an index accepts the fibre's row, its parameters root or a cell
        // below that root, and gives the same cell for all three.
        QCOMPARE(m_model->iorIndex(1550, row), ior);
        QCOMPARE(m_model->iorIndex(1550, m_model->parametersRoot(1)), ior);
        QCOMPARE(m_model->iorIndex(1550, ior), ior);
        QVERIFY(!m_model->iorIndex(1625, 1).isValid());
        QVERIFY(!m_model->iorIndex(1310, QModelIndex()).isValid());
        // The list has two fibres, so row 7 is out of range and gives an invalid index, as an
        // unknown wavelength does.
        QVERIFY(!m_model->iorIndex(1310, 7).isValid());

        // Protocol lookups want an index on the wavelength level, and a backscatter cell serves as
        // well as the limits root would. The row of that cell picks the wavelength.
        const QModelIndex parameters1310 = m_model->backscatterIndex(1310, 1);
        QVERIFY(m_model->containsProtocol(kEthernet, parameters1310));
        QCOMPARE(m_model->rowOfProtocol(kEthernet, parameters1310), 0);
        QCOMPARE(m_model->rowOfProtocol(protocol("other", 1.0f), parameters1310), -1);
        QVERIFY(!m_model->containsProtocol(kEthernet, ior)); // 1550 has no limits
        QVERIFY(!m_model->containsProtocol(kEthernet, row)); // a fibre row is the wrong level
        QCOMPARE(m_model->rowOfProtocol(kEthernet, QModelIndex()), -1);
        // Name and detail match the stored protocol, so it is the NaN number alone that makes this
        // lookup fail.
        QVERIFY(!m_model->containsProtocol(protocol("10GBASE-LR", kNaN, "SMF"), parameters1310));
    }

    // Display, edit and value roles answer for the column they are asked on, while the fibre roles
    // give the same answer from different columns of the row. The rows pair such roles with
    // columns that do not show that value, for example the mode role on the manufacturer column.
    void fibreRowData_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("mode") << 0 << int(Qt::DisplayRole) << QVariant("Singlemode");
        QTest::newRow("type") << 1 << int(Qt::EditRole) << QVariant("G.652.D");
        QTest::newRow("manufacturer") << 2 << int(Qt::DisplayRole) << QVariant("Acme");
        QTest::newRow("core") << 3 << int(Qt::DisplayRole) << QVariant("9\u00b5m");
        QTest::newRow("cladding") << 4 << int(Qt::DisplayRole) << QVariant("125\u00b5m");
        QTest::newRow("root column") << 5 << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("value mode") << 0 << int(FiberListModel::ValueRole) << QVariant::fromValue(Corvane::Singlemode);
        QTest::newRow("value type") << 1 << int(FiberListModel::ValueRole) << QVariant("G.652.D");
        // The value role hands out the bare float where the display role gives text with the unit.
        QTest::newRow("value core") << 3 << int(FiberListModel::ValueRole) << QVariant(9.0f);
        QTest::newRow("value cladding") << 4 << int(FiberListModel::ValueRole) << QVariant(125.0f);
        QTest::newRow("display template") << 5 << int(FiberListModel::FiberDisplayRole)
                                          << QVariant("G.652.D Acme 9/125\u00b5m");
        QTest::newRow("mode role") << 2 << int(FiberListModel::FiberModeRole) << QVariant("Singlemode");
        QTest::newRow("type role") << 0 << int(FiberListModel::FiberTypeRole) << QVariant("G.652.D");
        QTest::newRow("manufacturer role") << 4 << int(FiberListModel::FiberManufacturerRole) << QVariant("Acme");
        QTest::newRow("core role") << 0 << int(FiberListModel::FiberCoreRole) << QVariant("9\u00b5m");
        QTest::newRow("cladding role") << 0 << int(FiberListModel::FiberCladdingRole) << QVariant("125\u00b5m");
        QTest::newRow("dimensions role") << 1 << int(FiberListModel::FiberDimensionsRole) << QVariant("9/125\u00b5m");
        QTest::newRow("tool tip") << 0 << int(Qt::ToolTipRole) << QVariant();
        QTest::newRow("alignment") << 1 << int(Qt::TextAlignmentRole) << QVariant();
    }

    void fibreRowData()
    {
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        m_model->insert(fiberA());
        QCOMPARE(m_model->index(0, column).data(role), expected);
    }

    void roleNumbers()
    {
        // The numbers are written out so that adding or reordering roles in the enumeration fails
        // here instead of silently shifting them for code that relies on the values.
        QCOMPARE(int(FiberListModel::ValueRole), 33);
        QCOMPARE(int(FiberListModel::FiberDimensionsRole), 40);
    }

    void modeTexts()
    {
        // A fibre built from its mode alone still has a core, 50 for multimode. The mode value 5
        // has no text, so both ways of reading it give an invalid variant, not an empty string.
        m_model->setFibers({Fiber(Corvane::Multimode), Fiber(static_cast<Corvane::FiberMode>(5))});
        QCOMPARE(m_model->index(0, 0).data().toString(), QStringLiteral("Multimode"));
        QCOMPARE(m_model->index(0, 4).data(FiberListModel::FiberCoreRole).toString(), QStringLiteral("50\u00b5m"));
        QVERIFY(!m_model->index(1, 0).data().isValid());
        QVERIFY(!m_model->index(1, 0).data(FiberListModel::FiberModeRole).isValid());
    }

    // Row 0 is 1310 and row 1 is 1550. IOR is shown with five decimals and backscatter with two,
    // so the stored -79.254 reads "-79.25 dB".
    void parameterData_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("wavelength") << 0 << 0 << int(Qt::DisplayRole) << QVariant("1310nm");
        QTest::newRow("ior 5 decimals") << 0 << 1 << int(Qt::DisplayRole) << QVariant("1.46770");
        // The edit role returns the formatted text as well, so an editor starts from what the cell
        // shows; the exact number is available through the value role.
        QTest::newRow("ior edit") << 1 << 1 << int(Qt::EditRole) << QVariant("1.46820");
        QTest::newRow("backscatter") << 0 << 2 << int(Qt::DisplayRole) << QVariant("-79.25 dB");
        QTest::newRow("backscatter 2") << 1 << 2 << int(Qt::DisplayRole) << QVariant("-81.50 dB");
        QTest::newRow("limits root") << 0 << 3 << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("alignment") << 0 << 2 << int(Qt::TextAlignmentRole) << QVariant(132);
        QTest::newRow("alignment root") << 0 << 3 << int(Qt::TextAlignmentRole) << QVariant();
        QTest::newRow("value wavelength") << 1 << 0 << int(FiberListModel::ValueRole) << QVariant(1550);
        QTest::newRow("value ior") << 0 << 1 << int(FiberListModel::ValueRole) << QVariant(1.4677f);
        QTest::newRow("value backscatter") << 1 << 2 << int(FiberListModel::ValueRole) << QVariant(-81.5f);
        // The fibre roles are not passed down: on the parameter level they give an invalid
        // variant.
        QTest::newRow("fibre role") << 0 << 1 << int(FiberListModel::FiberTypeRole) << QVariant();
    }

    void parameterData()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        m_model->insert(fiberA());
        QCOMPARE(m_model->index(row, column, m_model->parametersRoot(0)).data(role), expected);
    }

    void nanBackscatterShowsStar()
    {
        // The base fibre has no wavelengths, and setting a backscatter is enough to create the
        // 1310 row.
        Fiber fiber = fiberC();
        fiber.setBackscatter(1310, kNaN);
        m_model->insert(fiber);
        const QModelIndex cell = m_model->backscatterIndex(1310, 0);
        QCOMPARE(cell.data().toString(), QStringLiteral("*"));
        // The star exists only in the text; the value role still returns NaN, so code that
        // calculates has to check for it.
        QVERIFY(std::isnan(cell.data(FiberListModel::ValueRole).toFloat()));
    }

    void protocolLimitData()
    {
        m_model->insert(fiberA());
        const QModelIndex limitsRoot = m_model->index(0, 3, m_model->parametersRoot(0));
        // This level does no formatting: display, edit and value roles return the same text or
        // float, without units.
        for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(FiberListModel::ValueRole)}) {
            QCOMPARE(m_model->index(0, 0, limitsRoot).data(role), QVariant("10GBASE-LR"));
            QCOMPARE(m_model->index(0, 1, limitsRoot).data(role), QVariant(10.0f));
            QCOMPARE(m_model->index(0, 2, limitsRoot).data(role), QVariant("SMF"));
            QCOMPARE(m_model->index(0, 3, limitsRoot).data(role), QVariant(10000.0f));
            // fiberA() sets the limits in columns 3 and 5 only, and an unset limit shows up as NaN
            // even in the display role.
            QVERIFY(std::isnan(m_model->index(0, 4, limitsRoot).data(role).toFloat()));
            QCOMPARE(m_model->index(0, 5, limitsRoot).data(role), QVariant(12.0f));
        }
        QVERIFY(!m_model->index(0, 0, limitsRoot).data(Qt::TextAlignmentRole).isValid());
    }

    void flags()
    {
        Fiber locked = fiberB();
        locked.setReadonly(true);
        m_model->setFibers({fiberA(), locked});
        const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // The 35 is the plain 33 with Qt::ItemIsEditable, which is 2, added.
        QCOMPARE(int(m_model->flags(m_model->iorIndex(1310, 0))), 35);
        QCOMPARE(int(m_model->flags(m_model->backscatterIndex(1310, 0))), 35);
        // In a read-only fibre the IOR and backscatter cells lose all flags, selection included,
        // while its fibre row and wavelength cells below stay plain.
        QCOMPARE(m_model->flags(m_model->iorIndex(850, 1)), Qt::NoItemFlags);
        QCOMPARE(m_model->flags(m_model->backscatterIndex(850, 1)), Qt::NoItemFlags);
        QCOMPARE(int(plain), 33);
        QCOMPARE(m_model->flags(m_model->index(0, 0)), plain);
        QCOMPARE(m_model->flags(m_model->index(1, 3)), plain);
        QCOMPARE(m_model->flags(m_model->index(0, 0, m_model->parametersRoot(1))), plain);
        QCOMPARE(m_model->flags(m_model->index(0, 0, m_model->index(0, 3, m_model->parametersRoot(0)))), plain);
    }

    // The edited row is 1310 of fiberA(), shown at first as 1.46770 and -79.25 dB. A refused edit
    // has to leave that text, and an accepted one shows the new value rounded, as -80.126 becomes
    // "-80.13 dB".
    void setData_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ior text") << 1 << QVariant("1.468") << int(Qt::EditRole) << true << "1.46800";
        // The value role is accepted for writing next to the edit role; the display role is
        // refused a few rows below.
        QTest::newRow("ior value role") << 1 << QVariant(1.5) << int(FiberListModel::ValueRole) << true << "1.50000";
        QTest::newRow("backscatter") << 2 << QVariant(-80.126f) << int(Qt::EditRole) << true << "-80.13 dB";
        QTest::newRow("not a number") << 1 << QVariant("1,468x") << int(Qt::EditRole) << false << "1.46770";
        // Empty text is refused and not read as zero.
        QTest::newRow("empty text") << 2 << QVariant(QString()) << int(Qt::EditRole) << false << "-79.25 dB";
        QTest::newRow("invalid variant") << 1 << QVariant() << int(Qt::EditRole) << false << "1.46770";
        QTest::newRow("display role") << 1 << QVariant(1.5) << int(Qt::DisplayRole) << false << "1.46770";
        QTest::newRow("wavelength cell") << 0 << QVariant(1625) << int(Qt::EditRole) << false << "1310nm";
        // The limits root has no display text, so an empty string is what it shows before and
        // after the refused edit.
        QTest::newRow("limits root") << 3 << QVariant(1.5) << int(FiberListModel::ValueRole) << false << "";
    }

    void setData()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(int, role);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        m_model->setFibers({fiberB(), fiberA()});
        const QModelIndex cell = m_model->index(0, column, m_model->parametersRoot(1));
        // Stays valid only if the edit changes the value in place; removing and inserting the row
        // again would invalidate it.
        const QPersistentModelIndex persistentCell = cell;
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        QCOMPARE(m_model->setData(cell, value, role), accepted);
        QCOMPARE(persistentCell.data().toString(), shown);
        // An edit may send more than one dataChanged, so the loop looks for one that covers
        // exactly this cell and does not count signals. A refused edit must send none.
        bool cellAnnounced = false;
        for (const QList<QVariant>& signal : changed)
            cellAnnounced |= signal.at(0).toModelIndex() == cell && signal.at(1).toModelIndex() == cell;
        QCOMPARE(cellAnnounced, accepted);
        if (!accepted)
            QCOMPARE(changed.count(), 0);
        // The edit reaches the listed fibre; the other wavelength is untouched.
        const Fiber listed = m_model->at(m_model->index(1, 0));
        QCOMPARE(listed.ior(1550), 1.4682f);
        // The input may be text, so it goes through double to float to match the stored type:
        // "1.468" is expected as 1.468f.
        if (accepted && column == 1)
            QCOMPARE(listed.ior(1310), float(value.toDouble()));
    }

    void setDataRefusesReadOnlyFibre()
    {
        Fiber locked = fiberA();
        locked.setReadonly(true);
        m_model->insert(locked);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(!m_model->setData(m_model->iorIndex(1310, 0), QStringLiteral("1.468")));
        QVERIFY(!m_model->setData(m_model->backscatterIndex(1310, 0), -70.0, FiberListModel::ValueRole));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_model->iorIndex(1310, 0).data().toString(), QStringLiteral("1.46770"));
        // Read from the fibre itself, because the cell text is rounded and would hide a small
        // change.
        QCOMPARE(m_model->at(m_model->index(0, 0)).backscatter(1310), -79.254f);
    }

    void setDataOnOtherLevelsIsRefused()
    {
        m_model->insert(fiberA());
        // Fibre row and protocol level both have six columns, so one loop can try every cell of
        // both.
        const QModelIndex limitsRoot = m_model->index(0, 3, m_model->parametersRoot(0));
        for (int column = 0; column < 6; ++column) {
            QVERIFY(!m_model->setData(m_model->index(0, column), QStringLiteral("1"), Qt::EditRole));
            QVERIFY(!m_model->setData(m_model->index(0, column, limitsRoot), 1.0, FiberListModel::ValueRole));
        }
        QVERIFY(!m_model->setData(QModelIndex(), 1.0));
        // An edit that got through would have turned the core from 9 into 1.
        QCOMPARE(m_model->at(m_model->index(0, 0)).core(), 9.0f);
    }

    void replaceKeepsIndexesOfTheSameShape()
    {
        m_model->setFibers({fiberB(), fiberA()});
        const QPersistentModelIndex fibreRow = m_model->index(1, 1);
        const QPersistentModelIndex ior = m_model->iorIndex(1550, 1);
        // The deepest kind of index: column 3 of the protocol row, under the limits root of 1310.
        // It checks that the third level survives and is also what names the fibre to replace
        // below.
        const QPersistentModelIndex limit = m_model->index(0, 3, m_model->index(0, 3, m_model->parametersRoot(1)));
        // Same wavelengths and same protocol with other values, so no row at any level comes or
        // goes and every index can stay.
        Fiber changed = fiberA();
        changed.setIor(1550, 1.47f);
        changed.setMaximumDistance(1310, kEthernet, 20000.0f);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy dataChanged(m_model.get(), &QAbstractItemModel::dataChanged);
        m_model->replaceFiberAt(limit, changed);
        QCOMPARE(removed.count(), 0);
        // A fibre's own row and its cells have different parents, and one dataChanged can cover
        // cells of one parent only. The first signal is for the fibre's row.
        QVERIFY(dataChanged.count() >= 2);
        QCOMPARE(dataChanged.first().at(0).toModelIndex(), m_model->index(1, 0));
        QVERIFY(fibreRow.isValid() && ior.isValid() && limit.isValid());
        QCOMPARE(ior.data().toString(), QStringLiteral("1.47000"));
        QCOMPARE(limit.data(FiberListModel::ValueRole).toFloat(), 20000.0f);
    }

    void replaceWithAnotherShapeAnnouncesRows()
    {
        m_model->setFibers({fiberA(), fiberB()});
        const QPersistentModelIndex fibreRow = m_model->index(1, 2);
        const QPersistentModelIndex oldCell = m_model->iorIndex(850, 1);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy dataChanged(m_model.get(), &QAbstractItemModel::dataChanged);
        Fiber replacement(Corvane::Multimode, QStringLiteral("OM4"), QStringLiteral("Delta"), 50.0f, 125.0f);
        // Three wavelengths instead of two change the shape, so the parameter rows have to be
        // announced anew.
        replacement.setIor(850, 1.5f);
        replacement.setIor(1300, 1.49f);
        replacement.setIor(1310, 1.48f);
        m_model->replaceFiberAt(oldCell, replacement);

        QCOMPARE(removed.count(), 1);
        // Rows 0 to 1 go and rows 0 to 2 come, both under the parameters root. The fibre's own row
        // is neither removed nor inserted, which is why fibreRow survives.
        QCOMPARE(removed.at(0).at(0).toModelIndex(), m_model->parametersRoot(1));
        QCOMPARE(removed.at(0).at(2).toInt(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QVERIFY(!oldCell.isValid()); // announced as gone, never dangling
        QVERIFY(fibreRow.isValid());
        QCOMPARE(fibreRow.data().toString(), QStringLiteral("Delta"));
        QCOMPARE(m_model->rowCount(m_model->parametersRoot(1)), 3);
        QCOMPARE(m_model->iorIndex(1310, 1).data().toString(), QStringLiteral("1.48000"));
        QVERIFY(!dataChanged.isEmpty());
        QCOMPARE(m_model->toList(), (QList<Fiber>{fiberA(), replacement}));

        // An invalid index names no fibre, so the call leaves the list alone.
        m_model->replaceFiberAt(QModelIndex(), fiberC());
        QCOMPARE(m_model->toList(), (QList<Fiber>{fiberA(), replacement}));
    }

    void displayTemplate()
    {
        m_model->setFibers({fiberA(), fiberB()});
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // Setting the template already in use sends nothing, which spares views a needless
        // repaint.
        m_model->setFiberDisplayRoleTemplate(m_model->fiberDisplayRoleTemplate());
        QCOMPARE(changed.count(), 0);
        m_model->setFiberDisplayRoleTemplate(QStringLiteral("%(mode): %(type)"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(0, 0));
        // One signal spans the first to the last fibre, since the template changes the display
        // role of each.
        QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(1, 0));
        QCOMPARE(m_model->index(1, 3).data(FiberListModel::FiberDisplayRole).toString(), QStringLiteral("Multimode: OM3"));
    }

    // --- FiberParametersTableModel -------------------------------------

    void proxyRefusesOtherSources()
    {
        const QString id = QStringLiteral("fiber-log-capture");
        el::Helpers::installLogDispatchCallback<LogCapture>(id.toStdString());
        // The captured lines are shared by the whole process, so an earlier capture could
        // otherwise satisfy the check.
        LogCapture::lines().clear();
        watchProxy();
        QStringListModel other(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // The proxy already has a valid source from watchProxy(). A refused one does not leave
        // that in place: the proxy ends with no source, no rows and no columns.
        m_proxy->setSourceModel(&other);
        el::Helpers::uninstallLogDispatchCallback<LogCapture>(id.toStdString());

        QVERIFY(!m_proxy->sourceModel());
        QCOMPARE(m_proxy->rowCount(), 0);
        QCOMPARE(m_proxy->columnCount(), 0);
        // The message gives the refused model's address in hexadecimal without padding, followed
        // by its class name.
        const QString expected = QStringLiteral("default source model is not a FiberListModel: 0x%1 QStringListModel")
                                     .arg(quintptr(&other), 0, 16);
        QVERIFY2(LogCapture::lines().contains(expected), qPrintable(LogCapture::lines().join('\n')));
    }

    void proxyShape()
    {
        m_model->setFibers({fiberA(), fiberB()});
        // Watches the source, to show that attaching and reading through a proxy never resets it.
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        watchProxy();
        QSignalSpy proxyReset(m_proxy.get(), &QAbstractItemModel::modelReset);
        m_proxy->setSourceModel(m_model.get()); // the same source again costs nothing
        QCOMPARE(proxyReset.count(), 0);
        QCOMPARE(m_proxy->sourceModel(), m_model.get());
        QCOMPARE(m_proxy->rowCount(), 2);
        // The top level is a single column with one row for each fibre; below it are two columns,
        // IOR and backscatter.
        QCOMPARE(m_proxy->columnCount(), 1);
        for (int row = 0; row < 2; ++row) {
            const QModelIndex top = m_proxy->index(row, 0);
            QVERIFY(m_proxy->isParametersRoot(top));
            QCOMPARE(m_proxy->rowCount(top), 2);
            QCOMPARE(m_proxy->columnCount(top), 2);
            // A top-level row is only a parent: it has no text or flags and refuses edits.
            QVERIFY(!top.data().isValid());
            QCOMPARE(m_proxy->flags(top), Qt::NoItemFlags);
            QVERIFY(!m_proxy->setData(top, 1.0));
            QVERIFY(!m_proxy->isParametersRoot(m_proxy->index(0, 0, top)));
        }
        const QModelIndex top0 = m_proxy->index(0, 0);
        QCOMPARE(m_proxy->index(0, 0, top0).data().toString(), QStringLiteral("1.46770"));
        QCOMPARE(m_proxy->index(1, 1, top0).data().toString(), QStringLiteral("-81.50 dB"));
        QCOMPARE(m_proxy->index(1, 1, top0).parent(), top0);
        QCOMPARE(int(m_proxy->flags(m_proxy->index(1, 1, top0))), 35);

        // Columns below a top-level row shift by one: proxy column 0 is source column 1, IOR, and
        // proxy column 1 is source column 2, backscatter. The mapping also steps over the
        // parameters root, which the proxy does not show.
        QCOMPARE(m_proxy->mapToSource(m_proxy->index(1, 1, top0)), m_model->backscatterIndex(1550, 0));
        QCOMPARE(m_proxy->mapToSource(m_proxy->index(1, 0)), m_model->index(1, 0));
        QCOMPARE(m_proxy->mapFromSource(m_model->iorIndex(1300, 1)), m_proxy->index(1, 0, m_proxy->index(1, 0)));
        // The columns of a fibre's row share one proxy cell, so mapping column 4 there and back
        // gives column 0.
        QCOMPARE(m_proxy->mapFromSource(m_model->index(1, 4)), m_proxy->index(1, 0));
        // Wavelength cells and protocol limits have no place in the proxy and map to an invalid
        // index.
        QVERIFY(!m_proxy->mapFromSource(m_model->index(0, 0, m_model->parametersRoot(1))).isValid());
        QVERIFY(!m_proxy->mapFromSource(m_model->index(0, 0, m_model->index(0, 3, m_model->parametersRoot(0))))
                     .isValid());
        QVERIFY(!m_proxy->mapToSource(QModelIndex()).isValid());
        QCOMPARE(reset.count(), 0);
    }

    void proxyEditsReachTheList()
    {
        m_model->setFibers({fiberA(), fiberB()});
        watchProxy();
        // Row 0 of fiberB() is 850 and proxy column 1 is backscatter, so the edit should land in
        // backscatter(850).
        const QModelIndex cell = m_proxy->index(0, 1, m_proxy->index(1, 0));
        QSignalSpy changed(m_proxy.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(m_proxy->setData(cell, QStringLiteral("-70"), Qt::EditRole));
        QCOMPARE(m_model->at(m_model->index(1, 0)).backscatter(850), -70.0f);
        QCOMPARE(cell.data().toString(), QStringLiteral("-70.00 dB"));
        // The proxy announces the edit once, in its own indexes; a second signal would mean that
        // it reported both its own write and the source's.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), cell);
        QCOMPARE(changed.at(0).at(1).toModelIndex(), cell);
        QVERIFY(!m_proxy->setData(cell, QStringLiteral("loud"), Qt::EditRole));
    }

    void proxyHeaders()
    {
        // The labels are meant for the rows below one top-level row; the
        // model tester checks announced sections against the top-level rows,
        // so the list holds as many fibres as there are labels.
        qRegisterMetaType<Qt::Orientation>();
        m_model->setFibers({fiberA(), fiberB()});
        watchProxy();
        QSignalSpy headers(m_proxy.get(), &QAbstractItemModel::headerDataChanged);
        // Labels come from this call and not from the source: the second fibre has 850 and 1300,
        // yet the headers show 1310 and 1550.
        m_proxy->setWavelengths({1310, 1550});
        QCOMPARE(headers.count(), 1);
        QCOMPARE(headers.at(0).at(0).value<Qt::Orientation>(), Qt::Vertical);
        QCOMPARE(headers.at(0).at(1).toInt(), 0);
        QCOMPARE(headers.at(0).at(2).toInt(), 1);
        QCOMPARE(m_proxy->headerData(0, Qt::Vertical).toString(), QStringLiteral(" 1310nm "));
        QCOMPARE(m_proxy->headerData(1, Qt::Vertical).toString(), QStringLiteral(" 1550nm "));
        // Past the last label the header is an empty string inside a valid variant, unlike the
        // invalid one returned for another role.
        QCOMPARE(m_proxy->headerData(2, Qt::Vertical), QVariant(QString()));
        QCOMPARE(m_proxy->headerData(0, Qt::Horizontal).toString(), QStringLiteral("IOR"));
        QCOMPARE(m_proxy->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Backscatter"));
        QVERIFY(!m_proxy->headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
    }

    void proxyFollowsRowsAndKeepsPersistentIndexes()
    {
        m_model->setFibers({fiberA(), fiberC(), fiberB()});
        watchProxy();
        // Row 2 is the last top-level row and fiberC() before it has no wavelengths, so an index
        // that mixes up the fibres would find no cell there.
        const QPersistentModelIndex lastFibreCell = m_proxy->index(1, 0, m_proxy->index(2, 0)); // B, 1300 IOR
        const QPersistentModelIndex removedCell = m_proxy->index(0, 0, m_proxy->index(0, 0));
        QCOMPARE(lastFibreCell.data().toString(), QStringLiteral("1.49100"));
        QSignalSpy removed(m_proxy.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m_proxy.get(), &QAbstractItemModel::rowsInserted);

        m_model->remove(fiberA());
        QCOMPARE(removed.count(), 1);
        // An invalid parent marks the removal as one of top-level rows.
        QVERIFY(!removed.at(0).at(0).toModelIndex().isValid());
        QCOMPARE(m_proxy->rowCount(), 2);
        QVERIFY(!removedCell.isValid());
        // With the first fibre gone the parent moves from row 2 to row 1, while the cell keeps its
        // place below it and its value.
        QCOMPARE(lastFibreCell.parent().row(), 1);
        QCOMPARE(lastFibreCell.data().toString(), QStringLiteral("1.49100"));

        m_model->insert(fiberA());
        m_model->setFibers({fiberA(), fiberB()}); // a reset by removal and insertion
        // One insertion comes from insert() and one from setFibers(), which adds its two fibres as
        // a single range.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(m_proxy->rowCount(), 2);
        QCOMPARE(m_proxy->rowCount(m_proxy->index(1, 0)), 2);
    }

    void proxyFollowsReplacedParameters()
    {
        m_model->setFibers({fiberA(), fiberB()});
        watchProxy();
        QSignalSpy inserted(m_proxy.get(), &QAbstractItemModel::rowsInserted);
        Fiber more = fiberB();
        // 1310 sorts after 850 and 1300, so the new IOR appears in row 2 below the fibre.
        more.setIor(1310, 1.48f);
        m_model->replaceFiberAt(m_model->index(1, 0), more);
        QCOMPARE(m_proxy->rowCount(m_proxy->index(1, 0)), 3);
        QCOMPARE(inserted.count(), 1);
        // The source announces the rows under its column 5, and the proxy has to translate that
        // parent into its own top-level row.
        QCOMPARE(inserted.at(0).at(0).toModelIndex(), m_proxy->index(1, 0));
        QCOMPARE(m_proxy->index(2, 0, m_proxy->index(1, 0)).data().toString(), QStringLiteral("1.48000"));
    }

    void proxyChangesSource()
    {
        m_model->setFibers({fiberA()});
        watchProxy();
        // Lives on the stack and so dies before cleanup() deletes the proxy; setting the source to
        // null at the end detaches it in time.
        FiberListModel second;
        second.setFibers({fiberB(), fiberC()});
        QSignalSpy reset(m_proxy.get(), &QAbstractItemModel::modelReset);
        m_proxy->setSourceModel(&second);
        // Swapping one source for another is a single reset, not one for letting go and one for
        // taking on.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m_proxy->rowCount(), 2);
        m_model->insert(fiberB()); // the old source is no longer followed
        QCOMPARE(m_proxy->rowCount(), 2);
        m_proxy->setSourceModel(nullptr);
        // Detaching is a reset as well, so views drop their indexes before the rows disappear.
        QCOMPARE(reset.count(), 2);
        QCOMPARE(m_proxy->rowCount(), 0);
        QCOMPARE(m_proxy->columnCount(), 0);
    }
};

CORVANE_TEST_MAIN(TestFiberListModel)
#include "tst_fiberlistmodel.moc"

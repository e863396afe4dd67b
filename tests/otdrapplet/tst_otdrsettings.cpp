// The OTDR settings screen: the stacked sections and their titles, the
// event thresholds over an event qualifier, and the fibre section on the
// real OTDR applet, whose fibre lists are the shipped ones read by the
// system applet through the fibre-list serializer. Fields are typed on
// their keyboards and picked in their dialogs by keys on the harness.

#include "ReadOnlyFolder.h"
#include "RenderImage.h"
#include "UiHarness.h"
#include "../applet/FakeOtdrApplet.h"

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/CheckBox.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/fiberbox/FiberLineEdits.h"
#include "tessary/lib/ui/widget/fiberbox/FiberListView.h"
#include "tessary/lib/ui/widget/fiberbox/FiberParametersTable.h"
#include "tessary/plugins/otdrapplet/EventQualifierModel.h"
#include "tessary/plugins/otdrapplet/EventSection.h"
#include "tessary/plugins/otdrapplet/FiberSection.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsScreen.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsSection.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsWidget.h"

#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/FiberListModel.h"
#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>

using namespace Corvane;
using Tessary::EventQualifierModel;
using Tessary::EventSection;
using Tessary::FiberSection;
using Tessary::MeasurementLineEdit;
using Tessary::OtdrScreen;
using Tessary::OtdrSettingsSection;
using Tessary::OtdrSettingsWidget;
using Tessary::Test::UiHarness;

namespace {

// A section that writes each call, and the screen title it met, to a log.
class ProbeSection : public OtdrSettingsSection
{
public:
    ProbeSection(const QString& name, Tessary::OtdrGroupScreen* screen, QStringList* log)
        : OtdrSettingsSection(name, screen), m_log(log)
    {
    }

    void setup() override { record("setup"); }
    void teardown() override { record("teardown"); }
    void refresh() override { record("refresh"); }
    void activate() override { record("activate"); }
    void deactivate() override { record("deactivate"); }

private:
    // The title is read at the moment of the call, so an entry such as "B activate [T - A]" shows
    // that the title had not yet changed when B was activated.
    void record(const char* call)
    {
        m_log->append(QStringLiteral("%1 %2 [%3]").arg(sectionName(), QLatin1String(call), screen()->title()));
    }

    // Borrowed from the test. Probes that share one list show the order of calls across sections,
    // not just within each.
    QStringList* m_log;
};

// A screen outside any tree, for sections tested on their own.
class LonelyScreen : public OtdrScreen
{
public:
    LonelyScreen() : OtdrScreen(QStringLiteral("lonely"), nullptr, 0) {}
};

// A global, because the device lookup is a plain function and cannot reach the fixture. Set before
// the lookup is installed and cleared after it is taken away; m_otdr owns the device.
FakeOtdr* otdrDevice = nullptr;
QList<AbstractDevice*> installedDevices()
{
    return otdrDevice ? QList<AbstractDevice*>{otdrDevice} : QList<AbstractDevice*>();
}

/// Types @p text on the keyboard that Return opens on @p edit and accepts.
void typeInto(UiHarness* ui, QLineEdit* edit, const QString& text)
{
    // Return makes the field run its keyboard in a nested event loop, so the key press does not
    // come back until the keyboard closes. The second callable runs inside that loop and closes
    // it.
    edit->setFocus(Qt::OtherFocusReason);
    ui->runNested([&] { QTest::keyClick(edit, Qt::Key_Return); return 0; }, [&] {
        // The keys go to whatever has the focus, which is the open keyboard and not the field. The
        // typed text replaces the old value: "0" typed over "0.5" gives 0, not 0.50. An empty text
        // sends no keys, and F1 then accepts an empty entry.
        QTest::keyClicks(QApplication::focusWidget(), text);
        ui->press(Qt::Key_F1);
    });
}

// The path as the settings store it. On disk the lists lie at systemPath() of it, so the two forms
// must not be mixed: copy to the mapped path, write the plain one into the settings.
const QString ShippedLists = QStringLiteral("/usr/share/tessary");

} // namespace

// The section tests build their own screen, qualifier and section on the stack and share nothing
// but the harness. The later ones all work on one applet and one settings file, made in
// initTestCase(). Qt Test runs the slots in the order they are declared, so fibre, helix factor
// and current screen carry over from one test to the next; a test that needs a certain start sets
// it itself.
class TestOtdrSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UiHarness> m_ui;
    // Creates the OTDR applet and is the way to reach it: applet(), root(), screen() and
    // fiberSection() all go through this pointer and need it set.
    std::unique_ptr<Tessary::OtdrAppletFactory> m_factory;
    // Must outlive the applet and the device lookup, which is why cleanupTestCase() drops it last.
    std::unique_ptr<FakeOtdr> m_otdr;
    // Borrowed from the application, which hands it out once its applets are installed.
    CorvaneSystemApplet* m_system = nullptr;
    // The file the applet is created on. Tests open it again by this path to see what was saved,
    // or to change it behind the applet's back.
    QString m_settingsFile;

    OtdrApplet* applet() const { return qobject_cast<OtdrApplet*>(m_factory->applet()); }
    Tessary::OtdrRootScreen* root() const
    {
        // The static_cast is unchecked and relies on the applet's factory making a TessaryUi; only
        // the root screen's type is checked, and gives null when it does not fit.
        return qobject_cast<Tessary::OtdrRootScreen*>(static_cast<Tessary::TessaryUi*>(applet()->ui())->rootScreen());
    }
    Tessary::OtdrSettingsScreen* screen() const
    {
        return qobject_cast<Tessary::OtdrSettingsScreen*>(root()->childScreen(QStringLiteral("settings")));
    }
    FiberSection* fiberSection() const { return screen()->fiberSection(); }
    // Finds a child at any depth by its object name and type. It gives null when either does not
    // match, and the callers use the result unchecked, so renaming a field in a section means
    // changing the name here too.
    template <class T> T* field(QWidget* section, const char* name) const
    {
        return section->findChild<T*>(QLatin1String(name));
    }
    FiberListModel* fibers() const { return root()->model()->fibers(); }
    QModelIndex editableFiberIndex() const
    {
        // Gives the first fibre that is not read-only. The shipped fibres are read-only, so the
        // index is invalid until a test has inserted a fibre of its own.
        for (int row = 0; row < fibers()->rowCount(); ++row) {
            if (!fibers()->at(fibers()->index(row, 0)).isReadonly())
                return fibers()->index(row, 0);
        }
        return QModelIndex();
    }

private slots:
    void initTestCase()
    {
        m_ui = std::make_unique<UiHarness>();
        // The shipped lists where the system applet's settings name them.
        QVERIFY(QDir().mkpath(systemPath(ShippedLists)));
        // QFile::copy() does not overwrite, so a list left at the target would make this fail: the
        // harness's root has to start without them.
        for (const char* name : {"/singlemode.fiberlist", "/multimode.fiberlist"}) {
            QVERIFY(QFile::copy(QStringLiteral(SHIPPED_FIBER_LISTS) + QLatin1String(name),
                                systemPath(ShippedLists + QLatin1String(name))));
        }
        // The serializer has to be known before the system applet restores, since restoring is
        // when the fibre lists are read through it.
        CorvaneApplication::serializerFactories()->addPluginDirectory(QStringLiteral(FIBERLIST_PLUGIN_DIR));
        const QString applets = UiHarness::application()->location(CorvaneApplication::AppletsLocation);
        QVERIFY(QDir().mkpath(applets));
        {
            // The inner block matters: QSettings writes its values out at the latest when it is
            // destroyed, and the file must be complete before the system applet reads it.
            QSettings fiberLists(applets + QStringLiteral("/system.settings"), QSettings::IniFormat);
            fiberLists.setValue(QStringLiteral("fibers/singlemode"), ShippedLists + QStringLiteral("/singlemode.fiberlist"));
            fiberLists.setValue(QStringLiteral("fibers/multimode"), ShippedLists + QStringLiteral("/multimode.fiberlist"));
        }
        QVERIFY(UiHarness::addAppletPlugin(QStringLiteral("system"), QStringLiteral(SCREENAPPLET_SYSTEM)));
        UiHarness::installApplets();
        m_system = UiHarness::application()->systemApplet();
        QVERIFY(m_system);
        // The system applet reads its lists when it restores its settings.
        QVERIFY(m_system->restore());
        // More than one fibre is needed because the picking test moves from row 0 to row 1.
        QVERIFY(m_system->singlemodeFibers()->rowCount() > 1);

        m_otdr = std::make_unique<FakeOtdr>(QStringLiteral("otdr"));
        otdrDevice = m_otdr.get();
        // The pointer is set first, so the very first lookup finds the device, and both are in
        // place before the applet is created.
        InstalledDevices::setLookup(&installedDevices);
        m_settingsFile = Test::Environment::instance()->root() + QStringLiteral("/otdr.settings");
        Settings settings(m_settingsFile);
        // Only the name is stored, so the applet's other values start from its own defaults and
        // not from this file.
        settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
        m_factory = std::make_unique<Tessary::OtdrAppletFactory>();
        QVERIFY(m_factory->create(settings));
        QVERIFY(UiHarness::application()->installApplet(applet()));
        // Lets work queued by the installation run before the screen is looked for.
        QCoreApplication::processEvents();
        QVERIFY(screen());
        QVERIFY(screen()->isInstalled());
    }

    void cleanupTestCase()
    {
        // When initTestCase() stopped early there may be no factory, and applet() would then go
        // through a null pointer; hence the test of m_factory first.
        if (m_factory && applet())
            UiHarness::application()->uninstallApplet(applet());
        // The order runs from user to used: the applet goes while the application still stands,
        // then the harness, then the lookup, and the device last, so that no lookup can hand out a
        // device already deleted.
        m_factory.reset();
        m_ui.reset();
        InstalledDevices::setLookup(nullptr);
        otdrDevice = nullptr;
        m_otdr.reset();
    }

    // --- The stacked sections -------------------------------------------

    void widgetSwitchesSections()
    {
        LonelyScreen lonely;
        QStringList log;
        OtdrSettingsWidget widget(QStringLiteral("T"), &lonely);
        auto* a = new ProbeSection(QStringLiteral("A"), &lonely, &log);
        auto* b = new ProbeSection(QStringLiteral("B"), &lonely, &log);
        widget.addSection(a);
        widget.addSection(b);
        widget.setup();
        // The section added first becomes the current one without being asked for, and the screen
        // title is made of the widget's title and the section's name.
        QCOMPARE(widget.currentSection(), a);
        QCOMPARE(lonely.title(), QStringLiteral("T - A"));
        // Both setups meet "T - A", so the title stands before any section is set up. No activate
        // appears: setup() alone does not activate the current section.
        QCOMPARE(log, QStringList({"A setup [T - A]", "B setup [T - A]"}));

        // The old section goes before the new one comes; then the title.
        log.clear();
        widget.setCurrentSection(b);
        // B is activated while the title still reads "T - A" and the widget writes "T - B"
        // afterwards, so a title that a section set in its activate() would be overwritten.
        QCOMPARE(log, QStringList({"A deactivate [T - A]", "B activate [T - A]"}));
        QCOMPARE(lonely.title(), QStringLiteral("T - B"));

        // The section already shown: no pair runs, the title is not rewritten.
        log.clear();
        // A marker the widget would never write by itself. If it is still there after the call,
        // the title was not set again, which comparing with "T - B" could not tell.
        lonely.setTitle(QStringLiteral("untouched"));
        widget.setCurrentSection(b);
        QVERIFY(log.isEmpty());
        QCOMPARE(lonely.title(), QStringLiteral("untouched"));

        widget.refresh();
        widget.activate();
        widget.deactivate();
        widget.teardown();
        // Refresh and teardown reach both sections in the order they were added, while activate
        // and deactivate reach only the current one, B. The marker title lasts until activate()
        // has passed to B; the widget then writes its own again, so B's deactivate already meets
        // "T - B".
        QCOMPARE(log, QStringList({"A refresh [untouched]", "B refresh [untouched]", "B activate [untouched]",
                                   "B deactivate [T - B]", "A teardown [T - B]", "B teardown [T - B]"}));
    }

    void widgetWithoutSections()
    {
        LonelyScreen lonely;
        lonely.setTitle(QStringLiteral("Screen"));
        OtdrSettingsWidget widget(&lonely);
        // With no section to name, the title is only stored: the widget returns it, and the screen
        // keeps "Screen".
        widget.setTitle(QStringLiteral("Stored"));
        QCOMPARE(widget.title(), QStringLiteral("Stored"));
        QCOMPARE(lonely.title(), QStringLiteral("Screen"));

        QStringList log;
        auto* a = new ProbeSection(QStringLiteral("A"), &lonely, &log);
        // A null section is ignored, and so is a section added a second time below, which keeps
        // the count at 1.
        widget.addSection(nullptr);
        QCOMPARE(widget.count(), 0);
        QVERIFY(!widget.containsSection(nullptr));
        widget.addSection(a);
        widget.addSection(a);
        QCOMPARE(widget.count(), 1);
        QCOMPARE(widget.section(0), a);
        // With a section the title reaches the screen at once.
        widget.setTitle(QStringLiteral("Now"));
        QCOMPARE(lonely.title(), QStringLiteral("Now - A"));
        widget.removeSection(a);
        QCOMPARE(widget.count(), 0);
        QVERIFY(!widget.containsSection(a));
        // Removing a section does not delete it. It belongs to the caller again, who deletes it
        // here.
        delete a;
    }

    void layoutHelpers()
    {
        LonelyScreen lonely;
        // The section is a child of the screen, yet both are on the stack. That works because the
        // section is declared later and so destroyed first, taking itself off the screen's child
        // list; in the other order the screen would delete a stack object.
        OtdrSettingsSection section(&lonely);
        QCOMPARE(section.parentWidget(), &lonely);
        QVERIFY(section.sectionName().isEmpty());
        // Both are changed by reference: the row goes up by one and the column back to 0. Starting
        // at -1 makes the first row 0; the column starts at 3 so that a missing reset would show.
        int row = -1;
        int column = 3;
        section.startNewRow(row, column);
        QCOMPARE(row, 0);
        QCOMPARE(column, 0);
        // The helpers return widgets without a parent. In a section the layout adopts them; here
        // nothing does, so the test has to own them.
        std::unique_ptr<QLabel> label(section.createLabel(QStringLiteral("Mode:")));
        std::unique_ptr<QLabel> heading(section.createHeading(QStringLiteral("Event Thresholds")));
        QVERIFY(!label->parent());
        QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(heading->alignment(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(heading->font().pointSize(), QLabel().font().pointSize() + 1);
        std::unique_ptr<QFrame> divider(section.createDivider());
        // frameStyle() joins shape and shadow in one number, so being equal to HLine alone also
        // says that no shadow bits are set.
        QCOMPARE(divider->frameStyle(), int(QFrame::HLine));
    }

    // --- The event thresholds -------------------------------------------

    void qualifierModel()
    {
        EventQualifierModel model;
        // Checks the model's signals and indexes against Qt's rules at each change below and
        // reports a breach as a test failure. It is attached while the model is still empty, so
        // the step from 0 to 3 rows is checked as well.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Without a qualifier the model is empty: index() gives an invalid index, writing is
        // refused, and event checking counts as off.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.index(0, 0).isValid());
        QVERIFY(!model.setData(model.index(0, 0), 1.0f));
        QVERIFY(!model.isEventQualificationEnabled());

        EventQualifier qualifier;
        model.setEventQualifier(&qualifier);
        // The rows are fixed by position: 0 is the loss limit of reflective events, 1 that of
        // nonreflective ones, 2 the reflectance limit. The section's fields follow the same
        // numbering.
        QCOMPARE(model.rowCount(), 3);
        // The model shows a limit that is not set as "*"; the section's fields read "None" for the
        // same state.
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("*"));
        // Writing works only in the edit role, which is the default of setData(), and only with a
        // number; "loud" is refused and leaves the limit alone.
        QVERIFY(!model.setData(model.index(0, 0), 0.5f, Qt::DisplayRole));
        QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("loud")));
        QVERIFY(model.setData(model.index(2, 0), -55.0f));
        // The value lands in the qualifier itself and reads back as a plain number in the edit
        // role. Only the display role adds the unit.
        QCOMPARE(qualifier.maximumReflectance(), -55.0f);
        QCOMPARE(model.index(2, 0).data(Qt::EditRole).toFloat(), -55.0f);
        QVERIFY(model.index(2, 0).data().toString().endsWith(QStringLiteral(" dB")));

        QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        qualifier.setMaximumLoss(3.0f, TraceEvent::Macrobend);
        // A macrobend limit has no row in the model, so no row is reported as changed. The
        // nonreflective limit then reports row 1, once.
        QCOMPARE(changed.count(), 0);
        qualifier.setMaximumLoss(0.3f, TraceEvent::Nonreflective);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);

        QSignalSpy enabled(&model, SIGNAL(eventQualificationEnabledChanged(bool)));
        qualifier.setEnabled(false);
        QCOMPARE(enabled.count(), 1);
        QVERIFY(!model.isEventQualificationEnabled());

        // The same qualifier again changes nothing; another one resets.
        QSignalSpy reset(&model, SIGNAL(modelReset()));
        model.setEventQualifier(&qualifier);
        QCOMPARE(reset.count(), 0);
        EventQualifier other;
        model.setEventQualifier(&other);
        QCOMPARE(reset.count(), 1);
        // The first qualifier is no longer listened to: changing it leaves the count at the 1
        // reached above.
        qualifier.setMaximumLoss(1.0f, TraceEvent::Reflective);
        QCOMPARE(changed.count(), 1);
    }

    void thresholdFieldsFollowTheQualifier_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("refreshed");
        QTest::newRow("reflective") << int(TraceEvent::Reflective) << "reflectiveLossEdit";
        QTest::newRow("nonreflective") << int(TraceEvent::Nonreflective) << "nonreflectiveLossEdit";
        // -1 is no event type; it tells the test to set the reflectance limit instead of a loss
        // limit.
        QTest::newRow("reflectance") << -1 << "reflectanceEdit";
        // An empty name matches none of the fields, so this row expects all four to stay as they
        // were.
        QTest::newRow("macrobend type") << int(TraceEvent::Macrobend) << "";
    }

    void thresholdFieldsFollowTheQualifier()
    {
        QFETCH(int, type);
        QFETCH(QString, refreshed);
        LonelyScreen lonely;
        EventQualifier qualifier;
        EventSection section(&lonely);
        section.setEventQualifier(&qualifier);
        section.setup();
        section.refresh();
        // "7" is put in each field as a marker that no limit here has. A field refreshed by the
        // qualifier's signal loses it, the others keep it. For the reflective row,
        // reflectiveLossEdit must read "0.5" and the other three still "7".
        const QStringList names = {"reflectiveLossEdit", "nonreflectiveLossEdit", "reflectanceEdit", "macrobendLossEdit"};
        for (const QString& name : names)
            section.findChild<MeasurementLineEdit*>(name)->setText(QStringLiteral("7"));
        if (type < 0)
            qualifier.setMaximumReflectance(-50.5f);
        else
            qualifier.setMaximumLoss(0.5f, TraceEvent::Type(type));
        // The field for the changed limit reads 0.5, or -50.5 for reflectance; a "7" anywhere else
        // proves that the signal did not refresh the whole section.
        for (const QString& name : names) {
            auto* edit = section.findChild<MeasurementLineEdit*>(name);
            const QString expected = name == refreshed ? (type < 0 ? "-50.5" : "0.5") : "7";
            QVERIFY2(edit->text() == expected, qPrintable(name + QLatin1Char(' ') + edit->text()));
        }
    }

    // A limit never set reads "None", not "0 dB", and leaving its field
    // untouched sets no limit of 0 dB, which every event would fail.
    void unsetLimitsReadNone()
    {
        LonelyScreen lonely;
        lonely.resize(480, 400);
        EventQualifier qualifier;
        // One limit is set, so that the same refresh has to show a number in one field and "None"
        // in the others.
        qualifier.setMaximumLoss(0.3f, TraceEvent::Reflective);
        EventSection section(&lonely);
        section.setEventQualifier(&qualifier);
        section.setup();
        section.refresh();
        lonely.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lonely));
        auto* set = field<MeasurementLineEdit>(&section, "reflectiveLossEdit");
        QCOMPARE(set->text(), QStringLiteral("0.3"));
        for (const char* name : {"nonreflectiveLossEdit", "reflectanceEdit"}) {
            auto* edit = field<MeasurementLineEdit>(&section, name);
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->text()));
            QCOMPARE(edit->placeholderText(), QStringLiteral("None"));
            // Sent by hand to stand for a user who passes through the field without typing. The
            // field is empty, and reading that as 0 would set a limit of 0 dB.
            emit edit->editingFinished();
        }
        // A limit that is not set is stored as NaN. NaN is not equal even to itself, so it has to
        // be tested with isnan() and not by comparing.
        QVERIFY(std::isnan(qualifier.maximumLoss(TraceEvent::Nonreflective)));
        QVERIFY(std::isnan(qualifier.maximumReflectance()));
        // A limit taken away again reads "None" once more.
        qualifier.setMaximumLoss(std::numeric_limits<float>::quiet_NaN(), TraceEvent::Reflective);
        QVERIFY2(set->text().isEmpty(), qPrintable(set->text()));
        Corvane::Test::renderImage(&lonely, QStringLiteral("thresholds-unset"));
    }

    void dataChangedRefreshesItsRows()
    {
        LonelyScreen lonely;
        EventQualifier qualifier;
        qualifier.setMaximumLoss(0.5f, TraceEvent::Reflective);
        qualifier.setMaximumLoss(0.2f, TraceEvent::Nonreflective);
        qualifier.setMaximumReflectance(-40.0f);
        EventSection section(&lonely);
        section.setEventQualifier(&qualifier);
        section.setup();
        const QStringList names = {"reflectiveLossEdit", "nonreflectiveLossEdit", "reflectanceEdit", "macrobendLossEdit"};
        for (const QString& name : names)
            section.findChild<MeasurementLineEdit*>(name)->setText(QStringLiteral("7"));
        EventQualifierModel rows;
        rows.setEventQualifier(&qualifier);
        // The range includes both ends. The indexes come from another model than the section's
        // own, so only their row numbers can count. Row 0 is outside the range, and its field
        // keeps "7" although the qualifier holds 0.5 for it; the macrobend field belongs to no
        // row.
        section.handleDataChanged(rows.index(1, 0), rows.index(2, 0));
        QStringList texts;
        for (const QString& name : names)
            texts.append(section.findChild<MeasurementLineEdit*>(name)->text());
        QCOMPARE(texts, QStringList({"7", "0.2", "-40", "7"}));
    }

    void committingAThreshold()
    {
        LonelyScreen lonely;
        lonely.resize(480, 400);
        EventQualifier qualifier;
        EventSection section(&lonely);
        section.setEventQualifier(&qualifier);
        section.setup();
        section.refresh();
        lonely.show();
        auto* edit = field<MeasurementLineEdit>(&section, "reflectiveLossEdit");
        // A SIGNAL() string is matched by its text, so the event type must be spelled as the
        // signal declares it, with its namespace.
        QSignalSpy limits(&qualifier, SIGNAL(maximumLossChanged(qreal,Corvane::TraceEvent::Type)));
        typeInto(m_ui.get(), edit, QStringLiteral("0.5"));
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(qualifier.maximumLoss(TraceEvent::Reflective), 0.5f);
        // One accepted entry sets the limit once. A second signal would mean that the field
        // committed twice, for instance on accepting and again on finishing.
        QCOMPARE(limits.count(), 1);
        QCOMPARE(edit->text(), QStringLiteral("0.5"));
        QCOMPARE(edit->suffix(), QStringLiteral("dB"));
        // An empty entry takes the limit away: "None" again, and no limit
        // of 0 dB that every event would fail. So does 0 dB itself.
        typeInto(m_ui.get(), edit, QString());
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(std::isnan(qualifier.maximumLoss(TraceEvent::Reflective)));
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->text()));
        // A real limit is put back first, so that the NaN checked below is the work of the typed
        // "0" and not left over from the empty entry.
        typeInto(m_ui.get(), edit, QStringLiteral("0.5"));
        typeInto(m_ui.get(), edit, QStringLiteral("0"));
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(std::isnan(qualifier.maximumLoss(TraceEvent::Reflective)));
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->text()));
        // Counts from zero again, since the entries above have sent signals of their own.
        limits.clear();
        // A typed macrobend limit has nowhere to go and changes no limit.
        typeInto(m_ui.get(), field<MeasurementLineEdit>(&section, "macrobendLossEdit"), QStringLiteral("0.4"));
        QCOMPARE(limits.count(), 0);
    }

    void eventCheckingSwitchesTheFields()
    {
        LonelyScreen lonely;
        EventQualifier qualifier;
        EventSection section(&lonely);
        section.setEventQualifier(&qualifier);
        section.setup();
        section.refresh();
        auto* box = field<Tessary::CheckBox>(&section, "enableEventQualificationCheckBox");
        const QStringList names = {"reflectiveLossEdit", "nonreflectiveLossEdit", "reflectanceEdit", "macrobendLossEdit"};
        // Counts instead of checking each field, as the four are meant to switch together: the
        // result should be 4 or 0.
        const auto enabledFields = [&] {
            int count = 0;
            for (const QString& name : names)
                count += section.findChild<MeasurementLineEdit*>(name)->isEnabled() ? 1 : 0;
            return count;
        };
        QVERIFY(box->isChecked());
        QCOMPARE(enabledFields(), 4);
        // The click goes from the box to the qualifier and comes back as the state of the fields,
        // so both ends are checked. The second click shows that the way back works too.
        box->click();
        QVERIFY(!qualifier.isEnabled());
        QVERIFY(!box->isChecked());
        QCOMPARE(enabledFields(), 0);
        box->click();
        QVERIFY(qualifier.isEnabled());
        QCOMPARE(enabledFields(), 4);
        // The link group has no stored state: it stays as laid out.
        QVERIFY(field<Tessary::CheckBox>(&section, "enableLinkQualificationCheckBox")->isEnabled());
    }

    void macrobendFieldStartsAtItsDefault()
    {
        LonelyScreen lonely;
        EventQualifier qualifier;
        EventSection section(&lonely);
        section.setEventQualifier(&qualifier);
        section.setup();
        auto* macrobend = field<MeasurementLineEdit>(&section, "macrobendLossEdit");
        // Checked before refresh(), so the 0.2 comes from setup(). The qualifier has no value for
        // this field, and refresh() must therefore leave it alone, neither emptying it nor losing
        // its unit.
        QCOMPARE(macrobend->text(), QStringLiteral("0.2"));
        QCOMPARE(macrobend->suffix(), QStringLiteral("dB"));
        section.refresh();
        QCOMPARE(macrobend->text(), QStringLiteral("0.2"));
        QCOMPARE(macrobend->suffix(), QStringLiteral("dB"));
    }

    void withoutQualifier()
    {
        LonelyScreen lonely;
        EventQualifier qualifier;
        qualifier.setMaximumLoss(0.5f, TraceEvent::Reflective);
        EventSection section(&lonely);
        section.setEventQualifier(&qualifier);
        section.setup();
        section.refresh();
        QCOMPARE(field<MeasurementLineEdit>(&section, "reflectiveLossEdit")->text(), QStringLiteral("0.5"));
        // Taking the qualifier away resets the model, which empties the section.
        section.setEventQualifier(nullptr);
        QVERIFY(!section.eventQualifier());
        QVERIFY(!field<Tessary::CheckBox>(&section, "enableEventQualificationCheckBox")->isEnabled());
        QVERIFY(!field<Tessary::CheckBox>(&section, "enableEventQualificationCheckBox")->isChecked());
        // The macrobend field is emptied here as well, although a plain refresh leaves its default
        // of 0.2 standing.
        for (const char* name : {"reflectiveLossEdit", "nonreflectiveLossEdit", "reflectanceEdit", "macrobendLossEdit"}) {
            auto* edit = field<MeasurementLineEdit>(&section, name);
            QVERIFY2(edit->text().isEmpty() && !edit->isEnabled(), name);
        }
        // Switching event checking off leaves the link group enabled; only a missing qualifier
        // disables it.
        QVERIFY(!field<Tessary::CheckBox>(&section, "enableLinkQualificationCheckBox")->isEnabled());
    }

    // --- The screen on the real applet ----------------------------------

    void screenTitles()
    {
        // The title is right before the screen has ever been shown. The icon text leaves out the
        // section's name, so it stays the same when the section changes.
        QCOMPARE(screen()->title(), QStringLiteral("OTDR Settings - Fiber"));
        QCOMPARE(screen()->iconText(), QStringLiteral("OTDR Settings"));
        QCOMPARE(screen()->settingsWidget()->currentSection(), fiberSection());
        QCOMPARE(screen()->eventSection()->eventQualifier(), applet()->eventQualifier());
        QCOMPARE(screen()->eventSection()->objectName(), QStringLiteral("eventSection"));
        QCOMPARE(fiberSection()->objectName(), QStringLiteral("fiberSection"));

        screen()->showScreen();
        QCoreApplication::processEvents();
        QStringList keys = m_ui->softKeys();
        // Only the first two keys are compared, as the screen may have others after them. F1 picks
        // the fibre section and F2 the event section.
        QCOMPARE(keys.mid(0, 2), QStringList({"Fiber", "Event"}));
        m_ui->press(Qt::Key_F2);
        QCOMPARE(screen()->title(), QStringLiteral("OTDR Settings - Pass/Fail Thresholds"));
        QCOMPARE(screen()->iconText(), QStringLiteral("OTDR Settings"));
        QCOMPARE(screen()->settingsWidget()->currentSection(), screen()->eventSection());
        m_ui->render(QStringLiteral("settings/event"));
        // Besides checking the way back, this leaves the shared screen on its fibre section, where
        // the following tests look for visible fields.
        m_ui->press(Qt::Key_F1);
        QCOMPARE(screen()->title(), QStringLiteral("OTDR Settings - Fiber"));
    }

    void oneModeShowsNoModeRow()
    {
        QCOMPARE(applet()->installedFiberModes().size(), 1);
        // The screen must be shown first: on a hidden screen isVisible() is false for each child,
        // and the checks for hidden widgets would pass without proving anything.
        screen()->showScreen();
        QCoreApplication::processEvents();
        fiberSection()->refresh();
        QVERIFY(!field<Corvane::LineView>(fiberSection(), "modeView")->isVisible());
        int modeLabels = 0;
        for (QLabel* label : fiberSection()->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Mode:")) {
                ++modeLabels;
                QVERIFY(!label->isVisible());
            }
        }
        // The count guards the loop above: if the label were gone or its text changed, the loop
        // would check nothing and still pass.
        QCOMPARE(modeLabels, 1);
        QVERIFY(field<Tessary::FiberLineView>(fiberSection(), "fiberView")->isVisible());
        auto* fiberView = field<Tessary::FiberLineView>(fiberSection(), "fiberView");
        QCOMPARE(fiberSection()->focusProxy(), fiberView);
        // The focus is moved away first, so that finding it on the fibre field shows that the
        // section's focus proxy passed it on.
        m_ui->window()->setFocus();
        fiberSection()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), fiberView);
    }

    void launchDistanceInTheSystemUnits()
    {
        // The units belong to the system applet, which the other tests share, so they are
        // remembered here and put back at the end.
        const QString units = m_system->distanceUnits();
        applet()->setLaunchDistance(1.5f);
        m_system->setDistanceUnits(QStringLiteral("m"));
        auto* edit = field<Tessary::LaunchDistanceEdit>(fiberSection(), "launchDistanceEdit");
        QCOMPARE(fiberSection()->distanceUnits(), QStringLiteral("m"));
        QCOMPARE(edit->suffix(), QStringLiteral("m"));
        // The applet keeps the distance in kilometres whatever the units are: 1.5 shows as 1500 m,
        // and 250 typed in metres is stored as 0.25.
        QCOMPARE(edit->text(), QStringLiteral("1500"));
        screen()->showScreen();
        typeInto(m_ui.get(), edit, QStringLiteral("250"));
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(qAbs(applet()->launchDistance() - 0.25f) < 1e-6f);
        m_system->setDistanceUnits(units);
        QCOMPARE(edit->suffix(), units);
    }

    void helixFactorInPercent()
    {
        screen()->showScreen();
        auto* edit = field<Tessary::HelixFactorEdit>(fiberSection(), "helixFactorEdit");
        applet()->setHelixFactor(0.012f);
        fiberSection()->refresh();
        // The applet keeps a fraction and the field shows percent: 0.012 reads "1.2", and a typed
        // 2.5 is stored as 0.025.
        QCOMPARE(edit->text(), QStringLiteral("1.2"));
        QCOMPARE(edit->suffix(), QStringLiteral("%"));
        typeInto(m_ui.get(), edit, QStringLiteral("2.5"));
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(qAbs(applet()->helixFactor() - 0.025f) < 1e-7f);

        // Shown rounded to three decimals; finishing the field unchanged
        // must not write the rounded value back.
        applet()->setHelixFactor(0.0123456f);
        fiberSection()->refresh();
        // 0.0123456 is 1.23456 %, shown as 1.235. Written back, that would make it 0.01235, and
        // each pass through the field would cost precision without any edit.
        QCOMPARE(edit->text(), QStringLiteral("1.235"));
        QSignalSpy changed(applet(), SIGNAL(helixFactorChanged(qreal)));
        // Gaining and then losing the focus is what makes a line edit report that editing has
        // finished. The check between the two steps makes sure that there is a focus to lose.
        edit->setFocus(Qt::OtherFocusReason);
        QVERIFY(edit->hasFocus());
        field<Tessary::FiberLineView>(fiberSection(), "fiberView")->setFocus(Qt::OtherFocusReason);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(applet()->helixFactor(), 0.0123456f);
    }

    void parameterTableFollowsTheFiber()
    {
        // The shipped lists are read-only; the user's own fibre is not.
        Fiber own(Singlemode, QStringLiteral("Own"), QStringLiteral("Lab"), 9.0f, 125.0f);
        own.setIor(1310, 1.4677f);
        own.setBackscatter(1310, 79.0f);
        own.setIor(1550, 1.4682f);
        own.setBackscatter(1550, 81.0f);
        // From here until the removal at the end the list holds one editable fibre, which is what
        // editableFiberIndex() looks for.
        fibers()->insert(own);
        const QModelIndex editable = editableFiberIndex();
        QVERIFY(editable.isValid());
        const Fiber shipped = fibers()->at(fibers()->index(0, 0));
        // Row 0 must still be a shipped fibre after the insertion, or the read-only half of the
        // test would run on the wrong one.
        QVERIFY(shipped.isReadonly());

        auto* table = field<Tessary::FiberParametersTable>(fiberSection(), "parametersTable");
        auto* fiberView = field<Tessary::FiberLineView>(fiberSection(), "fiberView");
        applet()->setFiber(shipped);
        fiberSection()->refresh();
        QVERIFY(!table->isEnabled());
        // The field's current index is in column 1 of the list, which is why the index set below
        // is the sibling in column 1 and not the one the search returned.
        QCOMPARE(fiberView->currentIndex(), fibers()->index(0, 1));

        // Picking the editable fibre in the field makes it the applet's and
        // enables the table.
        fiberView->setCurrentIndex(editable.sibling(editable.row(), 1));
        QCOMPARE(applet()->fiber(), own);
        QVERIFY(table->isEnabled());
        // One row for each wavelength of the fibre: 1310 and 1550 were given above.
        QCOMPARE(table->model()->rowCount(table->rootIndex()), 2);

        QVERIFY(fiberView->unlistedText().isEmpty());
        QVERIFY(!table->isHidden());

        // A fibre not in the list: no current item, the table disabled, but
        // the field still names the fibre the tests use.
        applet()->setFiber(Fiber(Singlemode, QStringLiteral("Nowhere"), QStringLiteral("Lab"), 9.0f, 125.0f));
        fiberSection()->refresh();
        QVERIFY(!fiberView->currentIndex().isValid());
        QVERIFY(!table->isEnabled());
        QCOMPARE(applet()->fiber().type(), QStringLiteral("Nowhere"));
        QCOMPARE(fiberView->unlistedText(), QStringLiteral("Nowhere Lab 9/125\u00B5m"));
        screen()->showScreen();
        screen()->onFiberSection();
        QCoreApplication::processEvents();
        const QImage shown = m_ui->render(QStringLiteral("settings/fiber-unlisted"));
        // Text pixels in the field, left of its middle.
        const QRect field(fiberView->viewport()->mapTo(m_ui->window(), QPoint(0, 0)), fiberView->viewport()->size());
        // From here on "field" names the rectangle and hides the member template, so widgets have
        // to be looked up before this point.
        int dark = 0;
        // Counts dark pixels, with a grey value below 100, in the left half, where the fibre's
        // name starts. This checks that the name is really painted, since unlistedText() would
        // return it even if the view drew nothing. The rectangle is in window coordinates, like
        // the image.
        for (int x = field.left(); x < field.center().x(); ++x) {
            for (int y = field.top(); y <= field.bottom(); ++y)
                dark += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
        }
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        // No rows of other fibres stand in for its parameters.
        QVERIFY(table->isHidden());
        root()->childScreen(QStringLiteral("main"))->showScreen();
        QCoreApplication::processEvents();

        // Leaves the list and the applet as the later tests expect them: shipped fibres only, and
        // one of them in use.
        fibers()->remove(own);
        applet()->setFiber(shipped);
    }

    void pickAFiberByKeysAndKeepIt_data()
    {
        QTest::addColumn<bool>("wheel");
        QTest::newRow("down key") << false;
        QTest::newRow("wheel") << true;
    }

    void pickAFiberByKeysAndKeepIt()
    {
        QFETCH(bool, wheel);
        const Fiber first = fibers()->at(fibers()->index(0, 0));
        const Fiber second = fibers()->at(fibers()->index(1, 0));
        // Each data row starts from the first fibre. Without this the wheel row would start on the
        // fibre that the key row had picked, and row 0 would not be the dialog's current one.
        applet()->setFiber(first);
        // Not touched by the picking; it is there to show that the helix factor is saved and
        // restored along with the fibre.
        applet()->setHelixFactor(0.0125f);
        screen()->showScreen();
        QCoreApplication::processEvents();
        fiberSection()->refresh();
        // The pictures are taken for one data row only, since both pass through the same states.
        if (!wheel)
            m_ui->render(QStringLiteral("settings/fiber"));
        auto* fiberView = field<Tessary::FiberLineView>(fiberSection(), "fiberView");
        fiberView->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), fiberView);

        QString title;
        // Return opens the fibre list in a nested event loop, as with the keyboards. The second
        // callable moves from row 0 to row 1 and accepts with F1; only then does the outer call
        // return and the applet have the new fibre.
        m_ui->runNested([&] { m_ui->press(Qt::Key_Return); return 0; }, [&] {
            auto* dialog = qobject_cast<Tessary::FiberListDialog*>(m_ui->topDialog());
            // QVERIFY returns from the function it stands in, which here is the lambda and not the
            // test.
            QVERIFY(dialog);
            QCOMPARE(dialog->currentIndex().row(), 0);
            if (wheel) {
                // 120 is one notch of a wheel in Qt's units. It must move the selection by one
                // row, just as the Down key does, and not merely scroll the list.
                UiHarness::turnWheel(dialog->view()->viewport(), 120);
            } else {
                m_ui->press(Qt::Key_Down);
                m_ui->render(QStringLiteral("settings/fiber-pick"));
            }
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(applet()->fiber(), second);

        // The table shows the picked fibre, a row for each of its own
        // wavelengths, each captioned with its wavelength: the fibre has one
        // (1625 nm) that the module does not test at.
        auto* table = field<Tessary::FiberParametersTable>(fiberSection(), "parametersTable");
        QAbstractItemModel* parameters = table->model();
        QCOMPARE(second.wavelengths(), QList<int>({1310, 1550, 1625}));
        QCOMPARE(parameters->rowCount(table->rootIndex()), 3);
        QCOMPARE(parameters->headerData(0, Qt::Vertical).toString(), QStringLiteral(" 1310nm "));
        QCOMPARE(parameters->headerData(1, Qt::Vertical).toString(), QStringLiteral(" 1550nm "));
        QCOMPARE(parameters->headerData(2, Qt::Vertical).toString(), QStringLiteral(" 1625nm "));
        if (!wheel)
            m_ui->render(QStringLiteral("settings/fiber-picked"));
        // Column 0 holds the index of refraction with five decimals and column 1 the backscatter
        // with two. The second is compared by its start, because more text may follow the number.
        QCOMPARE(parameters->index(0, 0, table->rootIndex()).data().toString(),
                 QString::number(double(second.ior(1310)), 'f', 5));
        QVERIFY(parameters->index(1, 1, table->rootIndex())
                    .data()
                    .toString()
                    .startsWith(QString::number(double(second.backscatter(1550)), 'f', 2)));

        // Leaving the screen saves the applet's settings.
        root()->childScreen(QStringLiteral("main"))->showScreen();
        QCoreApplication::processEvents();
        {
            // Opened only after the main screen has been shown, because leaving the settings
            // screen is what writes the file. The values lie in a group named after the fibre
            // mode.
            Settings saved(m_settingsFile);
            QCOMPARE(saved.value(QStringLiteral("singlemode/fiber")).value<Fiber>(), second);
            QCOMPARE(saved.value(QStringLiteral("singlemode/helixFactor")).toFloat(), 0.0125f);
        }
        // A new applet on the same settings takes both up again.
        Tessary::OtdrAppletFactory again;
        QVERIFY(again.create(Settings(m_settingsFile)));
        auto* restored = qobject_cast<OtdrApplet*>(again.applet());
        QVERIFY(restored);
        // This second applet is never installed in the application, so restore() is called by hand
        // to make it read the file.
        QVERIFY(restored->restore());
        QCOMPARE(restored->fiber(), second);
        QCOMPARE(restored->helixFactor(), 0.0125f);
    }

    // The fibres a fresh instrument tests with are those of the shipped
    // lists: the fibre field names them and the table shows their values.
    void shippedDefaultFibersAreListed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<float>("core");
        QTest::newRow("single-mode") << int(Singlemode) << "SMF-28e" << "Corning" << 9.0f;
        // The manufacturer is empty for this fibre and still has to match the list's entry
        // exactly.
        QTest::newRow("multi-mode") << int(Multimode) << "Other" << "" << 50.0f;
    }
    void shippedDefaultFibersAreListed()
    {
        QFETCH(int, mode);
        QFETCH(QString, type);
        QFETCH(QString, manufacturer);
        QFETCH(float, core);
        const Fiber shipped(FiberMode(mode), type, manufacturer, core, 125.0f);
        FiberListModel* list = mode == Singlemode ? m_system->singlemodeFibers() : m_system->multimodeFibers();
        // The fibre looked up has no wavelengths set, while the entry found has two. A match
        // therefore rests on mode, names and diameters, not on the optical values.
        const QModelIndex listed = list->indexOf(shipped);
        QVERIFY(listed.isValid());
        QCOMPARE(list->at(listed).wavelengths().size(), 2);
        // The rest goes through the applet's fibre section, which serves the one installed mode,
        // so the multi-mode row ends with the check of the list.
        if (mode != Singlemode)
            return;
        applet()->setFiber(shipped);
        screen()->showScreen();
        QCoreApplication::processEvents();
        fiberSection()->refresh();
        auto* fiberView = field<Tessary::FiberLineView>(fiberSection(), "fiberView");
        QCOMPARE(fiberView->currentIndex().row(), listed.row());
        QCOMPARE(fiberView->currentIndex().data(FiberListModel::FiberDisplayRole).toString(), QStringLiteral("SMF-28e Corning 9/125\u00B5m"));
        auto* table = field<Tessary::FiberParametersTable>(fiberSection(), "parametersTable");
        QCOMPARE(table->model()->rowCount(table->rootIndex()), 2);
        // Row 1 is the second wavelength and column 0 the index of refraction; the trailing zero
        // comes from the fixed five decimals.
        QCOMPARE(table->model()->index(1, 0, table->rootIndex()).data().toString(), QStringLiteral("1.46820"));
        m_ui->render(QStringLiteral("settings/fiber-shipped"));
        root()->childScreen(QStringLiteral("main"))->showScreen();
        QCoreApplication::processEvents();
    }

    void leavingSavesUnedited()
    {
        screen()->showScreen();
        QCoreApplication::processEvents();
        // Another hand changes the file; the applet's own values come back
        // when the screen is left, though nothing was edited.
        {
            // The block closes the file object so that the foreign value is written before the
            // screen is left. 0.5 is far from the factor the applet holds, so the comparison at
            // the end fails if leaving did not save.
            QSettings file(m_settingsFile, QSettings::IniFormat);
            file.setValue(QStringLiteral("singlemode/helixFactor"), 0.5);
        }
        root()->childScreen(QStringLiteral("main"))->showScreen();
        QCoreApplication::processEvents();
        // A new object, opened after leaving, so that it reads what the applet has just saved.
        QSettings file(m_settingsFile, QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("singlemode/helixFactor")).toFloat(), applet()->helixFactor());
    }

    // Left while its values cannot be written, the screen says so in a box
    // with the reason, as the system settings do, once it has been left.
    void leavingWithAFailedSaveSaysWhy()
    {
        screen()->showScreen();
        QCoreApplication::processEvents();
        // Gives the applet a value that differs from the saved one, so there is something to lose
        // when the save fails.
        applet()->setHelixFactor(applet()->helixFactor() + 0.001f);
        // The folder is protected, not just the file, and only while this object lives; it has to
        // stay in scope until the box has been answered.
        Corvane::Test::ReadOnlyFolder readOnly(QFileInfo(m_settingsFile).absolutePath());
        // If the folder stays writable the save succeeds and no box comes, so the test would wait
        // in vain.
        if (!readOnly.isActive())
            QSKIP("this file system cannot make a folder read-only");
        QString message;
        bool answered = false;
        const int waited = m_ui->answerDialogs(
            [&] {
                // showScreen() returns before the box is there, so the events must be kept running
                // until it has been answered and closed. The result is 0 when that happens and 1
                // after 30 seconds without it.
                root()->childScreen(QStringLiteral("main"))->showScreen();
                // The box comes once the screen has been left.
                return QTest::qWaitFor([&] { return answered && !m_ui->topDialog(); }, 30000) ? 0 : 1;
            },
            {{QString(), [&](AbstractDialog* box) {
                  // Any other kind of dialog is still answered, but leaves the message empty. It
                  // then splits into one line instead of three, and the check below fails instead
                  // of the test hanging.
                  if (auto* shown = qobject_cast<Tessary::MessageBox*>(box))
                      message = shown->messageWidget()->text();
                  m_ui->render(QStringLiteral("settings/save-failure"));
                  answered = true;
                  m_ui->press(Qt::Key_F1);
              }}});
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(waited, 0);
        // Exactly one box: a second one would mean that the same failure was reported twice.
        QCOMPARE(m_ui->answeredSteps(), 1);
        const QStringList lines = message.split(QLatin1Char('\n'));
        // The box has a heading, the reason and a note. The reason must be the text the applet
        // keeps, and must not be empty, or two empty strings would pass as equal.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(), QStringLiteral("Failed To Save Settings"));
        QCOMPARE(lines.at(1), applet()->settingsSaveFailure());
        QVERIFY(!lines.at(1).isEmpty());
        QCOMPARE(lines.last(), QStringLiteral("The values are kept for another try."));
    }
};

TESSARY_UI_TEST_MAIN(TestOtdrSettings)

#include "tst_otdrsettings.moc"

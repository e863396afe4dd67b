/*
 * Shows the two OTDR settings sections one at a time in a stacked widget and saves the applet's
 * settings when the user leaves. setup() joins the sections, soft keys and distance units; the
 * screen's later hooks mostly pass straight on to the widget, which passes them to its sections.
 * The soft keys only change the widget's page, and the page change itself does the section
 * hand-over. The screen and both sections reach the settings through the applet, which may be
 * absent.
 */
#include "tessary/plugins/otdrapplet/OtdrSettingsScreen.h"

#include "tessary/plugins/otdrapplet/EventSection.h"
#include "tessary/plugins/otdrapplet/FiberSection.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsWidget.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/dialog/MessageBox.h"

#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/screen/DialogCover.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace Tessary {

OtdrSettingsScreen::OtdrSettingsScreen(const QString& name, OtdrScreen* parent)
    : OtdrScreen(name, parent, SettingsRole)
    , m_widget(new OtdrSettingsWidget(this))
    , m_fiberSection(new FiberSection(this))
    , m_eventSection(new EventSection(this))
{
}

OtdrSettingsScreen::~OtdrSettingsScreen() = default;

void OtdrSettingsScreen::setup()
{
    OtdrScreen::setup();
    setTitle(QStringLiteral("OTDR Settings"));
    setIconText(QStringLiteral("OTDR Settings"));
    // The widget takes the plain title now, before its updateTitle() writes "OTDR Settings - " and
    // the section name into the screen's title. Read after that, title() would carry a section
    // name into the prefix.
    m_widget->setTitle(title());
    // The order counts: the first section added is page 0, which the widget's setup() makes
    // current. On a repeated setup() both calls change nothing.
    m_widget->addSection(m_fiberSection);
    m_widget->addSection(m_eventSection);
    // The layout and keys are made once: the screen may be installed again
    // after an uninstall.
    if (!layout()) {
        // Constructed on the screen, the layout becomes layout(), which is what makes the test
        // above fail next time.
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_widget);

        Corvane::ActionTable* keys = actions(0);
        keys->add(QStringLiteral("Fiber"), this, SLOT(onFiberSection()));
        keys->add(QStringLiteral("Event"), this, SLOT(onEventSection()));
        if (Corvane::Navigator* focus = navigator())
            focus->assignFinder(Corvane::Navigator::Down, Corvane::Navigator::WideFinderIndex);
    }

    Corvane::OtdrApplet* otdr = applet();
    // Set ahead of the widget's setup(), so the event section has its qualifier, or null without
    // an applet, when its own setup() runs.
    m_eventSection->setEventQualifier(otdr ? otdr->eventQualifier() : nullptr);
    m_widget->setup();

    auto* application = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    if (Corvane::CorvaneSystemApplet* system = application ? application->systemApplet() : nullptr) {
        connect(system, SIGNAL(distanceUnitsChanged(QString)), m_fiberSection, SLOT(setDistanceUnits(QString)),
                Qt::UniqueConnection);
        // The signal reports later changes only, so the units in force now are passed on by hand.
        m_fiberSection->setDistanceUnits(system->distanceUnits());
    }
}

void OtdrSettingsScreen::teardown()
{
    m_widget->teardown();
    OtdrScreen::teardown();
}

void OtdrSettingsScreen::activate()
{
    m_widget->activate();
}

void OtdrSettingsScreen::deactivate()
{
    // The shown section is deactivated before save(), so whatever it does on leaving is done by
    // then.
    m_widget->deactivate();
    // A dialog opening over the screen (a field's editor) does not leave it:
    // the save waits until the user does.
    if (Corvane::isCoveredByOpeningDialog(this))
        return;
    Corvane::OtdrApplet* otdr = applet();
    if (!otdr || otdr->save())
        return;
    // The values stay in the applet for the next save; the box is shown once
    // the screen has been left, and stays until a key answers it.
    const QString reason = otdr->settingsSaveFailure();
    CLOG(ERROR, "applet-otdr") << "FAILED to save the OTDR settings on leaving the screen"
                               << qUtf8Printable(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    // The zero timer opens the box from the event loop, after deactivate() has returned. The
    // reason is captured by value because the local is gone by then, and with the screen as
    // context the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [reason] {
        MessageBox::critical(QStringLiteral("Failed To Save Settings\n")
                                 + (reason.isEmpty() ? QString() : reason + QLatin1Char('\n'))
                                 + QStringLiteral("The values are kept for another try."),
                             Dialog::Okay, QString());
    });
}

void OtdrSettingsScreen::refresh()
{
    // The qualifier is fetched again before the sections refresh, so the event section does not
    // reload against an earlier one.
    Corvane::OtdrApplet* otdr = applet();
    m_eventSection->setEventQualifier(otdr ? otdr->eventQualifier() : nullptr);
    m_widget->refresh();
}

void OtdrSettingsScreen::onFiberSection()
{
    // Goes through the layout's currentChanged signal to the widget's handler; the key of the
    // section already shown therefore does nothing.
    m_widget->setCurrentSection(m_fiberSection);
}

void OtdrSettingsScreen::onEventSection()
{
    m_widget->setCurrentSection(m_eventSection);
}

} // namespace Tessary

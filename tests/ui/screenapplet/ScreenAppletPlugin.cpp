// An applet plug-in with a product UI root and a small screen tree, for the
// tests of screens, the UI controller and dialogs. Built twice: with
// SCREENAPPLET_SYSTEM as the system applet (root "system" with "mainmenu",
// the home screen, and "settings"), otherwise as an ordinary applet (root
// named after the applet with "main", "second" and "settings").
//
// Every screen shows its title in a label and a line edit, fills the six soft
// keys with "<screen> 1" to "<screen> 6" and hard key 0 with "<screen> key";
// each press appends the action's text to the applet property "pressed".
//
// The tests steer through properties: applet refuseOpen, refuseClose (the
// applet's own open and close answer false); screen refuse (about-to events
// reaching the screen are refused), events (the numbers of the framework
// events the screen accepted), activations (how often activate() ran).

#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/TessaryUi.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/AppletEvents.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

class TestScreen : public Tessary::Screen
{
    Q_OBJECT
    Q_PROPERTY(bool refuse MEMBER m_refuse)
    Q_PROPERTY(QVariantList events MEMBER m_events)
    Q_PROPERTY(int activations MEMBER m_activations)

public:
    using Screen::Screen;

protected:
    // Built once: a screen may be installed again after an uninstall.
    void setup() override
    {
        if (m_built)
            return;
        m_built = true;
        const QString label = name().left(1).toUpper() + name().mid(1);
        setTitle(applet()->name() + QLatin1Char(' ') + label);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Tessary::TessaryUi::createLabel(title(), this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit"));
        edit->setText(path());
        layout->addWidget(edit);
        layout->addStretch();
        for (int i = 1; i <= 6; ++i)
            addAction(actions(SoftKeyTable), label + QLatin1Char(' ') + QString::number(i));
        auto* key = new QAction(label + QStringLiteral(" key"), this);
        connect(key, &QAction::triggered, this, [this, key] { record(key->text()); });
        setHardKey(0, key);
    }
    void teardown() override {}
    void activate() override { ++m_activations; }

    bool event(QEvent* event) override
    {
        const int type = event->type();
        if (type >= Corvane::CorvaneEvent::AppletAboutToOpen && type <= Corvane::CorvaneEvent::AppletRestore) {
            m_events.append(type);
            auto* veto = dynamic_cast<Corvane::AppletVetoEvent*>(event);
            if (veto && m_refuse)
                veto->setAllowed(false);
            event->accept();
        }
        return Screen::event(event);
    }

private:
    void addAction(Corvane::ActionTable* table, const QString& text)
    {
        QAction* action = table->add(text);
        connect(action, &QAction::triggered, this, [this, text] { record(text); });
    }
    void record(const QString& text)
    {
        QStringList pressed = applet()->property("pressed").toStringList();
        pressed.append(text);
        applet()->setProperty("pressed", pressed);
    }

    bool m_built = false;
    bool m_refuse = false;
    QVariantList m_events;
    int m_activations = 0;
};

#ifdef SCREENAPPLET_SYSTEM
using AppletBase = Corvane::CorvaneSystemApplet;
#else
using AppletBase = Corvane::AbstractApplet;
#endif

class ScreenApplet : public AppletBase
{
    Q_OBJECT
    Q_PROPERTY(bool refuseOpen MEMBER m_refuseOpen)
    Q_PROPERTY(bool refuseClose MEMBER m_refuseClose)

public:
    explicit ScreenApplet(const Corvane::Settings& settings) : AppletBase(settings)
    {
        auto* root = new TestScreen(name(), this, settings, Corvane::AbstractScreen::AppletRootRole);
#ifdef SCREENAPPLET_SYSTEM
        new TestScreen(QStringLiteral("mainmenu"), root,
                       Corvane::AbstractScreen::MainRole | Corvane::AbstractScreen::HomeRole);
#else
        new TestScreen(QStringLiteral("main"), root, Corvane::AbstractScreen::MainRole);
        new TestScreen(QStringLiteral("second"), root, 0);
#endif
        auto* settingsScreen = new TestScreen(QStringLiteral("settings"), root, Corvane::AbstractScreen::SettingsRole);
        root->addRelated(Corvane::AbstractScreen::SettingsRole, settingsScreen);
        new Tessary::TessaryUi(this, root);
    }

protected:
    void setup() override {}
    void teardown() override {}
    bool openApplet() override { return !m_refuseOpen; }
    bool closeApplet() override { return !m_refuseClose; }

private:
    bool m_refuseOpen = false;
    bool m_refuseClose = false;
};

} // namespace

class ScreenAppletFactory : public QObject, public Corvane::IAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)

public:
    ~ScreenAppletFactory() override { delete m_applet; }

    bool create(const Corvane::Settings& settings) override
    {
        m_settings = settings;
        if (!m_applet)
            m_applet = new ScreenApplet(settings);
        return true;
    }
    void destroy() override { delete m_applet; }
    Corvane::Settings settings() const override { return m_settings; }
    Corvane::AbstractApplet* applet() const override { return m_applet; }

private:
    Corvane::Settings m_settings;
    QPointer<ScreenApplet> m_applet;
};

#include "ScreenAppletPlugin.moc"

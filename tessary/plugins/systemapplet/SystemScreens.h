#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"
#include "tessary/lib/ui/Screen.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"

namespace Corvane {
class GridMenu;
class MainMenuButton;
} // namespace Corvane

namespace Tessary {

class SystemAppletModel;
class SystemFileManagerScreen;
class SystemMainScreen;
class SystemSettingsScreen;

/**
 * Base of the system applet's screens: the applet's root screen makes the
 * model the system screens share, its children take their parent's.
 */
class SYSTEMAPPLET_EXPORT SystemScreen : public Screen
{
    Q_OBJECT

public:
    SystemScreen(const QString& name, Corvane::AbstractApplet* applet, const Corvane::Settings& settings, int roles);
    SystemScreen(const QString& name, SystemScreen* parent, int roles);
    ~SystemScreen() override;

    /// The screen's applet as the system applet (null for any other).
    Corvane::CorvaneSystemApplet* applet() const override;
    SystemAppletModel* model() const { return m_model; }

private:
    SystemAppletModel* m_model;
};

/**
 * The system applet's root screen, named after the applet ("/system"),
 * with the home menu "mainmenu", the "fileManager" and the "settings".
 * Its settings are the UI settings; the system settings are the settings
 * screen of every screen that has none of its own.
 */
class SYSTEMAPPLET_EXPORT SystemRootScreen : public SystemScreen
{
    Q_OBJECT

public:
    SystemRootScreen(Corvane::AbstractApplet* applet, const Corvane::Settings& uiSettings);
    ~SystemRootScreen() override;

    SystemMainScreen* mainScreen() const { return m_mainScreen; }
    SystemFileManagerScreen* fileManagerScreen() const { return m_fileManagerScreen; }
    SystemSettingsScreen* settingsScreen() const { return m_settingsScreen; }

protected:
    void setup() override;
    void teardown() override {}
    void activate() override {}
    void deactivate() override {}
    void refresh() override {}

private:
    SystemMainScreen* m_mainScreen;
    SystemFileManagerScreen* m_fileManagerScreen;
    SystemSettingsScreen* m_settingsScreen;
};

/**
 * The instrument's home screen: one button for every main screen of the
 * whole screen tree, in applet install order, kept in step with screens
 * installed and uninstalled anywhere. No title and no soft keys.
 */
class SYSTEMAPPLET_EXPORT SystemMainScreen : public SystemScreen
{
    Q_OBJECT

public:
    SystemMainScreen(const QString& name, SystemScreen* parent);
    ~SystemMainScreen() override;

    Corvane::GridMenu* grid() const { return m_grid; }
    /// The first button switching to @p screen, or null.
    Corvane::MainMenuButton* buttonForScreen(Corvane::AbstractScreen* screen) const;
    static Corvane::AbstractScreen* screenForButton(Corvane::MainMenuButton* button);

public slots:
    void clear();
    void insert(const QString& path);
    void remove(const QString& path);
    void rebuild();

protected:
    void setup() override;
    void teardown() override {}
    void activate() override;
    void refresh() override {}

private:
    void addButton(Corvane::AbstractScreen* screen);
    void addMenuButtonsRecursively(Corvane::AbstractScreen* screen);
    void sortMenu();
    void quickSort(int low, int high);

    Corvane::GridMenu* m_grid;
};

} // namespace Tessary

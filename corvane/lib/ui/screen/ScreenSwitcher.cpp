/*
 * Mirrors one screen's state into an action and sends the trigger back as showScreen(). The
 * constructor wires the screen's change signals to one slot per property, then refresh() copies
 * the starting state, which no signal reports. The screen is held by a QPointer, so its deletion
 * turns refresh() into a no-op.
 */
#include "corvane/lib/ui/screen/ScreenSwitcher.h"

#include "corvane/lib/ui/screen/AbstractScreen.h"

namespace Corvane {

ScreenSwitcher::ScreenSwitcher(AbstractScreen* screen, QObject* parent)
    : QAction(parent), m_screen(screen)
{
    if (!screen)
        return;
    connect(screen, SIGNAL(titleChanged(QString)), this, SLOT(refreshTitle(QString)));
    connect(screen, SIGNAL(iconChanged(QIcon)), this, SLOT(refreshIcon(QIcon)));
    connect(screen, SIGNAL(iconTextChanged(QString)), this, SLOT(refreshIconText(QString)));
    connect(screen, SIGNAL(enabledChanged(bool)), this, SLOT(refreshEnabled(bool)));
    connect(screen, SIGNAL(activatedChanged(bool)), this, SLOT(refreshActivated(bool)));
    connect(this, SIGNAL(triggered()), screen, SLOT(showScreen()));
    refresh();
}

ScreenSwitcher::~ScreenSwitcher() = default;

AbstractScreen* ScreenSwitcher::screen() const
{
    return m_screen;
}

void ScreenSwitcher::refresh()
{
    if (!m_screen)
        return;
    setText(m_screen->title());
    setIcon(m_screen->icon());
    setIconText(m_screen->iconText());
    setEnabled(m_screen->isEnabled());
    // During construction this virtual call reaches the empty base hook, so an override first runs
    // on a later refresh() or activation change.
    refreshActivated(m_screen->isActivated());
}

void ScreenSwitcher::refreshActivated(bool) {}

void ScreenSwitcher::refreshTitle(const QString& title)
{
    setText(title);
}

void ScreenSwitcher::refreshIcon(const QIcon& icon)
{
    setIcon(icon);
}

void ScreenSwitcher::refreshIconText(const QString& text)
{
    setIconText(text);
}

void ScreenSwitcher::refreshEnabled(bool enabled)
{
    setEnabled(enabled);
}

} // namespace Corvane

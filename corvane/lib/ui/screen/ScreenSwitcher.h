#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAction>
#include <QPointer>

namespace Corvane {

class AbstractScreen;

/**
 * An action that stands for one screen: it carries the screen's title,
 * icon and icon text, is enabled while the screen is, and shows the screen
 * when triggered. Once the screen is gone it keeps its last state and does
 * nothing.
 */
class CORVANE_EXPORT ScreenSwitcher : public QAction
{
    Q_OBJECT

public:
    ScreenSwitcher(AbstractScreen* screen, QObject* parent = nullptr);
    ~ScreenSwitcher() override;

    AbstractScreen* screen() const;

public slots:
    /// Copies the screen's whole state into the action.
    void refresh();

protected slots:
    /// Called with the screen's activation; a hook for switchers that mark
    /// the shown screen.
    virtual void refreshActivated(bool activated);

private slots:
    void refreshTitle(const QString& title);
    void refreshIcon(const QIcon& icon);
    void refreshIconText(const QString& text);
    void refreshEnabled(bool enabled);

private:
    QPointer<AbstractScreen> m_screen;
};

} // namespace Corvane

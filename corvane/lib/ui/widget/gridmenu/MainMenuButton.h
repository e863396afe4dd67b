#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>

namespace Corvane {

/**
 * A large flat button of the home menu bound to an action (not owned): it
 * shows the action's icon above its icon text, follows its enabled state,
 * and triggers it when clicked or when Return is pressed on it.
 */
class CORVANE_EXPORT MainMenuButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MainMenuButton(QWidget* parent = nullptr);
    MainMenuButton(QAction* action, QWidget* parent = nullptr);
    ~MainMenuButton() override;

    QAction* action() const { return m_action; }
    void setAction(QAction* action);

    QSize sizeHint() const override;

public slots:
    /// Copies the action's icon, icon text (or text) and enabled state.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QAction> m_action;
};

} // namespace Corvane

#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QIcon>
#include <QPen>
#include <QPointer>
#include <QPushButton>

class QAction;

namespace Corvane {

class MenuBar;

/**
 * One soft key, kept in step with the QAction it shows: the action's text
 * (or icon text) as the command on the first line, its status tip as the
 * value on a second line in the value pen, and its icon, as the bar's display
 * mode decides. Pressing the button emits the action's triggered() directly.
 */
class CORVANE_EXPORT MenuBarButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QPen valuePen READ valuePen WRITE setValuePen)
public:
    explicit MenuBarButton(MenuBar* bar);
    MenuBarButton(QAction* action, MenuBar* bar);
    ~MenuBarButton() override;

    void setAction(QAction* action);
    QAction* action() const;

    /// The action's status tip; empty without action.
    QString value() const;
    QString command() const;
    QIcon icon() const;
    bool isCheckable() const;
    bool isChecked() const;
    bool isSeperator() const;
    bool isIconVisible() const;
    bool isTextVisible() const;

    QPen valuePen() const;
    void setValuePen(const QPen& pen);

    QSize sizeHint() const override;

public slots:
    bool hasIcon() const;
    bool hasText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void syncWithAction();

private:
    MenuBar* m_bar;
    QPointer<QAction> m_action;
    QString m_command;
    QPen m_valuePen;
};

} // namespace Corvane

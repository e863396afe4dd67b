/*
 * Wraps a web view in a dialog and gives it soft keys. Addresses and HTML pass straight through to
 * the view or its page, which keep the browsing state; setup() adds the layout and the actions,
 * and each finished load makes updateBackAndForward() read the view's history again.
 */
#include "tessary/app/HelpDialog.h"

#include "tessary/app/HelpView.h"

#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebPage>

namespace Tessary {

// The view exists from construction, so the home, an address or HTML can be set before setup()
// puts it into a layout.
HelpDialog::HelpDialog()
    : Dialog(Cancel)
    , m_view(new HelpView(this))
{
    setObjectName(QStringLiteral("helpDialog"));
    setTitle(QStringLiteral("Help"));
}

HelpDialog::~HelpDialog() = default;

QWebPage* HelpDialog::page() const
{
    return m_view->page();
}

void HelpDialog::setHome(const QUrl& home)
{
    m_view->setHome(home);
}

QUrl HelpDialog::home() const
{
    return m_view->home();
}

void HelpDialog::setCurrent(const QUrl& url)
{
    m_view->setUrl(url);
}

void HelpDialog::setHtml(const QString& html)
{
    page()->mainFrame()->setHtml(html, QUrl());
}

QUrl HelpDialog::current() const
{
    return page()->mainFrame()->url();
}

void HelpDialog::setup()
{
    // The layout and the actions below are each made only when missing, so a repeated setup() adds
    // no second set.
    Dialog::setup();
    if (!layout()) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(m_view);
        // The arrows and the wheel are the page's own: they scroll it and
        // step between its links rather than leave the only control.
        if (Corvane::Navigator* focus = navigator()) {
            focus->setKeyPressPolicies(m_view, 1, 1, 1, 1);
            focus->setWheelPolicies(m_view, 1, 1, 1, 1);
        }
    }
    if (!m_homeAction) {
        Corvane::ActionTable* table = actions(0);
        m_homeAction = table->add(QStringLiteral("Home"), m_view, SLOT(loadHome()));
        m_backAction = table->add(QStringLiteral("Back"), QIcon::fromTheme(QStringLiteral("go-previous")), m_view,
                                  SLOT(back()));
        m_forwardAction = table->add(QStringLiteral("Forward"), QIcon::fromTheme(QStringLiteral("go-next")), m_view,
                                     SLOT(forward()));
        connect(m_view, SIGNAL(loadFinished(bool)), this, SLOT(updateBackAndForward()));
        // Called once directly, since the keys would otherwise keep their initial state until the
        // next load finishes.
        updateBackAndForward();
    }
}

void HelpDialog::updateBackAndForward()
{
    // As a public slot this may run before setup() has made the actions.
    if (m_backAction)
        m_backAction->setEnabled(m_view->history()->canGoBack());
    if (m_forwardAction)
        m_forwardAction->setEnabled(m_view->history()->canGoForward());
}

} // namespace Tessary

Tessary::Dialog* tessaryCreateHelpDialog()
{
    return new Tessary::HelpDialog;
}

#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/Dialog.h"

#include <QUrl>

class QAction;
class QWebPage;

namespace Tessary {

class HelpView;

/// The help browser as a dialog: the view with the soft keys Home, Back and
/// Forward; Back and Forward are enabled while the history allows them.
class HelpDialog : public Dialog
{
    Q_OBJECT

public:
    HelpDialog();
    ~HelpDialog() override;

    HelpView* view() const { return m_view; }
    QWebPage* page() const;
    void setHome(const QUrl& home);
    QUrl home() const;
    void setCurrent(const QUrl& url);
    QUrl current() const;

    QAction* homeAction() const { return m_homeAction; }
    QAction* backAction() const { return m_backAction; }
    QAction* forwardAction() const { return m_forwardAction; }

public slots:
    void updateBackAndForward();

protected:
    void setup() override;

private:
    HelpView* m_view;
    QAction* m_homeAction = nullptr;
    QAction* m_backAction = nullptr;
    QAction* m_forwardAction = nullptr;
};

} // namespace Tessary

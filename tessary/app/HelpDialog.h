#pragma once
// Thread: GUI thread only.

#include "tessary/app/TessaryHelpExport.h"
#include "tessary/lib/ui/Dialog.h"

#include <QUrl>

class QAction;
class QWebPage;

namespace Tessary {

class HelpView;

/**
 * The help browser as a dialog: the view with the soft keys Home, Back and
 * Forward; Back and Forward are enabled while the history allows them.
 *
 * It lives in the help viewer library, which the program loads only when
 * help first opens: the help system makes it through
 * tessaryCreateHelpDialog() and reaches setHome(), setCurrent() and setHtml()
 * through the meta-object, so the program itself needs none of its code.
 */
class TESSARYHELP_EXPORT HelpDialog : public Dialog
{
    Q_OBJECT

public:
    HelpDialog();
    ~HelpDialog() override;

    HelpView* view() const { return m_view; }
    QWebPage* page() const;
    Q_INVOKABLE void setHome(const QUrl& home);
    QUrl home() const;
    Q_INVOKABLE void setCurrent(const QUrl& url);
    QUrl current() const;
    /// Shows @p html as the page's content, with an empty base URL.
    Q_INVOKABLE void setHtml(const QString& html);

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

/// The viewer library's one entry point: a new help dialog, owned by the caller.
/// It is typed as its base, the one class the program knows: the program calls
/// it through a pointer of exactly this type and never needs this class.
extern "C" TESSARYHELP_EXPORT Tessary::Dialog* tessaryCreateHelpDialog();

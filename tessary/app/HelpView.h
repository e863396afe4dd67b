#pragma once
// Thread: GUI thread only.

#include "tessary/app/TessaryHelpExport.h"

#include <QUrl>
#include <QWebView>

namespace Tessary {

/**
 * The browser of the help pages. A URL whose path ends in "#" and an anchor
 * name loads the file and then scrolls to that anchor and focuses its
 * named link. Left and Right move the focus between the page's links.
 */
class TESSARYHELP_EXPORT HelpView : public QWebView
{
    Q_OBJECT

public:
    explicit HelpView(QWidget* parent = nullptr);

    void setHome(const QUrl& home) { m_home = home; }
    QUrl home() const { return m_home; }
    /// Loads @p url; an anchor at the end of its path is scrolled to after loading.
    void setUrl(const QUrl& url);
    QString pendingAnchor() const { return m_pendingAnchor; }

public slots:
    void loadHome() { setUrl(home()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void scrollToAnchorAfterLoading(bool ok);

private:
    QUrl m_home;
    QString m_pendingAnchor;
};

} // namespace Tessary

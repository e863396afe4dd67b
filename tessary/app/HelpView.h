#pragma once
// Thread: GUI thread only.

#include "tessary/app/TessaryHelpExport.h"

#include <QUrl>
#include <QWebView>

namespace Tessary {

/**
 * The browser of the help pages. A URL whose path ends in "#" and an anchor
 * name loads the file and then scrolls to that anchor and focuses its
 * named link. Left and Right move the focus between the page's links; Up,
 * Down and the jog wheel scroll the page by lines (a wheel step away from
 * the user, a positive delta, scrolls down as it moves down a list).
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

    /// Pixels one Up, Down or wheel step scrolls.
    int scrollStep() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void scrollToAnchorAfterLoading(bool ok);

private:
    void scrollPage(int steps);

    QUrl m_home;
    QString m_pendingAnchor;
};

} // namespace Tessary

/*
 * Shows help pages and replaces the web view's keys and wheel with link stepping and line
 * scrolling. setUrl() splits an anchor off the path and remembers it until the load finishes,
 * since an anchor can be scrolled to only once its page is there.
 */
#include "tessary/app/HelpView.h"

#include "corvane/lib/ui/FocusFrame.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

namespace Tessary {

HelpView::HelpView(QWidget* parent)
    : QWebView(parent)
{
    connect(page(), SIGNAL(loadFinished(bool)), this, SLOT(scrollToAnchorAfterLoading(bool)));
}

void HelpView::setUrl(const QUrl& url)
{
    QUrl target = url;
    const QString path = url.path();
    // A "#" inside the path, not a real fragment: "/h/a.html#keys" loads "/h/a.html" with "keys"
    // pending. A real fragment is not part of path() and stays in the URL.
    const int hash = path.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0) {
        m_pendingAnchor = path.mid(hash + 1);
        target.setPath(path.left(hash));
    } else {
        m_pendingAnchor.clear();
    }
    load(target);
}

void HelpView::scrollToAnchorAfterLoading(bool ok)
{
    if (ok && !m_pendingAnchor.isEmpty()) {
        QWebFrame* frame = page()->currentFrame();
        frame->scrollToAnchor(m_pendingAnchor);
        // The name goes into the selector quoted, so no character of it
        // can change what the selector matches.
        QString name = m_pendingAnchor;
        // Backslashes are doubled first; the other way round, those added before quotes would be
        // doubled as well.
        name.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        QWebElement anchor = frame->findFirstElement(QStringLiteral("a[name=\"%1\"]").arg(name));
        if (!anchor.isNull())
            anchor.setFocus();
    }
    // Cleared after a failed load too, so a later page does not jump to an old anchor.
    m_pendingAnchor.clear();
}

void HelpView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        focusNextPrevChild(false);
        event->accept();
        return;
    case Qt::Key_Right:
        focusNextPrevChild(true);
        event->accept();
        return;
    case Qt::Key_Up:
        scrollPage(-1);
        event->accept();
        return;
    case Qt::Key_Down:
        scrollPage(1);
        event->accept();
        return;
    default:
        QWebView::keyPressEvent(event);
    }
}

int HelpView::scrollStep() const
{
    return 3 * fontMetrics().lineSpacing();
}

void HelpView::scrollPage(int steps)
{
    if (QWebFrame* frame = page()->mainFrame())
        frame->scroll(0, steps * scrollStep());
}

// The jog wheel's steps carry Shift, Control and Alt, which the web view
// would take for sideways scrolling or zooming: a step scrolls the page.
void HelpView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A delta of 240 gives 2 steps, while a small one such as 30 or -30 still gives 1 or -1.
    const int steps = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : (delta < 0 ? -1 : 0));
    scrollPage(steps);
    event->accept();
}

void HelpView::paintEvent(QPaintEvent* event)
{
    // The page is painted first, so the frame lies on top of it.
    QWebView::paintEvent(event);
    QPainter painter(this);
    Corvane::drawFocusFrame(&painter, this);
}

} // namespace Tessary

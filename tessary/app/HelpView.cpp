#include "tessary/app/HelpView.h"

#include <QKeyEvent>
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
        name.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        QWebElement anchor = frame->findFirstElement(QStringLiteral("a[name=\"%1\"]").arg(name));
        if (!anchor.isNull())
            anchor.setFocus();
    }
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
    default:
        QWebView::keyPressEvent(event);
    }
}

} // namespace Tessary

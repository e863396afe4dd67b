#include "tessary/app/DeferredPolish.h"

#include <QEvent>
#include <QWidget>

namespace Tessary {

DeferredPolish::DeferredPolish(QObject* parent)
    : QObject(parent)
{
}

bool DeferredPolish::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::PolishRequest || !watched->isWidgetType())
        return false;
    // Dropped, the widget is polished when it is shown or asked for its
    // style; in a shown window that is now.
    return !static_cast<QWidget*>(watched)->window()->isVisible();
}

} // namespace Tessary

#include "StyleSheetAdapter.h"

#include "StyleSheetFontFactory.h"
#include "StyleSheetPenFactory.h"

#include <QEvent>
#include <QStyle>
#include <QVector>

#include <utility>

namespace Corvane {

namespace {

const char* const adapterProperty = "styleSheetAdapter";

void registerPointerType()
{
    static const int id = qRegisterMetaType<StyleSheetAdapter*>("Corvane::StyleSheetAdapter*");
    Q_UNUSED(id)
}

// The open re-polish batches and the adapters they hold back, in the order
// they first asked.
int s_batchDepth = 0;
QVector<QPointer<StyleSheetAdapter>>& heldAdapters()
{
    static QVector<QPointer<StyleSheetAdapter>> held;
    return held;
}

} // namespace

StyleSheetAdapter::StyleSheetAdapter(QWidget* parent)
    : QWidget(parent)
{
    setUp();
    setFixedSize(0, 0);
    QWidget::setVisible(false);
}

StyleSheetAdapter::StyleSheetAdapter(QObject* target, QWidget* parent)
    : QWidget(parent)
{
    setUp();
    resize(0, 0);
    QWidget::setVisible(false);
    setObject(target);
}

StyleSheetAdapter::~StyleSheetAdapter()
{
    if (m_target && adapterOf(m_target) == this)
        m_target->setProperty(adapterProperty, 0);
}

void StyleSheetAdapter::setUp()
{
    registerPointerType();
    setAttribute(Qt::WA_AcceptDrops, false);
    setAttribute(Qt::WA_DontShowOnScreen, true);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_StaticContents, true);
    setFocusPolicy(Qt::NoFocus);
}

void StyleSheetAdapter::setObject(QObject* target)
{
    if (target == m_target)
        return;
    registerPointerType();
    if (m_target) {
        disconnect(m_target, nullptr, this, nullptr);
        setObjectName(QString());
        m_target->setProperty(adapterProperty, 0);
    }
    m_target = target;
    if (target) {
        connect(target, SIGNAL(destroyed()), this, SLOT(deleteLater()));
        setObjectName(target->objectName());
        target->setProperty(adapterProperty, QVariant::fromValue(this));
    }
    repolish();
}

QObject* StyleSheetAdapter::object() const
{
    return m_target;
}

StyleSheetAdapter* StyleSheetAdapter::adapterOf(const QObject* target)
{
    if (!target)
        return nullptr;
    return target->property(adapterProperty).value<StyleSheetAdapter*>();
}

void StyleSheetAdapter::setPropertyFromStyleSheet(const char* name, const QVariant& value)
{
    if (!m_target)
        return;
    const QStringList list = value.toStringList();
    if (PrivateStyleSheetAdapter::StyleSheetPenFactory::isPenConstructor(list))
        m_target->setProperty(name, PrivateStyleSheetAdapter::StyleSheetPenFactory::create(list));
    else if (PrivateStyleSheetAdapter::StyleSheetFontFactory::isFontConstructor(list))
        m_target->setProperty(name, PrivateStyleSheetAdapter::StyleSheetFontFactory::create(list));
    else
        m_target->setProperty(name, value);
}

void StyleSheetAdapter::setVisible(bool visible)
{
    if (m_target)
        m_target->setProperty("visible", visible);
}

StyleSheetAdapter::RepolishBatch::RepolishBatch()
{
    ++s_batchDepth;
}

StyleSheetAdapter::RepolishBatch::~RepolishBatch()
{
    if (--s_batchDepth > 0)
        return;
    // A re-polish may bind or build further adapters; they are polished at
    // once, as no batch is open any more.
    const QVector<QPointer<StyleSheetAdapter>> held = std::exchange(heldAdapters(), {});
    for (const QPointer<StyleSheetAdapter>& adapter : held) {
        if (!adapter)
            continue;
        adapter->m_repolishHeld = false;
        adapter->polishNow();
    }
}

void StyleSheetAdapter::repolish()
{
    if (s_batchDepth > 0) {
        if (!m_repolishHeld) {
            m_repolishHeld = true;
            heldAdapters().append(this);
        }
        return;
    }
    polishNow();
}

void StyleSheetAdapter::polishNow()
{
    // Qt re-polishes on a change of the application style sheet only the
    // widgets it polished before: an adapter that never shows must count as
    // one, or it would keep the old sheet's values. Its first polish has
    // just evaluated the rules as they stand, so once is enough.
    if (!testAttribute(Qt::WA_WState_Polished)) {
        ensurePolished();
        return;
    }
    style()->unpolish(this);
    style()->polish(this);
}

bool StyleSheetAdapter::event(QEvent* event)
{
    return QWidget::event(event);
}

void StyleSheetAdapter::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && m_target)
        m_target->setProperty("enabled", isEnabled());
}

} // namespace Corvane

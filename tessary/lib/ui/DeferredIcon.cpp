/*
 * Wraps a callable in an icon engine, so that the real icon is built on first use. Painting, size
 * queries, additions and the handled hooks go through one accessor, which runs the callable once,
 * keeps the result and forwards to it.
 */
#include "tessary/lib/ui/DeferredIcon.h"

#include <QIconEngine>

#include <utility>

namespace Tessary {

namespace {

class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    // The accessor builds the icon before adding to it; an addition stored earlier would be
    // overwritten when the callable's result is assigned.
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }

    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }

    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

    // A copy made before the icon is shares nothing with this one: each
    // makes its own when first used.
    QIconEngine* clone() const override
    {
        // Once the icon is made, the copy receives both it and the flag, so it does not run the
        // callable again.
        auto* copy = new DeferredIconEngine(m_make);
        copy->m_icon = m_icon;
        copy->m_made = m_made;
        return copy;
    }

    // Even a null check builds the icon, since only the result can tell.
    void virtual_hook(int id, void* data) override
    {
        switch (id) {
        case AvailableSizesHook: {
            auto* sizes = static_cast<AvailableSizesArgument*>(data);
            sizes->sizes = icon().availableSizes(sizes->mode, sizes->state);
            break;
        }
        case IconNameHook:
            *static_cast<QString*>(data) = icon().name();
            break;
        case IsNullHook:
            *static_cast<bool*>(data) = icon().isNull();
            break;
        default:
            QIconEngine::virtual_hook(id, data);
            break;
        }
    }

private:
    QIcon& icon()
    {
        // A separate flag is needed because the callable may return a null icon, which must not
        // cause another run.
        if (!m_made) {
            m_icon = m_make();
            m_made = true;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    QIcon m_icon;
    bool m_made = false;
};

} // namespace

// The returned QIcon owns the engine. The callable must not be empty: std::function would throw at
// first use, not here.
QIcon deferredIcon(std::function<QIcon()> make)
{
    return QIcon(new DeferredIconEngine(std::move(make)));
}

} // namespace Tessary

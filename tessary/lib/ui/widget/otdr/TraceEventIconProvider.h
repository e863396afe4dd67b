#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/trace/TraceEventIconProvider.h"

#include <QIcon>
#include <QString>

namespace Tessary {

/**
 * The OTDR applet's event icons: one of five icons by the event's placement
 * and type (see createIcon()). Each icon is set by a name, which is looked up
 * in the application's icon theme first and as an image file second (a name
 * that is neither changes nothing), or directly as an icon. Every change
 * emits the icon's own signal and then invalidated(), so that the trace list
 * model redraws its event icons.
 *
 * The name properties read the icon's theme name: empty for an icon loaded
 * from a file or set directly without one.
 */
class TESSARY_EXPORT TraceEventIconProvider : public Corvane::AbstractTraceEventIconProvider
{
    Q_OBJECT
    Q_PROPERTY(QString reflectiveIconName READ reflectiveIconName WRITE setReflectiveIcon
                   NOTIFY reflectiveIconChanged)
    Q_PROPERTY(QString nonreflectiveIconName READ nonreflectiveIconName WRITE setNonreflectiveIcon
                   NOTIFY nonreflectiveIconChanged)
    Q_PROPERTY(QString macrobendIconName READ macrobendIconName WRITE setMacrobendIcon NOTIFY macrobendIconChanged)
    Q_PROPERTY(QString startOfFiberIconName READ startOfFiberIconName WRITE setStartOfFiberIcon
                   NOTIFY startOfFiberIconChanged)
    Q_PROPERTY(QString endOfFiberIconName READ endOfFiberIconName WRITE setEndOfFiberIcon
                   NOTIFY endOfFiberIconChanged)

public:
    /// Starts with the theme icons "otdr-event-reflective",
    /// "otdr-event-nonreflective", "otdr-event-macrobend",
    /// "otdr-event-startfiber" and "otdr-event-endfiber".
    explicit TraceEventIconProvider(QObject* parent = nullptr);
    ~TraceEventIconProvider() override;

    QIcon reflectiveIcon() const { return m_reflective; }
    QIcon nonreflectiveIcon() const { return m_nonreflective; }
    QIcon macrobendIcon() const { return m_macrobend; }
    QIcon startOfFiberIcon() const { return m_startOfFiber; }
    QIcon endOfFiberIcon() const { return m_endOfFiber; }

    QString reflectiveIconName() const { return m_reflective.name(); }
    QString nonreflectiveIconName() const { return m_nonreflective.name(); }
    QString macrobendIconName() const { return m_macrobend.name(); }
    QString startOfFiberIconName() const { return m_startOfFiber.name(); }
    QString endOfFiberIconName() const { return m_endOfFiber.name(); }

    /**
     * The icon of an event: none for a ghost; else the end-of-fibre icon at
     * the fibre's end, the start-of-fibre icon at its start, and the icon of
     * the type elsewhere (none for an invalid type). Cause and @p flag do not
     * matter.
     */
    QIcon createIcon(Corvane::TraceEvent::Type type, Corvane::TraceEvent::Placement placement,
                     Corvane::TraceEvent::Cause cause, Corvane::TraceEvent::Anomalies anomalies,
                     bool flag) const override;

public slots:
    void setReflectiveIcon(const QString& name);
    void setReflectiveIcon(const QIcon& icon);
    void setNonreflectiveIcon(const QString& name);
    void setNonreflectiveIcon(const QIcon& icon);
    void setMacrobendIcon(const QString& name);
    void setMacrobendIcon(const QIcon& icon);
    void setStartOfFiberIcon(const QString& name);
    void setStartOfFiberIcon(const QIcon& icon);
    void setEndOfFiberIcon(const QString& name);
    void setEndOfFiberIcon(const QIcon& icon);

signals:
    void reflectiveIconChanged(const QIcon& icon);
    void nonreflectiveIconChanged(const QIcon& icon);
    void macrobendIconChanged(const QIcon& icon);
    void startOfFiberIconChanged(const QIcon& icon);
    void endOfFiberIconChanged(const QIcon& icon);

private:
    using Setter = void (TraceEventIconProvider::*)(const QIcon&);
    using Notifier = void (TraceEventIconProvider::*)(const QIcon&);

    /// Sets the icon that @p name stands for, a theme icon first and an image
    /// file second; nothing when it names neither.
    void setByName(const QString& name, Setter setter);
    void assign(QIcon& icon, const QIcon& value, Notifier notify);

    QIcon m_reflective;
    QIcon m_nonreflective;
    QIcon m_macrobend;
    QIcon m_startOfFiber;
    QIcon m_endOfFiber;
    // Never set: ghost events show no icon.
    QIcon m_ghost;
};

/// Makes the OTDR applet's event icon providers.
class TESSARY_EXPORT TraceEventIconProviderFactory : public Corvane::AbstractTraceEventIconProviderFactory
{
    Q_OBJECT

public:
    explicit TraceEventIconProviderFactory(QObject* parent = nullptr);
    ~TraceEventIconProviderFactory() override;

    /// A new TraceEventIconProvider with @p parent as its QObject parent.
    Corvane::AbstractTraceEventIconProvider* create(QObject* parent) const override;
};

} // namespace Tessary

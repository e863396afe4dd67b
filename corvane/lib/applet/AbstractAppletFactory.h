#pragma once
// Thread: GUI thread (the host calls create and destroy inside a loader command).

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"

#include <QObject>
#include <QPointer>

namespace Corvane {

class AbstractApplet;

/**
 * Base of the factory of every applet plug-in (the plug-in's root object).
 * A plug-in's own factory only supplies buildApplet().
 *
 * - create() builds the applet once and keeps it as a child; later calls
 *   return true without building another while the applet exists.
 * - destroy() deletes the applet; without one it does nothing.
 * - An applet deleted elsewhere leaves the factory without applet.
 * - Deleting the factory destroys its applet.
 */
class CORVANE_EXPORT AbstractAppletFactory : public QObject, public IAppletFactory
{
    Q_OBJECT
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)

public:
    AbstractAppletFactory();
    ~AbstractAppletFactory() override;

    bool create(const Settings& settings) override;
    void destroy() override;
    AbstractApplet* applet() const override;
    /// The applet's settings; a default handle without applet.
    Settings settings() const override;

protected:
    /// A new applet built from @p settings, or null when it cannot be built.
    virtual AbstractApplet* buildApplet(const Settings& settings) = 0;

private:
    QPointer<AbstractApplet> m_applet;
};

} // namespace Corvane

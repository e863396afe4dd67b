#pragma once
// Thread: GUI thread (the host calls create and destroy inside a loader command).

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"

#include <QtPlugin>

namespace Corvane {

/**
 * The interface every applet and device plug-in's root object offers.
 *
 * Contract with the host:
 * - create() is called once per "load" request of the plug-in's load command,
 *   with the plug-in settings chosen by that command (the loader file's
 *   variables and "path" are copied into them first). It returns true when
 *   the product exists afterwards. It may be called again on the same
 *   factory when the plug-in is loaded again.
 * - destroy() is called once per "unload" request; it deletes the product
 *   and lets go of the settings. The library stays loaded after an unload,
 *   and the factory with it: settings it kept would be written to their
 *   file whenever the factory lets go of them later.
 * - The factory owns its product. The host never calls settings().
 */
class CORVANE_EXPORT IFactory
{
public:
    virtual ~IFactory() = default;

    /// Builds the product from @p settings; true on success.
    virtual bool create(const Settings& settings) = 0;
    /// Deletes the product.
    virtual void destroy() = 0;
    /// The settings the factory was created with.
    virtual Settings settings() const = 0;
};

} // namespace Corvane

#define CORVANE_IFACTORY_IID "com.vexo.IFactory"
Q_DECLARE_INTERFACE(Corvane::IFactory, "com.vexo.IFactory")

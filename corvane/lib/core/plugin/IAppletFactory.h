#pragma once
// Thread: GUI thread.

#include "corvane/lib/core/plugin/IFactory.h"

namespace Corvane {

class AbstractApplet;

/**
 * The factory of an applet plug-in. applet() is the applet built by
 * create(), null before; the factory keeps ownership. The applet install
 * passes ask for it after loading the plug-in by name.
 */
class CORVANE_EXPORT IAppletFactory : public IFactory
{
public:
    ~IAppletFactory() override = default;

    virtual AbstractApplet* applet() const = 0;
};

} // namespace Corvane

#define CORVANE_IAPPLETFACTORY_IID "com.vexo.IAppletFactory"
Q_DECLARE_INTERFACE(Corvane::IAppletFactory, "com.vexo.IAppletFactory")

#pragma once
// Thread: GUI thread. Interface declarations only; no objects live here.

#include "corvane/CorvaneExport.h"

#include <QLatin1Char>
#include <QString>

namespace Corvane {

/**
 * The base interface of every device: power steps, identity and error
 * state. Every device interface (the OTDR, power meter, light source, video
 * probe and visual fault locator interfaces) extends it through Extends<>, so
 * one device carries a single IDevice part however many interfaces it offers.
 *
 * Interfaces are never deleted through an interface pointer; the destructor
 * is protected for that reason.
 */
class CORVANE_EXPORT IDevice
{
public:
    enum State {
        Idle = 0,     ///< construction; a successful reset
        Awake = 1,    ///< a successful wakeup
        Asleep = 2,   ///< a successful sleep
        ShutDown = 3, ///< a successful shutdown
        Killed = 4,   ///< a successful kill; final
    };

    virtual bool reset() = 0;
    virtual bool sleep() = 0;
    virtual bool wakeup() = 0;
    virtual bool shutdown() = 0;
    virtual bool kill() = 0;
    virtual bool canSleep() const = 0;
    virtual bool isBusy(const QString& what) const = 0;
    virtual QString name() const = 0;
    virtual QString modelName() const = 0;
    virtual QString serialNumber() const = 0;
    virtual QString description() const = 0;
    virtual State state() const = 0;
    virtual int errorCode() const = 0;
    virtual QString errorString() const = 0;

protected:
    ~IDevice() = default;
};

/// Marks a class as implementing interface I (virtual base, so that all
/// interfaces of one device share one I part).
template<class I>
class Implements : public virtual I
{
protected:
    ~Implements() = default;
};

/// Base of an interface that extends I.
template<class I>
class Extends : public Implements<I>
{
protected:
    ~Extends() = default;
};

/**
 * Name, version and description of interface I; specialised for each
 * interface with CORVANE_META_INTERFACE at global scope.
 */
template<class I>
struct MetaInterface;

} // namespace Corvane

/// Declares the identity of an interface: name, version and description.
/// The identifier under which devices register it is "name:version".
#define CORVANE_META_INTERFACE(Interface, Name, Version, Description)              \
    template<>                                                                     \
    struct Corvane::MetaInterface<Interface>                                       \
    {                                                                              \
        static QString name() { return QStringLiteral(Name); }                     \
        static QString version() { return QStringLiteral(Version); }               \
        static QString description() { return QStringLiteral(Description); }      \
        static QString identifier() { return name() + QLatin1Char(':') + version(); } \
    };

CORVANE_META_INTERFACE(Corvane::IDevice, "com.vexo.device", "0.1", "base interface for all devices")

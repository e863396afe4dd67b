#pragma once
// Thread: GUI thread of the test program.

#include <QObject>
#include <QString>
#include <QtPlugin>

/**
 * What the probe plug-in tells about the framework state it sees, so that a
 * test can compare it with the program's own: one unit table, one logging
 * storage and one set of meta-objects per process.
 */
class ProbeInterface
{
public:
    virtual ~ProbeInterface() = default;

    /// Corvane::Measurement::instance() as the plug-in sees it.
    virtual const void* measurementInstance() const = 0;
    /// The logging library's storage (el::Helpers::storage().get()).
    virtual const void* loggingStorage() const = 0;
    /// Corvane::Measurement::parseUnits(text) run inside the plug-in.
    virtual QString parseUnits(const QString& text) const = 0;
    /// Corvane::Measurement::defaultPrecision() read inside the plug-in.
    virtual int defaultPrecision() const = 0;
    /// A Corvane::ApplicationResources made inside the plug-in (caller owns it).
    virtual QObject* createResources() const = 0;
};

#define ProbeInterface_iid "com.vexo.test.IProbe"
Q_DECLARE_INTERFACE(ProbeInterface, ProbeInterface_iid)

#pragma once
// Thread: GUI thread (the plug-in is loaded and asked while the OTDR applet
// is built).

#include "corvane/lib/core/Easylogging.h"

#include <QtPlugin>

namespace Corvane {

class TraceAnalyzer;

/**
 * The root object of an OTDR analysis plug-in: the event-detection algorithm
 * that the system loads but does not contain.
 *
 * Call order: the host loads the library, casts the root object by the
 * identifier "com.vexo.IOtdrAnalysis/1.0", calls setLoggingStorage() with
 * its own logging storage and then createAnalyzer() once per OTDR applet.
 * The returned analyzer belongs to the caller (it has no parent) and lives on
 * the GUI thread; the plug-in library is never unloaded while analyzers made
 * by it exist. The order of the two operations in the virtual table is part
 * of the interface and must not change.
 */
class IOtdrAnalysis
{
public:
    /// A new analyzer with the detection algorithm, or null.
    virtual TraceAnalyzer* createAnalyzer() = 0;
    /// The host's logging storage; the plug-in logs through it from now on.
    virtual void setLoggingStorage(el::base::type::StoragePointer storage) = 0;

protected:
    // Declared after the operations so that they keep their slots.
    virtual ~IOtdrAnalysis() = default;
};

} // namespace Corvane

#define CORVANE_IOTDRANALYSIS_IID "com.vexo.IOtdrAnalysis/1.0"
Q_DECLARE_INTERFACE(Corvane::IOtdrAnalysis, CORVANE_IOTDRANALYSIS_IID)

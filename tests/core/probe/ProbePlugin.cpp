// A plug-in that reports what it sees of the framework's shared state.

#include "probe/ProbeInterface.h"

#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Measurement.h"

class ProbePlugin : public QObject, public ProbeInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProbeInterface_iid)
    Q_INTERFACES(ProbeInterface)

public:
    const void* measurementInstance() const override { return Corvane::Measurement::instance(); }
    // Hands out the bare address without a share in the ownership; it serves for comparison, not
    // for use.
    const void* loggingStorage() const override { return el::Helpers::storage().get(); }
    // Units registered by the program are understood here only if both sides use the same table.
    QString parseUnits(const QString& text) const override { return Corvane::Measurement::parseUnits(text); }
    int defaultPrecision() const override { return Corvane::Measurement::defaultPrecision(); }
    // Made without a parent, so nothing else deletes it.
    QObject* createResources() const override { return new Corvane::ApplicationResources; }
};

#include "ProbePlugin.moc"

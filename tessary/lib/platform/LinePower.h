#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include "corvane/lib/platform/AbstractPowerSource.h"

namespace Tessary {

class DaemonProxy;

/// Wall power as the power daemon reports it on "/powerManager/linePower".
class TESSARY_EXPORT LinePower : public Corvane::AbstractLinePower
{
    Q_OBJECT
public:
    explicit LinePower(QObject* parent = nullptr);
    ~LinePower() override;

    bool isPresent() const override;
    QString remoteObjectPath() const;

private:
    DaemonProxy* m_proxy = nullptr;
};

} // namespace Tessary

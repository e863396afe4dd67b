#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QObject>

namespace Corvane {

class TraceEvent;

/**
 * Decides whether an event passes the pass/fail limits of the OTDR applet.
 *
 * Only the verdict the trace list model asks for is declared so far; no
 * limit is held yet, so every valid event passes.
 */
class CORVANE_EXPORT EventQualifier : public QObject
{
    Q_OBJECT

public:
    explicit EventQualifier(QObject* parent = nullptr);
    ~EventQualifier() override;

    /// True for a null event and for an event within the limits; false for
    /// an event whose type, placement or creation method is unset.
    virtual bool isCompliant(TraceEvent* event) const;
};

} // namespace Corvane

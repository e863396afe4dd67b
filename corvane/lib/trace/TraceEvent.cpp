/*
 * Stores the values of one event and announces each change. The setters write the field first and
 * emit afterwards, so a slot that reads the event back sees the new value. Validity and the log
 * text are worked out from the fields at each call, with nothing cached.
 */
#include "corvane/lib/trace/TraceEvent.h"

#include <QTextStream>

namespace Corvane {

TraceEvent::TraceEvent(QObject* parent)
    : QObject(parent)
{
    registerTraceMetaTypes();
}

TraceEvent::~TraceEvent()
{
    // The event table and the list model read the event when it goes, so
    // they hear of it while every field still exists.
    emit destroyed(this);
    // ~QObject emits it again, whatever blockSignals says: nobody is left
    // to hear it twice.
    disconnect(this, &QObject::destroyed, nullptr, nullptr);
}

// Equal values are announced too, so a slot that sets the same property again from its own signal
// would recurse without end.
void TraceEvent::setLocation(float v) { m_location = v; emit locationChanged(m_location); }
void TraceEvent::setLeadingSpan(const Span& s) { m_leadingSpan = s; emit leadingSpanChanged(m_leadingSpan); }
// Goes through the Span overload, so changing both ends gives one signal.
void TraceEvent::setLeadingSpan(float start, float end) { setLeadingSpan(Span(start, end)); }
void TraceEvent::setLaggingSpan(const Span& s) { m_laggingSpan = s; emit laggingSpanChanged(m_laggingSpan); }
void TraceEvent::setLaggingSpan(float start, float end) { setLaggingSpan(Span(start, end)); }
void TraceEvent::setReflectanceLocation(float v) { m_reflectanceLocation = v; emit reflectanceLocationChanged(v); }
void TraceEvent::setType(Type v) { m_type = v; emit typeChanged(v); }
void TraceEvent::setPlacement(Placement v) { m_placement = v; emit placementChanged(v); }
void TraceEvent::setLoss(float v) { m_loss = v; emit lossChanged(v); }
void TraceEvent::setReflectance(float v) { m_reflectance = v; emit reflectanceChanged(v); }
void TraceEvent::setAttenuationCoeff(float v) { m_attenuationCoeff = v; emit attenuationCoeffChanged(v); }
void TraceEvent::setLossMethod(TraceMeasurementMode v) { m_lossMethod = v; emit lossMethodChanged(v); }
void TraceEvent::setAnomalies(Anomalies v) { m_anomalies = v; emit anomaliesChanged(v); }
void TraceEvent::setCause(Cause v) { m_cause = v; emit causeChanged(v); }
void TraceEvent::setComment(const QString& v) { m_comment = v; emit commentChanged(m_comment); }
void TraceEvent::setRelocated(bool v) { m_relocated = v; emit relocatedChanged(v); }

// Only the -1 values fail here: an event whose creation method is UnknownCreation still passes.
bool TraceEvent::isValid() const
{
    return m_type != InvalidType && m_placement != InvalidPlacement && m_creationMethod != InvalidCreation;
}

// Numbers have four fixed decimals, so a location of 1.5 prints as 1.5000, and the type and
// placement labels are padded so that lines stay aligned in a log.
QString TraceEvent::toString() const
{
    QString text;
    QTextStream out(&text);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(4);
    switch (m_type) {
    case Reflective: out << "type = reflective   "; break;
    case Nonreflective: out << "type = nonreflective"; break;
    case Macrobend: out << "type - macrobend    "; break;
    default: out << "type = invalid      "; break;
    }
    out << " ";
    switch (m_placement) {
    case Initial: out << "initial          "; break;
    case Internal: out << "internal         "; break;
    case EndOfFiber: out << "end of fiber     "; break;
    case OutOfRange: out << "out of range     "; break;
    default: out << "invalid placement"; break;
    }
    out << " " << "markers = (" << m_location << ", [" << m_leadingSpan.start << ", " << m_leadingSpan.end << "], ["
        << m_laggingSpan.start << ", " << m_laggingSpan.end;
    // Only a reflective event has its reflectance location printed as a fourth marker, after the
    // lagging span.
    if (m_type == Reflective)
        out << "], " << m_reflectanceLocation << ")";
    else
        out << "])";
    out << " " << "loss = " << m_loss;
    out.flush();
    return text;
}

} // namespace Corvane

/*
 * Holds the state of a single event as Qt properties with plain fields behind them. Every property
 * names a NOTIFY signal, and TraceFileManager finds those signals through the meta-object. A
 * property added here with such a signal therefore marks its trace as modified with no further
 * wiring, while one without it goes unnoticed there.
 */
#pragma once
// Thread: lives on the thread that owns its trace (the GUI thread); no lock.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Span.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QObject>
#include <QString>

#include <limits>

namespace Corvane {

/**
 * One event of a trace: a connector, splice, bend, break or the fibre end,
 * with its location, the spans used for its loss, its classification and its
 * measured loss and reflectance. Setters store and emit without comparing.
 * destroyed() comes first in the destructor, while every field still exists.
 */
class CORVANE_EXPORT TraceEvent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(float reflectanceLocation READ reflectanceLocation WRITE setReflectanceLocation NOTIFY reflectanceLocationChanged)
    Q_PROPERTY(Type type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(Placement placement READ placement WRITE setPlacement NOTIFY placementChanged)
    Q_PROPERTY(float loss READ loss WRITE setLoss NOTIFY lossChanged)
    Q_PROPERTY(float reflectance READ reflectance WRITE setReflectance NOTIFY reflectanceChanged)
    Q_PROPERTY(float attenuationCoeff READ attenuationCoeff WRITE setAttenuationCoeff NOTIFY attenuationCoeffChanged)
    Q_PROPERTY(Corvane::TraceMeasurementMode lossMethod READ lossMethod WRITE setLossMethod NOTIFY lossMethodChanged)
    Q_PROPERTY(Anomalies anomalies READ anomalies WRITE setAnomalies NOTIFY anomaliesChanged)
    Q_PROPERTY(Cause cause READ cause WRITE setCause NOTIFY causeChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    Q_PROPERTY(bool relocated READ isRelocated WRITE setRelocated NOTIFY relocatedChanged)
    Q_PROPERTY(Corvane::Span leadingSpan READ leadingSpan WRITE setLeadingSpan NOTIFY leadingSpanChanged)
    Q_PROPERTY(Corvane::Span laggingSpan READ laggingSpan WRITE setLaggingSpan NOTIFY laggingSpanChanged)

public:
    // In this enum and the next two, -1 stands for a value not yet set, which isValid() tests for.
    enum Type { InvalidType = -1, Reflective = 0, Nonreflective = 1, Macrobend = 2 };
    Q_ENUM(Type)
    enum Placement { InvalidPlacement = -1, Initial = 0, Internal = 1, EndOfFiber = 2, OutOfRange = 3 };
    Q_ENUM(Placement)
    enum CreationMethod { InvalidCreation = -1, Manual = 0, Automatic = 1, UnknownCreation = 2 };
    Q_ENUM(CreationMethod)
    enum Cause {
        // Cause has no invalid value, so an event whose cause is unknown can still pass isValid().
        UnknownCause = 0,
        Connector = 1,
        FusionSplice = 2,
        MechanicalSplice = 3,
        Break = 4,
        Bend = 5,
        Splitter = 6
    };
    Q_ENUM(Cause)
    enum Anomaly { Gainer = 1, Ghost = 2, Grouped = 4, Clipped = 8 };
    // Each anomaly has a bit of its own, so they can be combined: Gainer with Clipped is 1 + 8 =
    // 9.
    Q_DECLARE_FLAGS(Anomalies, Anomaly)
    Q_FLAG(Anomalies)

    explicit TraceEvent(QObject* parent = nullptr);
    // A slot of destroyed() may still read the fields of this class. In a class derived from it,
    // the derived fields are already gone by then.
    ~TraceEvent() override;

    float location() const { return m_location; }
    Span leadingSpan() const { return m_leadingSpan; }
    Span laggingSpan() const { return m_laggingSpan; }
    float reflectanceLocation() const { return m_reflectanceLocation; }
    Type type() const { return m_type; }
    Placement placement() const { return m_placement; }
    TraceMeasurementMode lossMethod() const { return m_lossMethod; }
    Anomalies anomalies() const { return m_anomalies; }
    // Neither a property nor announced by a signal, so changing it alone does not mark the trace
    // as modified in TraceFileManager.
    CreationMethod creationMethod() const { return m_creationMethod; }
    Cause cause() const { return m_cause; }
    float loss() const { return m_loss; }
    float reflectance() const { return m_reflectance; }
    float attenuationCoeff() const { return m_attenuationCoeff; }
    QString comment() const { return m_comment; }
    bool isRelocated() const { return m_relocated; }

    void setLocation(float location);
    void setLeadingSpan(const Span& span);
    // Sets both ends together, so listeners never see a span with one new and one old end.
    void setLeadingSpan(float start, float end);
    void setLaggingSpan(const Span& span);
    void setLaggingSpan(float start, float end);
    void setReflectanceLocation(float location);
    void setType(Type type);
    void setPlacement(Placement placement);
    void setLoss(float loss);
    void setReflectance(float reflectance);
    void setAttenuationCoeff(float coeff);
    void setLossMethod(TraceMeasurementMode method);
    void setAnomalies(Anomalies anomalies);
    void setCause(Cause cause);
    void setComment(const QString& comment);
    void setRelocated(bool relocated);
    /// Stores the creation method; it has no signal.
    void setCreationMethod(CreationMethod method) { m_creationMethod = method; }

    /// Type, placement and creation method are all set.
    bool isValid() const;
    /// Every type but Nonreflective counts as reflective.
    bool isReflective() const { return m_type != Nonreflective; }
    /// One line for logs.
    QString toString() const;

signals:
    void locationChanged(float location);
    void reflectanceLocationChanged(float location);
    // Argument types carry their full scope because SIGNAL and SLOT connections compare them as
    // text: a shortened name would not match one written with Corvane:: in front.
    void typeChanged(Corvane::TraceEvent::Type type);
    void placementChanged(Corvane::TraceEvent::Placement placement);
    void lossChanged(float loss);
    void reflectanceChanged(float reflectance);
    void attenuationCoeffChanged(float coeff);
    void lossMethodChanged(Corvane::TraceMeasurementMode method);
    void anomaliesChanged(Corvane::TraceEvent::Anomalies anomalies);
    void causeChanged(Corvane::TraceEvent::Cause cause);
    void commentChanged(const QString& comment);
    void relocatedChanged(bool relocated);
    void leadingSpanChanged(Corvane::Span span);
    void laggingSpanChanged(Corvane::Span span);

private:
    float m_location = 0.0f;
    Span m_leadingSpan;
    Span m_laggingSpan;
    float m_reflectanceLocation = 0.0f;
    // With m_creationMethod, these defaults make a new event invalid until all three are set.
    Type m_type = InvalidType;
    Placement m_placement = InvalidPlacement;
    TraceMeasurementMode m_lossMethod = NoMeasurement;
    Anomalies m_anomalies;
    CreationMethod m_creationMethod = InvalidCreation;
    Cause m_cause = UnknownCause;
    // The three measured values are NaN until set. Test them with std::isnan(), since comparing
    // with NaN for equality is false even against NaN itself.
    float m_loss = std::numeric_limits<float>::quiet_NaN();
    float m_reflectance = std::numeric_limits<float>::quiet_NaN();
    float m_attenuationCoeff = std::numeric_limits<float>::quiet_NaN();
    QString m_comment;
    bool m_relocated = false;
};

} // namespace Corvane

// Q_DECLARE_METATYPE specialises a template of the global namespace, so it has to stand outside
// Corvane.
Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::TraceEvent::Anomalies)
Q_DECLARE_METATYPE(Corvane::TraceEvent*)

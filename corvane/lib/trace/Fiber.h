#pragma once
// Thread: any; handles may be copied on any thread, one handle is modified by one thread at a time.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

#include <limits>

QT_BEGIN_NAMESPACE
class QDataStream;
QT_END_NAMESPACE

namespace Corvane {

/// The mode of a fibre, held as a 32-bit integer.
enum FiberMode : qint32 {
    InvalidFiberMode = -1,
    Singlemode = 0,
    Multimode = 1
};

/// Display text of a fibre mode: "Singlemode", "Multimode", or empty for any other value.
CORVANE_EXPORT QString fiberModeText(FiberMode mode);

/// Link limits of one transmission protocol at one wavelength; NaN means unset.
struct CORVANE_EXPORT ProtocolLimits
{
    float maximumDistance = std::numeric_limits<float>::quiet_NaN();
    float maximumAttenuation = std::numeric_limits<float>::quiet_NaN();
    float maximumOrl = std::numeric_limits<float>::quiet_NaN();
};

class Fiber;
class FiberData;

CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const Fiber& fiber);
/// On a failed read the fibre keeps its former contents.
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, Fiber& fiber);

/**
 * One kind of optical fibre: mode, type, manufacturer, core and cladding in
 * micrometres and, per wavelength in nanometres, its IOR, backscatter and
 * protocol limits. Implicitly shared; setters copy a shared block first.
 *
 * Identity (operator==) is mode, type, manufacturer and the exact core and
 * cladding; per-wavelength values and the read-only flag are not compared.
 * While read-only, the modifiers of core, cladding and per-wavelength values
 * do nothing; reading from a stream replaces the contents regardless.
 */
class CORVANE_EXPORT Fiber
{
public:
    /// A transmission protocol, the key of the limits. A NaN number equals nothing.
    struct CORVANE_EXPORT Protocol
    {
        QString name;
        float number = std::numeric_limits<float>::quiet_NaN();
        QString detail;

        bool operator==(const Protocol& other) const;
        bool operator!=(const Protocol& other) const { return !(*this == other); }
    };

    Fiber();
    explicit Fiber(FiberMode mode);
    Fiber(FiberMode mode, const QString& type, const QString& manufacturer, float core, float cladding);
    Fiber(const Fiber& other);
    Fiber& operator=(const Fiber& other);
    ~Fiber();

    FiberMode mode() const;
    QString type() const;
    QString manufacturer() const;
    float core() const;
    float cladding() const;
    bool isReadonly() const;
    bool isValid() const;

    int wavelengthCount() const;
    bool containsWavelength(int wavelength) const;
    QList<int> wavelengths() const;
    float ior(int wavelength) const;
    float backscatter(int wavelength) const;

    bool containsProtocol(int wavelength, const Protocol& protocol) const;
    QList<Protocol> protocols(float wavelength) const;
    float maximumDistance(float wavelength, const Protocol& protocol) const;
    float maximumAttenuation(float wavelength, const Protocol& protocol) const;
    float maximumOrl(float wavelength, const Protocol& protocol) const;

    bool operator==(const Fiber& other) const;
    bool operator!=(const Fiber& other) const { return !(*this == other); }

    /// Expands "%(mode)", "%(type)", "%(manufacturer)", "%(core)" and "%(cladding)".
    QString toString(const QString& pattern) const;

    void setCore(float core);
    void setCladding(float cladding);
    void setIor(int wavelength, float ior);
    void setBackscatter(int wavelength, float backscatter);
    void setMaximumDistance(float wavelength, const Protocol& protocol, float value);
    void setMaximumAttenuation(float wavelength, const Protocol& protocol, float value);
    void setMaximumOrl(float wavelength, const Protocol& protocol, float value);
    void setReadonly(bool readonly);

    /// Registers the meta types, their second names and stream operators once per process.
    static void registerMetaTypes();

private:
    friend QDataStream& operator<<(QDataStream& stream, const Fiber& fiber);
    friend QDataStream& operator>>(QDataStream& stream, Fiber& fiber);

    ProtocolLimits* writableLimits(float wavelength, const Protocol& protocol);

    QSharedDataPointer<FiberData> d;
    static bool _metaTypesRegisterd;
};

CORVANE_EXPORT uint qHash(const Fiber::Protocol& protocol, uint seed = 0);

/// Values of a fibre at one wavelength.
struct CORVANE_EXPORT FiberParameters
{
    float ior = 0.0f;
    float backscatter = 0.0f;
    QHash<Fiber::Protocol, ProtocolLimits> limits;
};

CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const FiberParameters& parameters);
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, FiberParameters& parameters);
/// The protocol alone: name, number, detail.
CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const Fiber::Protocol& protocol);
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, Fiber::Protocol& protocol);

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::Fiber)
Q_DECLARE_METATYPE(Corvane::Fiber::Protocol)
Q_DECLARE_METATYPE(Corvane::FiberMode)

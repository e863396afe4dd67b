#pragma once
// Thread: lives on the thread that owns its trace (the GUI thread); takes no lock.

#include "corvane/CorvaneExport.h"

#include <QDataStream>
#include <QDate>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTime>

namespace Corvane {

class Trace;

/**
 * Acquisition settings and identification texts of one OTDR trace, with the
 * linear mapping between a sample index and a distance along the fibre:
 * location(i) = offset + i * scale, where
 *   scale  = (1 - helixFactor) * resolution,
 *   offset = -(1 - helixFactor) * (panelOffset + max(launchOffset, acquisitionOffset)).
 * Distances are km, pulse widths ns, wavelengths nm, levels dB; every real
 * value is a 32-bit float. Setters store and emit without comparing; assign()
 * emits only what changes.
 */
class CORVANE_EXPORT TraceHeader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pulseWidth READ pulseWidth NOTIFY pulseWidthChanged)
    Q_PROPERTY(int wavelength READ wavelength NOTIFY wavelengthChanged)
    Q_PROPERTY(float range READ range NOTIFY rangeChanged)
    Q_PROPERTY(float resolution READ resolution NOTIFY resolutionChanged)
    Q_PROPERTY(float duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(int accumulationCount READ accumulationCount NOTIFY accumulationCountChanged)
    Q_PROPERTY(float ior READ ior WRITE setIor NOTIFY iorChanged)
    Q_PROPERTY(float backscatter READ backscatter WRITE setBackscatter NOTIFY backscatterChanged)
    Q_PROPERTY(float noiseFloor READ noiseFloor NOTIFY noiseFloorChanged)
    Q_PROPERTY(float launchOffset READ launchOffset WRITE setLaunchOffset NOTIFY launchOffsetChanged)
    Q_PROPERTY(float acquisitionOffset READ acquisitionOffset NOTIFY acquisitionOffsetChanged)
    Q_PROPERTY(float panelOffset READ panelOffset NOTIFY panelOffsetChanged)
    Q_PROPERTY(float helixFactor READ helixFactor WRITE setHelixFactor NOTIFY helixFactorChanged)
    Q_PROPERTY(QRectF window READ window NOTIFY windowChanged)
    Q_PROPERTY(QDate date READ date NOTIFY dateChanged)
    Q_PROPERTY(QTime time READ time NOTIFY timeChanged)
    Q_PROPERTY(int fiberType READ fiberType NOTIFY fiberTypeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString fiberID READ fiberID WRITE setFiberID NOTIFY fiberIDChanged)
    Q_PROPERTY(QString cableID READ cableID WRITE setCableID NOTIFY cableIDChanged)
    Q_PROPERTY(QString cableCode READ cableCode WRITE setCableCode NOTIFY cableCodeChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString locationA READ locationA WRITE setLocationA NOTIFY locationAChanged)
    Q_PROPERTY(QString locationB READ locationB WRITE setLocationB NOTIFY locationBChanged)
    Q_PROPERTY(QString manufacturer READ manufacturer NOTIFY manufacturerChanged)
    Q_PROPERTY(QString mainframeModel READ mainframeModel NOTIFY mainframeModelChanged)
    Q_PROPERTY(QString mainframeSerial READ mainframeSerial NOTIFY mainframeSerialChanged)
    Q_PROPERTY(QString moduleModel READ moduleModel NOTIFY moduleModelChanged)
    Q_PROPERTY(QString moduleSerial READ moduleSerial NOTIFY moduleSerialChanged)
    Q_PROPERTY(QString softwareRevision READ softwareRevision NOTIFY softwareRevisionChanged)
    Q_PROPERTY(QString deviceNotes READ deviceNotes WRITE setDeviceNotes NOTIFY deviceNotesChanged)
    Q_PROPERTY(float actualWavelength READ actualWavelength WRITE setActualWavelength NOTIFY actualWavelengthChanged)
    Q_PROPERTY(TraceType traceType READ traceType WRITE setTraceType NOTIFY traceTypeChanged)

public:
    enum ItuFiberType {
        UnknownFiberType = 0,
        Multimode = 651,
        Singlemode = 652,
        DispersionShiftedSinglemode = 653,
        CutoffShiftedSinglemode = 654,
        NonZeroDispersionShiftedSinglemode = 655,
        BendInsensitiveSinglemode = 656
    };
    Q_ENUM(ItuFiberType)

    enum TraceType { Standard = 0, Reverse = 1, Difference = 2, Reference = 3 };
    Q_ENUM(TraceType)

    explicit TraceHeader(QObject* parent = nullptr);
    ~TraceHeader() override;

    int pulseWidth() const { return m_pulseWidth; }
    int wavelength() const { return m_wavelength; }
    float range() const { return m_range; }
    float resolution() const { return m_resolution; }
    float duration() const { return m_duration; }
    int accumulationCount() const { return m_accumulationCount; }
    float ior() const { return m_ior; }
    float backscatter() const { return m_backscatter; }
    float noiseFloor() const { return m_noiseFloor; }
    float launchOffset() const { return m_launchOffset; }
    float acquisitionOffset() const { return m_acquisitionOffset; }
    float panelOffset() const { return m_panelOffset; }
    float helixFactor() const { return m_helixFactor; }
    QRectF window() const { return m_window; }
    QDate date() const { return m_date; }
    QTime time() const { return m_time; }
    int fiberType() const { return m_fiberType; }
    QString language() const { return m_language; }
    QString fiberID() const { return m_fiberID; }
    QString cableID() const { return m_cableID; }
    QString cableCode() const { return m_cableCode; }
    QString comment() const { return m_comment; }
    QString user() const { return m_user; }
    QString locationA() const { return m_locationA; }
    QString locationB() const { return m_locationB; }
    QString manufacturer() const { return m_manufacturer; }
    QString mainframeModel() const { return m_mainframeModel; }
    QString mainframeSerial() const { return m_mainframeSerial; }
    QString moduleModel() const { return m_moduleModel; }
    QString moduleSerial() const { return m_moduleSerial; }
    QString softwareRevision() const { return m_softwareRevision; }
    QString deviceNotes() const { return m_deviceNotes; }
    float actualWavelength() const { return m_actualWavelength; }
    TraceType traceType() const { return m_traceType; }

    /// 1 - helixFactor: the helix part of the mapping.
    float distanceScale() const { return calculateScale(m_helixFactor); }
    /// Location of sample 0, km.
    float distanceOffset() const { return m_offset; }
    /// Full scale (km per sample), location of sample 0 and their inverses.
    float scale() const { return m_scale; }
    float offset() const { return m_offset; }
    float inverseScale() const { return m_inverseScale; }
    float inverseOffset() const { return m_inverseOffset; }

    static float calculateScale(float helixFactor);
    static float calculateOffset(float panelOffset, float launchOffset, float acquisitionOffset,
                                 float helixFactor);

    /// Recomputes scale, offset and their inverses; emits nothing.
    void updateIndexToLocationTransformation();

    /// Resets every field through its setter (each emits).
    void clear();

    /**
     * Takes every field of @p other (the panel offset from @p panelOffset)
     * as one state: all values are stored and the mapping recomputed before
     * any signal goes out, so that no setter rescales a value another one
     * just stored (as setIor would the resolution). Then the change signal
     * of each field whose value differs (bit for bit for real values, so a
     * NaN that stays NaN is no change) is emitted in field order, framed by
     * the two distance-mapping signals. When no value differs, nothing is
     * emitted at all. An index of refraction or helix factor the setters
     * would refuse keeps this header's value.
     */
    void assign(const TraceHeader& other, float panelOffset);

public slots:
    void setPulseWidth(int pulseWidth);
    void setWavelength(int wavelength);
    void setRange(float range);
    void setResolution(float resolution);
    void setDuration(float duration);
    void setAccumulationCount(int accumulationCount);
    void setIor(float ior);
    void setBackscatter(float backscatter);
    void setNoiseFloor(float noiseFloor);
    void setLaunchOffset(float launchOffset);
    void setAcquisitionOffset(float acquisitionOffset);
    void setPanelOffset(float panelOffset);
    void setHelixFactor(float helixFactor);
    void setWindow(const QRectF& window);
    void setDate(const QDate& date);
    void setTime(const QTime& time);
    void setFiberType(int fiberType);
    void setLanguage(const QString& language);
    void setFiberID(const QString& fiberID);
    void setCableID(const QString& cableID);
    void setCableCode(const QString& cableCode);
    void setComment(const QString& comment);
    void setUser(const QString& user);
    void setLocationA(const QString& locationA);
    void setLocationB(const QString& locationB);
    void setManufacturer(const QString& manufacturer);
    void setMainframeModel(const QString& mainframeModel);
    void setMainframeSerial(const QString& mainframeSerial);
    void setModuleModel(const QString& moduleModel);
    void setModuleSerial(const QString& moduleSerial);
    void setSoftwareRevision(const QString& softwareRevision);
    void setDeviceNotes(const QString& deviceNotes);
    void setActualWavelength(float actualWavelength);
    void setTraceType(TraceType traceType);

signals:
    void pulseWidthChanged(int pulseWidth);
    void wavelengthChanged(int wavelength);
    void rangeChanged(float range);
    void resolutionChanged(float resolution);
    void durationChanged(float duration);
    void accumulationCountChanged(int accumulationCount);
    void iorChanged(float ior);
    void backscatterChanged(float backscatter);
    void noiseFloorChanged(float noiseFloor);
    void launchOffsetChanged(float launchOffset);
    void acquisitionOffsetChanged(float acquisitionOffset);
    void panelOffsetChanged(float panelOffset);
    void helixFactorChanged(float helixFactor);
    void windowChanged(const QRectF& window);
    void dateChanged(const QDate& date);
    void timeChanged(const QTime& time);
    void fiberTypeChanged(int fiberType);
    void languageChanged(const QString& language);
    void fiberIDChanged(const QString& fiberID);
    void cableIDChanged(const QString& cableID);
    void cableCodeChanged(const QString& cableCode);
    void commentChanged(const QString& comment);
    void userChanged(const QString& user);
    void locationAChanged(const QString& locationA);
    void locationBChanged(const QString& locationB);
    void manufacturerChanged(const QString& manufacturer);
    void mainframeModelChanged(const QString& mainframeModel);
    void mainframeSerialChanged(const QString& mainframeSerial);
    void moduleModelChanged(const QString& moduleModel);
    void moduleSerialChanged(const QString& moduleSerial);
    void softwareRevisionChanged(const QString& softwareRevision);
    void deviceNotesChanged(const QString& deviceNotes);
    void actualWavelengthChanged(float actualWavelength);
    void traceTypeChanged(TraceType traceType);
    void distanceTransformationAboutToChanged(float currentScale, float currentOffset, float nextScale,
                                              float nextOffset);
    void distanceTransformationChanged(float currentScale, float currentOffset, float previousScale,
                                       float previousOffset);

private:
    void applyHelixFactor(float helixFactor);
    void changeOffsets(float launch, float acquisition, float panel, float helix, void (TraceHeader::*notify)(float),
                       float* field, float value);

    // The trace reader takes a header it read completely, leaving the panel
    // offset (not streamed) alone.
    void assignStreamedFields(const TraceHeader& other);
    friend CORVANE_EXPORT QDataStream& operator>>(QDataStream&, Trace&);
    friend CORVANE_EXPORT QDataStream& operator<<(QDataStream&, const TraceHeader&);
    friend CORVANE_EXPORT QDataStream& operator>>(QDataStream&, TraceHeader&);

    QDate m_date;
    QTime m_time;
    int m_fiberType = 0;
    QString m_language;
    QString m_fiberID;
    QString m_cableID;
    QString m_cableCode;
    QString m_comment;
    QString m_user;
    QString m_locationA;
    QString m_locationB;
    QString m_manufacturer;
    QString m_mainframeModel;
    QString m_mainframeSerial;
    QString m_moduleModel;
    QString m_moduleSerial;
    QString m_softwareRevision;
    QString m_deviceNotes;
    int m_pulseWidth = 0;
    int m_wavelength = 0;
    float m_range = 0.0f;
    float m_resolution = 1.0f;
    float m_duration = 0.0f;
    int m_accumulationCount = 0;
    float m_ior = 0.0f;
    float m_backscatter = 0.0f;
    float m_noiseFloor = 0.0f;
    float m_launchOffset = 0.0f;
    float m_acquisitionOffset = 0.0f;
    float m_panelOffset = 0.0f;
    QRectF m_window = QRectF(0, 0, 0, 0);
    float m_helixFactor = 0.0f;
    float m_actualWavelength = 0.0f;
    TraceType m_traceType = Standard;
    float m_scale = 1.0f;
    float m_offset = 0.0f;
    float m_inverseScale = 1.0f;
    float m_inverseOffset = 0.0f;
};

CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const TraceHeader& header);
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, TraceHeader& header);

} // namespace Corvane

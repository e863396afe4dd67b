#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrSettingsSection.h"

class QLabel;
class QStringListModel;

namespace Corvane {
class FiberParametersTableModel;
class LineView;
} // namespace Corvane

namespace Tessary {

class FiberLineView;
class FiberParametersTable;
class HelixFactorEdit;
class LaunchDistanceEdit;

/**
 * The "Fiber" page: the fibre mode (shown only when the instrument has
 * both), the fibre picked from the mode's fibre list with its index and
 * backscatter per wavelength, the launch box length in the system's
 * distance units and the helix factor in percent. Every refresh loads the
 * values from the applet; every finished field writes its value back at
 * once. The applet keeps the launch distance in kilometres and the helix
 * factor as a fraction.
 */
class FiberSection : public OtdrSettingsSection
{
    Q_OBJECT

public:
    explicit FiberSection(OtdrGroupScreen* screen);
    ~FiberSection() override;

    QString distanceUnits() const { return m_distanceUnits; }

    void setup() override;
    void refresh() override;
    void activate() override;

public slots:
    void setDistanceUnits(const QString& distanceUnits);
    void updateFiberMode();
    void commitFiberMode();
    void updateLaunchDistance();
    void commitLaunchDistance();
    void updateHelixFactor();
    void commitHelixFactor();
    void updateFiber();
    void commitFiber();
    void updateFiberParameters();

private:
    Corvane::LineView* m_modeView;
    QLabel* m_modeLabel = nullptr;
    LaunchDistanceEdit* m_launchDistanceEdit;
    HelixFactorEdit* m_helixFactorEdit;
    FiberLineView* m_fiberView;
    Corvane::FiberParametersTableModel* m_parametersModel;
    FiberParametersTable* m_parametersTable;
    QString m_distanceUnits;
    QStringListModel* m_modes = nullptr;
};

} // namespace Tessary

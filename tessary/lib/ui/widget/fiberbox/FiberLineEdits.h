#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/widget/LineEdit.h"

namespace Tessary {

// Line edits for the fibre parameters. Each owns its validator; value,
// suffix, keyboard entry and editingFinished() are the numeric edits'.

/// The index of refraction: 1 to 1.99999 with up to 6 decimals, no suffix.
class TESSARY_EXPORT IorLineEdit : public RealNumericLineEdit
{
    Q_OBJECT

public:
    explicit IorLineEdit(QWidget* parent = nullptr);
    ~IorLineEdit() override;
};

/// The backscatter coefficient: 0 to 100 dB with up to 2 decimals.
class TESSARY_EXPORT BackscatterLineEdit : public RealNumericLineEdit
{
    Q_OBJECT

public:
    explicit BackscatterLineEdit(QWidget* parent = nullptr);
    ~BackscatterLineEdit() override;
};

/// The helix factor in percent: 0 to 100 with up to 3 decimals; its
/// keyboard is titled "Helix Factor".
class TESSARY_EXPORT HelixFactorEdit : public RealNumericLineEdit
{
    Q_OBJECT

public:
    explicit HelixFactorEdit(QWidget* parent = nullptr);
    ~HelixFactorEdit() override;

protected:
    void onEditorOpened() override;
};

/// The launch offset from 0 up with up to 4 decimals; the user of the edit
/// sets the distance unit as its suffix.
class TESSARY_EXPORT LaunchDistanceEdit : public MeasurementLineEdit
{
    Q_OBJECT

public:
    explicit LaunchDistanceEdit(QWidget* parent = nullptr);
    ~LaunchDistanceEdit() override;
};

} // namespace Tessary

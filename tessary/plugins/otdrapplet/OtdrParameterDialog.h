#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/Dialog.h"

#include <QPersistentModelIndex>

class QListView;
class QModelIndex;

namespace Tessary {

class TimeEdit;

/**
 * Picks a pulse width and a range together (Accept and Cancel). The caller
 * gives the pulse width list a Corvane::PulseWidthListModel and the range
 * list a Corvane::PulseWidthToRangeListModel rooted at the current pulse
 * width's range list, sets both current indexes, and reads them back after
 * acceptance.
 *
 * Moving to another pulse width shows that pulse width's ranges with the one
 * nearest to the range the user chose last (of two equally near, the one
 * listed first). Only the user's own moves in the range list change what was
 * chosen last, so stepping through several pulse widths and back steers to
 * the same range.
 */
class OtdrParameterDialog : public Dialog
{
    Q_OBJECT

public:
    OtdrParameterDialog();
    ~OtdrParameterDialog() override;

    QListView* pulseWidths() const { return m_pulseWidths; }
    QListView* ranges() const { return m_ranges; }

public slots:
    void onPulseWidthChanged(const QModelIndex& current, const QModelIndex& previous);
    void onRangeChanged(const QModelIndex& current, const QModelIndex& previous);

protected:
    void setup() override;
    void activate() override;

private:
    QListView* m_pulseWidths;
    QListView* m_ranges;
    QPersistentModelIndex m_lastRange;
    // Set while the dialog moves the range list itself.
    bool m_suppress = false;
};

/**
 * An averaging duration as minutes and seconds, from 00:01 to 59:59
 * (Accept and Cancel).
 */
class DurationDialog : public Dialog
{
    Q_OBJECT

public:
    DurationDialog();
    ~DurationDialog() override;

    /// Shows @p seconds as minutes and seconds; a duration outside the
    /// edit's times leaves what it showed.
    void setDuration(int seconds);
    /// Minutes and seconds of the edited time in seconds.
    int duration() const;
    TimeEdit* timeEdit() const { return m_timeEdit; }

protected:
    void setup() override;
    void activate() override;

private:
    TimeEdit* m_timeEdit;
};

} // namespace Tessary

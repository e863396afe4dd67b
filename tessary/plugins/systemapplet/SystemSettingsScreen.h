#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/systemapplet/SystemScreens.h"

#include <QPointer>

class QAction;
class QLabel;
class QTimer;

namespace Corvane {
class AbstractDisplayManager;
class DateTimeFormatList;
class LineView;
class ScreenSwitcher;
} // namespace Corvane

namespace Tessary {

class DateView;
class LineEdit;
class Slider;
class SpinBox;
class TimeView;

/**
 * The system settings form: distance units, date, time, style, sleep timer
 * (shown, never stored), screen brightness, company and operator, each
 * bound both ways to the system applet or the display. Its soft keys lead
 * to the settings screens of the other applets, each of which gets a soft
 * key back here; "Change Format" joins them while the date or time field
 * has the focus. The applet is saved whenever the screen is left, not when
 * a dialog (a field's editor) opens over it.
 */
class SYSTEMAPPLET_EXPORT SystemSettingsScreen : public SystemScreen
{
    Q_OBJECT

public:
    SystemSettingsScreen(const QString& name, SystemScreen* parent);
    ~SystemSettingsScreen() override;

    Corvane::LineView* distanceUnitsField() const { return m_distanceUnits; }
    DateView* dateField() const { return m_date; }
    TimeView* timeField() const { return m_time; }
    Corvane::LineView* styleField() const { return m_style; }
    SpinBox* sleepTimerField() const { return m_sleepTimer; }
    Slider* brightnessField() const { return m_brightness; }
    /// The brightness in per cent beside its slider.
    QLabel* brightnessValue() const { return m_brightnessValue; }
    LineEdit* companyField() const { return m_company; }
    LineEdit* operatorField() const { return m_operator; }
    QAction* dateFormatAction() const { return m_dateFormatAction; }
    QAction* timeFormatAction() const { return m_timeFormatAction; }
    Corvane::ScreenSwitcher* switcher() const { return m_switcher; }

public slots:
    void onChangeDateFormat();
    void onChangeTimeFormat();
    void commitStyle();
    void commitDate();
    void commitTime();
    void commitDistanceUnits();
    void commitCompany();
    void commitUser();
    void commitBrightness();
    void updateStyle();
    void updateDate();
    void updateDateFormat();
    void updateTime();
    void updateTimeFormat();
    void updateDistanceUnits();
    void updateCompany();
    void updateUser();
    void updateBrightness();
    void handleScreenInserted(const QString& screenPath);
    void handleScreenRemoved(const QString& screenPath);
    void finishCommitingBrightness();
    /// Shows the applet's date and time while the screen is shown, as the
    /// status bar's clock does; the fields then tell the applet nothing.
    void followClock();

protected:
    void setup() override;
    void teardown() override {}
    void activate() override;
    void deactivate() override;
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupDistanceUnits();
    void setupDateTime();
    void setupApperance();
    void setupPower();
    void setupUser();
    void layoutFields();
    /// Writes the slider's value into the read-out beside it.
    void showBrightness();
    bool beginCommit();
    /// After a date or time was given to the clock: a refused change is
    /// said with its reason under @p title, and the fields go back.
    void settleClockChange(const QString& title);
    bool beginUpdate();
    /// Leaves out the screens at and below @p removedPath.
    void rebuildMenu(const QString& removedPath = QString());
    void collectSettingsScreens(Corvane::AbstractScreen* screen, const QString& removedPath,
                                QList<Corvane::AbstractScreen*>* found);
    void changeFormat(Corvane::DateTimeFormatList* formats, bool date);
    static Corvane::AbstractDisplayManager* display();

    Corvane::LineView* m_distanceUnits;
    DateView* m_date;
    TimeView* m_time;
    Corvane::LineView* m_style;
    SpinBox* m_sleepTimer;
    Slider* m_brightness;
    QLabel* m_brightnessValue;
    LineEdit* m_company;
    LineEdit* m_operator;
    QAction* m_dateFormatAction;
    QAction* m_timeFormatAction;
    bool m_committing = false;
    bool m_updating = false;
    Corvane::ScreenSwitcher* m_switcher = nullptr;
    QTimer* m_brightnessTimer;
    QPointer<QWidget> m_dateFocus;
    QPointer<QWidget> m_timeFocus;
    bool m_built = false;
};

} // namespace Tessary

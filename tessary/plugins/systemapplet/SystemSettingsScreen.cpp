/*
 * Shows the system settings for editing, passes edits on as they are made, and saves when the user
 * leaves the screen. Fields and their source are joined by pairs of slots: a commit slot carries
 * the field's value to the applet or model, an update slot brings the source's value back. For
 * date and time two flags, m_committing and m_updating, stop one change from circling between the
 * two. Brightness goes past the applet to the platform's display, delayed by a timer. The soft
 * keys in column 0 lead to the other settings screens and are rebuilt when a screen is installed
 * or uninstalled.
 */
#include "tessary/plugins/systemapplet/SystemSettingsScreen.h"

#include "tessary/lib/ui/Slider.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/editor/ItemViewEditor.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/plugins/systemapplet/DateTimeViews.h"
#include "tessary/plugins/systemapplet/SpinBox.h"
#include "tessary/plugins/systemapplet/SystemAppletModel.h"

#include "corvane/lib/applet/system/DateTimeFormatList.h"
#include "corvane/lib/applet/system/DistanceUnitsListModel.h"
#include "corvane/lib/applet/system/StyleSheetListModel.h"
#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/platform/AbstractDisplayManager.h"
#include "corvane/lib/platform/AbstractPlatform.h"
#include "corvane/lib/ui/AbstractEditor.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/screen/DialogCover.h"
#include "corvane/lib/ui/screen/ScreenSwitcher.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QTimer>

#include <algorithm>

namespace Tessary {

SystemSettingsScreen::SystemSettingsScreen(const QString& name, SystemScreen* parent)
    : SystemScreen(name, parent, MainRole | SettingsRole)
    , m_distanceUnits(new Corvane::LineView(this))
    , m_date(new DateView(this))
    , m_time(new TimeView(this))
    , m_style(new Corvane::LineView(this))
    , m_sleepTimer(new SpinBox(this))
    , m_brightness(new Slider(this))
    , m_brightnessValue(new QLabel(this))
    , m_company(new LineEdit(this))
    , m_operator(new LineEdit(this))
    , m_dateFormatAction(new QAction(QStringLiteral("Change Format"), this))
    , m_timeFormatAction(new QAction(QStringLiteral("Change Format"), this))
    , m_brightnessTimer(new QTimer(this))
{
    // Single shot: commitBrightness starts it again on each slider change, and the display is
    // written only when it runs out.
    m_brightnessTimer->setInterval(14);
    m_brightnessTimer->setSingleShot(true);
    connect(m_brightnessTimer, SIGNAL(timeout()), this, SLOT(finishCommitingBrightness()));
}

SystemSettingsScreen::~SystemSettingsScreen() = default;

void SystemSettingsScreen::setup()
{
    setTitle(QStringLiteral("System Settings"));
    setIconText(QStringLiteral("System Settings"));
    if (!m_built) {
        // The fields, their editors and the layout are made once; a screen
        // may be installed again after an uninstall.
        m_built = true;
        // rebuildMenu reads and fills column 0, so the column has to exist before its first call
        // below.
        actions(SoftKeyTable)->insertColumn(0);
        if (Corvane::Navigator* focus = navigator()) {
            focus->setRootWidget(this);
            focus->disableBackTracking();
        }
        setupDistanceUnits();
        setupDateTime();
        setupApperance();
        setupPower();
        setupUser();
        layoutFields();
        // This one key leads back here; rebuildMenu puts the same action on the other settings
        // screens, so it must exist by then.
        m_switcher = new Corvane::ScreenSwitcher(this, this);
    }
    Corvane::AbstractScreen* top = root();
    // These lines run at each setup, also after an uninstall; the unique flag keeps a second setup
    // from doubling the calls.
    connect(top, SIGNAL(installed(QString)), this, SLOT(handleScreenInserted(QString)), Qt::UniqueConnection);
    connect(top, SIGNAL(uninstalled(QString)), this, SLOT(handleScreenRemoved(QString)), Qt::UniqueConnection);
    rebuildMenu();
    refresh();
    if (StatusBar* bar = statusBar())
        connect(bar->systemTray()->clock(), SIGNAL(refreshed()), this, SLOT(followClock()), Qt::UniqueConnection);
}

void SystemSettingsScreen::setupDistanceUnits()
{
    Corvane::DistanceUnitsListModel* units = model()->distanceUnitsList();
    m_distanceUnits->setModel(units);
    auto* editor = Corvane::Editor::attach<ListViewEditor>(static_cast<QAbstractItemView*>(m_distanceUnits));
    editor->view()->setMinimumWidth(200);
    editor->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    editor->setDialogViewLabel(new QLabel(QStringLiteral("Distance Units:")));
    editor->setDialogTitle(QStringLiteral("Choose Distance Units"));
    // activated comes from a pick by the user, not from setCurrentIndex, so updateDistanceUnits
    // does not set off a commit and this pair needs no flag.
    connect(m_distanceUnits, SIGNAL(activated(QModelIndex)), this, SLOT(commitDistanceUnits()));
    if (Corvane::CorvaneSystemApplet* system = applet())
        connect(system, SIGNAL(distanceUnitsChanged(QString)), this, SLOT(updateDistanceUnits()), Qt::UniqueConnection);
    if (units) {
        CLOG(DEBUG, "systemapplet") << "distance units headers:"
                                    << units->headerData(0, Qt::Horizontal).toString().toStdString()
                                    << units->headerData(0, Qt::Vertical).toString().toStdString();
    }
}

void SystemSettingsScreen::setupDateTime()
{
    Corvane::CorvaneSystemApplet* system = applet();
    connect(m_date, SIGNAL(dateChanged(QDate)), this, SLOT(commitDate()));
    connect(m_dateFormatAction, SIGNAL(triggered()), this, SLOT(onChangeDateFormat()));
    // A field with a focus proxy passes the focus to that inner widget, and the focus events go
    // there, so the filter has to sit on the proxy. eventFilter compares against the same pointer.
    m_dateFocus = m_date->focusProxy() ? m_date->focusProxy() : m_date;
    m_dateFocus->installEventFilter(this);
    m_date->setWindowTitle(QStringLiteral("Set System Date"));

    connect(m_time, SIGNAL(timeChanged(QTime)), this, SLOT(commitTime()));
    connect(m_timeFormatAction, SIGNAL(triggered()), this, SLOT(onChangeTimeFormat()));
    m_timeFocus = m_time->focusProxy() ? m_time->focusProxy() : m_time;
    m_timeFocus->installEventFilter(this);
    m_time->setWindowTitle(QStringLiteral("Set Time"));

    if (system) {
        connect(system, SIGNAL(dateChanged(QDate)), this, SLOT(updateDate()), Qt::UniqueConnection);
        connect(system, SIGNAL(timeChanged(QTime)), this, SLOT(updateTime()), Qt::UniqueConnection);
        connect(system, SIGNAL(dateFormatChanged(QString)), this, SLOT(updateDateFormat()), Qt::UniqueConnection);
        connect(system, SIGNAL(timeFormatChanged(QString)), this, SLOT(updateTimeFormat()), Qt::UniqueConnection);
    }
}

void SystemSettingsScreen::setupApperance()
{
    m_style->setModel(model()->styleSheetList());
    // Its pick list says what it picks, as every dialog's title does.
    auto* editor = Corvane::Editor::attach<ListViewEditor>(static_cast<QAbstractItemView*>(m_style));
    editor->setDialogTitle(QStringLiteral("Choose Style"));
    connect(m_style, SIGNAL(activated(QModelIndex)), this, SLOT(commitStyle()));
    if (Corvane::CorvaneSystemApplet* system = applet())
        connect(system, SIGNAL(styleFileNameChanged(QString)), this, SLOT(updateStyle()), Qt::UniqueConnection);
}

void SystemSettingsScreen::setupPower()
{
    m_sleepTimer->setSuffix(QStringLiteral(" minutes"));
    m_sleepTimer->setSpecialValueText(QStringLiteral("Never Sleep"));
    m_brightness->setOrientation(Qt::Horizontal);
    m_brightness->setRange(0, 100);
    m_brightness->setSingleStep(1);
    m_brightness->setPageStep(1);
    connect(m_brightness, SIGNAL(valueChanged(int)), this, SLOT(commitBrightness()));
    // The slider shows no number of its own.
    m_brightnessValue->setObjectName(QStringLiteral("brightnessValue"));
    m_brightnessValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the longest text the range allows, so that the slider beside it keeps its width
    // when the number goes from 9 to 10 or from 99 to 100.
    m_brightnessValue->setMinimumWidth(m_brightnessValue->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
    connect(m_brightness, &QSlider::valueChanged, this, &SystemSettingsScreen::showBrightness);
    // valueChanged is not raised until the value first changes, so the first text is set by hand.
    showBrightness();
}

void SystemSettingsScreen::showBrightness()
{
    m_brightnessValue->setText(QStringLiteral("%1 %").arg(m_brightness->value()));
}

void SystemSettingsScreen::setupUser()
{
    // editingFinished makes one commit per finished edit instead of one per typed letter. setText
    // does not raise it, so updateCompany and updateUser do not lead back into a commit.
    connect(m_company, SIGNAL(editingFinished()), this, SLOT(commitCompany()));
    connect(m_operator, SIGNAL(editingFinished()), this, SLOT(commitUser()));
    if (Corvane::CorvaneSystemApplet* system = applet()) {
        connect(system, SIGNAL(companyChanged(QString)), this, SLOT(updateCompany()), Qt::UniqueConnection);
        connect(system, SIGNAL(userChanged(QString)), this, SLOT(updateUser()), Qt::UniqueConnection);
    }
}

void SystemSettingsScreen::layoutFields()
{
    auto* grid = new QGridLayout(this);
    const struct
    {
        const char* label;
        QWidget* field;
    } rows[] = {
        {"Distance Units", m_distanceUnits}, {"Date", m_date},         {"Time", m_time},
        {"Style", m_style},                  {"Sleep Timer", m_sleepTimer}, {"Screen Brightness", m_brightness},
        {nullptr, nullptr},                  {"Company", m_company},   {"Operator", m_operator},
    };
    int row = 0;
    for (const auto& entry : rows) {
        if (!entry.field) {
            auto* divider = new QFrame(this);
            divider->setFrameStyle(QFrame::HLine);
            grid->addWidget(divider, row++, 0, 1, 2);
            continue;
        }
        grid->addWidget(new QLabel(QString::fromLatin1(entry.label), this), row, 0);
        // The slider shares its cell with the read-out; only the slider has a stretch, so it takes
        // the spare width.
        if (entry.field == m_brightness) {
            auto* line = new QHBoxLayout;
            line->addWidget(m_brightness, 1);
            line->addWidget(m_brightnessValue);
            grid->addLayout(line, row++, 1);
            continue;
        }
        grid->addWidget(entry.field, row++, 1);
    }
    // rowCount is the index just past the last row used: nine entries fill rows 0 to 8, so the
    // empty row 9 takes the spare height and the fields stay together at the top.
    grid->setRowStretch(grid->rowCount(), 1000);
}

void SystemSettingsScreen::activate()
{
    // The clock went on while the screen was hidden.
    followClock();
}

void SystemSettingsScreen::followClock()
{
    Corvane::CorvaneSystemApplet* system = applet();
    // A commit on its way to the applet is not overtaken by the old time.
    if (!system || !isActivated() || m_committing)
        return;
    const QDate date = system->date();
    const QTime time = system->time();
    // Only a change the fields show is written: each write is answered by
    // the commit slot, which the updating flag turns away.
    if (date.toString(m_date->format()) != m_date->date().toString(m_date->format())) {
        // setDate raises dateChanged, and commitDate runs inside the call and uses up the flag.
        // Clearing it again afterwards covers a write that raised no signal; a flag left set would
        // swallow the user's next edit.
        m_updating = true;
        m_date->setDate(date);
        m_updating = false;
    }
    // The texts are compared, not the values: with a format of hh:mm, 10:15:20 and 10:15:45 look
    // alike and the field is left alone.
    if (time.toString(m_time->format()) != m_time->time().toString(m_time->format())) {
        m_updating = true;
        m_time->setTime(time);
        m_updating = false;
    }
}

void SystemSettingsScreen::deactivate()
{
    SystemScreen::deactivate();
    // A dialog opening over the screen (a field's editor, a format list)
    // does not leave it: the save waits until the user does.
    if (Corvane::isCoveredByOpeningDialog(this))
        return;
    Corvane::CorvaneSystemApplet* system = applet();
    if (!system || system->save())
        return;
    // The values stay in the applet (and on this screen) for the next save;
    // the box is shown once the screen has been left, and stays until a key
    // answers it.
    const QString reason = system->settingsSaveFailure();
    CLOG(ERROR, "applet-system") << "FAILED to save the system settings on leaving the screen"
                                 << qUtf8Printable(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    // Runs from the event loop, after this call has returned, so reason is captured by copy. With
    // this as context the call is dropped if the screen is deleted first.
    QTimer::singleShot(0, this, [reason] {
        // A reason such as "disk full" appears as "Disk full" on a line of its own; an empty one
        // leaves that line out.
        MessageBox::critical(QStringLiteral("Failed To Save Settings\n")
                                 + (reason.isEmpty() ? QString()
                                                     : reason.left(1).toUpper() + reason.mid(1) + QLatin1Char('\n'))
                                 + QStringLiteral("The values are kept for another try."),
                             Dialog::Okay, QString());
    });
}

void SystemSettingsScreen::refresh()
{
    // Flags left from an unfinished exchange would turn away the first update or commit below, so
    // both are cleared before the values are read in.
    m_committing = false;
    m_updating = false;
    updateDistanceUnits();
    updateStyle();
    updateDate();
    updateDateFormat();
    updateTime();
    updateTimeFormat();
    updateCompany();
    updateUser();
    updateBrightness();
}

bool SystemSettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    QAction* action = nullptr;
    if (watched == m_dateFocus)
        action = m_dateFormatAction;
    else if (watched == m_timeFocus)
        action = m_timeFormatAction;
    if (action && event->type() == QEvent::FocusIn) {
        Corvane::ActionTable* keys = actions(SoftKeyTable);
        // rebuildMenu may already have put the key there while the field had the focus.
        if (!keys->contains(action))
            keys->append(0, action);
    } else if (action && event->type() == QEvent::FocusOut) {
        actions(SoftKeyTable)->remove(action);
    }
    return SystemScreen::eventFilter(watched, event);
}

// Commits and updates.

void SystemSettingsScreen::commitDistanceUnits()
{
    model()->setDistanceUnits(m_distanceUnits->currentIndex());
}

void SystemSettingsScreen::updateDistanceUnits()
{
    m_distanceUnits->setCurrentIndex(model()->distanceUnits());
}

void SystemSettingsScreen::commitStyle()
{
    model()->setStyleSheet(m_style->currentIndex());
}

void SystemSettingsScreen::updateStyle()
{
    m_style->setCurrentIndex(model()->styleSheet());
}

// A date or time the screen writes reaches the applet once, and the
// applet's answer to it does not come back into the field; one the applet
// writes reaches the field without going back to the applet.
bool SystemSettingsScreen::beginCommit()
{
    // Traced for a change by the applet: updateDate sets m_updating and writes the field, the
    // field raises dateChanged, and commitDate comes here, clears the flag and is turned away. One
    // pair of flags serves both date and time, and it relies on signals that are delivered within
    // the call that raises them.
    if (m_updating) {
        m_updating = false;
        return false;
    }
    if (!applet())
        return false;
    m_committing = true;
    return true;
}

bool SystemSettingsScreen::beginUpdate()
{
    // The other way round: the user's date sets m_committing in commitDate, the applet raises
    // dateChanged in answer, and updateDate comes here, clears the flag and leaves the field as
    // the user set it.
    if (m_committing) {
        m_committing = false;
        return false;
    }
    if (!applet())
        return false;
    m_updating = true;
    return true;
}

void SystemSettingsScreen::commitDate()
{
    if (!beginCommit())
        return;
    // beginCommit returns true only with an applet, so the pointer needs no test here.
    // settleClockChange reads the outcome from the applet's clockError, so it must follow this
    // call.
    applet()->setDate(m_date->date());
    settleClockChange(QStringLiteral("Failed To Set The Date"));
}

void SystemSettingsScreen::settleClockChange(const QString& title)
{
    const QString reason = applet() ? applet()->clockError() : QString();
    if (reason.isEmpty())
        return;
    // The fields show the clock as it is, not the change it refused.
    m_committing = false;
    // Needs m_committing cleared first, since followClock returns early while a commit is open.
    followClock();
    postError(title + QStringLiteral("\n") + reason.left(1).toUpper() + reason.mid(1), 0, false);
}

void SystemSettingsScreen::updateDate()
{
    m_date->setFocus(Qt::OtherFocusReason);
    if (beginUpdate())
        m_date->setDate(applet()->date());
}

void SystemSettingsScreen::commitTime()
{
    if (!beginCommit())
        return;
    applet()->setTime(m_time->time());
    settleClockChange(QStringLiteral("Failed To Set The Time"));
}

void SystemSettingsScreen::updateTime()
{
    if (beginUpdate())
        m_time->setTime(applet()->time());
}

void SystemSettingsScreen::updateDateFormat()
{
    // The same format goes to the status bar's clock and to the field, so both show the date
    // alike; the field gets it even without a status bar.
    const QString format = model()->dateFormatList()->at(model()->dateFormat());
    if (StatusBar* bar = statusBar())
        bar->systemTray()->clock()->setDateFormat(format);
    m_date->setFormat(format);
}

void SystemSettingsScreen::updateTimeFormat()
{
    const QString format = model()->timeFormatList()->at(model()->timeFormat());
    if (StatusBar* bar = statusBar())
        bar->systemTray()->clock()->setTimeFormat(format);
    m_time->setFormat(format);
}

// The list and the flag must match, since the row picked in formats is stored as the date or the
// time format. Nothing is written to the fields here: updateDateFormat and updateTimeFormat do
// that when the applet reports the new format.
void SystemSettingsScreen::changeFormat(Corvane::DateTimeFormatList* formats, bool date)
{
    ListViewDialog dialog(date ? QStringLiteral("Choose Date Format") : QStringLiteral("Choose Time Format"), formats,
                          Dialog::AcceptCancel);
    dialog.view()->setCurrentIndex(date ? model()->dateFormat() : model()->timeFormat());
    dialog.popup();
    if (!dialog.isAccepted())
        return;
    if (date)
        model()->setDateFormat(dialog.view()->currentIndex());
    else
        model()->setTimeFormat(dialog.view()->currentIndex());
}

void SystemSettingsScreen::onChangeDateFormat()
{
    changeFormat(model()->dateFormatList(), true);
}

void SystemSettingsScreen::onChangeTimeFormat()
{
    changeFormat(model()->timeFormatList(), false);
}

void SystemSettingsScreen::commitCompany()
{
    if (Corvane::CorvaneSystemApplet* system = applet())
        system->setCompany(m_company->text());
}

void SystemSettingsScreen::updateCompany()
{
    if (Corvane::CorvaneSystemApplet* system = applet())
        m_company->setText(system->company());
}

void SystemSettingsScreen::commitUser()
{
    if (Corvane::CorvaneSystemApplet* system = applet())
        system->setUser(m_operator->text());
}

void SystemSettingsScreen::updateUser()
{
    if (Corvane::CorvaneSystemApplet* system = applet())
        m_operator->setText(system->user());
}

// Brightness.

Corvane::AbstractDisplayManager* SystemSettingsScreen::display()
{
    // Each step may come back null, as when the application object is of another class, so callers
    // test the result.
    auto* application = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance());
    Corvane::AbstractPlatform* platform = application ? application->platform() : nullptr;
    return platform ? platform->display() : nullptr;
}

void SystemSettingsScreen::commitBrightness()
{
    // Calling start on a running timer begins the wait anew. Changes at 0, 5 and 10 ms therefore
    // give one write, about 24 ms after the first.
    m_brightnessTimer->start();
}

// Reads the slider now, not when the timer was started, so the last position counts; 40 is written
// as 0.4.
void SystemSettingsScreen::finishCommitingBrightness()
{
    // Before the platform installs there is no display to write to.
    if (Corvane::AbstractDisplayManager* screen = display())
        screen->setBrightness(float(m_brightness->value()) / 100.0f);
}

void SystemSettingsScreen::updateBrightness()
{
    Corvane::AbstractDisplayManager* screen = display();
    if (!screen)
        return;
    // Without the block, setValue would raise valueChanged and commitBrightness would send the
    // display its own value back. The earlier state is restored rather than plain false, so an
    // outer block lasts.
    const bool blocked = m_brightness->blockSignals(true);
    m_brightness->setValue(int(screen->brightness() * 100.0f));
    m_brightness->blockSignals(blocked);
    // The read-out hears the slider's signals, which were held back.
    showBrightness();
}

// The settings menu.

void SystemSettingsScreen::handleScreenInserted(const QString& screenPath)
{
    Q_UNUSED(screenPath)
    rebuildMenu();
}

void SystemSettingsScreen::handleScreenRemoved(const QString& screenPath)
{
    // The screen announces its removal while it still stands in the tree.
    rebuildMenu(screenPath);
}

void SystemSettingsScreen::collectSettingsScreens(Corvane::AbstractScreen* screen, const QString& removedPath,
                                                  QList<Corvane::AbstractScreen*>* found)
{
    const QList<Corvane::AbstractScreen*> children = screen->childScreens();
    for (Corvane::AbstractScreen* child : children) {
        const QString path = child->path();
        // Leaves out the removed screen and, by not descending, everything below it. The slash
        // keeps lookalikes in: removing /a drops /a and /a/b but not /ab. An empty removedPath
        // drops nothing.
        if (!removedPath.isEmpty() && (path == removedPath || path.startsWith(removedPath + QLatin1Char('/'))))
            continue;
        // This screen gets no key to itself, but the screens below it are still walked.
        if (child != this && child->hasRole(SettingsRole))
            found->append(child);
        collectSettingsScreens(child, removedPath, found);
    }
}

void SystemSettingsScreen::rebuildMenu(const QString& removedPath)
{
    QList<Corvane::AbstractScreen*> screens;
    collectSettingsScreens(root(), removedPath, &screens);

    Corvane::ActionTable* keys = actions(SoftKeyTable);
    QList<Corvane::ScreenSwitcher*> switchers;
    const QList<QAction*> current = keys->column(0);
    // Keys whose screen is still wanted are used again; the other switchers are released.
    // deleteLater leaves them alive until the event loop runs, so clearColumn below still deals
    // with living actions.
    for (QAction* action : current) {
        auto* switcher = qobject_cast<Corvane::ScreenSwitcher*>(action);
        // The format actions are not switchers; they are put back at the end if their field has
        // the focus.
        if (!switcher || switcher == m_switcher)
            continue;
        if (screens.contains(switcher->screen()))
            switchers.append(switcher);
        else
            switcher->deleteLater();
    }
    for (Corvane::AbstractScreen* screen : qAsConst(screens)) {
        const bool kept = std::any_of(switchers.cbegin(), switchers.cend(),
                                      [screen](Corvane::ScreenSwitcher* s) { return s->screen() == screen; });
        // The screen is passed as the owner too, so its key goes when the screen is deleted.
        if (!kept)
            switchers.append(new Corvane::ScreenSwitcher(screen, screen));
    }
    std::sort(switchers.begin(), switchers.end(), [](Corvane::ScreenSwitcher* a, Corvane::ScreenSwitcher* b) {
        return screenOrdering(a->screen(), b->screen()) < 0;
    });

    // Filled anew rather than patched, so that the keys follow the sorted list and a format key
    // comes last.
    keys->clearColumn(0);
    for (Corvane::ScreenSwitcher* switcher : qAsConst(switchers))
        keys->add(switcher);
    // A format key stays while its field has the focus.
    if (m_dateFocus && m_dateFocus->hasFocus())
        keys->add(m_dateFormatAction);
    if (m_timeFocus && m_timeFocus->hasFocus())
        keys->add(m_timeFormatAction);
    for (Corvane::AbstractScreen* screen : qAsConst(screens)) {
        // This runs at each change of the tree, hence the test: a screen that already has the key
        // back to this one does not get a second.
        Corvane::ActionTable* theirs = screen->actions(SoftKeyTable);
        if (!theirs->contains(m_switcher))
            theirs->add(m_switcher);
    }
}

} // namespace Tessary

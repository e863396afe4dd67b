#include "FocusCheck.h"

#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"
#include "corvane/lib/ui/screen/AbstractScreen.h"
#include "corvane/lib/ui/screen/AbstractUiController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace Corvane {
namespace Test {

namespace {

// Keeps the focus events of one grab's round trip from every object: the
// widgets, their filters and navigators, the style.
class FocusEventBlocker : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::FocusAboutToChange:
            return true;
        default:
            return false;
        }
    }
};

bool& keyProbing()
{
    static bool probing = false;
    return probing;
}

QString describeWidget(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char(' ') + widget->objectName();
    const QVariant label = widget->property("text");
    if (label.canConvert<QString>() && !label.toString().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(label.toString().simplified());
    return text;
}

// The controls of @p window: shown, enabled widgets of that window (not of
// windows inside it) that the keys can give the focus to.
QList<QWidget*> controlsOf(QWidget* window)
{
    QList<QWidget*> controls;
    QList<QWidget*> all{window};
    all += window->findChildren<QWidget*>();
    for (QWidget* w : qAsConst(all)) {
        if (w->window() != window || !w->isVisible() || !w->isEnabled() || w->focusProxy()
            || !(w->focusPolicy() & Qt::TabFocus) || w->width() <= 0 || w->height() <= 0)
            continue;
        controls.append(w);
    }
    return controls;
}

QSet<QString>& checkedScreens()
{
    static QSet<QString> names;
    return names;
}

void reportCheckedScreens()
{
    std::fprintf(stderr, "Focus and notice checks covered %d screen images\n", int(checkedScreens().size()));
}

bool belongsToController(const QWidget* panel)
{
    const QWidget* shade = panel ? panel->parentWidget() : nullptr;
    const QWidget* host = shade ? shade->parentWidget() : nullptr;
    if (!host)
        return false;
    if (qobject_cast<const AbstractUiController*>(host))
        return true;
    return host->findChild<AbstractUiController*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

/**
 * Times the notices of the UI controllers' shades: each from its opening's
 * end (the panel stands whole) to its display's end, with the count of the
 * user's keys and wheel steps at the start.
 */
class NoticeWatch : public QObject
{
public:
    NoticeWatch() { m_clock.start(); }

    QStringList take()
    {
        const QStringList found = m_unreadable;
        m_unreadable.clear();
        return found;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::Wheel:
            // Seen again by each parent the event travels to; only the
            // change of the count matters.
            if (!keyProbing())
                ++m_userActs;
            break;
        case QEvent::Show:
            if (auto* panel = qobject_cast<NotificationPanel*>(watched))
                track(panel);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The shortest display time of a shade the instrument runs; tests set
    // theirs to a few milliseconds.
    static constexpr int SpedUpShadeMsecs = 100;

    struct Notice
    {
        qint64 start = -1;
        quint64 userActs = 0;
    };

    void track(NotificationPanel* panel)
    {
        if (m_notices.contains(panel) || !belongsToController(panel))
            return;
        m_notices.insert(panel, Notice());
        connect(panel, &QObject::destroyed, this, [this, panel] { m_notices.remove(panel); });
        connect(panel, &NotificationPanel::openingFinished, this, [this](NotificationPanel* opened) {
            Notice& notice = m_notices[opened];
            notice.start = m_clock.elapsed();
            notice.userActs = m_userActs;
        });
        connect(panel, &NotificationPanel::displayingFinished, this, [this](NotificationPanel* ended) {
            const Notice notice = m_notices.value(ended);
            if (notice.userActs != m_userActs && notice.start >= 0)
                return;
            // A test that sped its shade up below any reading time (to run
            // through many notices) asks for none.
            const auto* shade = qobject_cast<const NotificationShade*>(ended->parentWidget());
            if (shade && shade->displayDuration() < SpedUpShadeMsecs)
                return;
            const qint64 shown = notice.start < 0 ? 0 : m_clock.elapsed() - notice.start;
            // A message that the program takes back before its own time is
            // over reports work in progress that has ended (the next notice
            // or the screen says how); a warning or an error taken back that
            // way still has to have been readable. One taken back while it
            // was still opening is left 1 ms by the shade.
            const int own = ended->duration() > 0 ? ended->duration() : (shade ? shade->displayDuration() : 0);
            if (ended->category() == 0 && (own <= 1 || shown < qint64(own) * 95 / 100))
                return;
            const int required = qMax(readingMsecs(ended->category()), ended->duration());
            // Qt's coarse timers may fire up to 5 % early.
            if (shown >= required * 95 / 100)
                return;
            static const char* const kinds[] = {"message", "warning", "error"};
            const int category = ended->category();
            m_unreadable.append(QStringLiteral("notice \"%1\" (%2) was readable for %3 ms, less than %4 ms, "
                                               "and no key was pressed meanwhile")
                                    .arg(ended->text().simplified(),
                                         QLatin1String(category >= 0 && category <= 2 ? kinds[category] : "notice"))
                                    .arg(shown)
                                    .arg(required));
        });
    }

    QElapsedTimer m_clock;
    quint64 m_userActs = 0;
    QHash<QObject*, Notice> m_notices;
    QStringList m_unreadable;
};

template <typename T>
bool anyShown(const QList<T*>& widgets)
{
    return std::any_of(widgets.cbegin(), widgets.cend(), [](const T* w) { return w->isVisible(); });
}

QPointer<NoticeWatch>& noticeWatch()
{
    static QPointer<NoticeWatch> watch;
    return watch;
}

} // namespace

bool isCheckedScreen(const QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return false;
    if (qobject_cast<const AbstractScreen*>(window) || qobject_cast<const AbstractDialog*>(window)
        || qobject_cast<const AbstractOnScreenKeyboard*>(window) || qobject_cast<const AbstractUiController*>(window))
        return true;
    return anyShown(window->findChildren<AbstractUiController*>())
           || anyShown(window->findChildren<AbstractOnScreenKeyboard*>())
           || anyShown(window->findChildren<AbstractDialog*>());
}

QStringList describeFocusFaults(const QList<QWidget*>& windows)
{
    QStringList faults;
    if (windows.isEmpty() || !isCheckedScreen(windows.first()))
        return faults;
    // Over a window a popup takes the keys: only its controls count then.
    QList<QWidget*> controls;
    QWidget* active = QApplication::activeWindow();
    if (active && active != windows.first() && windows.contains(active)) {
        controls = controlsOf(active);
    } else {
        for (QWidget* window : windows)
            controls += controlsOf(window);
    }
    if (controls.isEmpty())
        return faults;

    QWidget* focus = QApplication::focusWidget();
    if (!focus || !controls.contains(focus)) {
        QStringList names;
        for (const QWidget* control : qAsConst(controls))
            names.append(describeWidget(control));
        faults.append(QStringLiteral("no control has the focus (the focus is on %1); the controls: %2")
                          .arg(focus ? describeWidget(focus) : QStringLiteral("nothing"),
                               names.join(QStringLiteral(", "))));
        return faults;
    }

    const QImage focused = focus->grab().toImage();
    FocusEventBlocker blocker;
    qApp->installEventFilter(&blocker);
    focus->clearFocus();
    const QImage unfocused = focus->grab().toImage();
    focus->setFocus(Qt::OtherFocusReason);
    qApp->removeEventFilter(&blocker);
    if (QApplication::focusWidget() != focus)
        faults.append(QStringLiteral("the focus did not come back to %1 after the check").arg(describeWidget(focus)));
    if (focused == unfocused)
        faults.append(QStringLiteral("the focused control %1 looks the same without the focus").arg(describeWidget(focus)));
    return faults;
}

void noteCheckedScreen(const QString& name)
{
    if (checkedScreens().isEmpty())
        qAddPostRoutine(reportCheckedScreens);
    checkedScreens().insert(name);
}

int checkedScreenCount()
{
    return checkedScreens().size();
}

int readingMsecs(int category)
{
    return category == 2 ? 5000 : 2000;
}

void setKeyProbing(bool probing)
{
    keyProbing() = probing;
}

void watchNotices()
{
    if (noticeWatch() || !qApp)
        return;
    noticeWatch() = new NoticeWatch;
    noticeWatch()->setParent(qApp);
    qApp->installEventFilter(noticeWatch());
}

QStringList takeUnreadableNotices()
{
    return noticeWatch() ? noticeWatch()->take() : QStringList();
}

} // namespace Test
} // namespace Corvane

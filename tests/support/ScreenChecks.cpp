#include "ScreenChecks.h"

#include "FocusCheck.h"

#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/screen/AbstractScreen.h"
#include "corvane/lib/ui/screen/AbstractUiController.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

namespace Corvane {
namespace Test {

namespace {

QString describe(const QObject* object)
{
    if (!object)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        text += QLatin1Char(' ') + object->objectName();
    return text;
}

// Read-outs

struct ValueControl
{
    QWidget* widget = nullptr;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
};

bool asValueControl(QWidget* widget, ValueControl* control)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        *control = {widget, double(slider->value()), double(slider->minimum()), double(slider->maximum())};
        return true;
    }
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        *control = {widget, double(bar->value()), double(bar->minimum()), double(bar->maximum())};
        return true;
    }
    return false;
}

// The layout that holds @p widget as one of its own items, searched from
// the layout of its parent down through the nested layouts.
QLayout* holdingLayout(QLayout* layout, QWidget* widget)
{
    if (!layout)
        return nullptr;
    if (layout->indexOf(widget) >= 0)
        return layout;
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout()) {
            if (QLayout* found = holdingLayout(inner, widget))
                return found;
        }
    }
    return nullptr;
}

// The labels laid out right beside @p widget in its own layout.
QList<QLabel*> neighbourLabels(QWidget* widget)
{
    QList<QLabel*> labels;
    QLayout* layout = widget->parentWidget() ? holdingLayout(widget->parentWidget()->layout(), widget) : nullptr;
    if (!layout)
        return labels;
    const int index = layout->indexOf(widget);
    QList<QLayoutItem*> beside;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        beside << grid->itemAtPosition(row, column - 1) << grid->itemAtPosition(row, column + columnSpan);
    } else if (qobject_cast<QBoxLayout*>(layout)) {
        beside << layout->itemAt(index - 1) << layout->itemAt(index + 1);
    }
    for (QLayoutItem* item : qAsConst(beside)) {
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (label && label->isVisible())
            labels.append(label);
    }
    return labels;
}

QString plainText(const QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return (rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text()).simplified();
}

// Whether @p shown, a number with the given count of decimals, stands for
// @p value.
bool shows(double shown, int decimals, double value)
{
    return std::abs(shown - value) <= 0.5 * std::pow(10.0, -decimals) + 1e-9;
}

QString readoutFault(const ValueControl& control, const QLabel* label)
{
    static const QRegularExpression number(QStringLiteral("^([-+\\x{2212}]?\\d+(?:[.,](\\d+))?)\\s*(\\S*)$"));
    const QString text = plainText(label);
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return QString();
    QString digits = match.captured(1);
    digits.replace(QChar(0x2212), QLatin1Char('-')).replace(QLatin1Char(','), QLatin1Char('.'));
    const double shown = digits.toDouble();
    const int decimals = match.captured(2).size();
    if (shows(shown, decimals, control.value))
        return QString();
    const double span = control.maximum - control.minimum;
    if (match.captured(3) == QLatin1String("%") && span > 0
        && shows(shown, decimals, (control.value - control.minimum) * 100.0 / span))
        return QString();
    return QStringLiteral("the read-out %1 \"%2\" beside %3 does not show its value %4")
        .arg(describe(label), text, describe(control.widget))
        .arg(control.value);
}

// Titles

QList<AbstractUiController*> controllersOf(const QList<QWidget*>& windows)
{
    QList<AbstractUiController*> found;
    const auto add = [&found](AbstractUiController* controller) {
        if (controller && !found.contains(controller))
            found.append(controller);
    };
    for (QWidget* window : windows) {
        add(qobject_cast<AbstractUiController*>(window));
        const QList<AbstractUiController*> inside = window->findChildren<AbstractUiController*>();
        for (AbstractUiController* controller : inside) {
            if (controller->isVisible())
                add(controller);
        }
        if (auto* dialog = qobject_cast<AbstractDialog*>(window))
            add(dialog->controller());
    }
    return found;
}

// The title the user reads while the dialog at @p at of @p stack is up: its
// own, or for a popup the one of what lies under it. False when a popup
// lies over nothing at all (a test's bare controller without a screen).
bool shownTitle(const AbstractUiController* controller, const QVector<AbstractDialog*>& stack, int at,
                QString* title)
{
    for (int i = at; i >= 0; --i) {
        if (!stack.at(i)->isPopup()) {
            *title = stack.at(i)->title();
            return true;
        }
    }
    const AbstractScreen* screen = controller ? controller->topScreen() : nullptr;
    if (!screen)
        return false;
    *title = screen->title();
    return true;
}

QString describeDialog(const AbstractDialog* dialog)
{
    QString text = describe(dialog);
    // What it says tells a reader which dialog it is.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        const QString words = plainText(label);
        if (label->isVisible() && !words.isEmpty()) {
            text += QStringLiteral(" (\"%1\")").arg(words.left(60));
            break;
        }
    }
    return text;
}

// Escape

bool isKeyResult(int result)
{
    return result == AbstractDialog::Accepted || result == AbstractDialog::Canceled
        || result == AbstractDialog::Rejected;
}

// Stops Escape where it arrives at @p target, and notes who else saw it.
class EscapeProbe : public QObject
{
public:
    explicit EscapeProbe(QObject* target)
        : m_target(target)
    {
    }

    bool reached() const { return m_reached; }
    QString lastReceiver() const { return m_last; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (watched == m_target) {
            m_reached = true;
            return true;
        }
        if (watched->isWidgetType())
            m_last = describe(watched);
        return false;
    }

private:
    QObject* m_target;
    bool m_reached = false;
    QString m_last;
};

bool isInside(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

QStringList describeReadoutFaults(const QList<QWidget*>& windows)
{
    QStringList faults;
    for (QWidget* window : windows) {
        QList<QWidget*> all{window};
        all += window->findChildren<QWidget*>();
        for (QWidget* widget : qAsConst(all)) {
            ValueControl control;
            if (!widget->isVisible() || !asValueControl(widget, &control))
                continue;
            const QList<QLabel*> labels = neighbourLabels(widget);
            for (const QLabel* label : labels) {
                const QString fault = readoutFault(control, label);
                if (!fault.isEmpty())
                    faults.append(fault);
            }
        }
    }
    return faults;
}

QStringList describeTitleFaults(const QList<QWidget*>& windows)
{
    QStringList faults;
    const QList<AbstractUiController*> controllers = controllersOf(windows);
    for (const AbstractUiController* controller : controllers) {
        const QVector<AbstractDialog*> stack = controller->dialogStack();
        for (int i = 0; i < stack.size(); ++i) {
            const AbstractDialog* dialog = stack.at(i);
            if (!dialog->isRunning() || !dialog->isVisible())
                continue;
            QString title;
            if (shownTitle(controller, stack, i, &title) && title.trimmed().isEmpty())
                faults.append(QStringLiteral("the dialog %1 runs without a title").arg(describeDialog(dialog)));
        }
    }
    return faults;
}

QStringList describeEscapeFaults(const QList<QWidget*>& windows)
{
    QStringList faults;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !windows.contains(focus->window()))
        return faults;
    const QVariant editable = focus->property("editable");
    if (editable.isValid() && editable.toBool())
        return faults;
    const QList<AbstractUiController*> controllers = controllersOf(windows);
    AbstractUiController* controller = controllers.isEmpty() ? nullptr : controllers.first();
    if (!controller)
        return faults;

    QWidget* target = nullptr;
    QString leaving;
    AbstractDialog* dialog = controller->topDialog();
    if (dialog && dialog->isRunning()) {
        if (!isKeyResult(dialog->escapeKeyResult()))
            return faults;
        target = dialog;
        leaving = QStringLiteral("the dialog ") + describeDialog(dialog);
    } else if (controller->dialogStack().isEmpty() && controller->screenStack().size() >= 2
               && controller->topScreen()) {
        // What the screen does with Escape is its own: it goes back (its
        // parent, the controller, does that) or stops its work first (a
        // running test). The controls on it must let the key reach it.
        AbstractScreen* screen = controller->topScreen();
        target = screen;
        leaving = QStringLiteral("the screen ") + screen->path();
    } else {
        return faults;
    }
    if (!isInside(focus, target)) {
        faults.append(QStringLiteral("Escape cannot leave %1: the focus is on %2, outside it")
                          .arg(leaving, describe(focus)));
        return faults;
    }

    EscapeProbe probe(target);
    qApp->installEventFilter(&probe);
    // The probe is no key of the user's: a notice on display is not
    // excused by it.
    setKeyProbing(true);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
    setKeyProbing(false);
    qApp->removeEventFilter(&probe);
    if (!probe.reached())
        faults.append(QStringLiteral("Escape on %1 does not leave %2: %3 takes it")
                          .arg(describe(focus), leaving, probe.lastReceiver()));
    return faults;
}

} // namespace Test
} // namespace Corvane

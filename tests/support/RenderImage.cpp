#include "RenderImage.h"

#include "FitCheck.h"
#include "FocusCheck.h"
#include "ScreenChecks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace Corvane {
namespace Test {

namespace {

// A hidden widget keeps its resize events until it is shown: deliver them,
// so that what a widget does on resize is in the image.
void sendPendingResizeEvents(QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent event(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &event);
    }
}

void prepare(QWidget* widget)
{
    QList<QWidget*> all{widget};
    all += widget->findChildren<QWidget*>();
    for (QWidget* w : qAsConst(all))
        w->ensurePolished();
    // Resizing may change fixed sizes and so the layouts: two rounds settle
    // the children the first round placed.
    for (int round = 0; round < 2; ++round) {
        for (QWidget* w : qAsConst(all))
            sendPendingResizeEvents(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* w : qAsConst(all)) {
            if (QLayout* layout = w->layout())
                layout->activate();
        }
    }
}

// How many windows lie between @p window and @p base along the parent chain;
// -1 when @p window does not stand on @p base.
int depthOver(const QWidget* window, const QWidget* base)
{
    int depth = 0;
    for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == base)
            return depth;
        ++depth;
    }
    return -1;
}

} // namespace

bool useFixedLook()
{
    watchNotices();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"), 12);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    const QString family = QFontInfo(QApplication::font()).family();
    if (family != QLatin1String("DejaVu Sans")) {
        qWarning("The UI tests need the font \"DejaVu Sans\" (fonts-dejavu-core); found \"%s\"",
                 qPrintable(family));
        return false;
    }
    return QApplication::style()->objectName().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

QString imageDirectory()
{
    QString dir = qEnvironmentVariable("CORVANE_IMAGE_DIR");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("test-images/")
                                       + QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    return dir;
}

QImage renderImage(QWidget* widget, const QString& name)
{
    if (!widget)
        return QImage();
    prepare(widget);
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QList<QWidget*> painted{widget};

    if (widget->isWindow() && widget->isVisible()) {
        // Windows standing on this one, lowest first; others that overlap it
        // after them.
        QList<QWidget*> over;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != widget && top->isVisible() && top->frameGeometry().intersects(widget->geometry()))
                over.append(top);
        }
        // A window that stands on none of them but lies around one (the
        // frame the decoration draws behind a popup, as large as the popup
        // when the style draws no border) goes just below it.
        const auto level = [widget, &over](QWidget* w) {
            const int depth = depthOver(w, widget);
            if (depth >= 0)
                return 2.0 * depth;
            for (QWidget* inner : qAsConst(over)) {
                const int innerDepth = depthOver(inner, widget);
                if (innerDepth >= 0 && inner != w && w->geometry().contains(inner->geometry()))
                    return 2.0 * innerDepth - 1.0;
            }
            return double(INT_MAX);
        };
        std::stable_sort(over.begin(), over.end(), [&level](QWidget* a, QWidget* b) { return level(a) < level(b); });
        QPainter painter(&image);
        for (QWidget* top : qAsConst(over)) {
            prepare(top);
            painter.drawPixmap(top->geometry().topLeft() - widget->geometry().topLeft(), top->grab());
        }
        painted += over;
    }

    // A name with folders ("alpha/main") gets them.
    const QString file = QDir(imageDirectory()).filePath(name + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    image.save(file, "PNG");

    // Every image a test renders is read as a technician reads the screen:
    // a text cut, shortened or drawn over another fails the test.
    const QStringList misfits = describeMisfits(painted);
    QTest::qVerify(misfits.isEmpty(), "every text of the screen fits",
                   qPrintable(name + QStringLiteral(":\n    ") + misfits.join(QStringLiteral("\n    "))), __FILE__,
                   __LINE__);

    // Worked by keys alone: on a screen some control has the focus and
    // shows it, and every notice so far stayed long enough to be read.
    watchNotices();
    if (widget->isWindow() && isCheckedScreen(widget)) {
        const QStringList faults = describeFocusFaults(painted);
        QTest::qVerify(faults.isEmpty(), "the screen's focus is on a control and shows",
                       qPrintable(name + QStringLiteral(":\n    ") + faults.join(QStringLiteral("\n    "))), __FILE__,
                       __LINE__);
        // What the screen shows and how it is left: each read-out beside a
        // control shows its value, each dialog a title, and Escape leaves
        // for where there is to go.
        QStringList screenFaults = describeReadoutFaults(painted);
        screenFaults += describeTitleFaults(painted);
        screenFaults += describeEscapeFaults(painted);
        QTest::qVerify(screenFaults.isEmpty(), "the screen's read-outs, titles and Escape hold",
                       qPrintable(name + QStringLiteral(":\n    ") + screenFaults.join(QStringLiteral("\n    "))),
                       __FILE__, __LINE__);
        noteCheckedScreen(name);
    }
    const QStringList unreadable = takeUnreadableNotices();
    QTest::qVerify(unreadable.isEmpty(), "every notice stayed readable for its time",
                   qPrintable(name + QStringLiteral(":\n    ") + unreadable.join(QStringLiteral("\n    "))), __FILE__,
                   __LINE__);
    return image;
}

} // namespace Test
} // namespace Corvane

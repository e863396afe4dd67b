// The fit check of the UI tests: small screens with one fault each (a label
// cut on the left, a cell shortened with "…", a path shortened more than its
// room needs, a word broken over two lines, texts over each other, an icon
// over a figure) must be found, and the same screens laid out right must
// pass; renderImage() runs the check itself.

#include "FitCheck.h"
#include "UiTestMain.h"

#include "corvane/lib/ui/MessageBoxWidget.h"

#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QTextDocument>

#include <functional>
#include <memory>

using Corvane::Test::Misfit;

namespace {

// Draws its text inside a battery-like outline, as a meter does.
class OutlinedFigure : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by the fixture after construction and read on each paint. Nothing here calls update(),
    // so it has to be set before the window is first shown.
    QString text;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPainterPath outline;
        // The clip lies one pixel inside the widget while the text is centred in the full rect. A
        // widget of 40 x 10 thus leaves 38 x 8 pixels for the figure, and the clip, not the
        // widget's edge, is what cuts it.
        outline.addRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setClipPath(outline);
        painter.drawText(rect(), Qt::AlignCenter, text);
    }
};

// Draws a path shortened in its middle, to its width less @p spare pixels;
// it may say that it shortens on purpose (its "elideMode" property).
class ShortenedPath : public QWidget
{
public:
    ShortenedPath(QWidget* parent, bool declared, int spare)
        : QWidget(parent)
        , m_spare(spare)
    {
        // The class declares no Qt properties, so both become dynamic ones that can be read by
        // name from outside. paintEvent() takes its text from the same property, so the text drawn
        // is always a shortening of the text published.
        setProperty("text", QStringLiteral("Transfering: /media/usb/data/a rather long folder name/trace-0001.sor"));
        // Left unset, the property reads as an invalid variant. The two rows with no spare pixels
        // differ in this alone, and only the one that sets it passes.
        if (declared)
            setProperty("elideMode", int(Qt::ElideMiddle));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // With a width of 260 and a spare of 60 the path is shortened to 200 pixels, though 60
        // more were free. With a spare of 0 it uses the whole width.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(property("text").toString(), Qt::ElideMiddle, width() - m_spare));
    }

private:
    int m_spare;
};

// Draws its text in two passes, each clipped to one half and restored after,
// as a line edit draws a selected part of its text.
class TwoPassText : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setClipRect(rect());
        // For an odd width the second part takes the extra pixel, so the two parts meet without a
        // gap or an overlap.
        const int half = width() / 2;
        for (const QRect& part : {QRect(0, 0, half, height()), QRect(half, 0, width() - half, height())}) {
            // The parts share no pixel. Without the restore, intersecting the second part with the
            // first would leave an empty clip and the right half would never be drawn.
            painter.save();
            painter.setClipRect(part, Qt::IntersectClip);
            // Both passes draw the whole text at the same place and the clip keeps one half of it.
            // Each pass alone looks cut, but together they show all of the text.
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("09:30"));
            painter.restore();
        }
    }
};

using Fixture = std::function<void(QWidget*)>;

// The label belongs to the window, and its geometry is in that parent's coordinates. The pointer
// is returned only for further setup and must not be deleted by the caller.
QLabel* label(QWidget* window, const QString& text, const QRect& geometry,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QLabel(text, window);
    item->setAlignment(alignment);
    item->setGeometry(geometry);
    return item;
}

// A label showing @p full shortened in its middle to @p width pixels, the
// whole text as its tool tip.
QLabel* elidedLabel(QWidget* window, const QString& full, qreal width, const QString& toolTip = QString())
{
    QLabel* item = label(window, QString(), QRect(10, 10, 200, 30));
    // The label is created empty first so that the text is measured with the label's own font. A
    // width of 200 fills the label, while 120 leaves 80 pixels unused.
    item->setText(QFontMetricsF(item->font(), item).elidedText(full, Qt::ElideMiddle, width));
    item->setToolTip(toolTip.isEmpty() ? full : toolTip);
    return item;
}

// elidedLabel() in rich text, with a raised "*" after the path; the path
// keeps @p spare pixels free of the room the "*" leaves it.
QLabel* markedLabel(QWidget* window, const QString& full, qreal spare)
{
    QLabel* item = label(window, QString(), QRect(10, 10, 200, 30));
    item->setTextFormat(Qt::RichText);
    const QString marker = QStringLiteral("<sup>*</sup>");
    // The marker is laid out alone to learn its width. The margin is set to 0 because a document's
    // default margin would be counted as part of the marker and make the path shorter than needed.
    QTextDocument document;
    document.setDefaultFont(item->font());
    document.setDocumentMargin(0);
    document.setHtml(marker);
    const qreal room = 200 - document.idealWidth() - spare;
    // The path is elided as plain text and escaped afterwards. Escaping first would measure the
    // entities, and the cut could fall inside one.
    item->setText(QFontMetricsF(item->font(), item).elidedText(full, Qt::ElideMiddle, room).toHtmlEscaped() + marker);
    item->setToolTip(full);
    return item;
}

// Has to be wider than the 200 pixel labels in the test font: elidedText() returns a text that
// fits unchanged, and the rows about shortening would then show no ellipsis.
const QString LongPath = QStringLiteral("mmc:/autosave/2026-12-13/20km/100ns/10s/trace_20km_100ns_10s.sor");

QTableWidget* table(QWidget* window, int columnWidth, Qt::TextElideMode elide)
{
    auto* view = new QTableWidget(2, 2, window);
    view->setGeometry(0, 0, 300, 120);
    view->setTextElideMode(elide);
    // Without wrapping, a text too wide for its column is either elided or cut, as the elide mode
    // says. The table takes ownership of the items, and the second row stays empty.
    view->setWordWrap(false);
    view->setItem(0, 0, new QTableWidgetItem(QStringLiteral("17.296 km")));
    view->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8("\u221246.178 dB")));
    view->setColumnWidth(0, 110);
    view->setColumnWidth(1, columnWidth);
    return view;
}

QGraphicsView* plot(QWidget* window, const QPointF& first, const QPointF& second)
{
    // The scene is a child of the window because a view does not own its scene. Its fixed rect
    // does not grow with the items, so a label placed near the right edge sticks out instead of
    // widening the scene.
    auto* scene = new QGraphicsScene(0, 0, 300, 150, window);
    auto* view = new QGraphicsView(scene, window);
    view->setGeometry(0, 0, 304, 154);
    // Scroll bars would take room from the view and offer a way to reach a label outside it.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scene->addSimpleText(QStringLiteral("A (1.250 km)"))->setPos(first);
    scene->addSimpleText(QStringLiteral("B (1.300 km)"))->setPos(second);
    return view;
}

} // namespace

// QTest columns hold their values in a QVariant, which needs these types declared. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(Misfit::Reason)

class TestFitCheck : public QObject
{
    Q_OBJECT

private slots:
    void screens_data()
    {
        // A row stores the function, not its widgets. They are built when screens() runs the row,
        // so each row starts with a window of its own.
        QTest::addColumn<Fixture>("fixture");
        // The kinds of misfit found, each once, in the order first found.
        QTest::addColumn<QList<Misfit::Reason>>("reasons");
        // Part of the text of the first misfit found, or empty to compare the reasons only. A row
        // that expects no misfit must leave it empty, since screens() would otherwise take the
        // first entry of an empty list.
        QTest::addColumn<QString>("text");
        using R = QList<Misfit::Reason>;

        QTest::newRow("label that fits") << Fixture([](QWidget* w) {
            label(w, QStringLiteral("31.38 km"), QRect(10, 10, 200, 30));
        }) << R{} << QString();
        QTest::newRow("label cut on the left") << Fixture([](QWidget* w) {
            // Aligned to the right, a text wider than its 70 pixels loses its beginning rather
            // than its end.
            label(w, QStringLiteral("Launch Offset:"), QRect(10, 10, 70, 30), Qt::AlignRight | Qt::AlignVCenter);
        }) << R{Misfit::Clipped} << QStringLiteral("Launch Offset:");
        QTest::newRow("label cut at the bottom") << Fixture([](QWidget* w) {
            label(w, QStringLiteral("Range: 50 km"), QRect(10, 10, 200, 9), Qt::AlignLeft | Qt::AlignTop);
        }) << R{Misfit::Clipped} << QStringLiteral("Range: 50 km");
        QTest::newRow("label cut by its parent") << Fixture([](QWidget* w) {
            auto* box = new QWidget(w);
            // The label is 400 pixels wide and has room for its text. Only the box, 60 pixels
            // wide, cuts it, so the label's own rect is not enough to judge by.
            box->setGeometry(10, 10, 60, 40);
            label(box, QStringLiteral("Scanning (Press Test To Abort)"), QRect(0, 0, 400, 30));
        }) << R{Misfit::Clipped} << QStringLiteral("Scanning (Press Test To Abort)");
        QTest::newRow("label with its own ellipsis") << Fixture([](QWidget* w) {
            // The ellipsis is part of the text as set, and no tool tip gives a longer one. The
            // character alone must not count as a shortening.
            label(w, QString::fromUtf8("\u2026/data/3.sor"), QRect(10, 10, 200, 30));
        }) << R{} << QString();
        QTest::newRow("label elided to its room") << Fixture([](QWidget* w) {
            elidedLabel(w, LongPath, 200);
        }) << R{} << QString();
        QTest::newRow("label elided more than its room needs") << Fixture([](QWidget* w) {
            elidedLabel(w, LongPath, 120);
        }) << R{Misfit::Elided} << QString::fromUtf8("\u2026");
        QTest::newRow("label elided from another text") << Fixture([](QWidget* w) {
            // The width is right for the label, so the only fault is that the text shown cannot
            // come from shortening the path in the tool tip.
            elidedLabel(w, LongPath, 200, QStringLiteral("mmc:/autosave/2026-12-14/20km/100ns/10s/other_trace.sor"));
        }) << R{Misfit::Elided} << QString::fromUtf8("\u2026");
        QTest::newRow("rich text elided before its superscript") << Fixture([](QWidget* w) {
            markedLabel(w, LongPath, 0);
        }) << R{} << QString();
        QTest::newRow("rich text elided further than its superscript needs") << Fixture([](QWidget* w) {
            markedLabel(w, LongPath, 30);
        }) << R{Misfit::Elided} << QString::fromUtf8("\u2026");
        QTest::newRow("cell shortened") << Fixture([](QWidget* w) {
            table(w, 60, Qt::ElideRight);
        }) << R{Misfit::Elided} << QString::fromUtf8("\u2026");
        QTest::newRow("path shortened to its room on purpose") << Fixture([](QWidget* w) {
            (new ShortenedPath(w, true, 0))->setGeometry(10, 10, 260, 30);
        }) << R{} << QString();
        QTest::newRow("path shortened more than its room needs") << Fixture([](QWidget* w) {
            (new ShortenedPath(w, true, 60))->setGeometry(10, 10, 260, 30);
        }) << R{Misfit::Elided} << QString::fromUtf8("\u2026");
        QTest::newRow("path shortened without saying so") << Fixture([](QWidget* w) {
            (new ShortenedPath(w, false, 0))->setGeometry(10, 10, 260, 30);
        }) << R{Misfit::Elided} << QString::fromUtf8("\u2026");
        QTest::newRow("cell cut") << Fixture([](QWidget* w) {
            // Same column width as in the shortened cell above. Without eliding the text runs past
            // the cell, so the fault is a cut and not an ellipsis.
            table(w, 60, Qt::ElideNone);
        }) << R{Misfit::Clipped} << QString::fromUtf8("\u221246.178 dB");
        QTest::newRow("cells that fit") << Fixture([](QWidget* w) {
            table(w, 120, Qt::ElideRight);
        }) << R{} << QString();
        QTest::newRow("row half out of a list that scrolls") << Fixture([](QWidget* w) {
            auto* list = new QListWidget(w);
            // Twenty rows do not fit in 95 pixels, so some are partly or wholly outside. The user
            // can scroll to them, which is why this is no misfit.
            list->setGeometry(0, 0, 200, 95);
            for (int i = 0; i < 20; ++i)
                list->addItem(QStringLiteral("Event %1").arg(i + 1));
        }) << R{} << QString();
        QTest::newRow("line edit too narrow") << Fixture([](QWidget* w) {
            auto* edit = new QLineEdit(QStringLiteral("/media/mmc/data/trace-0001.sor"), w);
            edit->setGeometry(10, 10, 90, 30);
            // A line edit built with a text has its cursor at the end and scrolls there. Moving it
            // to the start shows the beginning and cuts the end.
            edit->setCursorPosition(0);
        }) << R{Misfit::Clipped} << QString();
        QTest::newRow("word broken over two lines") << Fixture([](QWidget* w) {
            // A message that may wrap anywhere breaks a word wider than its room.
            auto* box = new Corvane::MessageBoxWidget(QStringLiteral("What do you want to do with the changes?"),
                                                      QMessageBox::NoIcon, w);
            box->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere);
            box->setGeometry(10, 10, 150, 185);
        }) << R{Misfit::Broken} << QStringLiteral("changes?");
        QTest::newRow("word wider than its label") << Fixture([](QWidget* w) {
            QLabel* question = label(w, QStringLiteral("Save changes?"), QRect(10, 10, 50, 60));
            // Word wrap breaks between words only, so a word wider than 50 pixels stays in one
            // piece and runs over the edge. That makes it clipped, not broken.
            question->setWordWrap(true);
        }) << R{Misfit::Clipped} << QStringLiteral("changes?");
        QTest::newRow("line lost under the room") << Fixture([](QWidget* w) {
            auto* box = new Corvane::MessageBoxWidget(QStringLiteral("Range 20 km, pulse width 100 ns"),
                                                      QMessageBox::NoIcon, w);
            box->setGeometry(10, 10, 140, 30);
        }) << R{Misfit::Clipped} << QString();
        QTest::newRow("words wrapped whole") << Fixture([](QWidget* w) {
            QLabel* question = label(w, QStringLiteral("Save the changes?"), QRect(10, 10, 100, 60));
            question->setWordWrap(true);
        }) << R{} << QString();
        QTest::newRow("rich text with a superscript") << Fixture([](QWidget* w) {
            label(w, QStringLiteral("mmc:/data/trace.sor<sup>*</sup>"), QRect(10, 10, 200, 30))
                ->setTextFormat(Qt::RichText);
        }) << R{} << QString();
        QTest::newRow("rich text cut") << Fixture([](QWidget* w) {
            label(w, QStringLiteral("mmc:/data/trace.sor<sup>*</sup>"), QRect(10, 10, 90, 30))
                ->setTextFormat(Qt::RichText);
        }) << R{Misfit::Clipped} << QString();
        QTest::newRow("labels over each other") << Fixture([](QWidget* w) {
            label(w, QStringLiteral("ORL: 33.384 dB"), QRect(10, 10, 200, 30));
            // The first text runs from x = 10 past the start of this one at x = 60, and the lines
            // are only 4 pixels apart in height. The misfit is expected to name the label created
            // first.
            label(w, QStringLiteral("Loss: 13.769 dB"), QRect(60, 14, 200, 30));
        }) << R{Misfit::Overlaps} << QStringLiteral("ORL: 33.384 dB");
        QTest::newRow("plot labels over each other") << Fixture([](QWidget* w) {
            plot(w, QPointF(20, 20), QPointF(40, 24));
        }) << R{Misfit::Overlaps} << QStringLiteral("A (1.250 km)");
        QTest::newRow("plot label out of the view") << Fixture([](QWidget* w) {
            // The second label starts 50 units before the scene's right edge at 300, less than its
            // text needs.
            plot(w, QPointF(20, 20), QPointF(250, 60));
        }) << R{Misfit::Clipped} << QStringLiteral("B (1.300 km)");
        QTest::newRow("plot labels apart") << Fixture([](QWidget* w) {
            plot(w, QPointF(20, 20), QPointF(20, 60));
        }) << R{} << QString();
        QTest::newRow("icon over a figure") << Fixture([](QWidget* w) {
            label(w, QStringLiteral("99%"), QRect(10, 10, 60, 30));
            QPixmap icon(24, 24);
            icon.fill(Qt::darkGreen);
            // Siblings stack in the order they are created, so the icon has to come after the
            // figure to lie over it.
            label(w, QString(), QRect(20, 12, 24, 24))->setPixmap(icon);
        }) << R{Misfit::Covered} << QStringLiteral("99%");
        QTest::newRow("filled widget over a figure") << Fixture([](QWidget* w) {
            label(w, QStringLiteral("60% (3 of 5)"), QRect(10, 10, 200, 30));
            auto* panel = new QWidget(w);
            // A plain child widget paints no background by default and would leave the figure
            // visible. Filling it is what makes it cover the text.
            panel->setAutoFillBackground(true);
            panel->setGeometry(80, 5, 100, 40);
        }) << R{Misfit::Covered} << QStringLiteral("60% (3 of 5)");
        QTest::newRow("text drawn in two clipped passes") << Fixture([](QWidget* w) {
            // Away from the window's corner, where a clip restored after
            // the first pass must still lie over the widget.
            (new TwoPassText(w))->setGeometry(40, 30, 80, 30);
        }) << R{} << QString();
        QTest::newRow("figure cut by its outline") << Fixture([](QWidget* w) {
            auto* meter = new OutlinedFigure(w);
            meter->text = QStringLiteral("99%");
            meter->setGeometry(10, 10, 40, 10);
        }) << R{Misfit::Clipped} << QStringLiteral("99%");
        QTest::newRow("figure inside its outline") << Fixture([](QWidget* w) {
            auto* meter = new OutlinedFigure(w);
            meter->text = QStringLiteral("99%");
            meter->setGeometry(10, 10, 60, 30);
        }) << R{} << QString();
    }

    void screens()
    {
        QFETCH(Fixture, fixture);
        QFETCH(QList<Misfit::Reason>, reasons);
        QFETCH(QString, text);
        // Owns all that the fixture creates and takes it down when the function returns, also when
        // a failed check returns early.
        QWidget window;
        window.resize(320, 200);
        fixture(&window);
        // Shown after the fixture has run, because children added to a window already visible stay
        // hidden until shown themselves.
        window.show();
        // Item views lay their rows out from a timer; the check needs them now.
        for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
            view->doItemsLayout();

        const QList<Misfit> found = Corvane::Test::findMisfits(&window);
        QStringList described;
        QList<Misfit::Reason> foundReasons;
        for (const Misfit& misfit : found) {
            described.append(misfit.describe());
            // Repeated reasons are folded into one: two cut texts and an overlap give Clipped,
            // Overlaps. The lists are compared in order, so a row with several reasons must name
            // them as they are first found.
            if (!foundReasons.contains(misfit.reason))
                foundReasons.append(misfit.reason);
        }
        // The message lists every misfit, not only the distinct reasons, so a failing row shows
        // which texts were at fault.
        QVERIFY2(foundReasons == reasons, qPrintable(described.join(QLatin1Char('\n'))));
        if (!text.isEmpty())
            QVERIFY2(found.first().text.contains(text), qPrintable(found.first().describe()));
    }

    // Every image a UI test renders goes through the check.
    void renderingChecks()
    {
        QWidget window;
        window.resize(200, 60);
        label(&window, QStringLiteral("Launch Offset:"), QRect(10, 10, 70, 30), Qt::AlignRight | Qt::AlignVCenter);
        // Applies to the next check made, which must be the one failing inside renderImage().
        // Should that report nothing, the mark would fall on the size comparison below, whose pass
        // would then count as unexpected and fail the test. Continue lets the image still be
        // returned and compared.
        QEXPECT_FAIL("", "the label is cut on the left", Continue);
        const QImage image = Corvane::Test::renderImage(&window, QStringLiteral("cut-label"));
        QCOMPARE(image.size(), QSize(200, 60));
    }

    // A window lying over another is checked as well.
    void windowsOverTheScreen()
    {
        QWidget window;
        window.resize(320, 200);
        label(&window, QStringLiteral("Manufacturer:"), QRect(10, 10, 200, 30));
        // Has no parent and is a window in its own right, so a search through the children of the
        // first window would not reach it. Its geometry is therefore in screen coordinates, taken
        // from the first window's and drawn in by 20 pixels on each side.
        QWidget popup(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        popup.setGeometry(window.geometry().adjusted(20, 20, -20, -20));
        label(&popup, QStringLiteral("Transfering: /media/mmc/data/3.sor"), QRect(5, 5, 80, 30));
        const QStringList lines = Corvane::Test::describeMisfits({&window, &popup});
        // The popup lies over part of the first window's label, yet only the cut text may be
        // reported. The line has to quote the text in full, since its end, "3.sor", is the part
        // that does not fit.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("3.sor")), qPrintable(lines.first()));
    }
};

// The test class is declared in this source file, so the generated moc code has to be included
// below it.
CORVANE_UI_TEST_MAIN(TestFitCheck)
#include "tst_fitcheck.moc"

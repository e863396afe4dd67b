// The line view: which item it shows, the delegate's text, keys that move
// nothing, its size, and that it looks like a line edit.

#include "UiTestMain.h"

#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/LineViewDelegate.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>

using Corvane::LineView;
using Corvane::LineViewDelegate;

namespace {

// Reads the text the delegate makes for an index.
class ProbeDelegate : public LineViewDelegate
{
public:
    using LineViewDelegate::LineViewDelegate;
    // initStyleOption() fills the option just as it does before painting, so option.text is the
    // finished text with format, flags and builder applied. The method is protected in Qt's
    // delegates, hence the subclass.
    QString textFor(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.text;
    }
};

// Upper case marks the result as the builder's own, because the cells that fillModel() writes are
// in lower case.
class UpperBuilder : public Corvane::AbstractIndexTextBuilder
{
public:
    QString text(const QModelIndex& index) const override { return index.data().toString().toUpper(); }
};

// rows x columns, each cell "r<row>c<column>".
void fillModel(QStandardItemModel& model, int rows, int columns)
{
    // The sizes are set first, so each setItem() below fills an existing cell, and the model takes
    // ownership of the item. For row 5, column 2 the two arg() calls turn "r%1c%2" into "r5c%2"
    // and then "r5c2".
    model.setRowCount(rows);
    model.setColumnCount(columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    }
}

// Counts text ink. A comparison adds 1 or 0, and black is 0 and white 255 in qGray(), so the pale
// edge pixels of smoothed letters stay out of the count.
int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    }
    return n;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot with a partner ending in _data runs
// once for each row that the partner adds, and QFETCH reads the columns by name.
class TestLineView : public QObject
{
    Q_OBJECT

private slots:
    void showsTheCurrentRowInTheModelColumn()
    {
        QStandardItemModel model;
        fillModel(model, 8, 3);
        LineView view;
        // setItemDelegate() takes no ownership, so the view is made the parent and deletes the
        // probe.
        auto* probe = new ProbeDelegate(&view);
        view.setItemDelegate(probe);
        view.setModel(&model);
        view.setModelColumn(2);
        // The spy has to exist before setCurrentIndex(), or the one signal expected would be
        // missed. It carries the index as it was set, in column 0, while visibleIndex() keeps row
        // 5 but moves to model column 2.
        QSignalSpy activated(&view, SIGNAL(activated(QModelIndex)));
        view.setCurrentIndex(model.index(5, 0));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().value<QModelIndex>(), model.index(5, 0));
        QCOMPARE(view.visibleIndex(), model.index(5, 2));
        QCOMPARE(probe->textFor(view.visibleIndex()), QStringLiteral("r5c2"));
        view.resize(200, view.sizeHint().height());
        // Just the shown cell has a rectangle. The same row in column 0 and the row above in
        // column 2 both give a null one, so neither a wrong row nor a wrong column can pass.
        const QRect rect = view.visualRect(model.index(5, 2));
        QVERIFY(!rect.isNull());
        QCOMPARE(view.indexAt(rect.center()), model.index(5, 2));
        QVERIFY(view.visualRect(model.index(5, 0)).isNull());
        QVERIFY(view.visualRect(model.index(4, 2)).isNull());
        // QRect::right() is the last pixel inside, so one more is the first pixel outside the item
        // and must hit nothing.
        QCOMPARE(view.indexAt(QPoint(rect.right() + 1, rect.top())), QModelIndex());

        view.setCurrentIndex(QModelIndex());
        QCOMPARE(view.visibleIndex(), QModelIndex());
    }

    void keysMoveNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("up") << int(Qt::Key_Up);
        QTest::newRow("down") << int(Qt::Key_Down);
        QTest::newRow("left") << int(Qt::Key_Left);
        QTest::newRow("right") << int(Qt::Key_Right);
        QTest::newRow("page down") << int(Qt::Key_PageDown);
        QTest::newRow("end") << int(Qt::Key_End);
    }

    void keysMoveNothing()
    {
        QFETCH(int, key);
        QStandardItemModel model;
        fillModel(model, 8, 3);
        LineView view;
        view.setModel(&model);
        // Row 3 of 8 leaves rows free above and below, so a key that moved up, down, by a page or
        // to the end would change the current index.
        view.setCurrentIndex(model.index(3, 0));
        QTest::keyClick(&view, Qt::Key(key));
        QCOMPARE(view.currentIndex(), model.index(3, 0));
    }

    void text_data()
    {
        // A placeholder %n stands for column n of the index's own row. The flags are 1 to trim, 2
        // to simplify and 0 to leave the text alone.
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        QTest::newRow("two columns") << 3 << "%0 (%1)" << 1 << "" << "r5c0 (r5c1)";
        // Column 10 exists just because this model has twelve columns. With three it would be left
        // as written, like %7 in the next row.
        QTest::newRow("column 10 after column 1") << 12 << "%1/%10" << 1 << "" << "r5c1/r5c10";
        QTest::newRow("no such column") << 3 << "%7 and %0" << 1 << "" << "%7 and r5c0";
        QTest::newRow("no placeholder") << 3 << "fixed text" << 1 << "" << "fixed text";
        QTest::newRow("percent at the end") << 3 << "%0 %" << 1 << "" << "r5c0 %";
        // Text put in for a placeholder is not searched again. The %1 from the cell stays, where a
        // second pass would give "a r5c1 r5c1".
        QTest::newRow("placeholder in the data stays") << 3 << "%0 %1" << 1 << "a %1" << "a %1 r5c1";
        QTest::newRow("trimmed") << 3 << "" << 1 << "  a   b  " << "a   b";
        QTest::newRow("simplified") << 3 << "" << 2 << "  a   b  " << "a b";
        // Trimming alone would keep the inner " \t ". The expected single space shows that
        // simplifying wins when both flags are set.
        QTest::newRow("both flags simplify") << 3 << "" << 3 << "  a \t b  " << "a b";
        QTest::newRow("as it is") << 3 << "" << 0 << "  a   b  " << "  a   b  ";
        // The flags work on the finished text and not just on the cell, so spaces that come from
        // the format go as well.
        QTest::newRow("format trimmed") << 3 << " %0 " << 1 << "" << "r5c0";
    }

    void text()
    {
        QFETCH(int, columns);
        QFETCH(QString, format);
        QFETCH(int, flags);
        QFETCH(QString, cell);
        QFETCH(QString, text);
        QStandardItemModel model;
        fillModel(model, 8, columns);
        // Rows without a cell text of their own keep the generated "r5c0".
        if (!cell.isEmpty())
            model.item(5, 0)->setText(cell);
        ProbeDelegate delegate(format, LineViewDelegate::FormatFlags(flags));
        QCOMPARE(delegate.textFor(model.index(5, 0)), text);
    }

    void builderComesFirst()
    {
        QStandardItemModel model;
        fillModel(model, 2, 2);
        UpperBuilder builder;
        // The format alone would give "r1c1" for row 1. "R1C0" differs in both case and column, so
        // it can come from the builder alone. The builder is declared before the delegate and
        // therefore outlives it.
        ProbeDelegate delegate(QStringLiteral("%1"));
        delegate.setTextBuilder(&builder);
        QCOMPARE(delegate.builder(), &builder);
        QCOMPARE(delegate.textFor(model.index(1, 0)), QStringLiteral("R1C0"));
        QCOMPARE(delegate.flags(), LineViewDelegate::FormatFlags(LineViewDelegate::TrimText));
    }

    void noScrollBarsAtAnySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("tiny") << QSize(20, 10);
        QTest::newRow("line") << QSize(200, 30);
        QTest::newRow("large") << QSize(400, 300);
    }

    void noScrollBarsAtAnySize()
    {
        QFETCH(QSize, size);
        QStandardItemModel model;
        fillModel(model, 50, 2);
        // Fifty rows and a 200 character item overflow the view in both directions, which would
        // bring up both scroll bars in an ordinary item view.
        model.item(3, 0)->setText(QString(200, QLatin1Char('x')));
        LineView view;
        view.setModel(&model);
        view.setCurrentIndex(model.index(3, 0));
        view.resize(size);
        // A child of a hidden widget is never visible. Without show() both scroll bar checks would
        // pass whatever the view did.
        view.show();
        QVERIFY(!view.horizontalScrollBar()->isVisible());
        QVERIFY(!view.verticalScrollBar()->isVisible());
        QCOMPARE(view.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    void sizeHintIsALineEditAroundTheItem()
    {
        QStandardItemModel model;
        fillModel(model, 3, 1);
        LineView view;
        view.setModel(&model);
        view.setCurrentIndex(model.index(1, 0));
        // The expected size is built from the delegate and the style, with no fixed pixel numbers,
        // so it holds for any font and style the test runs with.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        const QSize item = view.itemDelegate()->sizeHint(option, model.index(1, 0));
        QStyleOptionFrame frame;
        frame.initFrom(&view);
        frame.rect = view.contentsRect();
        frame.lineWidth = view.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &view);
        frame.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
        const QSize lineEdit = view.style()->sizeFromContents(QStyle::CT_LineEdit, &frame,
                                                              QSize(item.width(), item.height() + 4), &view);
        // A line edit's padding, widened where the frame and the viewport
        // margins take more: at its hint the viewport holds the whole item.
        const int around = 2 * view.frameWidth() + 4;
        // expandedTo() takes the larger width and the larger height separately. With a frame of 2,
        // around is 8, so an item of 50x20 needs at least 58x28, and a line edit of 60x26 then
        // gives 60x28.
        const QSize expected = lineEdit.expandedTo(item + QSize(around, around));
        QCOMPARE(view.sizeHint(), expected);
        QCOMPARE(view.minimumSizeHint(), expected);
        QVERIFY(view.sizeHint().height() > item.height() + 4);
        view.resize(view.sizeHint());
        QVERIFY(view.viewport()->width() >= item.width());
    }

    void looksLikeALineEdit()
    {
        QStandardItemModel model;
        fillModel(model, 3, 1);
        model.item(1, 0)->setText(QStringLiteral("1310 nm"));
        QWidget screen;
        auto* layout = new QHBoxLayout(&screen);
        auto* view = new LineView;
        auto* edit = new QLineEdit(QStringLiteral("1310 nm"));
        edit->setReadOnly(true);
        view->setFixedWidth(190);
        edit->setFixedWidth(190);
        layout->addWidget(view);
        layout->addWidget(edit);
        view->setModel(&model);
        view->setCurrentIndex(model.index(1, 0));
        screen.resize(420, 60);
        screen.show();
        QApplication::setActiveWindow(&screen);
        // Activation arrives through the event loop, and a widget has focus only in the active
        // window, so the test waits here before it moves the focus.
        QTRY_VERIFY(screen.isActiveWindow());

        // The edit takes the focus first, which shows the view unfocused, and then they swap. The
        // casts give the list one element type.
        for (QWidget* focused : {static_cast<QWidget*>(edit), static_cast<QWidget*>(view)}) {
            focused->setFocus();
            QTRY_VERIFY(focused->hasFocus());
            const QString name = focused == view ? QStringLiteral("lineview-focused") : QStringLiteral("lineview-unfocused");
            const QImage image = Corvane::Test::renderImage(&screen, name);
            // Three pixels are cut from every side, so the frame and its focus colour stay out of
            // the comparison.
            const QImage viewImage = image.copy(view->geometry().adjusted(3, 3, -3, -3));
            const QImage editImage = image.copy(edit->geometry().adjusted(3, 3, -3, -3));
            // Same background inside the frame, same amount of text ink give
            // or take the text's position.
            QCOMPARE(viewImage.pixel(viewImage.width() - 2, 1), editImage.pixel(editImage.width() - 2, 1));
            const int viewInk = darkPixels(viewImage);
            const int editInk = darkPixels(editImage);
            // The lower limit rules out a view that painted no text. The tolerance is a fifth of
            // the edit's ink: at 200 dark pixels the view may have 160 to 240.
            QVERIFY2(viewInk > 20 && qAbs(viewInk - editInk) <= editInk / 5,
                     qPrintable(QStringLiteral("%1 against %2").arg(viewInk).arg(editInk)));
        }
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
CORVANE_UI_TEST_MAIN(TestLineView)
#include "tst_lineview.moc"

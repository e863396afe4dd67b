// The start-up's deferred polish: widgets in windows that are not shown are
// polished once, when they are shown, however often events are processed
// and the widgets move under other parents before; widgets in shown windows
// are polished at the next event processing, as Qt does without the filter.

#include "UiTestMain.h"

#include "tessary/app/DeferredPolish.h"

#include <QLabel>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

// The application's base style, under the style sheet: counts the polish of
// each widget it is handed.
class CountingStyle : public QProxyStyle
{
public:
    CountingStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    void polish(QWidget* widget) override
    {
        ++polishes[widget];
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;

    QHash<const QWidget*, int> polishes;
};

} // namespace

class TestDeferredPolish : public QObject
{
    Q_OBJECT

private:
    QPointer<CountingStyle> m_style;
    QString m_previousSheet;

    int polishes(const QWidget* widget) const { return m_style ? m_style->polishes.value(widget) : -1; }

    // The start-up's way: a label made in a window that is not shown, events
    // processed, the label moved under a container and the container under a
    // window, events processed again, the window shown.
    struct Built
    {
        QWidget window;
        QWidget* container = new QWidget;
        QLabel* label = new QLabel(QStringLiteral("12.345 km"));
    };

    static void moveAndShow(Built& built)
    {
        QCoreApplication::processEvents();
        built.label->setParent(built.container);
        QCoreApplication::processEvents();
        auto* layout = new QVBoxLayout(&built.window);
        layout->addWidget(built.container);
        QCoreApplication::processEvents();
        built.window.show();
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        m_previousSheet = qApp->styleSheet();
        m_style = new CountingStyle;
        QApplication::setStyle(m_style);
        qApp->setStyleSheet(QStringLiteral("QLabel { color: #c02020; }"));
    }

    void cleanup()
    {
        qApp->setStyleSheet(m_previousSheet);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    void hiddenWidgetsArePolishedOnceWhenShown()
    {
        Tessary::DeferredPolish deferred;
        qApp->installEventFilter(&deferred);
        Built built;
        moveAndShow(built);
        QVERIFY(built.label->isVisible());
        QCOMPARE(polishes(built.label), 1);
        QCOMPARE(polishes(built.container), 1);
        // Polished by the style sheet all the same.
        QCOMPARE(built.label->palette().color(QPalette::WindowText), QColor(0xc0, 0x20, 0x20));
    }

    // What the filter saves: without it the same steps polish the label at the
    // first event processing and again at each move.
    void withoutTheFilterEachMovePolishesAgain()
    {
        Built built;
        moveAndShow(built);
        QVERIFY(polishes(built.label) > 1);
        QCOMPARE(built.label->palette().color(QPalette::WindowText), QColor(0xc0, 0x20, 0x20));
    }

    // A widget asked for its style is polished at once, shown or not.
    void askingForTheStylePolishesAtOnce()
    {
        Tessary::DeferredPolish deferred;
        qApp->installEventFilter(&deferred);
        QWidget window;
        auto* label = new QLabel(QStringLiteral("0.21 dB"), &window);
        QCoreApplication::processEvents();
        QCOMPARE(polishes(label), 0);
        label->ensurePolished();
        QCOMPARE(polishes(label), 1);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xc0, 0x20, 0x20));
    }

    // In a shown window a new widget is polished at the next event processing.
    void widgetsOfShownWindowsArePolishedAsUsual()
    {
        Tessary::DeferredPolish deferred;
        qApp->installEventFilter(&deferred);
        QWidget window;
        window.show();
        QCoreApplication::processEvents();
        auto* label = new QLabel(QStringLiteral("-45.2 dB"), &window);
        QCoreApplication::processEvents();
        QCOMPARE(polishes(label), 1);
    }
};

CORVANE_UI_TEST_MAIN(TestDeferredPolish)
#include "tst_deferredpolish.moc"

// The focus as each shipped style sheet draws it: every kind of control the
// screens use, in a shown window under the style sheet, looks plainly
// different with the keyboard focus and without it (a frame or inverted
// colours: at least as many changed pixels as a one-pixel frame around it).

#include "UiTestMain.h"

#include "tessary/lib/ui/Slider.h"
#include "tessary/lib/ui/widget/CheckBox.h"

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"
#include "corvane/lib/ui/widget/gridmenu/MainMenuButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace {

// Compares the two images point by point. When their sizes differ, the whole area of the first
// counts as changed, so a control that grows from 100 by 30 to 102 by 30 on focus counts 3000 or
// more.
int changedPixels(const QImage& a, const QImage& b)
{
    // Without this return the loops would ask the smaller image for pixels outside its bounds.
    if (a.size() != b.size())
        return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return changed;
}

// Returns full paths sorted by name, which keeps the order of the test rows stable. A missing
// directory gives an empty list, not an error, so the caller has to check for that.
QStringList shippedStyleSheets()
{
    const QDir styles(QStringLiteral(SHIPPED_STYLES));
    QStringList files;
    for (const QString& name : styles.entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name))
        files.append(styles.filePath(name));
    return files;
}

} // namespace

class TestFocusStyle : public QObject
{
    Q_OBJECT

private slots:
    void focusShowsPlainly_data()
    {
        QTest::addColumn<QString>("styleSheet");
        QTest::addColumn<QString>("control");
        const QStringList sheets = shippedStyleSheets();
        // With no sheets the loop below would add no rows and nothing would be checked, so a wrong
        // directory has to fail here.
        QVERIFY(!sheets.isEmpty());
        for (const QString& sheet : sheets) {
            for (const char* control : {"QPushButton", "MainMenuButton", "OnScreenKeyboardButton", "QCheckBox",
                                        "CheckBox", "QLineEdit", "QComboBox", "QSpinBox", "QListView", "QTreeView",
                                        "QSlider", "Slider"}) {
                QTest::addRow("%s %s", qPrintable(QFileInfo(sheet).baseName()), control)
                    << sheet << QString::fromLatin1(control);
            }
        }
    }

    void focusShowsPlainly()
    {
        QFETCH(QString, styleSheet);
        QFETCH(QString, control);
        QFile file(styleSheet);
        QVERIFY(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));

        // Declared before the window, so it is destroyed after it: the list and tree views hold a
        // pointer to this model and the lambdas capture it by reference.
        QStringListModel entries(QStringList{"first", "second", "third"});
        // Holds functions, not widgets, so only the control of the current row is built, after the
        // style sheet is set. The keys must match the names in the data function: a missing one
        // gives an empty std::function, and calling that throws before the null check is reached.
        const QHash<QString, std::function<QWidget*()>> makers = {
            {"QPushButton", [] { return new QPushButton(QStringLiteral("Accept")); }},
            {"MainMenuButton", [] { return new Corvane::MainMenuButton; }},
            {"OnScreenKeyboardButton", [] { return new Corvane::OnScreenKeyboardButton(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("!")); }},
            {"QCheckBox", [] { return new QCheckBox(QStringLiteral("Auto Save")); }},
            {"CheckBox", [] { return new Tessary::CheckBox(QStringLiteral("Auto Save")); }},
            {"QLineEdit", [] { return new QLineEdit(QStringLiteral("text")); }},
            {"QComboBox", [] { auto* box = new QComboBox; box->addItems({"km", "mi"}); return box; }},
            {"QSpinBox", [] { return new QSpinBox; }},
            {"QListView", [&entries] { auto* view = new QListView; view->setModel(&entries); return view; }},
            {"QTreeView", [&entries] { auto* view = new QTreeView; view->setModel(&entries); return view; }},
            {"QSlider", [] { return new QSlider(Qt::Horizontal); }},
            {"Slider", [] { return new Tessary::Slider(Qt::Horizontal); }},
        };
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Takes the focus for the first image. The window stays active in both images, so only the
        // focus differs between them.
        auto* other = new QLineEdit(&window);
        QWidget* widget = makers.value(control)();
        QVERIFY(widget);
        widget->setFocusPolicy(Qt::StrongFocus);
        // A disabled widget cannot take the focus, and the wait for hasFocus() below would then
        // time out.
        if (auto* button = qobject_cast<Corvane::MainMenuButton*>(widget)) {
            button->setText(QStringLiteral("OTDR"));
            button->setEnabled(true);
        }
        layout->addWidget(widget);
        layout->addWidget(other);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        // hasFocus() is true only in the active window, so waiting until the window is exposed
        // would not be enough.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Moves the focus away explicitly, since activating the window may already have given it
        // to the control under test.
        other->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(other->hasFocus());
        const QImage unfocused = widget->grab().toImage();
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(widget->hasFocus());
        const QImage focused = widget->grab().toImage();
        // Must come before the style sheet is reset, or the saved picture would show the control
        // unstyled.
        Corvane::Test::renderImage(&window, QStringLiteral("%1/%2").arg(QFileInfo(styleSheet).baseName(), control));
        qApp->setStyleSheet(QString());

        // A control of 280 by 24 pixels needs 608 changed pixels. A text cursor one pixel wide
        // changes at most 24 there, so it cannot pass as a focus mark.
        const int frame = 2 * (widget->width() + widget->height());
        const int changed = changedPixels(focused, unfocused);
        QVERIFY2(changed >= frame, qPrintable(QStringLiteral("%1 pixels change with the focus; a frame has %2")
                                                  .arg(changed)
                                                  .arg(frame)));
    }
};

CORVANE_UI_TEST_MAIN(TestFocusStyle)

#include "tst_focusstyle.moc"

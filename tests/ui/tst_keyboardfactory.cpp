// The registry of the on-screen keyboards: one keyboard per name, their
// names and sizes, and the navigators it gives them and takes back.

#include "UiTestMain.h"

#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/keyboard/AlphanumericKeyboard.h"
#include "corvane/lib/ui/keyboard/NumericKeyboard.h"
#include "tessary/lib/ui/keyboard/OnScreenKeyboardFactory.h"
#include "tessary/lib/ui/navigator/TessaryNavigatorFactory.h"

#include <memory>

using Corvane::AbstractOnScreenKeyboard;
using Corvane::Navigator;
using Tessary::OnScreenKeyboardFactory;

// Exercises one registry per test. The registry keeps a single keyboard for each name and hands it
// out again on every request; a navigator factory set on it supplies one navigator per keyboard.
// Because the registry owns both, the tests watch them through QPointer and see from a null
// pointer when they were deleted.
class TestKeyboardFactory : public QObject
{
    Q_OBJECT

private:
    // Made new for each test. A test may also reset it early; the reset in cleanup() then finds
    // null and does nothing.
    std::unique_ptr<OnScreenKeyboardFactory> registry;

    // The navigators in the order default, numeric. create() returns the keyboards that exist
    // already, so asking repeatedly changes nothing, and the QPointers turn null once a navigator
    // is deleted.
    QList<QPointer<Navigator>> navigators() const
    {
        return {registry->create(QStringLiteral("default"))->navigator(),
                registry->create(QStringLiteral("numeric"))->navigator()};
    }

private slots:
    void init() { registry.reset(new OnScreenKeyboardFactory); }
    void cleanup() { registry.reset(); }

    void oneKeyboardPerName()
    {
        QStringList names = registry->availableKeyboards();
        // Sorted because the test does not depend on the order in which the registry lists its
        // names.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("default"), QStringLiteral("numeric")}));
        AbstractOnScreenKeyboard* text = registry->create(QStringLiteral("default"));
        AbstractOnScreenKeyboard* numbers = registry->create(QStringLiteral("numeric"));
        QVERIFY(qobject_cast<Corvane::AlphanumericKeyboard*>(text));
        QVERIFY(qobject_cast<Corvane::NumericKeyboard*>(numbers));
        // The same pointer comes back for the same name, and the default keyboard is the one
        // called "default".
        QCOMPARE(registry->create(QStringLiteral("default")), text);
        QCOMPARE(registry->createDefault(), text);
        QVERIFY(registry->isAvailable(QStringLiteral("numeric")));
        QVERIFY(!registry->isAvailable(QStringLiteral("foo")));
        // An unknown name yields null, not a substitute keyboard.
        QVERIFY(!registry->create(QStringLiteral("foo")));

        QCOMPARE(text->objectName(), QStringLiteral("default_keyboard"));
        QCOMPARE(numbers->objectName(), QStringLiteral("numeric_keyboard"));
        QCOMPARE(text->maximumSize(), QSize(640, 200));
        QCOMPARE(numbers->maximumSize(), QSize(320, 200));
        QVERIFY(!text->parent());
        // Without a navigator factory the keyboards have no navigator.
        QVERIFY(!text->navigator());
        QVERIFY(!numbers->navigator());
    }

    // Follows the navigators through their life: given with the first factory, kept when that
    // factory or null is set, replaced with a second one, deleted with the registry.
    void navigatorsFromTheFactory()
    {
        Tessary::TessaryNavigatorFactory first;
        registry->setNavigatorFactory(&first);
        QCOMPARE(registry->navigatorFactory(), &first);
        const QList<QPointer<Navigator>> given = navigators();
        const QStringList names{QStringLiteral("default_keyboard_navigator"),
                                QStringLiteral("numeric_keyboard_navigator")};
        for (int i = 0; i < 2; ++i) {
            QVERIFY(given.at(i));
            QCOMPARE(given.at(i)->objectName(), names.at(i));
            QVERIFY(given.at(i)->isBackTrackingEnabled());
            // No parent would delete them, so this is left to the registry.
            QVERIFY(!given.at(i)->parent());
            QVERIFY(!given.at(i)->autoUpdateEnabled());
            QCOMPARE(given.at(i)->finder(Navigator::Down), int(Navigator::ExpandingParallelFinderIndex));
        }
        QCOMPARE(given.at(0)->rootWidget(), registry->createDefault());

        // Neither the same factory again nor null touches the navigators already given.
        registry->setNavigatorFactory(&first);
        QCOMPARE(navigators(), given);
        registry->setNavigatorFactory(nullptr);
        QCOMPARE(navigators(), given);

        // A new factory: new navigators, and the old ones are gone.
        Tessary::TessaryNavigatorFactory second;
        registry->setNavigatorFactory(&second);
        const QList<QPointer<Navigator>> renewed = navigators();
        // Both new navigators must exist, and the old QPointers must be null. Comparing addresses
        // would prove less, as a new object may get the place of a deleted one.
        QVERIFY(renewed.at(0) && renewed.at(1));
        QVERIFY(!given.at(0));
        QVERIFY(!given.at(1));

        // Destroying the registry takes its navigators and keyboards along.
        QPointer<AbstractOnScreenKeyboard> keyboard = registry->createDefault();
        // The keyboard has no parent here either, so only the registry's destructor can delete it.
        registry.reset();
        QVERIFY(!renewed.at(0));
        QVERIFY(!renewed.at(1));
        QVERIFY(!keyboard);
    }

    // Puts the registry's keyboard into a dialog, moves from key "1" to "2" with the arrow key and
    // types with Return.
    void lentKeyboardTypesThroughItsNavigator()
    {
        Tessary::TessaryNavigatorFactory factory;
        registry->setNavigatorFactory(&factory);
        AbstractOnScreenKeyboard* keyboard = registry->create(QStringLiteral("numeric"));
        QWidget dialog;
        dialog.resize(320, 200);
        // Taken in before the dialog is shown, so it appears together with it; a child added to a
        // visible parent would need a show() of its own.
        keyboard->setParent(&dialog);
        keyboard->resize(320, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        keyboard->setFocus(Qt::OtherFocusReason);
        // The keyboard passes the focus on to one of its keys, so the check is for a focus widget
        // inside it, not for the keyboard itself.
        QTRY_VERIFY(keyboard->isAncestorOf(QApplication::focusWidget()));
        auto* one = qobject_cast<Corvane::OnScreenKeyboardButton*>(QApplication::focusWidget());
        QVERIFY(one);
        QCOMPARE(one->keyText(), QStringLiteral("1"));
        QTest::keyClick(one, Qt::Key_Right);
        auto* two = qobject_cast<Corvane::OnScreenKeyboardButton*>(QApplication::focusWidget());
        QVERIFY(two);
        QCOMPARE(two->keyText(), QStringLiteral("2"));
        QTest::keyClick(two, Qt::Key_Return);
        // Waits for the text, since the click need not be complete when keyClick() returns.
        QTRY_COMPARE(keyboard->text(), QStringLiteral("2"));
        Corvane::Test::renderImage(&dialog, QStringLiteral("numeric-lent"));
        // Given back without a parent before the dialog goes.
        keyboard->hide();
        keyboard->setParent(nullptr);
    }
};

CORVANE_UI_TEST_MAIN(TestKeyboardFactory)
#include "tst_keyboardfactory.moc"

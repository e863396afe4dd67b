/*
 * Keeps keyboards and their navigators in two tables under the same names. The constructor
 * registers the two built-in keyboards while no navigator factory is set, so they get navigators
 * only once setNavigatorFactory() goes through the names. insertKeyboard() and
 * setNavigatorFactory() both rely on attachNavigator() to replace a navigator.
 */
#include "tessary/lib/ui/keyboard/OnScreenKeyboardFactory.h"

#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorFactory.h"
#include "corvane/lib/ui/keyboard/AlphanumericKeyboard.h"
#include "corvane/lib/ui/keyboard/NumericKeyboard.h"

namespace Tessary {

namespace {

const QString defaultName = QStringLiteral("default");
const QString numericName = QStringLiteral("numeric");

} // namespace

OnScreenKeyboardFactory::OnScreenKeyboardFactory()
{
    initialize();
}

OnScreenKeyboardFactory::~OnScreenKeyboardFactory()
{
    // Each keyboard lets go of its navigator before that is deleted, so it never points to a dead
    // one. The lookup gives null for a keyboard destroyed elsewhere.
    for (auto it = m_navigators.begin(); it != m_navigators.end(); ++it) {
        if (Corvane::AbstractOnScreenKeyboard* keyboard = m_keyboards.value(it.key()))
            keyboard->setNavigator(nullptr);
        delete it.value();
    }
    m_navigators.clear();
    for (const QString& name : {defaultName, numericName})
        delete m_keyboards.value(name).data();
    m_keyboards.clear();
}

void OnScreenKeyboardFactory::initialize()
{
    insertKeyboard(defaultName, new Corvane::AlphanumericKeyboard, QSize(640, 200));
    insertKeyboard(numericName, new Corvane::NumericKeyboard, QSize(320, 200));
    m_defaultKeyboard = m_keyboards.value(defaultName);
}

QString OnScreenKeyboardFactory::buildKeyboardName(const QString& name)
{
    return name + QStringLiteral("_keyboard");
}

QString OnScreenKeyboardFactory::buildNavigatorName(const QString& name)
{
    return name + QStringLiteral("_keyboard_navigator");
}

Corvane::AbstractOnScreenKeyboard* OnScreenKeyboardFactory::create(const QString& name)
{
    // Nothing is created here: the registered instance is handed out, the same one on each call,
    // and null for an unknown name.
    return m_keyboards.value(name);
}

Corvane::AbstractOnScreenKeyboard* OnScreenKeyboardFactory::createDefault()
{
    return m_defaultKeyboard;
}

QStringList OnScreenKeyboardFactory::availableKeyboards() const
{
    return m_keyboards.keys();
}

bool OnScreenKeyboardFactory::isAvailable(const QString& name) const
{
    return m_keyboards.contains(name);
}

void OnScreenKeyboardFactory::attachNavigator(const QString& name, bool backTracking)
{
    Corvane::AbstractOnScreenKeyboard* keyboard = m_keyboards.value(name);
    if (!keyboard || !m_navigatorFactory)
        return;
    Corvane::Navigator* navigator = m_navigatorFactory->create(keyboard, nullptr);
    if (navigator) {
        navigator->setObjectName(buildNavigatorName(name));
        // False does not switch back-tracking off; the navigator then keeps what its factory
        // configured.
        if (backTracking)
            navigator->setBackTrackingEnabled(true);
    }
    keyboard->setNavigator(navigator);
    // The navigator the keyboard had is detached now; it was ours.
    delete m_navigators.take(name);
    // A factory that returns null leaves the keyboard without a navigator and the table without an
    // entry.
    if (navigator)
        m_navigators.insert(name, navigator);
}

void OnScreenKeyboardFactory::insertKeyboard(const QString& name, Corvane::AbstractOnScreenKeyboard* keyboard,
                                             const QSize& size)
{
    if (!keyboard)
        return;
    // The keyboard must be in the table first, because attachNavigator() finds it by name.
    m_keyboards.insert(name, keyboard);
    attachNavigator(name, false);
    keyboard->setMaximumSize(size);
    keyboard->setObjectName(buildKeyboardName(name));
}

void OnScreenKeyboardFactory::setNavigatorFactory(Corvane::NavigatorFactory* factory)
{
    if (factory == m_navigatorFactory)
        return;
    // Stored even when null, so keyboards inserted later get no navigator.
    m_navigatorFactory = factory;
    if (!factory)
        return;
    const QStringList names = m_keyboards.keys();
    for (const QString& name : names)
        attachNavigator(name, true);
}

} // namespace Tessary

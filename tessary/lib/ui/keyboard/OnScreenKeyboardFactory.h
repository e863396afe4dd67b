#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboardFactory.h"

#include <QHash>
#include <QPointer>
#include <QSize>

namespace Corvane {
class AbstractOnScreenKeyboard;
class Navigator;
class NavigatorFactory;
} // namespace Corvane

namespace Tessary {

/**
 * The registry of the program's on-screen keyboards: the alphanumeric
 * keyboard "default" (640 x 200 at most) and the numeric keyboard "numeric"
 * (320 x 200), one instance each, lent to one keyboard dialog at a time.
 *
 * Owns its keyboards and the navigators it gives them; the navigator
 * factory is the UI controller's. A new navigator factory gives every
 * keyboard a new navigator (back-tracking on) and deletes the old one; a
 * null factory leaves the navigators as they are.
 */
class TESSARY_EXPORT OnScreenKeyboardFactory : public Corvane::AbstractOnScreenKeyboardFactory
{
public:
    OnScreenKeyboardFactory();
    /// Deletes the navigators, then the keyboards.
    virtual ~OnScreenKeyboardFactory();

    Corvane::AbstractOnScreenKeyboard* create(const QString& name) override;
    Corvane::AbstractOnScreenKeyboard* createDefault() override;
    QStringList availableKeyboards() const override;
    bool isAvailable(const QString& name) const override;

    Corvane::NavigatorFactory* navigatorFactory() const { return m_navigatorFactory; }
    void setNavigatorFactory(Corvane::NavigatorFactory* factory);

    /// Registers @p keyboard under @p name with a maximum size and an object
    /// name, and a navigator when there is a navigator factory. A keyboard
    /// the name had before is no longer the registry's.
    void insertKeyboard(const QString& name, Corvane::AbstractOnScreenKeyboard* keyboard, const QSize& size);

    static QString buildKeyboardName(const QString& name);
    static QString buildNavigatorName(const QString& name);

private:
    Q_DISABLE_COPY(OnScreenKeyboardFactory)

    void initialize();
    /// Gives the keyboard of @p name a navigator of the current factory.
    void attachNavigator(const QString& name, bool backTracking);

    Corvane::NavigatorFactory* m_navigatorFactory = nullptr;
    QHash<QString, QPointer<Corvane::AbstractOnScreenKeyboard>> m_keyboards;
    QPointer<Corvane::AbstractOnScreenKeyboard> m_defaultKeyboard;
    QHash<QString, Corvane::Navigator*> m_navigators; // owned
};

} // namespace Tessary

#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QStringList>

namespace Corvane {

class AbstractOnScreenKeyboard;

/**
 * Where the widget library asks for an on-screen keyboard by name. The
 * keyboards are shared instances that the factory keeps; callers borrow
 * them and never delete them.
 */
class CORVANE_EXPORT AbstractOnScreenKeyboardFactory
{
public:
    /// The keyboard of that name; null when there is none.
    virtual AbstractOnScreenKeyboard* create(const QString& name) = 0;
    virtual AbstractOnScreenKeyboard* createDefault() = 0;
    virtual QStringList availableKeyboards() const = 0;
    virtual bool isAvailable(const QString& name) const = 0;

protected:
    ~AbstractOnScreenKeyboardFactory() = default;
};

} // namespace Corvane

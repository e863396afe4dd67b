#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QIcon>

#include <functional>

namespace Tessary {

/**
 * An icon that @p make makes when the icon is first drawn or asked about
 * (its sizes, its name, whether it is null); from then on it answers as the
 * made icon. For icons that cost their making (a style's standard icons
 * decode every image they hold) on widgets that may never be shown.
 * @p make runs once per icon, in the thread that first uses the icon.
 */
TESSARY_EXPORT QIcon deferredIcon(std::function<QIcon()> make);

} // namespace Tessary

#pragma once
// Thread: any.

#include "tessary/TessaryExport.h"

#include <QString>

namespace Tessary {

/// The product's name as the program reports it ("tessaryapp").
TESSARY_EXPORT QString applicationName();

} // namespace Tessary

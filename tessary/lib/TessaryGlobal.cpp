#include "tessary/lib/TessaryGlobal.h"

namespace Tessary {

QString applicationName()
{
    return QStringLiteral("tessaryapp");
}

} // namespace Tessary

#pragma once
// Thread: GUI thread of the test program.
//
// The framework's and the product's navigator factory, for tests that run
// the same case under both.

#include "corvane/lib/core/navigator/NavigatorFactory.h"
#include "tessary/lib/ui/navigator/TessaryNavigatorFactory.h"

namespace NavigatorTest {

inline const Corvane::NavigatorFactory& factory(bool product)
{
    static const Corvane::NavigatorFactory framework;
    static const Tessary::TessaryNavigatorFactory tessary;
    return product ? static_cast<const Corvane::NavigatorFactory&>(tessary) : framework;
}

} // namespace NavigatorTest

#pragma once
// Thread: any (works on its arguments only).

#include "corvane/lib/core/Log.h"

#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace Log {

/**
 * The checking half of configure(): splits @p text (the content of
 * @p fileName, which only names it in messages) into its "-- logger"
 * sections and parses each. Returns false with the reason in @p error, or
 * true with every logger's configuration in @p parsed; changes no logger.
 */
CORVANE_EXPORT bool parseConfiguration(const QString& text, const QString& fileName,
                                       std::vector<std::pair<std::string, el::Configurations>>* parsed,
                                       QString* error = nullptr);

} // namespace Log
} // namespace Corvane

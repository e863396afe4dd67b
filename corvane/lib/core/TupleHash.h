#pragma once
// Thread: any; pure functions.

#include <QHash>
#include <QString>

#include <tuple>
#include <type_traits>

namespace Corvane {

/**
 * Hash of a tuple key: 17, then for each part in order times 23 plus the
 * part's own hash (integers and enumerations hash to their value, strings
 * to Qt's string hash), in unsigned 32-bit arithmetic.
 */
struct TupleHash
{
    template<typename T>
    static quint32 part(const T& value)
    {
        if constexpr (std::is_enum<T>::value || std::is_integral<T>::value)
            return quint32(value);
        else
            return quint32(qHash(value));
    }

    template<typename... Parts>
    static quint32 hash(const std::tuple<Parts...>& key)
    {
        quint32 result = 17;
        std::apply([&result](const Parts&... parts) { ((result = result * 23u + part(parts)), ...); }, key);
        return result;
    }
};

} // namespace Corvane

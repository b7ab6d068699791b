#pragma once
// One-line builders for the values tests pass to and expect from the parameter code,
// so a table of cases reads as the values it holds.
#include <cstdint>
#include <vector>

#include "QSFramework/Utilities/Storage/Variant.h"

namespace TestValues {

inline QS::Variant Int32(int32_t value)
{
    QS::Variant v;
    v.SetInt32(value);
    return v;
}

inline QS::Variant Int64(int64_t value)
{
    QS::Variant v;
    v.SetInt64(value);
    return v;
}

inline QS::Variant Bool(bool value)
{
    QS::Variant v;
    v.SetBool(value);
    return v;
}

inline QS::Variant Double(double value)
{
    QS::Variant v;
    v.SetDouble(value);
    return v;
}

inline QS::Variant Text(const char* value)
{
    QS::Variant v;
    v.SetString(value);
    return v;
}

inline QS::Variant List(std::vector<QS::Variant> items)
{
    QS::Variant v;
    v.SetArray(items.data(), items.size());
    return v;
}

} // namespace TestValues

// String values read as numbers and booleans (registry and settings text), fed
// arbitrary bytes. The readings must agree with the C library's in the "C" locale, and
// the text forms must hold for any bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "QSFramework/Utilities/Storage/VariantEx.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text is what precedes the first NUL.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    QS::VariantEx value;
    value.SetString(text.c_str());

    // Digits and signs are ASCII, so an ill-formed byte ends the number as any other
    // non-digit does.
    const long long expected64 = std::strtoll(text.c_str(), nullptr, 10);
    Check(value.ToInt64() == expected64);
    Check(value.ToUInt32() == static_cast<uint32_t>(expected64));
    const long long clamped = expected64 < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                              : expected64 > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                                 : expected64;
    Check(value.ToInt32() == clamped);
    Check(value.ToUInt8() == static_cast<uint8_t>(clamped));

    Check(SameDouble(value.ToDouble(), std::strtod(text.c_str(), nullptr)));
    Check(value.ToBool() == (text.size() == 4 && strncasecmp(text.c_str(), "true", 4) == 0));

    QS::WString out;
    value.ToText(out, -1);
    // Whatever the bytes, the raw buffer form must stay terminated.
    QS::ConstRCPtr<QS::LIBuffer> buffer = QS::NewByteBuffer(static_cast<uint32_t>(size), false);
    if (size != 0)
        std::memcpy(buffer->GetData(), data, size);
    value.SetBuffer(buffer);
    Check(value.GetType() == QS::VariantType::String && value.GetString()[value.GetSize() - 1] == '\0');
    (void)value.ToDouble();
    return 0;
}

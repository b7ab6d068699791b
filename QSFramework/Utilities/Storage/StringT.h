#pragma once
// PLACEHOLDER until the framework string lands: just enough for the object base to
// compile. Replaced wholesale by the real StringT.
#include <string>

#include "QSFramework/ObjectBase/WideChar.h"

namespace QS {

template <class C, class O>
class StringT {
public:
    StringT() = default;
    StringT(const char* utf8) { for (; utf8 && *utf8; ++utf8) mText.push_back(static_cast<C>(static_cast<unsigned char>(*utf8))); }
    const C* GetString() const { return mText.c_str(); }
    int32_t GetLength() const { return static_cast<int32_t>(mText.size()); }

private:
    std::basic_string<C> mText;
};

} // namespace QS

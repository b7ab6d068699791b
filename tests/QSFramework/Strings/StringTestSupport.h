#pragma once
// Helpers shared by the string tests: the text of a string as standard strings, so
// failures print readably and comparisons do not go through the code under test.
#include <string>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS::StringTest {

using WText = std::basic_string<WChar>;

inline WText Units(const WString& text)
{
    return WText(text.GetString(), text.GetString() + text.GetLength());
}

// ASCII-only text both ways, unit by unit.
inline std::string Ascii(const WString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out.push_back(static_cast<char>(text.GetString()[i]));
    return out;
}

inline WString Wide(const std::string& ascii)
{
    WText units(ascii.begin(), ascii.end());
    return WString(units.c_str());
}

} // namespace QS::StringTest

#pragma once
// The text that round `round` of the child's endless writer puts into value `index`.
// Its length changes with the round, so a value mixed from two writes matches neither.
#include <cstdlib>
#include <string>

namespace TestSupport {

inline std::string ForeverText(int round, int index)
{
    return std::to_string(round) + ":" + std::to_string(index) + ":" +
           std::string(static_cast<size_t>(1000 + (round % 5) * 4000), static_cast<char>('a' + round % 26));
}

// Whether `text` is exactly what some round wrote into value `index`.
inline bool IsForeverText(const std::string& text, int index)
{
    return text == ForeverText(std::atoi(text.c_str()), index);
}

} // namespace TestSupport

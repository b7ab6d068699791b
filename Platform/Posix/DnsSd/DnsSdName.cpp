#include <optional>
#include <string>
#include <vector>

#include "Platform/DnsSd.h"

namespace Platform {

namespace {

// The labels of a DNS name in text form, with "\." and "\\" (any escaped character)
// and "\DDD" (a decimal byte) taken back; a final dot ends the name. Nothing for a
// name whose escape is cut short.
std::optional<std::vector<std::string>> Labels(std::string_view name)
{
    std::vector<std::string> labels(1);
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '.') {
            if (i + 1 < name.size())
                labels.emplace_back();
            continue;
        }
        if (c != '\\') {
            labels.back().push_back(c);
            continue;
        }
        if (i + 1 >= name.size())
            return std::nullopt;
        const auto isDigit = [&](size_t at) { return at < name.size() && name[at] >= '0' && name[at] <= '9'; };
        if (isDigit(i + 1) && isDigit(i + 2) && isDigit(i + 3)) {
            const int value = (name[i + 1] - '0') * 100 + (name[i + 2] - '0') * 10 + (name[i + 3] - '0');
            if (value > 255)
                return std::nullopt;
            labels.back().push_back(static_cast<char>(value));
            i += 3;
        } else {
            labels.back().push_back(name[i + 1]);
            i += 1;
        }
    }
    return labels;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool DnsSdSameName(std::string_view a, std::string_view b)
{
    const auto labelsA = Labels(a);
    const auto labelsB = Labels(b);
    if (!labelsA || !labelsB || labelsA->size() != labelsB->size())
        return false;
    for (size_t n = 0; n < labelsA->size(); ++n) {
        const std::string& x = (*labelsA)[n];
        const std::string& y = (*labelsB)[n];
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (Lower(x[i]) != Lower(y[i]))
                return false;
    }
    return true;
}

} // namespace Platform

#pragma once
// Sets or unsets environment variables for one test and gives them back as they were
// when it goes, for the facilities that read the environment on every call.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class ScopedVariables {
public:
    ScopedVariables() = default;
    ~ScopedVariables()
    {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

    // Nothing unsets the variable.
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        const char* previous = std::getenv(name.c_str());
        mSaved.emplace_back(name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

} // namespace TestSupport

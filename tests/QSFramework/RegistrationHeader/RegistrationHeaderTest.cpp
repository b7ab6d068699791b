// The control class registration header the generator wrote at build time, compiled
// against a stub of what it names: each entry registers its name, escapes and all, with
// the create function of its own class.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// What the Windows character-type header gives the generated code.
#define _T(text) text

// The stub classes the class list names; each create function tells its class.
struct LControl {
    template <class T>
    static std::string Create()
    {
        return T::Kind();
    }
};
struct LOne {
    static std::string Kind() { return "LOne"; }
};
namespace Stub {
struct LTwo {
    static std::string Kind() { return "Stub::LTwo"; }
};
} // namespace Stub
template <class T, int N>
struct LList {
    static std::string Kind() { return "LList<int, " + std::to_string(N) + ">"; }
};

// The factory records what is registered, in order.
struct ControlFactory {
    void RegisterControlClass(const char* name, std::string (*create)()) { registered.emplace_back(name, create()); }
    std::vector<std::pair<std::string, std::string>> registered;
};
using ControlFactoryRCPtr = ControlFactory*;

} // namespace

#include "ControlClassRegistrations.h"

namespace {

TEST(GeneratedControlClassRegistrations, RegisterEveryEntryOfTheList)
{
    ControlFactory factory;
    RegisterControlClasses(&factory);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Quote\"Inside", "LOne"},
        {"Back\\slash", "Stub::LTwo"},
        {"tab\tchar", "LList<int, 3>"},
        {"what?" "?=", "LOne"},
        {"caf\xC3\xA9", "Stub::LTwo"},
    };
    EXPECT_EQ(factory.registered, expected);
}

} // namespace

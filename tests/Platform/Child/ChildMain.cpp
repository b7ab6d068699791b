// The other process of the platform tests. Prints one line per result, so the test
// reading its output sees what it saw.
//
//   platform_test_child [--uid N] set <root> <path> <name> <text>
//   platform_test_child [--uid N] get <root> <path> <name>
//   platform_test_child write-rounds <path> <prefix> <count> <rounds>
//   platform_test_child write-forever <path> <count>
//
// <root> is the root id (2 is the machine root); paths and names are ASCII.
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <unistd.h>

#include "Platform/Registry.h"
#include "tests/Platform/Child/ForeverText.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

int Print(Platform::RegistryStatus status, const std::string& text = {})
{
    std::printf("%s%s%s\n", Platform::RegistryStatusText(status), text.empty() ? "" : " ", text.c_str());
    return 0;
}

Platform::RegistryStatus OpenKey(const std::string& root, const std::string& path, Platform::RegistryAccess access,
                                 Platform::RegistryKey& key)
{
    return Platform::RegistryKey::Open(static_cast<Platform::RegistryRoot>(std::atoi(root.c_str())), Wide(path),
                                       access, key);
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--uid") {
        const auto id = static_cast<uid_t>(std::atoi(argv[2]));
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
            return 3;
        first = 3;
    }
    if (argc <= first)
        return 2;
    const std::string command = argv[first];
    auto arg = [&](int index) { return std::string(first + index < argc ? argv[first + index] : ""); };

    Platform::RegistryKey key;
    if (command == "set") {
        Platform::RegistryStatus status = OpenKey(arg(1), arg(2), Platform::RegistryAccess::Write, key);
        if (status == Platform::RegistryStatus::Ok)
            status = key.SetValue(Wide(arg(3)), Platform::RegistryValue::String(Wide(arg(4))));
        return Print(status);
    }
    if (command == "get") {
        Platform::RegistryStatus status = OpenKey(arg(1), arg(2), Platform::RegistryAccess::Read, key);
        Platform::RegistryValue value;
        std::u16string text;
        if (status == Platform::RegistryStatus::Ok)
            status = key.GetValue(Wide(arg(3)), value);
        if (status == Platform::RegistryStatus::Ok)
            status = value.ReadText(text);
        return Print(status, Narrow(text));
    }
    if (command == "write-rounds") {
        const int count = std::atoi(arg(3).c_str());
        const int rounds = std::atoi(arg(4).c_str());
        for (int round = 0; round < rounds; ++round) {
            for (int index = 0; index < count; ++index) {
                // Each write opens the key anew, as the framework's keys do, so the
                // key's creation races with the other writer's too.
                Platform::RegistryStatus status = OpenKey("2", arg(1), Platform::RegistryAccess::Write, key);
                if (status == Platform::RegistryStatus::Ok)
                    status = key.SetValue(Wide(arg(2) + std::to_string(index)),
                                          Platform::RegistryValue::String(Wide(arg(2) + ":" + std::to_string(round))));
                if (status == Platform::RegistryStatus::Ok)
                    status = key.SetValue(round % 2 ? u"SHARED" : u"shared",
                                          Platform::RegistryValue::String(Wide(arg(2))));
                if (status != Platform::RegistryStatus::Ok)
                    return Print(status);
            }
        }
        return Print(Platform::RegistryStatus::Ok, "done");
    }
    if (command == "write-forever") {
        const int count = std::atoi(arg(2).c_str());
        Platform::RegistryStatus status = OpenKey("2", arg(1), Platform::RegistryAccess::Write, key);
        for (int round = 0; status == Platform::RegistryStatus::Ok; ++round) {
            for (int index = 0; index < count && status == Platform::RegistryStatus::Ok; ++index)
                status = key.SetValue(Wide("v" + std::to_string(index)),
                                      Platform::RegistryValue::String(Wide(TestSupport::ForeverText(round, index))));
            if (round == 0) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        }
        return Print(status);
    }
    return 2;
}

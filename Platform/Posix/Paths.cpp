#include "Platform/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace Platform {
namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = Variable("HOME");
    if (!home.empty())
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string("/");
}

} // namespace

std::string StateRoot()
{
    std::string root = Variable(kStateDirVariable);
    if (!root.empty())
        return root;
    if (::geteuid() == 0)
        return "/var/lib/koldivant";
    std::string base = Variable("XDG_STATE_HOME");
    if (base.empty())
        base = HomeFolder() + "/.local/state";
    return base + "/koldivant";
}

std::string RuntimeRoot()
{
    std::string root = Variable(kRuntimeDirVariable);
    if (!root.empty())
        return root;
    if (::geteuid() == 0)
        return "/run/koldivant";
    std::string base = Variable("XDG_RUNTIME_DIR");
    if (base.empty())
        return StateRoot() + "/run";
    return base + "/koldivant";
}

} // namespace Platform

/*
 * Works out the root folders for state, runtime, user configuration and session names, and words
 * the complaint when one cannot be had. The state and runtime roots fall back to fixed defaults,
 * so they always have an answer; the user and session roots can fail, returning false with the
 * text in `problem`. RootProblem builds that text, and ReportRootProblem writes a given text once
 * per process.
 */
#include "Platform/Paths.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <unistd.h>

#include "Platform/DebugOutput.h"
#include "Platform/Posix/Folders.h"

namespace Platform {
namespace {

using Posix::FolderVariable;
using Posix::HomeFolder;

constexpr const char* kDefaultStateRoot = "/var/lib/koldivant";
constexpr const char* kDefaultRuntimeRoot = "/run/koldivant";
constexpr const char* kSuiteFolder = "/koldivant";

// Unset and empty variables both come out as an empty string, which the callers take as "use the
// default". The copy outlives later changes to the environment.
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}


const char* RootName(Root root)
{
    switch (root) {
    case Root::State: return "the state root";
    case Root::Runtime: return "the runtime root";
    case Root::UserConfig: return "the user's configuration root";
    case Root::Session: return "the session root";
    }
    return "a root";
}

const char* RootVariable(Root root)
{
    switch (root) {
    case Root::State: return kStateDirVariable;
    case Root::Runtime: return kRuntimeDirVariable;
    case Root::UserConfig: return kConfigHomeVariable;
    case Root::Session: return kSessionDirVariable;
    }
    return "";
}

} // namespace

std::string StateRoot()
{
    const std::string root = Variable(kStateDirVariable);
    // An override is the whole root: kSuiteFolder is not appended to it, unlike in the user and
    // session roots.
    return root.empty() ? kDefaultStateRoot : root;
}

std::string RuntimeRoot()
{
    const std::string root = Variable(kRuntimeDirVariable);
    return root.empty() ? kDefaultRuntimeRoot : root;
}

bool UserConfigRoot(std::string& path, std::string& problem)
{
    std::string base = FolderVariable(kConfigHomeVariable);
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            path.clear();
            problem = RootProblem(Root::UserConfig, {},
                                  "there is none: XDG_CONFIG_HOME and HOME are not set and user " +
                                      std::to_string(::geteuid()) + " has no home folder");
            return false;
        }
        // With no configuration variable and a home of /home/u, the result is
        // /home/u/.config/koldivant.
        base = home + "/.config";
    }
    path = base + kSuiteFolder;
    return true;
}

// There is no default to fall back on: without a base folder `path` is emptied and the caller gets
// the reason. On success `problem` keeps its old value.
bool SessionRoot(std::string& path, std::string& problem)
{
    const std::string base = FolderVariable(kSessionDirVariable);
    if (base.empty()) {
        path.clear();
        problem = RootProblem(Root::Session, {},
                              "there is none: XDG_RUNTIME_DIR is not set to an absolute folder, so this "
                              "session has no place for session-local names");
        return false;
    }
    path = base + kSuiteFolder;
    return true;
}

std::string RootProblem(Root root, std::string_view folder, std::string_view failed, int error)
{
    // `error` is an errno number. "created" with EACCES becomes "cannot be created: Permission
    // denied".
    return RootProblem(root, folder, "cannot be " + std::string(failed) + ": " + std::strerror(error));
}

std::string RootProblem(Root root, std::string_view folder, std::string_view reason)
{
    std::string text = std::string(RootName(root)) + " (" + RootVariable(root) + "): ";
    // Callers that have no folder to name pass an empty one; skipping it avoids a stray space
    // before the reason.
    if (!folder.empty())
        text.append(folder).append(" ");
    return text.append(reason);
}

void ReportRootProblem(std::string_view problem)
{
    // Never destroyed: a thread may still report while the process ends.
    static auto* lock = new std::mutex;
    static auto* reported = new std::set<std::string, std::less<>>;
    static pid_t reporter = 0;
    {
        std::lock_guard<std::mutex> guard(*lock);
        // Once per process: a forked child has said nothing yet of what its parent said.
        if (reporter != ::getpid()) {
            // No process sees its own id as 0, so the first call also comes through here, clearing
            // a set that is still empty.
            reporter = ::getpid();
            reported->clear();
        }
        // The key is the whole text, so the same root failing for another reason is still written.
        if (!reported->emplace(problem).second)
            return;
    }
    // Written after the lock is released, so slow output does not hold up other reporting threads.
    WriteDebugOutput(std::string(problem) + "\n");
}

} // namespace Platform

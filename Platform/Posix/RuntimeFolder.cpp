#include "Platform/Posix/RuntimeFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "Platform/Posix/Folders.h"

namespace Platform {
namespace {

// The machine's names are for every user to reach; a session's for its user alone.
constexpr mode_t kMachineFolderMode = 0755;
constexpr mode_t kSessionFolderMode = 0700;

Root RootOf(NameScope scope) { return scope == NameScope::Machine ? Root::Runtime : Root::Session; }

// Ok when the folder is this user's own (or, where allowed, the administrator's);
// otherwise says why not and answers Unsafe.
RuntimeFolderStatus JudgeFolder(NameScope scope, const std::string& folder, bool administratorMayOwn)
{
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        ReportRootProblem(RootProblem(RootOf(scope), folder, "reached", errno));
        return RuntimeFolderStatus::Failed;
    }
    const std::string reason = Posix::NotOwnFolderReason(status, administratorMayOwn);
    if (reason.empty())
        return RuntimeFolderStatus::Ok;
    ReportRootProblem(RootProblem(RootOf(scope), folder, reason));
    return RuntimeFolderStatus::Unsafe;
}

// `failed` is what could not be done to the folder; errno says why.
RuntimeFolderStatus Cannot(NameScope scope, const std::string& folder, const char* failed)
{
    ReportRootProblem(RootProblem(RootOf(scope), folder, failed, errno));
    return RuntimeFolderStatus::Failed;
}

// The scope's root; NoSession, said once, when the session has none.
RuntimeFolderStatus ScopeRoot(NameScope scope, std::string& root)
{
    if (scope == NameScope::Machine) {
        root = RuntimeRoot();
        return RuntimeFolderStatus::Ok;
    }
    std::string problem;
    if (SessionRoot(root, problem))
        return RuntimeFolderStatus::Ok;
    ReportRootProblem(problem);
    return RuntimeFolderStatus::NoSession;
}

// The components of `relative`; false for an empty one, "." or "..".
bool SplitRelative(std::string_view relative, std::vector<std::string_view>& components)
{
    components.clear();
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view component = relative.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        components.push_back(component);
        start = end + 1;
    }
    return true;
}

} // namespace

RuntimeFolderStatus LocateRuntimeFolder(NameScope scope, std::string_view relative, std::string& path)
{
    std::vector<std::string_view> components;
    if (!SplitRelative(relative, components))
        return RuntimeFolderStatus::Failed;
    const RuntimeFolderStatus status = ScopeRoot(scope, path);
    for (std::string_view component : components)
        path.append("/").append(component);
    return status;
}

RuntimeFolderStatus MakeOwnRuntimeFolder(NameScope scope, std::string_view relative, std::string& path)
{
    std::vector<std::string_view> components;
    if (!SplitRelative(relative, components))
        return RuntimeFolderStatus::Failed;
    std::string root;
    RuntimeFolderStatus status = ScopeRoot(scope, root);
    if (status != RuntimeFolderStatus::Ok)
        return status;
    const bool machine = scope == NameScope::Machine;
    const mode_t mode = machine ? kMachineFolderMode : kSessionFolderMode;
    if (!machine) {
        // The session's own folder is the login manager's, made for this user alone;
        // it is judged but never made.
        status = JudgeFolder(scope, root.substr(0, root.rfind('/')), false);
        if (status != RuntimeFolderStatus::Ok)
            return status;
    }
    // Folders above the root that are missing are made but not judged: they are the
    // machine's (or a test's).
    std::string failed;
    if (!Posix::MakeFolderPath(root, mode, failed))
        return Cannot(scope, failed, "made");
    status = JudgeFolder(scope, root, machine);
    path = root;
    for (size_t i = 0; status == RuntimeFolderStatus::Ok && i < components.size(); ++i) {
        path.append("/").append(components[i]);
        if (!Posix::MakeFolderPath(path, mode, failed))
            return Cannot(scope, failed, "made");
        status = JudgeFolder(scope, path, false);
    }
    return status;
}

} // namespace Platform

#pragma once
// Folders below the runtime root that hold names other users reach (pipes, locks).
// Everyone may look inside, but only this process's user may add or remove entries,
// so no one else can put a name there first or swap one underneath us.
#include <string>
#include <string_view>

namespace Platform {

enum class RuntimeFolderStatus { Ok, Unsafe, Failed };

// Makes `relative` (components separated by '/') below the runtime root where it is
// missing, and checks the root and every folder down to it: a real folder, owned by
// this user (the root may also be the administrator's), writable by no one else.
// `path` is the folder's full path.
RuntimeFolderStatus MakeOwnRuntimeFolder(std::string_view relative, std::string& path);

} // namespace Platform

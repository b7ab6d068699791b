#pragma once
// Folders that hold names: the machine's names (pipes and locks other users reach)
// below the runtime root, and this session's own names below the session root.
// Everyone may look inside a folder of the machine's names, but only this process's
// user may add or remove entries, so no one else can put a name there first or swap
// one underneath us; a session's folders are for its user alone.
#include <string>
#include <string_view>

namespace Platform {

enum class NameScope { Machine, Session };

enum class RuntimeFolderStatus {
    Ok,
    Unsafe,    // a folder on the way is not this user's own, or others may write it
    NoSession, // a session name, and the session has no root (XDG_RUNTIME_DIR unset)
    Failed,
};

// The full path of `relative` (components separated by '/') below the scope's root,
// neither made nor checked: where a client looks for a name.
RuntimeFolderStatus LocateRuntimeFolder(NameScope scope, std::string_view relative, std::string& path);

// Makes `relative` below the scope's root where it is missing, and checks the root
// and every folder down to it: a real folder, owned by this user (the machine's root
// may also be the administrator's), writable by no one else. A session root needs its
// XDG_RUNTIME_DIR to be this user's own as well; that folder is the login manager's
// to make, never ours. Whatever keeps a folder from being used is reported once
// (Paths.h).
RuntimeFolderStatus MakeOwnRuntimeFolder(NameScope scope, std::string_view relative, std::string& path);

} // namespace Platform

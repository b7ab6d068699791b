#pragma once
// The folders a program keeps its files in, as the system names them for this user and
// this machine. Each is a native path without a trailing separator, UTF-8.
//
//   std::string settings = Platform::GetKnownFolder(Platform::KnownFolder::CommonAppData);
//   if (settings.empty()) ...   // the system gave none, or it could not be made
//
// Where the folders are here:
// - Program: the folder of this program's file.
// - CommonAppData: "appdata" under the state root (Paths.h), shared by every user of
//   the machine, as the machine's own application data is.
// - LocalAppData: $XDG_DATA_HOME, else ~/.local/share.
// - Documents: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR entry of
//   $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs), else ~/Documents.
// Every folder but the program's is made, with its missing parents, when it is not
// there yet; one that cannot be made answers empty. The variables are read on every
// call, so tests move the folders by setting them.
//
// Threading: any thread.
#include <string>

namespace Platform {

enum class KnownFolder { Program, CommonAppData, LocalAppData, Documents };

// The folder's path; empty when the system names none or it cannot be made.
std::string GetKnownFolder(KnownFolder folder);

} // namespace Platform

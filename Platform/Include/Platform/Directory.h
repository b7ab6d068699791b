#pragma once
// What code needs of the file system's folders: what a path names, making a folder,
// listing a folder's files, and the long form of a path. Paths are UTF-8 and a
// backslash is a separator, as in File.h.
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The separator that this system's own paths use.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

enum class PathKind { Missing, File, Folder, Other };

PathKind GetPathKind(std::string_view path);

// Makes one folder, readable and writable as the umask allows; false when it could
// not be made (for example because it exists).
bool MakeFolder(std::string_view path);

// Whether this process may change what the path names by the file system's rights:
// write a file, or add and remove the entries of a folder. False when it names nothing.
bool MayChange(std::string_view path);

enum class ListResult { Ok, NoFolder, Failed };

// The names of the entries of `folder` that are not folders and match `pattern`:
// '*' stands for any run of characters, '?' for one, letters match in either case, and
// "*.*" matches every name, as the system's file search does. Names come in the order
// the system lists them; on Failed, those found before the error are kept.
ListResult ListFiles(std::string_view folder, std::string_view pattern, std::vector<std::string>& names);

// The path with every component in its long form. Linux names have no short form, so
// there the path comes back as given.
std::string LongPath(std::string_view path);

// The path as the file system tells files apart: absolute, with every link and "." or
// ".." resolved and the names' case as the file system keeps it, so two paths to one
// file give one text. Empty when the path names nothing.
std::string CanonicalPath(std::string_view path);

} // namespace Platform

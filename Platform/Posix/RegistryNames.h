#pragma once
// How registry names become file names in the store's directory tree, and how they
// compare. A name is kept as its UTF-8 text with the few bytes that a file name
// cannot hold, or that the store reserves, written as %XX:
//   '%' and '/', control characters, and a leading '.' (names that start with a dot
//   are the store's own temporary and deleted entries); the empty name is "%".
// Escaping is one-to-one: a file name that is not exactly the escape of some name is
// not a registry entry and is ignored.
#include <optional>
#include <string>
#include <string_view>

namespace Platform::RegistryNames {

// The longest file name the system takes.
inline constexpr size_t kMaxFileName = 255;

// UTF-16 to UTF-8; nothing for a lone surrogate.
std::optional<std::string> ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; nothing for malformed or overlong input.
std::optional<std::u16string> ToUtf16(std::string_view text);

// The file name of a name; nothing when it cannot be held (lone surrogate, too long).
std::optional<std::string> Escape(std::u16string_view name);
// The name of a file name; nothing when the file name is not a registry entry.
std::optional<std::u16string> Unescape(std::string_view fileName);

// Comparison without regard to case, unit by unit in upper case, as names compare.
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b);
// Ordering for listings: by upper case, then by the text itself so it is total.
bool LessIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace Platform::RegistryNames

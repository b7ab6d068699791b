#pragma once
// The version block of a module: which translations (language and code page) it
// carries and, for each, the strings such as "CompanyName" and "ProductVersion".
// A module here is the running program: its block is an embedded resource of type
// "QSVERSION" (EmbeddedResources.h) that the build generates (qs_add_version_info in
// cmake/VersionInfo.cmake), so one place in the build holds the names a program shows.
//
//   const auto bytes = Platform::FindVersionBlock(Platform::ProgramVersionModule());
//   const auto block = bytes ? Platform::VersionBlock::Parse(*bytes) : std::nullopt;
//   if (block && !block->Translations().empty())
//       auto name = block->FindString(block->Translations()[0], "ProductName");
//
// The block's layout, every number little-endian:
//   "QSVI"                       4 bytes, the mark of a block
//   records, to the block's end, each:
//     u16 kind, u16 zero, u32 payload size in bytes, then the payload
//   kind 1, the translation list (at most one): pairs of u16 language id, u16 code
//     page; the size a multiple of 4, an empty list allowed
//   kind 2, one translation's strings (at most one per translation): u16 language id,
//     u16 code page, then entries filling the rest exactly, each u16 key length in
//     units, the key's UTF-16 units, u16 value length in units, the value's UTF-16
//     units; keys are unique within a table and compared exactly
// Anything else (another kind, a record past the end, a repeated list, table or key)
// makes the whole block malformed: a block is written by the build, so a fault in it
// is a fault of the build, not something to read around.
//
// Threading: any thread; the bytes live as long as the program.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

inline constexpr std::string_view kVersionResourceType = "QSVERSION";
inline constexpr std::string_view kProgramVersionResourceName = "VERSION_INFO";

struct VersionTranslation {
    uint16_t language = 0;
    uint16_t codePage = 0;
    bool operator==(const VersionTranslation&) const = default;
    auto operator<=>(const VersionTranslation&) const = default;
};

// Where a module's block is: the module's file and the resource that holds the block.
// Only the running program's own blocks are readable, so a path naming another file
// has none.
struct VersionModule {
    std::string path;
    std::string resourceName;
};

// This program: its path (empty when the system will not say) and its generated block.
VersionModule ProgramVersionModule();

// The bytes of the module's block; nothing when the module has none.
std::optional<std::span<const uint8_t>> FindVersionBlock(const VersionModule& module);

class VersionBlock {
public:
    // Nothing when the bytes are not a well-formed block.
    static std::optional<VersionBlock> Parse(std::span<const uint8_t> bytes);

    bool HasTranslationList() const { return mHasTranslationList; }
    // In the order the block lists them.
    const std::vector<VersionTranslation>& Translations() const { return mTranslations; }
    // The value, possibly empty; nothing when the translation has no table or the table
    // no such key.
    std::optional<std::u16string> FindString(VersionTranslation translation, std::string_view key) const;

private:
    bool mHasTranslationList = false;
    std::vector<VersionTranslation> mTranslations;
    std::map<std::pair<VersionTranslation, std::u16string>, std::u16string> mStrings;
};

} // namespace Platform

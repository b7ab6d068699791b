/*
 * Finds the version resource embedded in the running program and turns it into translations and
 * strings. FindVersionBlock gives the raw bytes, and VersionBlock::Parse reads them as a four-byte
 * tag followed by sized records, each a translation list or a string table. Parsing is all or
 * nothing: a malformed, repeated or unknown record yields no block. FindString then looks a text
 * up by translation and key.
 */
#include "Platform/VersionInfo.h"

#include <cstring>

#include "Platform/EmbeddedResources.h"
#include "Platform/Process.h"

namespace Platform {
namespace {

constexpr uint16_t kTranslationListKind = 1;
constexpr uint16_t kStringTableKind = 2;

std::string_view FileNameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Little-endian reads that never pass the end of what they were given.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : mBytes(bytes) {}
    // Cannot wrap as long as mAt stays within the bytes, which the checks before each advance
    // ensure.
    size_t Left() const { return mBytes.size() - mAt; }
    bool U16(uint16_t& value)
    {
        if (Left() < 2)
            return false;
        // The low byte comes first: 0x34 0x12 reads as 0x1234.
        value = static_cast<uint16_t>(mBytes[mAt] | (mBytes[mAt + 1] << 8));
        mAt += 2;
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint16_t low = 0, high = 0;
        // All four bytes are checked before the first half is read, so a failed read leaves the
        // position alone.
        if (Left() < 4 || !U16(low) || !U16(high))
            return false;
        value = low | (static_cast<uint32_t>(high) << 16);
        return true;
    }
    bool Units(uint16_t count, std::u16string& text)
    {
        // Counts whole units: 5 bytes left hold 2, so a count of 3 fails before anything is
        // resized.
        if (Left() / 2 < count)
            return false;
        text.resize(count);
        for (char16_t& unit : text) {
            uint16_t value = 0;
            U16(value);
            unit = static_cast<char16_t>(value);
        }
        return true;
    }
    // Does no check of its own: count must not exceed Left(), which Parse makes sure of before
    // calling.
    std::span<const uint8_t> Take(size_t count)
    {
        const std::span<const uint8_t> part = mBytes.subspan(mAt, count);
        mAt += count;
        return part;
    }

private:
    std::span<const uint8_t> mBytes;
    size_t mAt = 0;
};

} // namespace

VersionModule ProgramVersionModule()
{
    return VersionModule{CurrentProgramPath(), std::string(kProgramVersionResourceName)};
}

std::optional<std::span<const uint8_t>> FindVersionBlock(const VersionModule& module)
{
    // The embedded resources are the running program's; another file's block is not
    // within reach.
    const std::string program = CurrentProgramPath();
    // Compares file names without their folders, so "/opt/app/tool" and "tool" count as the same
    // program.
    if (module.path.empty() || program.empty() || FileNameOf(module.path) != FileNameOf(program))
        return std::nullopt;
    const auto bytes = FindEmbeddedResource(module.resourceName, kVersionResourceType);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

std::optional<VersionBlock> VersionBlock::Parse(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "QSVI", 4) != 0)
        return std::nullopt;
    VersionBlock block;
    std::vector<VersionTranslation> tables;
    Reader reader(bytes.subspan(4));
    while (reader.Left() > 0) {
        uint16_t kind = 0, zero = 0;
        uint32_t size = 0;
        // A record header takes 8 bytes: kind, a field that must be zero, and the payload size.
        if (!reader.U16(kind) || !reader.U16(zero) || !reader.U32(size) || zero != 0 || size > reader.Left())
            return std::nullopt;
        // A reader of its own confines the payload, so a bad length inside it cannot run into the
        // next record.
        Reader payload(reader.Take(size));
        if (kind == kTranslationListKind) {
            // Each translation takes 4 bytes, so this check lets the loop below ignore the results
            // of U16: a size of 8 gives exactly two.
            if (block.mHasTranslationList || size % 4 != 0)
                return std::nullopt;
            block.mHasTranslationList = true;
            for (VersionTranslation translation; payload.Left() > 0;) {
                payload.U16(translation.language);
                payload.U16(translation.codePage);
                block.mTranslations.push_back(translation);
            }
        } else if (kind == kStringTableKind) {
            VersionTranslation translation;
            if (!payload.U16(translation.language) || !payload.U16(translation.codePage))
                return std::nullopt;
            // Tables are remembered apart from mStrings, since a table without strings leaves no
            // trace there and its repeat would pass.
            for (const VersionTranslation& seen : tables)
                if (seen == translation)
                    return std::nullopt;
            tables.push_back(translation);
            while (payload.Left() > 0) {
                uint16_t keyUnits = 0, valueUnits = 0;
                std::u16string key, value;
                if (!payload.U16(keyUnits) || !payload.Units(keyUnits, key) || !payload.U16(valueUnits) ||
                    !payload.Units(valueUnits, value))
                    return std::nullopt;
                // emplace reports false for a key this table already has, which rejects the whole
                // block.
                if (!block.mStrings.emplace(std::make_pair(translation, std::move(key)), std::move(value)).second)
                    return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return block;
}

std::optional<std::u16string> VersionBlock::FindString(VersionTranslation translation, std::string_view key) const
{
    // Keys are ASCII names such as "ProductName"; they widen unit for unit.
    const std::u16string wideKey(key.begin(), key.end());
    const auto found = mStrings.find(std::make_pair(translation, wideKey));
    if (found == mStrings.end())
        return std::nullopt;
    // Returned as a copy, so the text does not depend on the block's lifetime.
    return found->second;
}

} // namespace Platform

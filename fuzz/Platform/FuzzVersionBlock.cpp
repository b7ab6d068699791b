// A version block as a build could leave it in a program. The reader must agree with a
// plain second reading of the layout: the same blocks refused, the same translations,
// and every string found with its value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Platform/VersionInfo.h"

namespace {

// Reads the input twice, once with Platform::VersionBlock::Parse and once with ReadPlainly, and
// aborts where the two disagree. ReadPlainly walks the records into a Reading and returns nullopt
// at the first broken rule. The entry point compares acceptance first, and goes on to the
// translations and strings only when both readings accepted the bytes.
struct Reading {
    // Kept apart from translations because a list record of size 0 is accepted: it sets this and
    // adds no entry.
    bool hasList = false;
    std::vector<Platform::VersionTranslation> translations;
    std::map<std::pair<Platform::VersionTranslation, std::u16string>, std::u16string> strings;
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The layout read record by record with explicit offsets.
std::optional<Reading> ReadPlainly(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "QSVI", 4) != 0)
        return std::nullopt;
    Reading reading;
    std::set<Platform::VersionTranslation> tables;
    size_t at = 4;
    // The four-byte mark alone is accepted and gives an empty Reading.
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return std::nullopt;
        const uint16_t kind = U16(&bytes[at]);
        const uint16_t zero = U16(&bytes[at + 2]);
        // The low half comes first: halves 0x0002 and 0x0001 make 0x10002.
        const size_t size = U16(&bytes[at + 4]) | (static_cast<size_t>(U16(&bytes[at + 6])) << 16);
        at += 8;
        // Comparing with the bytes left avoids adding an unchecked size to at. From here end lies
        // within bytes, so the reads below need checking only against end.
        if (zero != 0 || size > bytes.size() - at)
            return std::nullopt;
        const size_t end = at + size;
        if (kind == 1) {
            if (reading.hasList || size % 4 != 0)
                return std::nullopt;
            reading.hasList = true;
            for (; at < end; at += 4)
                reading.translations.push_back({U16(&bytes[at]), U16(&bytes[at + 2])});
        } else if (kind == 2) {
            if (size < 4)
                return std::nullopt;
            const Platform::VersionTranslation translation{U16(&bytes[at]), U16(&bytes[at + 2])};
            // The set also catches a repeated table whose first copy held no strings, which
            // reading.strings could not show.
            if (!tables.insert(translation).second)
                return std::nullopt;
            at += 4;
            while (at < end) {
                std::u16string texts[2];
                for (std::u16string& text : texts) {
                    if (end - at < 2)
                        return std::nullopt;
                    const size_t units = U16(&bytes[at]);
                    at += 2;
                    // Halving the rest keeps units from being doubled: 5 bytes left hold at most 2
                    // units.
                    if ((end - at) / 2 < units)
                        return std::nullopt;
                    for (size_t i = 0; i < units; ++i, at += 2)
                        text.push_back(static_cast<char16_t>(U16(&bytes[at])));
                }
                // A name may recur under another translation, but twice in one table refuses the
                // whole block.
                if (!reading.strings.emplace(std::make_pair(translation, texts[0]), texts[1]).second)
                    return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const std::optional<Platform::VersionBlock> block = Platform::VersionBlock::Parse(bytes);
    const std::optional<Reading> reading = ReadPlainly(bytes);
    if (block.has_value() != reading.has_value())
        std::abort();
    if (!block)
        return 0;
    if (block->HasTranslationList() != reading->hasList || block->Translations() != reading->translations)
        std::abort();
    for (const auto& [where, value] : reading->strings) {
        // Keys are asked for by their narrow name; only ASCII keys can be asked for.
        std::string key;
        for (char16_t unit : where.second) {
            if (unit == 0 || unit > 0x7F)
                break;
            key.push_back(static_cast<char>(unit));
        }
        // The loop stops early at a NUL or non-ASCII unit, so a shorter key marks a name to skip.
        // An empty name passes and is looked up.
        if (key.size() != where.second.size())
            continue;
        if (block->FindString(where.first, key) != value)
            std::abort();
    }
    return 0;
}

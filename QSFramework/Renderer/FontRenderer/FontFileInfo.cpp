#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/InstalledFonts.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Storage/File.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/UnicodeConversion.h"

namespace QS {

namespace {

struct Catalogue {
    RCPtrArray<LFontFileInfo> entries;
    // Keyed by the font object itself: fonts are interned and never freed, so the
    // address names one font for the life of the process.
    std::unordered_map<const LFont*, RCPtr<LFontFileInfo>> fileOfFont;
};

Catalogue& GetCatalogue()
{
    static Catalogue catalogue;
    return catalogue;
}

RCPtr<LFontFileInfo> FindFamily(const WString& family)
{
    RCPtrArray<LFontFileInfo>& entries = GetCatalogue().entries;
    for (uint32_t i = entries.GetCount(); i-- > 0;)
        if (entries[i]->GetFamily().Equals(family))
            return entries[i];
    return RCPtr<LFontFileInfo>();
}

// Every number in a font file is big-endian. Callers check the range first.
class FontBytes {
public:
    explicit FontBytes(std::span<const uint8_t> bytes) : mBytes(bytes) {}

    uint64_t Size() const { return mBytes.size(); }
    bool Holds(uint64_t offset, uint64_t length) const { return offset <= Size() && length <= Size() - offset; }
    uint8_t U8(uint64_t offset) const { return mBytes[offset]; }
    uint16_t U16(uint64_t offset) const { return static_cast<uint16_t>(mBytes[offset] << 8 | mBytes[offset + 1]); }
    uint32_t U32(uint64_t offset) const
    {
        return static_cast<uint32_t>(U16(offset)) << 16 | U16(offset + 2);
    }
    std::span<const uint8_t> Sub(uint64_t offset, uint64_t length) const { return mBytes.subspan(offset, length); }

private:
    std::span<const uint8_t> mBytes;
};

WString FromUnits(const std::vector<WChar>& units, size_t count)
{
    WString text;
    text.AssignN(units.data(), static_cast<uint32_t>(count));
    return text;
}

// Macintosh names: UTF-8, and nothing at all when the bytes are not UTF-8.
WString DecodeMacintoshName(std::span<const uint8_t> bytes)
{
    std::vector<WChar> units(Unicode::MaxUtf16Units(bytes.size()) + 1, 0);
    const Unicode::Conversion conversion = Unicode::Utf8ToUtf16(
        std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()), units);
    if (conversion.result != Unicode::ConversionResult::Ok)
        return WString();
    return FromUnits(units, conversion.written);
}

// Windows names: UTF-16 big-endian; an odd last byte is no unit.
WString DecodeWindowsName(std::span<const uint8_t> bytes)
{
    const size_t count = bytes.size() / 2;
    std::vector<WChar> units(count + 1, 0);
    for (size_t i = 0; i < count; ++i)
        units[i] = static_cast<WChar>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return FromUnits(units, count);
}

bool IsNameTag(const FontBytes& file, uint64_t offset)
{
    static constexpr char kName[] = "name";
    for (int i = 0; i < 4; ++i) {
        const uint8_t unit = file.U8(offset + static_cast<uint64_t>(i));
        const uint8_t lower = unit >= 'A' && unit <= 'Z' ? static_cast<uint8_t>(unit + 32) : unit;
        if (lower != static_cast<uint8_t>(kName[i]))
            return false;
    }
    return true;
}

constexpr int32_t kFallbackOrder[LFontFileInfo::kSlotCount][LFontFileInfo::kSlotCount] = {
    {0, 1, 2, 3},
    {1, 3, 0, 2},
    {2, 3, 0, 1},
    {3, 1, 2, 0},
};

} // namespace

LFontFileInfo::LFontFileInfo(const WString& family, int32_t index) : mFamily(family), mIndex(index) {}

LFontFileInfo::~LFontFileInfo() = default;

const WString& LFontFileInfo::GetPath(int32_t slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return WString::Empty();
    return mPaths[slot];
}

void LFontFileInfo::Register(const WString& family, const WString& subfamily, const WString& path)
{
    Catalogue& catalogue = GetCatalogue();
    RCPtr<LFontFileInfo> entryRCPtr = FindFamily(family);
    if (entryRCPtr.IsNull()) {
        entryRCPtr = RCPtr<LFontFileInfo>(new LFontFileInfo(family, static_cast<int32_t>(catalogue.entries.GetCount())));
        catalogue.entries.Add(entryRCPtr);
    }
    int32_t slot = kRegular;
    if (subfamily.Equals(QSW("bold")))
        slot = kBold;
    else if (subfamily.Equals(QSW("italic")))
        slot = kItalic;
    else if (subfamily.Equals(QSW("bold italic")))
        slot = kBoldItalic;
    if (slot == kRegular) {
        // Every other subfamily ("oblique", "light", "bold oblique") lands in the regular
        // slot too, and the order of files must not decide whether upright text comes
        // out slanted or bold: once the upright face is found, it stays.
        const bool upright = subfamily.Equals(QSW("regular")) || subfamily.Equals(QSW("book"));
        if (entryRCPtr->mRegularIsUpright && !upright)
            return;
        entryRCPtr->mRegularIsUpright = upright;
    }
    entryRCPtr->mPaths[slot] = path;
}

uint32_t LFontFileInfo::ScanFontFile(const WString& path, std::span<const uint8_t> bytes)
{
    const FontBytes file(bytes);
    // Each record a well-formed file holds takes at least four bytes of its own (font
    // starts 4, name records 12, table records 16), so a file that makes the scan visit
    // more is lying about its counts or overlapping its tables, and its scan stops.
    const uint64_t budget = file.Size() / 4 + 1;
    uint32_t visited = 0;
    auto visit = [&]() {
        if (visited >= budget)
            return false;
        ++visited;
        return true;
    };

    std::vector<uint32_t> fontStarts;
    if (file.Holds(0, 12) && file.U32(0) == 0x74746366) { // "ttcf"
        // The count is bounded by the offsets the file can hold. Version 2's trailing
        // signature fields are not needed.
        const uint64_t count = std::min<uint64_t>(file.U32(8), (file.Size() - 12) / 4);
        fontStarts.reserve(count);
        for (uint64_t i = 0; i < count; ++i)
            fontStarts.push_back(file.U32(12 + 4 * i));
    } else {
        fontStarts.push_back(0);
    }

    // Fonts of a collection may share one 'name' table; it names the same pairs for the
    // same path each time, so it is read once.
    std::unordered_set<uint32_t> nameTablesRead;
    for (const uint32_t start : fontStarts) {
        if (!visit())
            return visited;
        if (!file.Holds(start, 12))
            continue;
        const uint32_t tableCount = file.U16(start + 4u);
        uint64_t nameOffset = 0;
        bool found = false;
        for (uint32_t i = 0; i < tableCount; ++i) {
            const uint64_t record = static_cast<uint64_t>(start) + 12 + 16ull * i;
            if (!file.Holds(record, 16))
                break;
            if (!visit())
                return visited;
            if (file.U8(record) == 0)
                break;
            if (IsNameTag(file, record)) {
                nameOffset = file.U32(record + 8);
                found = true;
                break;
            }
        }
        if (!found || !nameTablesRead.insert(static_cast<uint32_t>(nameOffset)).second)
            continue;
        if (!file.Holds(nameOffset, 6))
            continue;
        const uint32_t recordCount = file.U16(nameOffset + 2);
        const uint64_t storage = nameOffset + file.U16(nameOffset + 4);

        WString family;
        WString subfamily;
        bool haveFamily = false;
        bool haveSubfamily = false;
        for (uint32_t r = 0; r < recordCount; ++r) {
            const uint64_t record = nameOffset + 6 + 12ull * r;
            if (!file.Holds(record, 12))
                break;
            if (!visit())
                return visited;
            const uint16_t platform = file.U16(record);
            const uint16_t language = file.U16(record + 4);
            const uint16_t nameID = file.U16(record + 6);
            const uint16_t length = file.U16(record + 8);
            const uint64_t text = storage + file.U16(record + 10);
            const bool macintosh = platform == 1 && language == 0;
            const bool windows = platform == 3 && language == 1033;
            if (!(macintosh || windows) || (nameID != 1 && nameID != 2))
                continue;
            // A string past the end of the file is no name at all.
            if (!file.Holds(text, length))
                continue;
            const std::span<const uint8_t> raw = file.Sub(text, length);
            const WString name = macintosh ? DecodeMacintoshName(raw) : DecodeWindowsName(raw);
            if (name.IsEmpty())
                continue;
            if (nameID == 1 && !haveFamily) {
                family = name;
                haveFamily = true;
            } else if (nameID == 2 && !haveSubfamily) {
                subfamily = name.ToLower();
                haveSubfamily = true;
            }
            // Macintosh and Windows records each complete a pair, so a font that has both
            // registers twice, normally with the same values.
            if (haveFamily && haveSubfamily) {
                Register(family, subfamily, path);
                haveFamily = false;
                haveSubfamily = false;
            }
        }
    }
    return visited;
}

bool LFontFileInfo::ScanFontFile(const WString& path)
{
    // One unreadable file must not end the scan of the others.
    try {
        File file;
        if (Failed(file.Open(path, WString(), 0)))
            return false;
        const int32_t length = file.GetLength();
        if (length <= 0 || length > kMaxFileBytes)
            return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        int32_t read = 0;
        while (read < length) {
            const int32_t got = file.Read(bytes.data() + read, length - read, read);
            if (got <= 0)
                return false;
            read += got;
        }
        ScanFontFile(path, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Result LFontFileInfo::ScanSystemFonts()
{
    std::vector<std::string> paths;
    if (!Platform::ListInstalledFontFiles(&paths))
        return QS_E_FAIL;
    for (const std::string& utf8 : paths) {
        WString path;
        // A path that is not UTF-8 cannot be named faithfully, and a cut one would name
        // another file.
        if (Failed(path.AssignUtf8(utf8.data(), static_cast<int32_t>(utf8.size()))))
            continue;
        ScanFontFile(path);
    }
    return QS_S_OK;
}

int32_t LFontFileInfo::GetFileID(const ConstRCPtr<LFont>& font)
{
    THROW_IF_NULL(!font.IsNull(), "LFontFileInfo::GetFileID");
    Catalogue& catalogue = GetCatalogue();
    RCPtr<LFontFileInfo> entryRCPtr;
    const auto known = catalogue.fileOfFont.find(font.Get());
    if (known != catalogue.fileOfFont.end()) {
        entryRCPtr = known->second;
    } else {
        entryRCPtr = FindFamily(font->GetFace());
        if (entryRCPtr.IsNull()) {
            const LFrameworkApp* application = LFrameworkApp::GetInstance();
            WString face;
            float size = 0.0f;
            int32_t style = 0;
            if (application != nullptr && Succeeded(application->GetSystemFont(face, size, style)))
                entryRCPtr = FindFamily(face);
        }
        if (entryRCPtr.IsNull())
            QS_THROW(RuntimeError, "No Font File For Face Or Default Face");
        catalogue.fileOfFont.emplace(font.Get(), entryRCPtr);
    }
    const int32_t slot = font->GetStyle() & 3;
    WString& path = entryRCPtr->mPaths[slot];
    if (path.IsEmpty()) {
        // The identifier names this slot, so whoever opens the face reads the stand-in
        // from here, and the search runs once.
        const int32_t* order = kFallbackOrder[slot];
        int32_t chosen = order[kSlotCount - 1];
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (!entryRCPtr->mPaths[order[i]].IsEmpty()) {
                chosen = order[i];
                break;
            }
        path = WString(entryRCPtr->mPaths[chosen]);
    }
    return entryRCPtr->mIndex << 2 | slot;
}

WString LFontFileInfo::GetFilePath(int32_t id)
{
    const RCPtrArray<LFontFileInfo>& entries = GetCatalogue().entries;
    if (id < 0 || static_cast<uint32_t>(id >> 2) >= entries.GetCount())
        return WString();
    return entries[static_cast<uint32_t>(id >> 2)]->mPaths[id & 3];
}

void LFontFileInfo::Clear()
{
    Catalogue& catalogue = GetCatalogue();
    catalogue.fileOfFont.clear();
    catalogue.entries.RemoveAll();
}

uint32_t LFontFileInfo::GetEntryCount()
{
    return GetCatalogue().entries.GetCount();
}

ConstRCPtr<LFontFileInfo> LFontFileInfo::GetEntry(uint32_t index)
{
    const RCPtrArray<LFontFileInfo>& entries = GetCatalogue().entries;
    if (index >= entries.GetCount())
        return ConstRCPtr<LFontFileInfo>();
    return entries[index];
}

} // namespace QS

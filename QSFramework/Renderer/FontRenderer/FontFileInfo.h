#pragma once
// The catalogue of font files the FreeType text drawing opens: one entry per family
// name read from the files' 'name' tables, with one file per style slot (regular,
// bold, italic, bold italic). A font is turned into a face identifier,
// (entry index << 2) | slot, which the face cache later turns back into a path.
//
//   LFontFileInfo::ScanSystemFonts();
//   int32_t id = LFontFileInfo::GetFileID(fontRCPtr);    // cached per font
//   WString path = LFontFileInfo::GetFilePath(id);
//
// Entries are only appended, so an entry's index is its position and identifiers stay
// valid until Clear. A style slot left empty by the scan is filled, on first use, with
// the path that serves it (see GetFileID), so the fallback is searched once.
//
// Threading: the user-interface thread only; the catalogue has no lock.
#include <cstdint>
#include <span>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LFont;

class LFontFileInfo : public virtual LRefCountedObject {
public:
    enum Slot : int32_t { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3, kSlotCount = 4 };

    // The installed font files, in the platform's fixed order. QS_E_FAIL, nothing read,
    // when the system's font configuration cannot be had; a file that cannot be read
    // is skipped.
    static Result ScanSystemFonts();
    // One font file or collection read through the file layer. False when the file
    // cannot be read whole (missing, unreadable, larger than kMaxFileBytes).
    static bool ScanFontFile(const WString& path);
    // One font file or collection given as its bytes; `path` is what gets registered.
    // Never reads outside `bytes`. Answers the number of records it visited (font
    // starts, table records, name records), which is at most a quarter of the byte
    // count plus one.
    static uint32_t ScanFontFile(const WString& path, std::span<const uint8_t> bytes);

    // The face identifier of the file that draws the font: its family's entry, else
    // the entry of the application's default font's family. Runtime Error when neither
    // family is in the catalogue.
    static int32_t GetFileID(const ConstRCPtr<LFont>& font);
    // The path in that slot of that entry; empty for a negative identifier or an index
    // past the end.
    static WString GetFilePath(int32_t id);
    // Empties the catalogue and the font-to-entry map; identifiers handed out before
    // become invalid.
    static void Clear();

    static uint32_t GetEntryCount();
    // Null past the end.
    static ConstRCPtr<LFontFileInfo> GetEntry(uint32_t index);

    const WString& GetFamily() const { return mFamily; }
    // Empty for a slot outside 0-3 or one that holds no file.
    const WString& GetPath(int32_t slot) const;
    int32_t GetIndex() const { return mIndex; }

    static constexpr int32_t kMaxFileBytes = 64 * 1024 * 1024;

    LFontFileInfo(const WString& family, int32_t index);
    ~LFontFileInfo() override;

private:
    // Files a font's family and lower-cased subfamily under `path`.
    static void Register(const WString& family, const WString& subfamily, const WString& path);

    WString mFamily;
    WString mPaths[kSlotCount];
    int32_t mIndex;
    // The regular slot holds a file whose subfamily names the upright face ("regular"
    // or "book"); only another such file may replace it.
    bool mRegularIsUpright = false;
};

} // namespace QS

#pragma once
// The root of the in-memory skin model: the application's name, its application skins
// and the locales its string tables carry. An application skin is one complete look of
// the application: a name with variant suffixes, a default font, a string table shared
// by the whole skin and the top-level control descriptors the root windows are built
// from.
//
//   RCPtrArray<LControlDescriptor> topLevel;
//   topLevel.Add(mainRCPtr);
//   RCPtrArray<LAppSkin> skins;
//   skins.Add(LAppSkin::Create(AppSkinName(QSW("Main")), nullptr, nullptr, topLevel));
//   RCPtr<LApplicationDescriptor> appRCPtr = LApplicationDescriptor::Create(QSW("Koldivant"), skins);
//   appRCPtr->SetLocale(0x0409, 9);   // 0: English is listed, so every table answers in 9
//
// The control factory owns the loaded descriptor.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <map>
#include <set>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The name of an application skin with its variant suffixes.
class AppSkinName {
public:
    AppSkinName() = default;
    explicit AppSkinName(const WString& name) : name(name) {}
    AppSkinName(const WString& name, const Array<WString>& suffixes) : name(name), suffixes(suffixes) {}
    AppSkinName(const AppSkinName&) = default;
    AppSkinName& operator=(const AppSkinName&) = default;
    virtual ~AppSkinName() = default;

    // The name alone without suffixes; else the name, "--", the first suffix and each
    // further one after "_": "Main--Large_Dark".
    WString ToString() const;
    // The same number of suffixes, and the name and every suffix equal ignoring case:
    // the names the application cannot tell apart, since the text form keys the skin.
    bool IsEqual(const AppSkinName& other) const;

    WString name;
    Array<WString> suffixes;
};

// String tables collected by control identifier (interned, so keyed by object).
using StringTableMap = std::map<ConstRCPtr<LControlIdentifier>, RCPtr<LStringTable>>;

class LAppSkin : public LTaggableObject {
public:
    // The array is copied, its descriptors shared; each is then re-keyed to the new
    // skin, in order.
    static RCPtr<LAppSkin> Create(const AppSkinName& skinName, const RCPtr<LFontDescriptor>& fontRCPtr,
                                  const RCPtr<LStringTable>& tableRCPtr,
                                  const RCPtrArray<LControlDescriptor>& descriptors);
    // Clone of the skin; null for null.
    static RCPtr<LAppSkin> CreateCopyOf(const RCPtr<LAppSkin>& sourceRCPtr);
    ~LAppSkin() override;

    // The skin's name, without suffixes.
    WString ToString() const override { return mSkinName.name; }
    const AppSkinName& GetSkinName() const { return mSkinName; }
    // The text form of the name, which keys the skin's descriptors.
    WString GetNameText() const { return mSkinName.ToString(); }
    // Renames the skin and re-keys its top-level descriptors (and their control skins)
    // to the new name text.
    void SetAppSkinName(const AppSkinName& skinName);

    // A new skin of the same name: a private copy of the font, the same string table
    // (shared), and copies of the top-level descriptors linked to the new skin.
    RCPtr<LAppSkin> Clone() const;

    // May be null.
    const RCPtr<LFontDescriptor>& GetFont() const { return mFontRCPtr; }
    void SetFont(const RCPtr<LFontDescriptor>& fontRCPtr) { mFontRCPtr = fontRCPtr; }
    // May be null.
    const RCPtr<LStringTable>& GetStringTable() const { return mStringTableRCPtr; }
    void SetStringTable(const RCPtr<LStringTable>& tableRCPtr) { mStringTableRCPtr = tableRCPtr; }

    // The top-level descriptors in document order.
    const RCPtrArray<LControlDescriptor>& GetDescriptors() const { return mDescriptors; }
    RCPtrArray<LControlDescriptor>& GetDescriptors() { return mDescriptors; }

    // ("-App-", the name text, "-Root-"): the key of the skin's own string table.
    RCPtr<LControlIdentifier> GetRootIdentifier() const;

    // Adds the skin's own table under its root identifier and every descriptor's table
    // of the skin's subtree under the descriptor's identifier. A key already present
    // with another table object counts one more shared table. With unshare, the
    // present table replaces the skin's own table always, and a descriptor's when the
    // two have equal entries.
    void CollectStringTables(StringTableMap& tables, int32_t& sharedCount, bool unshare);

    // Names and suffixes equal ignoring case, fonts and tables equal, and the top-level
    // descriptors pairwise IsEqual.
    bool IsEqual(const LAppSkin* other) const;

private:
    LAppSkin(const AppSkinName& skinName, const RCPtr<LFontDescriptor>& fontRCPtr,
             const RCPtr<LStringTable>& tableRCPtr, const RCPtrArray<LControlDescriptor>& descriptors);

    AppSkinName mSkinName;
    RCPtr<LFontDescriptor> mFontRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    RCPtrArray<LControlDescriptor> mDescriptors;
};

using AppSkinRCPtr = RCPtr<LAppSkin>;

class LApplicationDescriptor : public virtual LRefCountedObject {
public:
    // The skin whose texts are the skin tools' own; the string collections leave it out.
    static const WChar* const kSkinningSkinName;

    // Locales [9], current locale 9; the skins array is copied.
    static RCPtr<LApplicationDescriptor> Create(const WString& name, const RCPtrArray<LAppSkin>& skins);
    ~LApplicationDescriptor() override;

    const WString& GetName() const { return mName; }
    void SetName(const WString& name) { mName = name; }
    const RCPtrArray<LAppSkin>& GetSkins() const { return mSkins; }
    RCPtrArray<LAppSkin>& GetSkins() { return mSkins; }

    // The locales the string tables provide; the document reader sets them.
    const Array<uint32_t>& GetLocales() const { return mLocales; }
    void SetLocales(const Array<uint32_t>& locales) { mLocales = locales; }
    uint32_t GetCurrentLocale() const { return mCurrentLocale; }
    // The source's locale list and current locale, as values only: the tables keep the
    // locales they have, since a copy shares its tables with the source.
    void CopyLocalesFrom(const LApplicationDescriptor& source);

    // No loader fills it.
    const RCPtr<LFontDescriptor>& GetFont() const { return mFontRCPtr; }
    void SetFont(const RCPtr<LFontDescriptor>& fontRCPtr) { mFontRCPtr = fontRCPtr; }

    // Chooses the current locale: the locale when listed, else its low byte (the primary
    // language) when that is listed, else English; an unlisted fallback is reduced to
    // its low byte too. Every table of every skin takes the current locale and the
    // fallback. 0 when the locale (or its low byte) is listed, else QS_E_FAIL.
    Result SetLocale(uint32_t locale, uint32_t fallbackLocale);

    // The last skin whose name equals the given one ignoring case and whose suffixes
    // equal the given ones one by one, ignoring case; the shared null reference when none
    // does.
    const RCPtr<LAppSkin>& FindAppSkin(const AppSkinName& skinName) const;

    // Every skin's tables as LAppSkin::CollectStringTables gathers them, except the
    // skinning skin's.
    void CollectStringTables(StringTableMap& tables, bool unshare);
    // Every string id of every table CollectStringTables finds, ascending.
    std::set<WString, LStringTable::IdLess> CollectStringIds();
    // The table keyed by the identifier: a skin's own table under its root identifier,
    // else the first descriptor table with that identifier, skins in order, the
    // skinning skin left out; a null table lets the search go on. Null when none.
    RCPtr<LStringTable> FindStringTable(const LControlIdentifier* identifier) const;

    // The same name (case counts: a rename in another case is an edit), the same
    // locale list and current locale, and as many skins, pairwise LAppSkin::IsEqual.
    bool IsEqual(const LApplicationDescriptor* other) const;

private:
    LApplicationDescriptor(const WString& name, const RCPtrArray<LAppSkin>& skins);

    WString mName;
    RCPtrArray<LAppSkin> mSkins;
    Array<uint32_t> mLocales;
    uint32_t mCurrentLocale = LStringTable::kEnglishLocale;
    RCPtr<LFontDescriptor> mFontRCPtr;
};

using ApplicationDescriptorRCPtr = RCPtr<LApplicationDescriptor>;

} // namespace QS

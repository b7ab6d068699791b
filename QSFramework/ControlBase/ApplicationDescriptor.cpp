/*
 * Implements the tree from application to skins to control descriptors, and the operations that
 * walk it: naming, copying, comparing, choosing a locale and gathering string tables. A skin links
 * its top-level descriptors to itself, both when it is created and when it is renamed, because its
 * name text is part of their keys. String tables can be shared between skins and descriptors, so a
 * locale set on one is seen by each holder of that table. Collecting tables walks the skins
 * forwards and keeps the first table met for a key, while looking up a skin by name walks
 * backwards and returns the last match.
 */
#include "QSFramework/ControlBase/ApplicationDescriptor.h"

namespace QS {

const WChar* const LApplicationDescriptor::kSkinningSkinName = QSW("Framework.Skinning");

namespace {
const WChar* const kRootName = QSW("-Root-");

// Adds the descriptor's table, then its subtree's, depth first.
void CollectDescriptorTables(LControlDescriptor& descriptor, StringTableMap& tables, int32_t& sharedCount,
                             bool unshare)
{
    const RCPtr<LStringTable>& tableRCPtr = descriptor.GetStringTable();
    if (descriptor.GetIdentifier() && tableRCPtr) {
        // The first table met for an identifier stays in the map; a later one does not replace it,
        // and the returned entry then refers to the earlier table.
        auto [entry, inserted] = tables.try_emplace(ConstRCPtr<LControlIdentifier>(descriptor.GetIdentifier()),
                                                    tableRCPtr);
        // The same table object met again is not a conflict. A different object is counted even
        // when its entries are equal and it is about to be replaced.
        if (!inserted && entry->second != tableRCPtr) {
            ++sharedCount;
            // Only a table with equal entries is swapped for the earlier one, so no text is lost;
            // a differing table stays with its descriptor.
            if (unshare && Detail::StringTablesAreEqual(entry->second.Get(), tableRCPtr.Get()))
                descriptor.SetStringTable(entry->second);
        }
    }
    // Children hang off the control skin, so a descriptor without one ends this branch of the
    // recursion.
    const RCPtr<LSkinDescriptor>& skinRCPtr = descriptor.GetControlSkin();
    if (!skinRCPtr)
        return;
    for (const RCPtr<LControlDescriptor>& child : skinRCPtr->GetChildren())
        if (child)
            CollectDescriptorTables(*child, tables, sharedCount, unshare);
}

bool FontsAreEqual(const LFontDescriptor* first, const LFontDescriptor* second)
{
    // With a null on either side the fonts are equal only if both are null, which also keeps the
    // call below off a null pointer.
    if (first == nullptr || second == nullptr)
        return first == second;
    return first->IsEqual(second);
}
} // namespace

WString AppSkinName::ToString() const
{
    if (suffixes.GetCount() == 0)
        return name;
    WString text = name + WString(QSW("--")) + suffixes[0];
    // Starts at 1 because the first suffix already follows the "--".
    for (uint32_t index = 1; index < suffixes.GetCount(); ++index)
        text = text + WString(QSW("_")) + suffixes[index];
    return text;
}

bool AppSkinName::IsEqual(const AppSkinName& other) const
{
    // Equal counts are required before the loop, which indexes both arrays with the same position.
    // Order matters: suffixes Large, Dark do not equal Dark, Large.
    if (suffixes.GetCount() != other.suffixes.GetCount())
        return false;
    if (name.Compare(other.name, false) != 0)
        return false;
    for (uint32_t index = suffixes.GetCount(); index > 0; --index)
        if (suffixes[index - 1].Compare(other.suffixes[index - 1], false) != 0)
            return false;
    return true;
}

LAppSkin::LAppSkin(const AppSkinName& skinName, const RCPtr<LFontDescriptor>& fontRCPtr,
                   const RCPtr<LStringTable>& tableRCPtr, const RCPtrArray<LControlDescriptor>& descriptors)
    : mSkinName(skinName), mFontRCPtr(fontRCPtr), mStringTableRCPtr(tableRCPtr)
{
    // Copies the array but shares the descriptors in it, so later additions to the caller's array
    // do not reach the skin.
    mDescriptors.Assign(descriptors);
}

LAppSkin::~LAppSkin() = default;

RCPtr<LAppSkin> LAppSkin::Create(const AppSkinName& skinName, const RCPtr<LFontDescriptor>& fontRCPtr,
                                 const RCPtr<LStringTable>& tableRCPtr,
                                 const RCPtrArray<LControlDescriptor>& descriptors)
{
    RCPtr<LAppSkin> skinRCPtr(new LAppSkin(skinName, fontRCPtr, tableRCPtr, descriptors));
    // Done after construction, when a reference already holds the skin that the descriptors are
    // given. A descriptor taken from another skin is linked to this one from here on.
    for (const RCPtr<LControlDescriptor>& descriptor : skinRCPtr->mDescriptors)
        if (descriptor)
            descriptor->SetAppSkin(skinRCPtr.Get());
    return skinRCPtr;
}

RCPtr<LAppSkin> LAppSkin::CreateCopyOf(const RCPtr<LAppSkin>& sourceRCPtr)
{
    return sourceRCPtr ? sourceRCPtr->Clone() : RCPtr<LAppSkin>();
}

// The descriptors are cloned before Create links them; passing the originals would re-key the
// source skin's own descriptors to the copy. Null entries are dropped, so the copy can hold fewer
// entries than the source.
RCPtr<LAppSkin> LAppSkin::Clone() const
{
    RCPtrArray<LControlDescriptor> copies;
    for (const RCPtr<LControlDescriptor>& descriptor : mDescriptors)
        if (descriptor)
            copies.Add(descriptor->Clone(WString()));
    const RCPtr<LFontDescriptor> fontRCPtr = mFontRCPtr ? LFontDescriptor::CreateCopy(*mFontRCPtr) : RCPtr<LFontDescriptor>();
    return Create(mSkinName, fontRCPtr, mStringTableRCPtr, copies);
}

void LAppSkin::SetAppSkinName(const AppSkinName& skinName)
{
    // Stored before the loop, so that the descriptors are re-keyed from the new name and not the
    // old one.
    mSkinName = skinName;
    for (const RCPtr<LControlDescriptor>& descriptor : mDescriptors)
        if (descriptor)
            descriptor->SetAppSkin(this);
}

RCPtr<LControlIdentifier> LAppSkin::GetRootIdentifier() const
{
    // Keyed with the empty owner, which reads "-App-" in the text: the identifier is
    // interned by text, and the skin's descriptors take the empty owner.
    return LControlIdentifier::Get(WString(), GetNameText(), WString(kRootName));
}

void LAppSkin::CollectStringTables(StringTableMap& tables, int32_t& sharedCount, bool unshare)
{
    // Two skins with the same name text share one root identifier, so the second finds the first
    // one's table here. With tables A and B, A stays in the map, the count rises by one and, with
    // unshare, the second skin takes A without a comparison of entries.
    if (mStringTableRCPtr) {
        auto [entry, inserted] = tables.try_emplace(ConstRCPtr<LControlIdentifier>(GetRootIdentifier()),
                                                    mStringTableRCPtr);
        if (!inserted) {
            if (entry->second != mStringTableRCPtr)
                ++sharedCount;
            if (unshare)
                mStringTableRCPtr = entry->second;
        }
    }
    for (const RCPtr<LControlDescriptor>& descriptor : mDescriptors)
        if (descriptor)
            CollectDescriptorTables(*descriptor, tables, sharedCount, unshare);
}

bool LAppSkin::IsEqual(const LAppSkin* other) const
{
    if (other == nullptr)
        return false;
    if (mSkinName.name.Compare(other->mSkinName.name, false) != 0)
        return false;
    const Array<WString>& suffixes = mSkinName.suffixes;
    const Array<WString>& otherSuffixes = other->mSkinName.suffixes;
    if (suffixes.GetCount() != otherSuffixes.GetCount())
        return false;
    for (uint32_t index = 0; index < suffixes.GetCount(); ++index)
        if (suffixes[index].Compare(otherSuffixes[index], false) != 0)
            return false;
    // Both helpers take raw pointers because either side may have no font or no table.
    if (!FontsAreEqual(mFontRCPtr.Get(), other->mFontRCPtr.Get()) ||
        !Detail::StringTablesAreEqual(mStringTableRCPtr.Get(), other->mStringTableRCPtr.Get()))
        return false;
    // Checked before the loop below, which reads the other skin's array at this skin's positions.
    if (mDescriptors.GetCount() != other->mDescriptors.GetCount())
        return false;
    for (uint32_t index = 0; index < mDescriptors.GetCount(); ++index) {
        const LControlDescriptor* descriptor = mDescriptors[index].Get();
        // A null entry makes the skins unequal, even against a null at the same position.
        if (descriptor == nullptr || !descriptor->IsEqual(other->mDescriptors[index].Get()))
            return false;
    }
    return true;
}

LApplicationDescriptor::LApplicationDescriptor(const WString& name, const RCPtrArray<LAppSkin>& skins) : mName(name)
{
    mSkins.Assign(skins);
    // The list starts with English, so a new descriptor accepts 9 directly and 0x0409 through its
    // low byte.
    mLocales.Add(LStringTable::kEnglishLocale);
}

LApplicationDescriptor::~LApplicationDescriptor() = default;

RCPtr<LApplicationDescriptor> LApplicationDescriptor::Create(const WString& name, const RCPtrArray<LAppSkin>& skins)
{
    return RCPtr<LApplicationDescriptor>(new LApplicationDescriptor(name, skins));
}

// The tables are updated even when the result is QS_E_FAIL. With only 9 listed, SetLocale(0x0407,
// 0x0409) reduces the locale to 7, does not find it, makes 9 current, reduces the fallback to 9,
// hands both to the tables and returns QS_E_FAIL.
Result LApplicationDescriptor::SetLocale(uint32_t locale, uint32_t fallbackLocale)
{
    auto isListed = [this](uint32_t candidate) {
        for (uint32_t index = 0; index < mLocales.GetCount(); ++index)
            if (mLocales[index] == candidate)
                return true;
        return false;
    };
    bool found = isListed(locale);
    const bool fallbackFound = isListed(fallbackLocale);
    // The low byte is the primary language for the common languages: an unlisted
    // regional locale falls back to its language (0x0407 to 7).
    if (!found)
        locale &= 0xFF;
    // The reduced fallback is passed on without a second look at the list, unlike the locale
    // itself.
    if (!fallbackFound)
        fallbackLocale &= 0xFF;
    // Looks again because the value may just have been reduced; a locale that was listed at first
    // is simply found once more.
    found = isListed(locale);
    mCurrentLocale = found ? locale : LStringTable::kEnglishLocale;
    for (const RCPtr<LAppSkin>& skin : mSkins) {
        if (!skin)
            continue;
        for (const RCPtr<LControlDescriptor>& descriptor : skin->GetDescriptors())
            if (descriptor)
                descriptor->SetLocale(mCurrentLocale, fallbackLocale);
        // The skin's own table is not part of a descriptor, so it is set separately. A clone of
        // the skin holds the same table object and changes locale with it.
        if (const RCPtr<LStringTable>& tableRCPtr = skin->GetStringTable()) {
            tableRCPtr->SetCurrentLocale(mCurrentLocale);
            tableRCPtr->SetFallbackLocale(fallbackLocale);
        }
    }
    return found ? QS_S_OK : QS_E_FAIL;
}

void LApplicationDescriptor::CopyLocalesFrom(const LApplicationDescriptor& source)
{
    mLocales = source.mLocales;
    mCurrentLocale = source.mCurrentLocale;
}

bool LApplicationDescriptor::IsEqual(const LApplicationDescriptor* other) const
{
    if (other == nullptr)
        return false;
    // The counts are compared here so that the loops below can index both sides with one position.
    if (!mName.Equals(other->mName) || mCurrentLocale != other->mCurrentLocale ||
        mLocales.GetCount() != other->mLocales.GetCount() || mSkins.GetCount() != other->mSkins.GetCount())
        return false;
    for (uint32_t index = 0; index < mLocales.GetCount(); ++index)
        if (mLocales[index] != other->mLocales[index])
            return false;
    for (uint32_t index = 0; index < mSkins.GetCount(); ++index) {
        const LAppSkin* skin = mSkins[index].Get();
        const LAppSkin* otherSkin = other->mSkins[index].Get();
        // The condition covers both null tests: if either skin is null the pointers are compared,
        // so two nulls match and a single null does not. IsEqual runs only when both exist.
        if (skin == nullptr || otherSkin == nullptr ? skin != otherSkin : !skin->IsEqual(otherSkin))
            return false;
    }
    return true;
}

const RCPtr<LAppSkin>& LApplicationDescriptor::FindAppSkin(const AppSkinName& skinName) const
{
    // The result is a reference, so the miss case needs an object that outlives the call.
    static const RCPtr<LAppSkin> none;
    const Array<WString>& suffixes = skinName.suffixes;
    // Counts down with an unsigned index: three skins are visited as 2, 1, 0, and an empty array
    // never enters the loop. Of several skins with matching names, the one added last wins.
    for (uint32_t index = mSkins.GetCount(); index-- > 0;) {
        const RCPtr<LAppSkin>& skinRCPtr = mSkins[index];
        if (!skinRCPtr)
            continue;
        const AppSkinName& candidate = skinRCPtr->GetSkinName();
        if (candidate.name.Compare(skinName.name, false) != 0 || candidate.suffixes.GetCount() != suffixes.GetCount())
            continue;
        bool same = true;
        // Stops at the first differing suffix; with no suffixes on either side the name alone
        // decides.
        for (uint32_t suffix = suffixes.GetCount(); same && suffix-- > 0;)
            same = candidate.suffixes[suffix].Compare(suffixes[suffix], false) == 0;
        if (same)
            return skinRCPtr;
    }
    return none;
}

void LApplicationDescriptor::CollectStringTables(StringTableMap& tables, bool unshare)
{
    int32_t sharedCount = 0;
    // One map runs through all the skins, so a table already in it, from an earlier skin or from
    // the caller, takes precedence over later ones with the same key.
    for (const RCPtr<LAppSkin>& skin : mSkins)
        if (skin && !skin->GetSkinName().name.Equals(kSkinningSkinName))
            skin->CollectStringTables(tables, sharedCount, unshare);
}

std::set<WString, LStringTable::IdLess> LApplicationDescriptor::CollectStringIds()
{
    StringTableMap tables;
    // Passes false for unshare, so gathering ids leaves the skins' tables as they are.
    CollectStringTables(tables, false);
    std::set<WString, LStringTable::IdLess> ids;
    Array<LStringTable::IdAndText> strings;
    for (const auto& [identifier, tableRCPtr] : tables) {
        tableRCPtr->GetAllStrings(strings);
        // The set merges ids that occur in several tables and keeps them in IdLess order.
        for (uint32_t index = 0; index < strings.GetCount(); ++index)
            ids.insert(strings[index].first);
    }
    return ids;
}

RCPtr<LStringTable> LApplicationDescriptor::FindStringTable(const LControlIdentifier* identifier) const
{
    if (identifier == nullptr)
        return nullptr;
    for (const RCPtr<LAppSkin>& skin : mSkins) {
        if (!skin || skin->GetSkinName().name.Equals(kSkinningSkinName))
            continue;
        // Comparing objects is enough because identifiers are interned by text: equal text gives
        // the same object. A skin whose own table is null falls through to its descriptors.
        if (skin->GetRootIdentifier().Get() == identifier && skin->GetStringTable())
            return skin->GetStringTable();
        for (const RCPtr<LControlDescriptor>& descriptor : skin->GetDescriptors()) {
            if (!descriptor)
                continue;
            // Searches from each top-level descriptor in turn. A match without a table does not
            // end the search; the next descriptor, and then the next skin, may still supply one.
            RCPtr<LControlDescriptor> foundRCPtr = descriptor->FindByIdentifier(identifier);
            if (foundRCPtr && foundRCPtr->GetStringTable())
                return foundRCPtr->GetStringTable();
        }
    }
    return nullptr;
}

} // namespace QS

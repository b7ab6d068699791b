/*
 * Answers lookups of localised texts by string id and keeps a process-wide sorted list of ids
 * beside the tables. Lookups of a single id go through Find and leave the caller's output alone
 * when it yields null; those that want a text then pick the locale through LocalisedText. Tables
 * change through SetEntry and RemoveEntry, while only Create and SetEntry feed the list of ids.
 */
#include "QSFramework/ControlBase/StringTable.h"

#include <algorithm>

namespace QS {

namespace {

// A null id is read as the empty one, which no lookup finds and no change accepts.
WString IdFrom(const WChar* id)
{
    return id == nullptr ? WString() : WString(id);
}

// Lookups search by a view of the caller's id; null reads as empty, as above.
LStringTable::IdLess::IdView IdViewOf(const WChar* id)
{
    return id == nullptr ? LStringTable::IdLess::IdView() : LStringTable::IdLess::IdView(id);
}

Array<WString>& KnownIds()
{
    static Array<WString> ids;
    return ids;
}

} // namespace

LStringTable::LStringTable(const EntryMap& entries) : mEntries(entries) {}

LStringTable::~LStringTable() = default;

RCPtr<LStringTable> LStringTable::Create(const EntryMap& entries)
{
    for (const auto& [id, entry] : entries)
        RegisterKnownId(id);
    return RCPtr<LStringTable>(new LStringTable(entries));
}

RCPtr<LStringTable> LStringTable::Clone() const
{
    RCPtr<LStringTable> copyRCPtr(new LStringTable(mEntries));
    copyRCPtr->mCurrentLocale = mCurrentLocale;
    return copyRCPtr;
}

const LStringTable::Entry* LStringTable::Find(const WChar* id) const
{
    const auto found = mEntries.find(IdViewOf(id));
    return found == mEntries.end() ? nullptr : &found->second;
}

const WString& LStringTable::LocalisedText(const Entry& entry) const
{
    const auto& texts = entry.texts;
    if (const auto found = texts.find(mCurrentLocale); found != texts.end())
        return found->second;
    // A fallback that was just tried, or that is English and so comes last anyway, is skipped.
    // With current 7, fallback 12 and a text only for 9, the searches go 7, 12, 9; a fresh table
    // (0 and 9) goes 0, 9.
    if (mFallbackLocale != mCurrentLocale && mFallbackLocale != kEnglishLocale) {
        if (const auto found = texts.find(mFallbackLocale); found != texts.end())
            return found->second;
    }
    // English was the first search and missed, so searching for it again could find nothing.
    if (mCurrentLocale == kEnglishLocale)
        return WString::Empty();
    const auto english = texts.find(kEnglishLocale);
    return english == texts.end() ? WString::Empty() : english->second;
}

bool LStringTable::GetString(const WChar* id, WString& text) const
{
    const Entry* entry = Find(id);
    if (entry == nullptr)
        return false;
    text = LocalisedText(*entry);
    return true;
}

bool LStringTable::GetHelpText(const WChar* id, WString& help) const
{
    const Entry* entry = Find(id);
    if (entry == nullptr)
        return false;
    help = entry->help;
    return true;
}

bool LStringTable::GetEntry(const WChar* id, Entry& entry) const
{
    const Entry* found = Find(id);
    if (found == nullptr)
        return false;
    entry = *found;
    return true;
}

int32_t LStringTable::GetAllStrings(Array<IdAndText>& strings) const
{
    return GetStringsWithPrefix(WString(), strings);
}

int32_t LStringTable::GetStringsWithPrefix(const WString& prefix, Array<IdAndText>& strings) const
{
    // The map already walks the ids in ordinal order, and ids are unique, so the result
    // needs no sorting of its own.
    strings.RemoveAll();
    for (const auto& [id, entry] : mEntries) {
        if (id.StartsWith(prefix))
            strings.Add(IdAndText(id, LocalisedText(entry)));
    }
    return 0;
}

int32_t LStringTable::GetStringsWithPrefix(const WChar* prefix, Array<IdAndText>& strings) const
{
    return GetStringsWithPrefix(IdFrom(prefix), strings);
}

Result LStringTable::SetEntry(const WChar* id, const Entry& entry)
{
    WString key = IdFrom(id);
    if (key.IsEmpty())
        return QS_E_INVALIDARG;
    const auto [position, inserted] = mEntries.insert_or_assign(key, entry);
    // The stored entry has already been replaced here; the 1 only tells the caller that the id was
    // in this table before, and nothing is registered.
    if (!inserted)
        return 1;
    RegisterKnownId(position->first);
    return QS_S_OK;
}

Result LStringTable::RemoveEntry(const WChar* id, Entry& entry)
{
    const auto found = mEntries.find(IdViewOf(id));
    if (found == mEntries.end())
        return QS_E_INVALIDARG;
    // Copied out before the erase, which destroys the entry that the iterator refers to.
    entry = found->second;
    mEntries.erase(found);
    return QS_S_OK;
}

const Array<WString>& LStringTable::GetKnownStringIds()
{
    return KnownIds();
}

void LStringTable::RegisterKnownId(const WString& id)
{
    Array<WString>& ids = KnownIds();
    const WString* first = ids.GetBuffer();
    const WString* last = first + ids.GetCount();
    // The search yields the first id greater than the new one, so an equal id can only stand just
    // before that point. With A and C listed, B gets index 1 and is inserted there; C gets index
    // 2, finds itself at index 1 and is dropped.
    const WString* point = std::upper_bound(first, last, id, IdLess());
    if (point != first && point[-1].Equals(id))
        return;
    ids.InsertAt(static_cast<uint32_t>(point - first), id);
}

} // namespace QS

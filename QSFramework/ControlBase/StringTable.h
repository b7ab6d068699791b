#pragma once
// The localised texts of a skin or of one placed control: entries keyed by a string id,
// each with a help text for the editor and one text per locale (a Windows locale id; 9
// is English). A lookup answers in the table's current locale, else its fallback
// locale, else English; a text that is present but empty counts as found.
//
//   LStringTable::EntryMap entries;
//   entries[WString(QSW("LABEL"))].texts[9] = QSW("Volume");
//   RCPtr<LStringTable> tableRCPtr = LStringTable::Create(entries);
//   WString label;
//   tableRCPtr->GetString(QSW("LABEL"), label);   // "Volume": a fresh table answers in English
//
// Ids are case-sensitive and ordered by UTF-16 code unit. Every id that enters a table
// through Create or SetEntry is also kept, once and in that order, in the process-wide
// list of known ids, from which nothing is ever removed; the skin editor offers it as
// the choices of its string-id box.
//
// Threading: the user-interface thread only; neither the tables nor the list of known
// ids has a lock.
#include <cstdint>
#include <map>
#include <string_view>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/Pair.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LStringTable : public virtual LRefCountedObject {
public:
    static constexpr uint32_t kEnglishLocale = 9;

    struct Entry {
        WString help;
        // Ordered by numeric locale id.
        std::map<uint32_t, WString> texts;
    };

    // Ordinal order: code units compared as unsigned numbers, a prefix first. Lookups
    // compare the stored ids with a view of the caller's id, so they make no string of
    // it; a C text is taken as a view too (its own overloads keep `find(QSW("X"))`
    // unambiguous).
    struct IdLess {
        using is_transparent = void;
        using IdView = std::basic_string_view<WChar>;
        static IdView ViewOf(const WString& id) { return IdView(id.GetString(), static_cast<size_t>(id.GetLength())); }
        bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
        bool operator()(const WString& a, IdView b) const { return ViewOf(a) < b; }
        bool operator()(IdView a, const WString& b) const { return a < ViewOf(b); }
        bool operator()(const WString& a, const WChar* b) const { return ViewOf(a) < IdView(b); }
        bool operator()(const WChar* a, const WString& b) const { return IdView(a) < ViewOf(b); }
    };
    using EntryMap = std::map<WString, Entry, IdLess>;
    using IdAndText = Pair<WString, WString>;

    // A table with a copy of the entries, answering in English until its locales are
    // set. The ids are not added to the known ids: copies of tables that already went
    // through Create are made this way.
    explicit LStringTable(const EntryMap& entries);
    ~LStringTable() override;

    // As the constructor, after adding every id of the map to the known ids.
    static RCPtr<LStringTable> Create(const EntryMap& entries);
    // A copy of the entries with the same current locale; the fallback is English.
    RCPtr<LStringTable> Clone() const;

    // False for an unknown id, the output untouched. Otherwise the entry's text in the
    // table's locales, which may be empty.
    bool GetString(const WChar* id, WString& text) const;
    bool GetHelpText(const WChar* id, WString& help) const;
    // The output's help text and whole text map are replaced by the entry's.
    bool GetEntry(const WChar* id, Entry& entry) const;
    // Every entry in id order, read in place: for callers that walk or compare whole
    // tables (the localisation sheet), where a copy of each entry would cost more than
    // the work itself. Valid until the table changes.
    const EntryMap& GetEntries() const { return mEntries; }

    // Replace the output with one (id, localised text) pair per entry, in id order.
    // Always 0.
    int32_t GetAllStrings(Array<IdAndText>& strings) const;
    // Only the entries whose id begins with the prefix, case-sensitively; an empty
    // prefix takes every entry. Always 0.
    int32_t GetStringsWithPrefix(const WString& prefix, Array<IdAndText>& strings) const;
    int32_t GetStringsWithPrefix(const WChar* prefix, Array<IdAndText>& strings) const;

    // QS_E_INVALIDARG for an empty id. A new id is inserted and added to the known ids
    // (0); an existing one has its help text and whole text map replaced (1), so locales
    // the given entry lacks are gone.
    Result SetEntry(const WChar* id, const Entry& entry);
    // QS_E_INVALIDARG for an empty or unknown id; otherwise the entry is copied out and
    // erased, and 0. The id stays among the known ids.
    Result RemoveEntry(const WChar* id, Entry& entry);

    // The locale tried first (0 at creation, which matches no text) and the one tried
    // second (English at creation). The skin's locale setting writes them directly.
    uint32_t GetCurrentLocale() const { return mCurrentLocale; }
    void SetCurrentLocale(uint32_t locale) { mCurrentLocale = locale; }
    uint32_t GetFallbackLocale() const { return mFallbackLocale; }
    void SetFallbackLocale(uint32_t locale) { mFallbackLocale = locale; }

    // Every id that ever entered a table through Create or SetEntry: ascending, once each.
    static const Array<WString>& GetKnownStringIds();

private:
    const Entry* Find(const WChar* id) const;
    // The entry's text by the locale chain: current, then fallback unless it is English
    // or the current one, then English unless that was the current one.
    const WString& LocalisedText(const Entry& entry) const;
    static void RegisterKnownId(const WString& id);

    EntryMap mEntries;
    uint32_t mCurrentLocale = 0;
    uint32_t mFallbackLocale = kEnglishLocale;
};

} // namespace QS

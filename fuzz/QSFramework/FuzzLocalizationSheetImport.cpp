// Any bytes as a translated localisation spreadsheet imported into a fixed descriptor:
// two skins with their own tables and controls' tables at two depths, and the editor's
// own skin, which no sheet reaches. A refused file comes with a reason; an accepted one
// changes tables only at the ids they held and says whether it changed any. Then the
// result goes out and comes back: its export, imported, brings back every help text and
// text (a lone surrogate as U+FFFD) and gives each entry an empty text for the locales
// it lacked; after that, export and import change nothing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"
#include "fuzz/FuzzBytes.h"
#include "tests/Support/SkinBuilder.h"

namespace {

using namespace QS;
using FuzzSupport::Check;
using Text = std::basic_string<WChar>;

Text TextOf(const WString& text) { return Text(text.GetString(), static_cast<size_t>(text.GetLength())); }

RCPtr<LStringTable> Table(std::initializer_list<std::pair<const WChar*, LStringTable::Entry>> entries)
{
    LStringTable::EntryMap map;
    for (const auto& [id, entry] : entries)
        map[WString(id)] = entry;
    return LStringTable::Create(map);
}

RCPtr<LApplicationDescriptor> FixedApp()
{
    RCPtrArray<LControlDescriptor> controls;
    controls.Add(TestSupport::ControlSpec(QSW("Test.Panel"), QSW("panel"))
                     .Text(QSW("LABEL"), QSW("Volume"))
                     .Child(TestSupport::ControlSpec(QSW("Test.Knob"), QSW("knob")).Text(QSW("TIP"), QSW("Turn")))
                     .Build(QSW("Main")));
    RCPtrArray<LAppSkin> skins;
    skins.Add(LAppSkin::Create(AppSkinName(WString(QSW("Main"))), nullptr,
                               Table({{QSW("A"), {WString(), {{9, WString(QSW("one"))}}}},
                                      {QSW("B"), {WString(QSW("h")), {{9, WString(QSW("two"))}, {7, WString(QSW("zwei"))}}}},
                                      {QSW("C"), {WString(), {{1031, WString(QSW("drei"))}}}}}),
                               controls));
    skins.Add(LAppSkin::Create(AppSkinName(WString(QSW("Dark"))), nullptr,
                               Table({{QSW("A"), {WString(), {{9, WString(QSW("dark"))}}}}}), RCPtrArray<LControlDescriptor>()));
    skins.Add(LAppSkin::Create(AppSkinName(WString(LApplicationDescriptor::kSkinningSkinName)), nullptr,
                               Table({{QSW("A"), {WString(), {{9, WString(QSW("never"))}}}}}),
                               RCPtrArray<LControlDescriptor>()));
    return LApplicationDescriptor::Create(WString(QSW("Koldivant")), skins);
}

// Every table by identifier text: its object and its entries.
struct Tables {
    std::map<Text, const LStringTable*> objects;
    std::map<Text, std::map<Text, LStringTable::Entry>> entries;
};

Tables Snapshot(LApplicationDescriptor& app)
{
    LocalizationTableList list;
    Check(CollectLocalizationTables(app, list) == 0);
    Tables tables;
    Array<LStringTable::IdAndText> ids;
    for (const auto& [identifier, tableRCPtr] : list) {
        const Text key = TextOf(identifier->GetText());
        tables.objects[key] = tableRCPtr.Get();
        auto& entries = tables.entries[key];
        tableRCPtr->GetAllStrings(ids);
        for (uint32_t index = 0; index < ids.GetCount(); ++index)
            Check(tableRCPtr->GetEntry(ids[index].first.GetString(), entries[TextOf(ids[index].first)]));
    }
    return tables;
}

bool SameEntry(const LStringTable::Entry& a, const LStringTable::Entry& b)
{
    if (!a.help.Equals(b.help) || a.texts.size() != b.texts.size())
        return false;
    for (auto x = a.texts.begin(), y = b.texts.begin(); x != a.texts.end(); ++x, ++y)
        if (x->first != y->first || !x->second.Equals(y->second))
            return false;
    return true;
}

// What UTF-8 keeps of a text: every unpaired surrogate becomes U+FFFD.
WString AsWritten(const WString& text)
{
    Text units = TextOf(text);
    for (size_t index = 0; index < units.size(); ++index) {
        const WChar unit = units[index];
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < units.size() && units[index + 1] >= 0xDC00 &&
            units[index + 1] <= 0xDFFF)
            ++index;
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            units[index] = 0xFFFD;
    }
    WString result;
    if (!units.empty())
        result.AssignN(units.data(), static_cast<uint32_t>(units.size()));
    return result;
}

// The export as the spreadsheet program's Unicode text: the same cells, UTF-16LE.
std::string AsUnicodeText(const std::string& exported)
{
    Check(exported.compare(0, 3, "\xEF\xBB\xBF") == 0);
    WString wide;
    Check(Succeeded(wide.AssignUtf8(exported.data() + 3, static_cast<int32_t>(exported.size() - 3))));
    std::string bytes("\xFF\xFE");
    for (int32_t index = 0; index < wide.GetLength(); ++index) {
        bytes.push_back(static_cast<char>(wide.GetString()[index] & 0xFF));
        bytes.push_back(static_cast<char>(wide.GetString()[index] >> 8));
    }
    return bytes;
}

int32_t Import(LApplicationDescriptor& app, std::string_view bytes)
{
    LocalizationSheet sheet;
    WString reason;
    Check(ReadLocalizationSheet(bytes, sheet, reason) == QS_S_OK);
    int32_t replaced = -1;
    Check(ApplyLocalizationSheet(app, sheet, replaced, reason) == QS_S_OK);
    return replaced;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RCPtr<LApplicationDescriptor> appRCPtr = FixedApp();
    const RCPtr<LStringTable> editorTableRCPtr = appRCPtr->GetSkins()[2]->GetStringTable();
    const Tables before = Snapshot(*appRCPtr);

    LocalizationSheet sheet;
    WString reason;
    if (ReadLocalizationSheet(std::string_view(reinterpret_cast<const char*>(data), size), sheet, reason) != QS_S_OK) {
        Check(!reason.IsEmpty() && sheet.GetRowCount() == 0 && sheet.GetLocales().GetCount() == 0);
        return 0;
    }
    int32_t replaced = -1;
    Check(ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason) == QS_S_OK);
    Check(replaced >= 0 && static_cast<size_t>(replaced) <= sheet.GetRowCount());

    // The same tables, each with the ids it had; a count exactly when something changed.
    const Tables imported = Snapshot(*appRCPtr);
    Check(imported.objects == before.objects);
    bool changed = false;
    for (const auto& [key, entries] : before.entries) {
        const auto& now = imported.entries.at(key);
        Check(now.size() == entries.size());
        for (const auto& [id, entry] : entries) {
            const auto found = now.find(id);
            Check(found != now.end());
            changed = changed || !SameEntry(found->second, entry);
        }
    }
    Check(changed == (replaced > 0));
    LStringTable::Entry editorEntry;
    Check(editorTableRCPtr->GetEntry(QSW("A"), editorEntry) && editorEntry.texts.size() == 1 &&
          editorEntry.texts[9].Equals(QSW("never")));

    // Out and back: every text as written, an empty one for each locale the entry lacked.
    const Array<uint32_t> locales = [&] {
        LocalizationTableList list;
        CollectLocalizationTables(*appRCPtr, list);
        return CollectLocalizationLocales(list);
    }();
    Import(*appRCPtr, AsUnicodeText(BuildLocalizationSheet(*appRCPtr)));
    const Tables back = Snapshot(*appRCPtr);
    Check(back.objects == before.objects);
    for (const auto& [key, entries] : imported.entries) {
        const auto& now = back.entries.at(key);
        Check(now.size() == entries.size());
        for (const auto& [id, entry] : entries) {
            LStringTable::Entry expected;
            expected.help = AsWritten(entry.help);
            for (uint32_t index = 0; index < locales.GetCount(); ++index)
                expected.texts.emplace(locales[index], WString());
            for (const auto& [locale, text] : entry.texts)
                expected.texts[locale] = AsWritten(text);
            Check(SameEntry(now.at(id), expected));
        }
    }

    // Now every entry has every locale: the sheet is a fixed point.
    const std::string again = BuildLocalizationSheet(*appRCPtr);
    Check(Import(*appRCPtr, AsUnicodeText(again)) == 0);
    Check(BuildLocalizationSheet(*appRCPtr) == again);
    return 0;
}

// The application descriptor and its skins: skin names, linking a skin's top-level
// descriptors, the locale choice and what it sets in every table, the string-table
// collections (which leave the skinning skin out), skin and skin-name equality,
// renaming and copying a skin, and the queries of
// control descriptors that go through the factory's descriptor.
#include "QSFramework/ControlBase/ApplicationDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ApplicationDescriptorTests {

using namespace SkinModelTesting;
using ApplicationDescriptorTest = SkinModelTest;

// Files each text under locale 9 only. Each call makes a new table object, so two tables with the
// same texts are equal in content but not identical, which the sharing tests depend on.
RCPtr<LStringTable> MakeTable(std::vector<std::pair<const WChar*, const WChar*>> texts)
{
    LStringTable::EntryMap entries;
    for (const auto& [id, text] : texts)
        entries[WString(id)].texts[9] = text;
    return RCPtr<LStringTable>(new LStringTable(entries));
}

// The suffixes keep their order, which counts when names are compared and when they are written as
// text.
AppSkinName SkinName(const WChar* name, std::vector<const WChar*> suffixes = {})
{
    Array<WString> list;
    for (const WChar* suffix : suffixes)
        list.Add(suffix);
    return AppSkinName(name, list);
}

// The descriptors are handed over as they are, not copied, so a test can go on checking the
// pointers it passed in. Creating the skin also gives them their identifiers, so anything that
// looks a descriptor up by identifier has to come after this call.
RCPtr<LAppSkin> MakeSkin(const AppSkinName& name, std::vector<RCPtr<LControlDescriptor>> topLevel,
                         const RCPtr<LStringTable>& tableRCPtr = nullptr)
{
    RCPtrArray<LControlDescriptor> descriptors;
    for (const RCPtr<LControlDescriptor>& descriptor : topLevel)
        descriptors.Add(descriptor);
    return LAppSkin::Create(name, nullptr, tableRCPtr, descriptors);
}

// The order of the skins is kept and matters to the tests of equality and of searching. The name
// is fixed; a test that needs another one sets it afterwards.
RCPtr<LApplicationDescriptor> MakeApplication(std::vector<RCPtr<LAppSkin>> skinList)
{
    RCPtrArray<LAppSkin> skins;
    for (const RCPtr<LAppSkin>& skin : skinList)
        skins.Add(skin);
    return LApplicationDescriptor::Create(QSW("Koldivant"), skins);
}

TEST_F(ApplicationDescriptorTest, SkinNameText)
{
    struct Case {
        const WChar* name;
        std::vector<const WChar*> suffixes;
        const char* expected;
    };
    // Two hyphens part the base name from the suffixes and underscores part the suffixes from each
    // other: "name" with "Large" and "Dark" gives "name--Large_Dark". Without suffixes the hyphens
    // are left out too.
    const Case cases[] = {
        {QSW("Main"), {}, "Main"},
        {QSW("name"), {QSW("Large"), QSW("Dark")}, "name--Large_Dark"},
        {QSW("Main"), {QSW("X")}, "Main--X"},
        {QSW("Main"), {QSW("a"), QSW("b"), QSW("c")}, "Main--a_b_c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Utf8(SkinName(c.name, c.suffixes).ToString()), c.expected);
    }
}

TEST_F(ApplicationDescriptorTest, CreateLinksEveryTopLevelDescriptorToTheSkin)
{
    std::vector<RCPtr<LControlDescriptor>> topLevel;
    for (const WChar* name : {QSW("Main"), QSW("ContextMenu"), QSW("About")})
        topLevel.push_back(MakeDescriptor(QSW("Framework.Window"), name, QSW(""), QSW("Loaded")));
    RCPtr<LAppSkin> skinRCPtr = MakeSkin(SkinName(QSW("Main"), {QSW("Large")}), topLevel);
    // The skin's own text is the base name alone; the name text adds the suffixes. The identifiers
    // below are built from the longer form, so skins that differ only in a suffix get different
    // keys.
    EXPECT_EQ(Utf8(skinRCPtr->ToString()), "Main");
    EXPECT_EQ(Utf8(skinRCPtr->GetNameText()), "Main--Large");
    ASSERT_EQ(skinRCPtr->GetDescriptors().GetCount(), 3u);
    // An identifier reads as three parts joined by colons: the fixed "-App-", the skin's name text
    // and the descriptor's own name. The skin's root identifier has "-Root-" in the last place.
    const char* expected[] = {"-App-:Main--Large:Main", "-App-:Main--Large:ContextMenu", "-App-:Main--Large:About"};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(skinRCPtr->GetDescriptors()[i], topLevel[i]);
        EXPECT_EQ(Utf8(topLevel[i]->GetIdentifier()->ToString()), expected[i]);
        // The descriptor's control skin has to refer to the same identifier as the descriptor, or
        // the two would be filed under different keys.
        EXPECT_EQ(topLevel[i]->GetControlSkin()->GetControlIdentifier(), topLevel[i]->GetIdentifier());
    }
    EXPECT_EQ(Utf8(skinRCPtr->GetRootIdentifier()->ToString()), "-App-:Main--Large:-Root-");

    RCPtr<LApplicationDescriptor> appRCPtr = MakeApplication({skinRCPtr});
    EXPECT_EQ(Utf8(appRCPtr->GetName()), "Koldivant");
    // A new application descriptor starts with the single locale 9, both listed and current,
    // before anyone calls SetLocales.
    ASSERT_EQ(appRCPtr->GetLocales().GetCount(), 1u);
    EXPECT_EQ(appRCPtr->GetLocales()[0], 9u);
    EXPECT_EQ(appRCPtr->GetCurrentLocale(), 9u);
    EXPECT_TRUE(appRCPtr->GetFont().IsNull());
}

TEST_F(ApplicationDescriptorTest, SetLocale)
{
    struct Case {
        const char* label;
        std::vector<uint32_t> locales;
        uint32_t locale;
        uint32_t fallback;
        Result expectedResult;
        uint32_t expectedCurrent;
        uint32_t expectedFallback;
    };
    // A locale that is listed is taken whole; otherwise it is cut to its low ten bits, so 0x0409
    // becomes 9 and 0x0407 becomes 7. The reduced locale must be listed, or the call fails and 9
    // stays current. The fallback is reduced in the same way, but its result is not looked up:
    // 0x0807 becomes 7 with only 9 in the list.
    const Case cases[] = {
        {"English user locale reduces to 9", {9}, 0x0409, 9, QS_S_OK, 9, 9},
        {"German without German texts", {9}, 0x0407, 9, QS_E_FAIL, 9, 9},
        {"German with German texts", {9, 7}, 0x0407, 9, QS_S_OK, 7, 9},
        {"listed regional locale kept whole", {9, 0x0407}, 0x0407, 9, QS_S_OK, 0x0407, 9},
        {"unlisted fallback reduces without a check", {9}, 0x0409, 0x0809, QS_S_OK, 9, 9},
        {"listed fallback kept whole", {9, 0x0809}, 0x0409, 0x0809, QS_S_OK, 9, 0x0809},
        {"reduced fallback need not be listed", {9}, 0x0407, 0x0807, QS_E_FAIL, 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RCPtr<LControlDescriptor> mainRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("Main"));
        RCPtr<LControlDescriptor> childRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Window"), QSW("Main"));
        // One table sits on a nested child and another on the skin itself, so the check below
        // covers both the walk down the tree and the skin's own table.
        childRCPtr->SetStringTable(MakeTable({{QSW("LABEL"), QSW("OK")}}));
        mainRCPtr->InsertChild(childRCPtr);
        RCPtr<LAppSkin> skinRCPtr = MakeSkin(SkinName(QSW("Main")), {mainRCPtr}, MakeTable({{QSW("TITLE"), QSW("Panel")}}));
        RCPtr<LApplicationDescriptor> appRCPtr = MakeApplication({skinRCPtr});
        Array<uint32_t> locales;
        for (uint32_t locale : c.locales)
            locales.Add(locale);
        // The list has to be in place before SetLocale, which decides by it whether a locale is
        // kept whole, reduced or refused.
        appRCPtr->SetLocales(locales);

        EXPECT_EQ(appRCPtr->SetLocale(c.locale, c.fallback), c.expectedResult);
        EXPECT_EQ(appRCPtr->GetCurrentLocale(), c.expectedCurrent);
        // Both tables are expected to hold the same pair of locales in every case, the failing
        // ones included. In the last case the call returns QS_E_FAIL, yet the tables carry the new
        // fallback 7 next to the current locale 9.
        for (const RCPtr<LStringTable>& tableRCPtr : {skinRCPtr->GetStringTable(), childRCPtr->GetStringTable()}) {
            EXPECT_EQ(tableRCPtr->GetCurrentLocale(), c.expectedCurrent);
            EXPECT_EQ(tableRCPtr->GetFallbackLocale(), c.expectedFallback);
        }
    }
}

TEST_F(ApplicationDescriptorTest, CollectStringTablesSharesEqualTablesUnderOneIdentifier)
{
    // Two top-level descriptors of one name in one skin share an identifier.
    RCPtr<LControlDescriptor> firstRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("Main"));
    RCPtr<LControlDescriptor> equalRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("Main"));
    RCPtr<LControlDescriptor> unequalRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("Main"));
    // The first two tables have the same content in separate objects, and the third has another
    // text for the same id. Only the first two may become one object.
    firstRCPtr->SetStringTable(MakeTable({{QSW("A"), QSW("a")}}));
    equalRCPtr->SetStringTable(MakeTable({{QSW("A"), QSW("a")}}));
    unequalRCPtr->SetStringTable(MakeTable({{QSW("A"), QSW("b")}}));
    RCPtr<LControlDescriptor> childRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Window"), QSW("Main"));
    childRCPtr->SetStringTable(MakeTable({{QSW("C"), QSW("c")}}));
    firstRCPtr->InsertChild(childRCPtr);
    // The three top-level descriptors are all named "Main", so they get one identifier between
    // them here. With the child and the skin's root there are five tables under three identifiers.
    RCPtr<LAppSkin> skinRCPtr =
        MakeSkin(SkinName(QSW("Main")), {firstRCPtr, equalRCPtr, unequalRCPtr}, MakeTable({{QSW("S"), QSW("s")}}));
    // A skin named "Framework.Skinning" with a text id of its own: if it were collected, the id
    // "HIDDEN" and a fourth table would show up below.
    RCPtr<LControlDescriptor> skinningRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Editor"), QSW(""), QSW("x"));
    skinningRCPtr->SetStringTable(MakeTable({{QSW("HIDDEN"), QSW("h")}}));
    RCPtr<LAppSkin> skinningSkinRCPtr = MakeSkin(SkinName(QSW("Framework.Skinning")), {skinningRCPtr});

    {
        SCOPED_TRACE("without unsharing");
        StringTableMap tables;
        int32_t shared = 0;
        // Three tables enter the map, one for each identifier. The second and third top-level
        // tables meet an identifier that is already taken and are counted in shared, equal content
        // or not, which gives 2. With false as the last argument no descriptor's table is
        // replaced.
        skinRCPtr->CollectStringTables(tables, shared, false);
        EXPECT_EQ(tables.size(), 3u);
        EXPECT_EQ(shared, 2);
        // The table met first stays in the map for an identifier; later ones under the same key do
        // not push it out.
        EXPECT_EQ(tables[ConstRCPtr<LControlIdentifier>(firstRCPtr->GetIdentifier())], firstRCPtr->GetStringTable());
        EXPECT_EQ(tables[ConstRCPtr<LControlIdentifier>(skinRCPtr->GetRootIdentifier())], skinRCPtr->GetStringTable());
        EXPECT_FALSE(equalRCPtr->GetStringTable() == firstRCPtr->GetStringTable());
    }
    {
        SCOPED_TRACE("unsharing through the application");
        // The skinning skin stands first, so its absence from the result cannot come from its
        // place at the end.
        RCPtr<LApplicationDescriptor> appRCPtr = MakeApplication({skinningSkinRCPtr, skinRCPtr});
        StringTableMap tables;
        appRCPtr->CollectStringTables(tables, true);
        EXPECT_EQ(tables.size(), 3u);
        // Unsharing here replaces an equal table by the first one's object, so both descriptors
        // then point to the same table. The unequal one keeps its own, since replacing it would
        // lose the text "b".
        EXPECT_EQ(equalRCPtr->GetStringTable(), firstRCPtr->GetStringTable());
        EXPECT_FALSE(unequalRCPtr->GetStringTable() == firstRCPtr->GetStringTable());

        std::vector<std::string> ids;
        // Each id is given once and in order, although "A" is in the tables of three descriptors.
        for (const WString& id : appRCPtr->CollectStringIds())
            ids.push_back(Utf8(id));
        EXPECT_EQ(ids, (std::vector<std::string>{"A", "C", "S"}));
    }
}

TEST_F(ApplicationDescriptorTest, FindStringTable)
{
    // This descriptor is named "Main" like those in the main skin, but its identifier contains the
    // name of the skinning skin, so the lookups below cannot mix them up.
    RCPtr<LControlDescriptor> hiddenRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("x"));
    hiddenRCPtr->SetStringTable(MakeTable({{QSW("HIDDEN"), QSW("h")}}));
    // Nothing of the skinning skin is found, neither its own table nor its descriptors'.
    RCPtr<LAppSkin> skinningRCPtr = MakeSkin(SkinName(QSW("Framework.Skinning")), {hiddenRCPtr}, MakeTable({{QSW("R"), QSW("r")}}));
    // Has no table and comes before its namesake in the skin, so a search that stopped at the
    // first match for the identifier would return null.
    RCPtr<LControlDescriptor> unnamedTableRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("x"));
    RCPtr<LControlDescriptor> withTableRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("x"));
    withTableRCPtr->SetStringTable(MakeTable({{QSW("SHOWN"), QSW("s")}}));
    RCPtr<LControlDescriptor> childRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Window"), QSW("Main"));
    childRCPtr->SetStringTable(MakeTable({{QSW("OK"), QSW("ok")}}));
    withTableRCPtr->InsertChild(childRCPtr);
    RCPtr<LAppSkin> mainRCPtr = MakeSkin(SkinName(QSW("Main")), {unnamedTableRCPtr, withTableRCPtr}, MakeTable({{QSW("T"), QSW("t")}}));
    RCPtr<LApplicationDescriptor> appRCPtr = MakeApplication({skinningRCPtr, mainRCPtr});

    // The root identifier leads to the skin's own table, the others to the tables of descriptors.
    // The same question about the skinning skin gives null, although that skin has a table too.
    EXPECT_EQ(appRCPtr->FindStringTable(mainRCPtr->GetRootIdentifier().Get()), mainRCPtr->GetStringTable());
    EXPECT_TRUE(appRCPtr->FindStringTable(skinningRCPtr->GetRootIdentifier().Get()).IsNull());
    EXPECT_TRUE(appRCPtr->FindStringTable(hiddenRCPtr->GetIdentifier().Get()).IsNull());
    // The first subtree holding the identifier has no table: the search goes on.
    EXPECT_EQ(appRCPtr->FindStringTable(withTableRCPtr->GetIdentifier().Get()), withTableRCPtr->GetStringTable());
    EXPECT_EQ(appRCPtr->FindStringTable(childRCPtr->GetIdentifier().Get()), childRCPtr->GetStringTable());
    // A null identifier is a permitted question and finds nothing.
    EXPECT_TRUE(appRCPtr->FindStringTable(nullptr).IsNull());
}

TEST_F(ApplicationDescriptorTest, SkinEquality)
{
    // Without a top-level name the skin has no top-level descriptor.
    auto build = [](const WChar* name, std::vector<const WChar*> suffixes, const WChar* title, const WChar* topName) {
        std::vector<RCPtr<LControlDescriptor>> topLevel;
        if (topName != nullptr)
            topLevel.push_back(MakeDescriptor(QSW("Framework.Window"), topName, QSW(""), QSW("x")));
        return MakeSkin(SkinName(name, suffixes), topLevel, MakeTable({{QSW("TITLE"), title}}));
    };
    RCPtr<LAppSkin> skinRCPtr = build(QSW("Main"), {QSW("Dark")}, QSW("Panel"), QSW("Main"));
    struct Case {
        const char* label;
        RCPtr<LAppSkin> other;
        bool expected;
    };
    // Each case changes one part of the first skin and leaves the rest alike, so a failure points
    // to the part that was not compared.
    const Case cases[] = {
        {"alike", build(QSW("Main"), {QSW("Dark")}, QSW("Panel"), QSW("Main")), true},
        // The top-level descriptors are keyed by the exact name text.
        {"names in another case", build(QSW("MAIN"), {QSW("dark")}, QSW("Panel"), QSW("Main")), false},
        {"another suffix", build(QSW("Main"), {QSW("Light")}, QSW("Panel"), QSW("Main")), false},
        {"another text", build(QSW("Main"), {QSW("Dark")}, QSW("Other"), QSW("Main")), false},
        {"another top-level name", build(QSW("Main"), {QSW("Dark")}, QSW("Panel"), QSW("Other")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Equality goes by content: the first case is true for two skins built separately.
        EXPECT_EQ(skinRCPtr->IsEqual(c.other.Get()), c.expected);
    }
    EXPECT_FALSE(skinRCPtr->IsEqual(nullptr));
    // The names themselves compare ignoring case.
    RCPtr<LAppSkin> emptyRCPtr = build(QSW("Main"), {QSW("Dark")}, QSW("Panel"), nullptr);
    // Without top-level descriptors there are no exact keys left to differ, so only the names
    // decide, and "MAIN" with "dark" equals "Main" with "Dark".
    EXPECT_TRUE(emptyRCPtr->IsEqual(build(QSW("MAIN"), {QSW("dark")}, QSW("Panel"), nullptr).Get()));
    // Two suffixes against one: the leading "Dark" matches, but the number of suffixes has to
    // agree as well.
    EXPECT_FALSE(emptyRCPtr->IsEqual(build(QSW("Main"), {QSW("Dark"), QSW("Large")}, QSW("Panel"), nullptr).Get()));
}

// Two descriptors are equal with the same name (case counts), locales and skins pairwise
// equal; the copy of locales takes the values only, the tables keep theirs.
TEST_F(ApplicationDescriptorTest, ApplicationEquality)
{
    // All skins of one application get the same title text. The name is set after creation,
    // because MakeApplication gives every descriptor the same one.
    auto build = [](const WChar* name, std::vector<const WChar*> skinNames, const WChar* title) {
        std::vector<RCPtr<LAppSkin>> skins;
        for (const WChar* skinName : skinNames)
            skins.push_back(MakeSkin(SkinName(skinName), {}, MakeTable({{QSW("TITLE"), title}})));
        RCPtr<LApplicationDescriptor> applicationRCPtr = MakeApplication(skins);
        applicationRCPtr->SetName(name);
        return applicationRCPtr;
    };
    const RCPtr<LApplicationDescriptor> applicationRCPtr = build(QSW("Deck"), {QSW("Main"), QSW("Wide")}, QSW("A"));
    Array<uint32_t> moreLocales;
    moreLocales.Add(9);
    moreLocales.Add(7);
    RCPtr<LApplicationDescriptor> otherLocalesRCPtr = build(QSW("Deck"), {QSW("Main"), QSW("Wide")}, QSW("A"));
    otherLocalesRCPtr->SetLocales(moreLocales);
    // The list has to be set before the locale: with only 9 listed, the call for 7 would fail and
    // 9 would stay current.
    RCPtr<LApplicationDescriptor> otherCurrentRCPtr = build(QSW("Deck"), {QSW("Main"), QSW("Wide")}, QSW("A"));
    otherCurrentRCPtr->SetLocales(moreLocales);
    otherCurrentRCPtr->SetLocale(7, 9);
    struct Case {
        const char* label;
        RCPtr<LApplicationDescriptor> other;
        bool expected;
    };
    const Case cases[] = {
        {"alike", build(QSW("Deck"), {QSW("Main"), QSW("Wide")}, QSW("A")), true},
        {"the name in another case", build(QSW("DECK"), {QSW("Main"), QSW("Wide")}, QSW("A")), false},
        {"a skin fewer", build(QSW("Deck"), {QSW("Main")}, QSW("A")), false},
        {"the skins in another order", build(QSW("Deck"), {QSW("Wide"), QSW("Main")}, QSW("A")), false},
        {"another text", build(QSW("Deck"), {QSW("Main"), QSW("Wide")}, QSW("B")), false},
        {"another locale list", otherLocalesRCPtr, false},
    };
    // Asked in both directions, so a comparison that walks only one side's skins or locales is
    // caught, as with the application that has one skin fewer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(applicationRCPtr->IsEqual(c.other.Get()), c.expected);
        EXPECT_EQ(c.other->IsEqual(applicationRCPtr.Get()), c.expected);
    }
    EXPECT_FALSE(applicationRCPtr->IsEqual(nullptr));

    // Same list, another current locale; copying the locales makes them equal again and
    // leaves the tables' own locale alone.
    const RCPtr<LApplicationDescriptor> copyRCPtr = build(QSW("Deck"), {QSW("Main"), QSW("Wide")}, QSW("A"));
    copyRCPtr->SetLocales(moreLocales);
    // Both have the list 9, 7, but the current locale is 9 here and 7 in the other, which is
    // enough to make them unequal.
    EXPECT_FALSE(copyRCPtr->IsEqual(otherCurrentRCPtr.Get()));
    // Read before the copy so that it can be compared afterwards. SetLocale would have passed the
    // locale on to the tables; CopyLocalesFrom must not.
    const uint32_t tableLocale = copyRCPtr->GetSkins()[0]->GetStringTable()->GetCurrentLocale();
    copyRCPtr->CopyLocalesFrom(*otherCurrentRCPtr);
    EXPECT_EQ(copyRCPtr->GetCurrentLocale(), 7u);
    EXPECT_TRUE(copyRCPtr->IsEqual(otherCurrentRCPtr.Get()));
    EXPECT_EQ(copyRCPtr->GetSkins()[0]->GetStringTable()->GetCurrentLocale(), tableLocale);
}

TEST_F(ApplicationDescriptorTest, SkinNamesEqualIgnoringCaseSuffixBySuffix)
{
    struct Case {
        const char* label;
        AppSkinName other;
        bool expected;
    };
    const AppSkinName name = SkinName(QSW("Main"), {QSW("en"), QSW("Large")});
    // An empty suffix still counts: "en", "Large", "" are three suffixes against two. The last
    // case has the whole text "Main--en_Large" as its base name and no suffixes, so equal text
    // forms do not make equal names.
    const Case cases[] = {
        {"alike", SkinName(QSW("Main"), {QSW("en"), QSW("Large")}), true},
        {"another case", SkinName(QSW("MAIN"), {QSW("EN"), QSW("large")}), true},
        {"fewer suffixes", SkinName(QSW("Main"), {QSW("en")}), false},
        {"more suffixes", SkinName(QSW("Main"), {QSW("en"), QSW("Large"), QSW("")}), false},
        {"suffixes swapped", SkinName(QSW("Main"), {QSW("Large"), QSW("en")}), false},
        {"another base name", SkinName(QSW("Mains"), {QSW("en"), QSW("Large")}), false},
        // The same text form from other parts is still another name.
        {"joined differently", SkinName(QSW("Main--en_Large")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Comparing both ways covers the shorter list on either side, which matters for the cases
        // with fewer and more suffixes.
        EXPECT_EQ(name.IsEqual(c.other), c.expected);
        EXPECT_EQ(c.other.IsEqual(name), c.expected);
    }
    // Two names without any text or suffix are equal too.
    EXPECT_TRUE(AppSkinName().IsEqual(AppSkinName()));
}

TEST_F(ApplicationDescriptorTest, RenamingASkinRekeysItsTopLevelDescriptors)
{
    std::vector<RCPtr<LControlDescriptor>> topLevel;
    for (const WChar* name : {QSW("Main"), QSW("About")})
        topLevel.push_back(MakeDescriptor(QSW("Framework.Window"), name, QSW(""), QSW("Loaded")));
    RCPtr<LAppSkin> skinRCPtr = MakeSkin(SkinName(QSW("Main")), topLevel);
    // The empty second suffix still brings its separator, so the name text ends in an underscore:
    // "Other--en_".
    skinRCPtr->SetAppSkinName(SkinName(QSW("Other"), {QSW("en"), QSW("")}));
    EXPECT_EQ(Utf8(skinRCPtr->GetNameText()), "Other--en_");
    const char* expected[] = {"-App-:Other--en_:Main", "-App-:Other--en_:About"};
    // The descriptors are the ones held since before the renaming. They are the same objects under
    // new identifiers, and their control skins have to follow, or these would still refer to the
    // old key.
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Utf8(topLevel[i]->GetIdentifier()->ToString()), expected[i]);
        EXPECT_EQ(topLevel[i]->GetControlSkin()->GetControlIdentifier(), topLevel[i]->GetIdentifier());
    }
    // The root identifier contains the skin's name as well, so it has to change along with the
    // descriptors' identifiers.
    EXPECT_EQ(Utf8(skinRCPtr->GetRootIdentifier()->ToString()), "-App-:Other--en_:-Root-");
}

TEST_F(ApplicationDescriptorTest, ASkinsCopySharesTheTableAndCopiesTheRest)
{
    RCPtr<LAppSkin> sourceRCPtr =
        MakeSkin(SkinName(QSW("Main"), {QSW("en")}),
                 {MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("Loaded"))},
                 MakeTable({{QSW("TITLE"), QSW("Panel")}}));
    // The skin was created without a font. It gets one here so that the test can tell a copied
    // font from a shared one.
    sourceRCPtr->SetFont(LFontDescriptor::CreateDefault());
    RCPtr<LAppSkin> copyRCPtr = LAppSkin::CreateCopyOf(sourceRCPtr);
    ASSERT_TRUE(copyRCPtr);
    EXPECT_NE(copyRCPtr, sourceRCPtr);
    // Equal in content while being another object; this includes the name, so the copy starts with
    // the same identifier texts as its source.
    EXPECT_TRUE(copyRCPtr->IsEqual(sourceRCPtr.Get()));
    // The string table is the one part expected to be the same object in both skins, so a change
    // made to it through the copy is seen by the source as well.
    EXPECT_EQ(copyRCPtr->GetStringTable(), sourceRCPtr->GetStringTable());
    // Font and descriptors are asserted to exist first, because two null fonts would tell nothing
    // and the index below needs an element.
    ASSERT_TRUE(copyRCPtr->GetFont());
    EXPECT_NE(copyRCPtr->GetFont(), sourceRCPtr->GetFont());
    ASSERT_EQ(copyRCPtr->GetDescriptors().GetCount(), 1u);
    EXPECT_NE(copyRCPtr->GetDescriptors()[0], sourceRCPtr->GetDescriptors()[0]);

    // Renaming the copy leaves the source's keys alone.
    copyRCPtr->SetAppSkinName(SkinName(QSW("Copy")));
    EXPECT_EQ(Utf8(copyRCPtr->GetDescriptors()[0]->GetIdentifier()->ToString()), "-App-:Copy:Main");
    EXPECT_EQ(Utf8(sourceRCPtr->GetDescriptors()[0]->GetIdentifier()->ToString()), "-App-:Main--en:Main");
    EXPECT_EQ(Utf8(sourceRCPtr->GetDescriptors()[0]->GetControlSkin()->GetControlIdentifier()->ToString()),
              "-App-:Main--en:Main");

    // Copying null gives null and is not an error.
    EXPECT_FALSE(LAppSkin::CreateCopyOf(nullptr));
}

TEST_F(ApplicationDescriptorTest, FindAppSkinTakesTheLastMatchIgnoringCase)
{
    // "Main" at index 0 and "main" at index 2 are the same name when case is ignored. The skin
    // with two suffixes stands between them, so its different name is also what keeps it out of
    // the first case.
    RCPtr<LApplicationDescriptor> applicationRCPtr =
        MakeApplication({MakeSkin(SkinName(QSW("Main")), {}), MakeSkin(SkinName(QSW("Main"), {QSW("Dark"), QSW("Large")}), {}),
                         MakeSkin(SkinName(QSW("main")), {}), MakeSkin(SkinName(QSW("Tools"), {QSW("Dark")}), {})});
    struct Case {
        const char* label;
        AppSkinName wanted;
        int32_t expected; // -1: none
    };
    // "MAIN" matches at 0 and at 2, and the later one is given. Suffixes have to match in number
    // and order: "Tools" alone does not find the skin "Tools" with "Dark".
    const Case cases[] = {
        {"the later of two names alike but for case", SkinName(QSW("MAIN")), 2},
        {"suffixes compared one by one, ignoring case", SkinName(QSW("Main"), {QSW("dark"), QSW("LARGE")}), 1},
        {"suffixes in another order", SkinName(QSW("Main"), {QSW("Large"), QSW("Dark")}), -1},
        {"fewer suffixes", SkinName(QSW("Main"), {QSW("Dark")}), -1},
        {"a suffix the skin lacks", SkinName(QSW("Tools")), -1},
        {"no such name", SkinName(QSW("Other")), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RCPtr<LAppSkin>& foundRCPtr = applicationRCPtr->FindAppSkin(c.wanted);
        // Not finding a skin gives a null pointer, not some default skin.
        if (c.expected < 0)
            EXPECT_FALSE(foundRCPtr);
        else
            EXPECT_EQ(foundRCPtr.Get(), applicationRCPtr->GetSkins()[static_cast<uint32_t>(c.expected)].Get());
    }
}

TEST_F(ApplicationDescriptorTest, QueriesThroughTheFactorysDescriptor)
{
    // The application supplies the control factory used below, so it has to exist before any of
    // the queries.
    RCPtr<TestSupport::TestApplication> testAppRCPtr(new TestSupport::TestApplication);
    RCPtr<LControlDescriptor> mainRCPtr = MakeDescriptor(QSW("ControlPanel.MainControl"), QSW("Panel"), QSW(""), QSW("x"), QSW("Main"));
    RCPtr<LControlDescriptor> groupRCPtr =
        MakeDescriptor(QSW("Framework.Group"), QSW("group"), QSW("ControlPanel.MainControl"), QSW("Main"), QSW("Main"));
    RCPtr<LControlDescriptor> okRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Group"), QSW("Main"));
    groupRCPtr->InsertChild(okRCPtr);
    mainRCPtr->InsertChild(groupRCPtr);
    // The second skin has a top-level descriptor of the same name, "Panel". Only the skin step of
    // a path can tell the two apart.
    RCPtr<LAppSkin> darkRCPtr = MakeSkin(SkinName(QSW("Main"), {QSW("Dark")}),
                                         {MakeDescriptor(QSW("ControlPanel.MainControl"), QSW("Panel"), QSW(""), QSW("x"), QSW("Dark"))});
    RCPtr<LAppSkin> skinRCPtr = MakeSkin(SkinName(QSW("Main")), {mainRCPtr});
    // The queries take no application descriptor as an argument; they reach it through this
    // factory, so it has to be set before the first of them.
    testAppRCPtr->GetControlFactory()->SetApplicationDescriptor(MakeApplication({skinRCPtr, darkRCPtr}));

    // The skin key is answered for a top-level descriptor only; the nested button gets null. The
    // parent goes up one step at a time, from button to group to panel, and ends in null at the
    // top level.
    EXPECT_EQ(mainRCPtr->GetSkinKey(), skinRCPtr);
    EXPECT_TRUE(okRCPtr->GetSkinKey().IsNull());
    EXPECT_EQ(okRCPtr->GetParentSkin(), groupRCPtr);
    EXPECT_EQ(groupRCPtr->GetParentSkin(), mainRCPtr);
    EXPECT_TRUE(mainRCPtr->GetParentSkin().IsNull());

    // The pointers in found own nothing; the descriptors they point to are held by the skins and
    // the variables above.
    struct Case {
        const char* label;
        std::vector<const WChar*> path;
        Result expected;
        std::vector<LControlDescriptor*> found;
    };
    // A path starts with a skin's name text and a top-level name, followed by one child name per
    // level. The skin adds nothing to the result, so a path of four steps finds three descriptors.
    // A single step is an invalid argument, not a failed search. With "nope" in third place the
    // panel has already been added and stays, and the "ok" behind it is no longer looked for.
    const Case cases[] = {
        {"whole path", {QSW("Main"), QSW("Panel"), QSW("group"), QSW("ok")}, QS_S_OK, {mainRCPtr.Get(), groupRCPtr.Get(), okRCPtr.Get()}},
        {"top level only", {QSW("Main"), QSW("Panel")}, QS_S_OK, {mainRCPtr.Get()}},
        {"skin by its name text", {QSW("Main--Dark"), QSW("Panel")}, QS_S_OK, {darkRCPtr->GetDescriptors()[0].Get()}},
        {"too short", {QSW("Main")}, QS_E_INVALIDARG, {}},
        {"unknown skin", {QSW("Other"), QSW("Panel")}, QS_E_FAIL, {}},
        {"unknown top level", {QSW("Main"), QSW("Nope")}, QS_E_FAIL, {}},
        {"missing step keeps what was found", {QSW("Main"), QSW("Panel"), QSW("nope"), QSW("ok")}, QS_E_FAIL, {mainRCPtr.Get()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Array<WString> path;
        for (const WChar* step : c.path)
            path.Add(step);
        // Starts empty for each case, so the count below is what this one call added.
        RCPtrArray<LControlDescriptor> found;
        EXPECT_EQ(LControlDescriptor::ResolvePath(path, found), c.expected);
        // Asserted rather than expected, because the loop indexes both lists and would read past
        // the end of the shorter one.
        ASSERT_EQ(found.GetCount(), c.found.size());
        for (uint32_t i = 0; i < found.GetCount(); ++i)
            EXPECT_EQ(found[i].Get(), c.found[i]) << i;
    }
    // Takes the descriptor off the factory again, so the factory no longer holds this test's skins
    // when the application is released.
    testAppRCPtr->GetControlFactory()->SetApplicationDescriptor(nullptr);
}

} // namespace ApplicationDescriptorTests
} // namespace QS

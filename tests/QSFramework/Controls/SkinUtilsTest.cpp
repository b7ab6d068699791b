// The skin source tree: its folders, the shared documents' paths, the choice of a
// control skin document among its variants, the parsing of their names, and names from
// documents that would leave their folder; the live control skins found by class and
// skin name.
#include "QSFramework/Controls/SkinUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/QSFramework/ControlBase/LookTesting.h"
#include "tests/QSFramework/ControlBase/SkinFolderTesting.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/ScopedSkinSourceFolder.h"

namespace QS {
namespace SkinUtilsTests {

using namespace SkinFolderTesting;
using TestSupport::ScopedSkinSourceFolder;

TEST(SkinUtilsTest, FoldersAreTheSourceFolderJoinedWithTheTreesParts)
{
    struct Case {
        WString (*folder)();
        const char* part;
    };
    const Case cases[] = {
        {&SkinUtils::GetAppSkinsFolder, "/AppSkins"},
        {&SkinUtils::GetImagesFolder, "/Images"},
        {&SkinUtils::GetGeneratedCodeFolder, "/GeneratedCode"},
        {&SkinUtils::GetSharedImagesFolder, "/SharedComponents/Images"},
        {&SkinUtils::GetSharedSkinsFolder, "/SharedComponents/Skins"},
        {&SkinUtils::GetLooksFolder, "/SharedComponents/Looks"},
        {&SkinUtils::GetNonClientListsFolder, "/SharedComponents/NonClientLists"},
        {&SkinUtils::GetPartsFolder, "/SharedComponents/Parts"},
    };
    for (const char* source : {"", "/src/skins", "/src/skins/"}) {
        ScopedSkinSourceFolder scoped(W(source));
        EXPECT_EQ(SkinUtils::HasSourceFolder(), *source != 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(source) + c.part);
            // Nothing is normalised: a source folder that ends in a separator keeps it.
            EXPECT_EQ(U(c.folder()), std::string(source) + c.part);
        }
    }
}

TEST(SkinUtilsTest, TheScopedSourceFolderGivesBackThePreviousOne)
{
    ASSERT_FALSE(SkinUtils::HasSourceFolder());
    {
        ScopedSkinSourceFolder outer(QSW("/outer"));
        {
            ScopedSkinSourceFolder inner(QSW("/inner"));
            EXPECT_EQ(U(SkinUtils::GetSourceFolder()), "/inner");
        }
        EXPECT_EQ(U(SkinUtils::GetSourceFolder()), "/outer");
    }
    EXPECT_FALSE(SkinUtils::HasSourceFolder());
}

TEST(SkinUtilsTest, ParseSkinFileNameSplitsTheSkinNameAndItsSuffixes)
{
    struct Case {
        const char* fileName;
        Result result;
        const char* skinName;
        std::vector<std::string> suffixes;
    };
    const Case cases[] = {
        {"Main.skn", QS_S_OK, "Main", {}},
        {"Main--Dark.skn", QS_S_OK, "Main", {"Dark"}},
        {"Main--Dark_Large.skn", QS_S_OK, "Main", {"Dark", "Large"}},
        {"Main--a__b.skn", QS_S_OK, "Main", {"a", "_b"}},
        {"Main--a__b_c.skn", QS_S_OK, "Main", {"a", "_b", "c"}},
        {"Main--a_.skn", QS_S_OK, "Main", {"a", ""}},
        {"Main--.skn", QS_S_OK, "Main", {""}},
        {"Main--Dark--More.skn", QS_S_OK, "Main", {"Dark--More"}},
        {"Skins/Class\\Main--Dark.skn", QS_S_OK, "Main", {"Dark"}},
        {"Main.v2.skn", QS_S_OK, "Main.v2", {}},
        {"--Dark.skn", QS_E_INVALIDARG, "", {}},
        {"Main.SKN", QS_E_INVALIDARG, "", {}},
        {"Main.skn.txt", QS_E_INVALIDARG, "", {}},
        {".skn", QS_E_INVALIDARG, "", {}},
        {"Folder/.skn", QS_E_INVALIDARG, "", {}},
        {"", QS_E_INVALIDARG, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        WString skinName(QSW("before"));
        Array<WString> suffixes = WArray({"before"});
        EXPECT_EQ(SkinUtils::ParseSkinFileName(W(c.fileName), skinName, suffixes), c.result);
        EXPECT_EQ(U(skinName), c.skinName);
        EXPECT_EQ(Strings(suffixes), c.suffixes);
    }
}

TEST(SkinUtilsTest, FindSkinFilePathTakesTheDocumentThatBestFitsTheWantedSuffixes)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    const std::string app = "AppSkins/SfxTest.Knob/";
    const std::string shared = "SharedComponents/Skins/SfxTest.Knob/";
    struct Case {
        const char* className;
        const char* skinName;
        std::vector<std::string> wanted;
        std::string expected; // below the source folder; empty: nothing
    };
    const Case cases[] = {
        // The first wanted suffix carries the highest weight.
        {"SfxTest.Knob", "Main", {"Dark", "Large"}, app + "Main--Dark.skn"},
        {"SfxTest.Knob", "Main", {"Large", "Dark"}, app + "Main--Large.skn"},
        {"SfxTest.Knob", "Full", {"Dark", "Large"}, app + "Full--Dark_Large.skn"},
        {"SfxTest.Knob", "Full", {"Large", "Dark"}, app + "Full--Dark_Large.skn"},
        // A document with an unwanted suffix, or more suffixes than wanted, is never taken.
        {"SfxTest.Knob", "Full", {"Large"}, app + "Full--Large.skn"},
        {"SfxTest.Knob", "Full", {}, ""},
        {"SfxTest.Knob", "Blue", {"Dark"}, ""},
        {"SfxTest.Knob", "Blue", {"blue"}, app + "Blue--Blue.skn"},
        // Without a fitting suffix the plain document is the last resort.
        {"SfxTest.Knob", "Main", {}, app + "Main.skn"},
        {"SfxTest.Knob", "Main", {"Blue"}, app + "Main.skn"},
        // The skin name is matched without case; the extension and the "--" with it.
        {"SfxTest.Knob", "main", {"DARK"}, app + "Main--Dark.skn"},
        {"SfxTest.Knob", "Upper", {"Dark"}, app + "Upper.skn"},
        {"SfxTest.Knob", "Solo", {}, ""},
        // The application's folder before the shared one; the shared one on its own.
        {"SfxTest.Knob", "Both", {"Dark"}, app + "Both--Dark.skn"},
        {"SfxTest.Knob", "Remote", {"Dark"}, shared + "Remote--Dark.skn"},
        // Names that cannot be a document's, and classes without a folder.
        {"SfxTest.Knob", "Main--Dark", {}, ""},
        {"SfxTest.Knob", "", {}, ""},
        {"SfxTest.Missing", "Main", {}, ""},
        {"sfxtest.knob", "Main", {}, ""},
        // A class name from a document stays inside the skin folders.
        {"../AppSkins/SfxTest.Knob", "Main", {}, ""},
        {"SfxTest.Knob/../SfxTest.Knob", "Main", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.skinName);
        Array<WString> wanted = WArray(c.wanted);
        const WString found = SkinUtils::FindSkinFilePath(W(c.className), W(c.skinName), wanted);
        EXPECT_EQ(U(found), c.expected.empty() ? "" : (FixtureTree() / c.expected).string());
    }
}

TEST(SkinUtilsTest, FindSkinFilePathDropsEmptyWantedSuffixesFromTheCallersArray)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    Array<WString> wanted = WArray({"", "Large", "", "Dark", ""});
    const WString found = SkinUtils::FindSkinFilePath(QSW("SfxTest.Knob"), QSW("Main"), wanted);
    EXPECT_EQ(Strings(wanted), (std::vector<std::string>{"Large", "Dark"}));
    EXPECT_EQ(U(found), (FixtureTree() / "AppSkins/SfxTest.Knob/Main--Large.skn").string());
}

TEST(SkinUtilsTest, SharedDocumentPathsNameExistingFilesOnly)
{
    TreeCopy tree;
    tree.Write("SharedComponents/Parts/sub/inner.vpt", "{}");
    std::filesystem::create_directories(tree.Path() / "SharedComponents/Looks/folderLook.lkd");
    ScopedSkinSourceFolder source(tree.WPath());
    const std::filesystem::path shared = tree.Path() / "SharedComponents";
    const std::string absoluteName = (shared / "Parts/sfxFill").string();
    struct Case {
        WString (*path)(const WString&);
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {&SkinUtils::GetPartFilePath, "sfxFill", (shared / "Parts/sfxFill.vpt").string()},
        {&SkinUtils::GetNonClientListFilePath, "sfxFrame", (shared / "NonClientLists/sfxFrame.ncl").string()},
        {&SkinUtils::GetLookFilePath, "sfxFramed", (shared / "Looks/sfxFramed.lkd").string()},
        // Folders of documents may be given with either separator.
        {&SkinUtils::GetPartFilePath, "sub\\inner", (shared / "Parts/sub/inner.vpt").string()},
        {&SkinUtils::GetPartFilePath, "sub/inner", (shared / "Parts/sub/inner.vpt").string()},
        // No document of that kind and name, though the folder is there.
        {&SkinUtils::GetPartFilePath, "sfxNoSuchPart", ""},
        {&SkinUtils::GetPartFilePath, "sfxFrame", ""},
        {&SkinUtils::GetLookFilePath, "SFXFRAMED", ""},
        {&SkinUtils::GetLookFilePath, "folderLook", ""},
        // Names that climb out of the folder or are absolute find nothing, though a
        // file is there.
        {&SkinUtils::GetPartFilePath, "../Parts/sfxFill", ""},
        {&SkinUtils::GetPartFilePath, "..\\Parts\\sfxFill", ""},
        {&SkinUtils::GetPartFilePath, absoluteName.c_str(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U(c.path(W(c.name))), c.expected);
    }
}

TEST(SkinUtilsTest, WithoutSourceFolderNothingIsFound)
{
    // The tree lies below the current folder, where the bare parts of the paths would
    // find it if they were asked for.
    ScopedCurrentFolder current(FixtureTree());
    ASSERT_FALSE(SkinUtils::HasSourceFolder());
    EXPECT_EQ(U(SkinUtils::GetPartFilePath(QSW("sfxFill"))), "");
    EXPECT_EQ(U(SkinUtils::GetLookFilePath(QSW("sfxFramed"))), "");
    Array<WString> wanted;
    EXPECT_EQ(U(SkinUtils::FindSkinFilePath(QSW("SfxTest.Knob"), QSW("Main"), wanted)), "");
}

TEST(SkinUtilsTest, JoinDocumentNameRefusesNamesThatLeaveTheFolder)
{
    struct Case {
        const char* folder;
        const char* name;
        bool joined;
        const char* path;
    };
    const Case cases[] = {
        {"/skins", "a.png", true, "/skins/a.png"},
        {"/skins/", "a.png", true, "/skins/a.png"},
        {"", "a.png", true, "a.png"},
        {"/skins", "sub\\a.png", true, "/skins/sub/a.png"},
        {"/skins", "...", true, "/skins/..."},
        {"/skins", "a..b/..c", true, "/skins/a..b/..c"},
        {"/skins", "./a.png", true, "/skins/./a.png"},
        {"/skins", "..", false, "kept"},
        {"/skins", "../a.png", false, "kept"},
        {"/skins", "sub/../../a.png", false, "kept"},
        {"/skins", "sub\\..\\a.png", false, "kept"},
        {"/skins", "sub/..", false, "kept"},
        {"/skins", "/etc/passwd", false, "kept"},
        {"/skins", "\\a.png", false, "kept"},
        {"/skins", "C:a.png", false, "kept"},
        {"/skins", "z:a.png", false, "kept"},
        // Not a drive: a stream of a file of the folder on the other system.
        {"/skins", "1:a.png", true, "/skins/1:a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        WString path(QSW("kept"));
        EXPECT_EQ(SkinUtils::JoinDocumentName(W(c.folder), W(c.name), path), c.joined);
        EXPECT_EQ(U(path), c.path);
    }
}

using SkinRegistryTest = SkinModelTesting::SkinModelTest;

TEST_F(SkinRegistryTest, FindSkinControlDescriptorAnswersACopyUnderItsOwnSkinName)
{
    RCPtr<LLookDescriptorBase> baseRCPtr = SkinModelTesting::MakeLookBase(QSW("Button"), 0.25f);
    RCPtr<LSkinDescriptor> registeredRCPtr =
        CreateSkinDescriptor(QSW("Main"), QSW("Framework.Button"), QSW("Framework.Dialog"), QSW("Main"), QSW("ok"));
    registeredRCPtr->SetLooks(SkinModelTesting::MakeLookList({SkinModelTesting::MakeEntry(baseRCPtr)}));

    RCPtr<LSkinDescriptor> copyRCPtr = FindSkinControlDescriptor(QSW("Framework.Button"), QSW("Main"));
    ASSERT_TRUE(copyRCPtr);
    EXPECT_NE(copyRCPtr.Get(), registeredRCPtr.Get());
    // Its own skin name: the very key object of the original.
    EXPECT_EQ(copyRCPtr->GetSkinIdentifier(), registeredRCPtr->GetSkinIdentifier());
    EXPECT_EQ(copyRCPtr->GetControlIdentifier(), registeredRCPtr->GetControlIdentifier());
    // A change to the copy's looks leaves the original's alone.
    ASSERT_EQ(copyRCPtr->GetLookCount(), 1u);
    EXPECT_NE((*copyRCPtr->GetLooks())[0].Get(), (*registeredRCPtr->GetLooks())[0].Get());
    copyRCPtr->GetLooks()->RemoveAll();
    EXPECT_EQ(registeredRCPtr->GetLookCount(), 1u);
    EXPECT_EQ(LSkinDescriptor::GetRegisteredCount(), 2u);

    // Nothing registered under that class and skin name, letter case counting.
    for (const auto& [className, skinName] : {std::pair{QSW("Framework.Button"), QSW("main")},
                                              std::pair{QSW("framework.button"), QSW("Main")},
                                              std::pair{QSW("Framework.Button"), QSW("")},
                                              std::pair{QSW(""), QSW("Main")}}) {
        SCOPED_TRACE(U(WString(className)) + ":" + U(WString(skinName)));
        EXPECT_TRUE(FindSkinControlDescriptor(className, skinName).IsNull());
    }
    EXPECT_EQ(LSkinDescriptor::GetRegisteredCount(), 2u);
}

TEST_F(SkinRegistryTest, GetSkinNamesForClassListsTheLiveSkinsOfThatClass)
{
    std::vector<RCPtr<LSkinDescriptor>> skins;
    for (const auto& [className, skinName] :
         {std::pair{QSW("Framework.Button"), QSW("Main")}, std::pair{QSW("Framework.Button"), QSW("Dark")},
          std::pair{QSW("Framework.Button"), QSW("Main")}, std::pair{QSW("Framework.Slider"), QSW("Thin")},
          std::pair{QSW("framework.button"), QSW("Lower")}})
        skins.push_back(CreateSkinDescriptor(skinName, className, WString(), WString(), WString()));
    struct Case {
        const char* className;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"Framework.Button", {"Dark", "Main"}},
        {"Framework.Slider", {"Thin"}},
        {"Framework.Label", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Array<WString> names = WArray({"stale"});
        EXPECT_EQ(SkinUtils::GetSkinNamesForClass(W(c.className), names), static_cast<int32_t>(c.names.size()));
        EXPECT_EQ(Strings(names), c.names);
    }
}

} // namespace SkinUtilsTests
} // namespace QS

// The skin documents' storage: the order of control skin keys, where each document is
// looked for (the resource folder "::" without asking the disk, else the candidates in
// order, never outside the folder), file names and their stems, whole-file reads, the
// listing of a folder, and loaders that leave their outputs alone when they fail.
#include "QSFramework/ControlBase/JsonSkinDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/EmbeddedResources.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinFolderTesting.h"
#include "tests/Support/ScopedSkinSourceFolder.h"

namespace QS {
namespace {

using namespace SkinFolderTesting;
using TestSupport::ScopedSkinSourceFolder;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(JsonSkinDocumentsTest, ControlSkinKeysOrderByClassSkinThenSuffixesOrdinally)
{
    struct Case {
        ControlSkinKey smaller;
        ControlSkinKey larger;
    };
    const Case cases[] = {
        {{QSW("A"), QSW("z"), {}}, {QSW("B"), QSW("a"), {}}},
        // Code units, not letters: every upper-case letter comes before every lower-case one.
        {{QSW("Z"), QSW("a"), {}}, {QSW("a"), QSW("a"), {}}},
        {{QSW("A"), QSW("Main"), {QSW("z")}}, {QSW("A"), QSW("main"), {}}},
        {{QSW("A"), QSW("Main"), {}}, {QSW("A"), QSW("Main"), {QSW("")}}},
        {{QSW("A"), QSW("Main"), {QSW("Dark")}}, {QSW("A"), QSW("Main"), {QSW("Dark"), QSW("Large")}}},
        {{QSW("A"), QSW("Main"), {QSW("Dark"), QSW("Z")}}, {QSW("A"), QSW("Main"), {QSW("Large")}}},
        {{QSW("A"), QSW("Ma"), {QSW("z")}}, {QSW("A"), QSW("Main"), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.smaller.className) + ":" + U(c.smaller.skinName) + " < " + U(c.larger.className) + ":" +
                     U(c.larger.skinName));
        EXPECT_TRUE(c.smaller < c.larger);
        EXPECT_FALSE(c.larger < c.smaller);
        EXPECT_FALSE(c.smaller < c.smaller);
    }
}

TEST(JsonSkinDocumentsTest, ParseIsStrict)
{
    EXPECT_EQ(ParseSkinDocument(Bytes(R"({"name": "x", "skins": []})")).at("name"), "x");
    for (const std::string& text : {std::string(""), std::string("{} // note"), std::string("/* note */ {}"),
                                    std::string("{\"a\": 1,}"), std::string("{} {}")}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseSkinDocument(Bytes(text)), nlohmann::json::parse_error);
    }
}

TEST(JsonSkinDocumentsTest, StemIsTheFileNameWithoutFoldersStreamOrExtension)
{
    struct Case {
        const char* fileName;
        const char* stem;
    };
    const Case cases[] = {
        {"Framework.Skinning.appskin", "Framework.Skinning"},
        {"AppSkins/Dark.appskin", "Dark"},
        {"AppSkins\\Dark.appskin", "Dark"},
        {"My Skin.Dark.appskin", "My Skin.Dark"},
        {"Dark.appskin:stream", "Dark"},
        {"Dark:stream.appskin", "Dark"},
        // A leading dot starts no extension.
        {".appskin", ".appskin"},
        {"Skins/.appskin", ".appskin"},
        {"..appskin", "."},
        {".", "."},
        {"..", ".."},
        {"Plain", "Plain"},
        {"Trailing.", "Trailing"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(U(SkinDocumentStem(W(c.fileName))), c.stem);
    }
}

TEST(JsonSkinDocumentsTest, ResolversTryTheirCandidatesInOrder)
{
    const std::filesystem::path tree = FixtureTree();
    const std::string absoluteDocument = (tree / "Application.dsc").string();
    using Resolver = WString (*)(const WString&, const WString&);
    struct Case {
        Resolver resolve;
        std::string folder;
        const char* name;
        std::string expected;
    };
    const std::string root = tree.string();
    const Case cases[] = {
        // In the root and in "AppSkins": the root's.
        {&ResolveApplicationDocumentPath, root, "Application.dsc", root + "/Application.dsc"},
        {&ResolveApplicationDocumentPath, root + "/", "Application.dsc", root + "/Application.dsc"},
        {&ResolveApplicationDocumentPath, root, "Second.dsc", root + "/AppSkins/Second.dsc"},
        // Any entry counts, a folder too.
        {&ResolveApplicationDocumentPath, root, "SfxTest.Knob", root + "/AppSkins/SfxTest.Knob"},
        {&ResolveApplicationDocumentPath, root, "Shared.appskin", ""},
        {&ResolveAppSkinDocumentPath, root, "Dark.appskin", root + "/AppSkins/Dark.appskin"},
        {&ResolveAppSkinDocumentPath, root, "Shared.appskin", root + "/SharedComponents/Skins/Shared.appskin"},
        {&ResolveAppSkinDocumentPath, root, "Missing.appskin", ""},
        {&ResolveImageDocumentPath, root, "Logo.png", root + "/Images/Logo.png"},
        {&ResolveImageDocumentPath, root, "shared.png", root + "/SharedComponents/Images/shared.png"},
        {&ResolveImageDocumentPath, root, "Images\\B.png", root + "/Images/B.png"},
        {&ResolveImageDocumentPath, root, "logo.png", ""},
        // The resource folder answers untested; only exactly "::" is it.
        {&ResolveApplicationDocumentPath, "::", "Application.dsc", "::Application.dsc"},
        {&ResolveAppSkinDocumentPath, "::", "My Skin.Dark.appskin", "::My Skin.Dark.appskin"},
        {&ResolveImageDocumentPath, "::", "driverComboBox.png", "::driverComboBox.png"},
        {&ResolveApplicationDocumentPath, ":: ", "Application.dsc", ""},
        {&ResolveApplicationDocumentPath, "::/", "Application.dsc", ""},
        // Names that leave the folder are not found, though the file is there.
        {&ResolveApplicationDocumentPath, root + "/AppSkins", "../Application.dsc", ""},
        {&ResolveApplicationDocumentPath, root + "/AppSkins", "..\\Application.dsc", ""},
        {&ResolveApplicationDocumentPath, root, absoluteDocument.c_str(), ""},
        {&ResolveImageDocumentPath, root + "/Images", "../Images/Logo.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " + " + c.name);
        EXPECT_EQ(U(c.resolve(W(c.folder), W(c.name))), c.expected);
    }
}

TEST(JsonSkinDocumentsTest, AnEmptyFolderResolvesAgainstTheCurrentFolder)
{
    ScopedCurrentFolder current(FixtureTree());
    EXPECT_EQ(U(ResolveApplicationDocumentPath(WString(), QSW("Application.dsc"))), "Application.dsc");
    EXPECT_EQ(U(ResolveApplicationDocumentPath(WString(), QSW("Second.dsc"))), "AppSkins/Second.dsc");
}

TEST(JsonSkinDocumentsTest, ReadFileBytesReadsTheWholeFileOrThrows)
{
    TempFolder folder;
    std::string binary("{\r\n\"a\": \"\xC3\xA9\"\r\n}\x00\xFF", 15);
    folder.Write("doc.json", binary);
    folder.Write("empty.json", "");
    std::filesystem::create_directories(folder.Path() / "folder.json");

    EXPECT_EQ(ReadFileBytes(W((folder.Path() / "doc.json").string())), Bytes(binary));
    EXPECT_TRUE(ReadFileBytes(W((folder.Path() / "empty.json").string())).empty());
    for (const char* name : {"missing.json", "folder.json", ""}) {
        SCOPED_TRACE(name);
        try {
            ReadFileBytes(W((folder.Path() / name).string()));
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed to read file");
        }
    }
}

TEST(JsonSkinDocumentsTest, ListingTakesRegularFilesOfTheExactExtension)
{
    TempFolder folder;
    for (const char* name : {"a.png", "B.png", "c.PNG", ".png", "d.png.txt", "e.tar.png", "f"})
        folder.Write(name, "x");
    std::filesystem::create_directories(folder.Path() / "folder.png");
    std::filesystem::create_symlink(folder.Path() / "a.png", folder.Path() / "link.png");
    std::filesystem::create_symlink(folder.Path() / "missing.png", folder.Path() / "dangling.png");

    struct Case {
        const char* extension;
        bool wholeNames;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {".png", true, {"B.png", "a.png", "e.tar.png"}},
        {".png", false, {"B", "a", "e.tar"}},
        {".PNG", true, {"c.PNG"}},
        {".txt", false, {"d.png"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        Array<WString> names = WArray({"before"});
        ListFilesWithExtension(folder.WPath(), W(c.extension), c.wholeNames, names);
        // The listing comes in the folder's own order.
        std::vector<std::string> listed = Strings(names);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.expected);
    }

    Array<WString> names = WArray({"before"});
    ListFilesWithExtension(W((folder.Path() / "missing").string()), QSW(".png"), true, names);
    EXPECT_EQ(names.GetCount(), 0u);
    ListFilesWithExtension(W((folder.Path() / "a.png").string()), QSW(".png"), true, names);
    EXPECT_EQ(names.GetCount(), 0u);
}

// The loaders answer QS_E_FAIL and keep what their caller held for every document they
// cannot have.
TEST(JsonSkinDocumentsTest, FailedLoadsLeaveTheirOutputsAlone)
{
    TempFolder folder;
    folder.Write("Malformed.dsc", "{\"name\": ");
    folder.Write("Empty.dsc", "");
    folder.Write("Malformed.appskin", "[1, 2");
    folder.Write("Bad Bytes.appskin", "{\"suffixes\": [\"\xFF\"]}");
    std::filesystem::create_directories(folder.Path() / "Folder.dsc");

    const RCPtr<LApplicationDescriptor> keptApplication =
        LApplicationDescriptor::Create(QSW("Kept"), RCPtrArray<LAppSkin>());
    for (const char* name : {"Missing.dsc", "Malformed.dsc", "Empty.dsc", "Folder.dsc", "../x/Malformed.dsc"}) {
        SCOPED_TRACE(name);
        RCPtr<LApplicationDescriptor> applicationRCPtr = keptApplication;
        ControlSkinMap controlSkins;
        controlSkins[ControlSkinKey{QSW("Kept"), QSW("Kept"), {}}] = nullptr;
        EXPECT_EQ(LoadApplicationDocument(applicationRCPtr, controlSkins, folder.WPath(), W(name)), QS_E_FAIL);
        EXPECT_EQ(applicationRCPtr.Get(), keptApplication.Get());
        EXPECT_EQ(controlSkins.size(), 1u);
    }
    for (const char* name : {"Missing.appskin", "Malformed.appskin", "Bad Bytes.appskin"}) {
        SCOPED_TRACE(name);
        RCPtr<LAppSkin> skinRCPtr;
        EXPECT_EQ(LoadAppSkinDocument(skinRCPtr, folder.WPath(), W(name)), QS_E_FAIL);
        EXPECT_FALSE(skinRCPtr);
    }
}

TEST(JsonSkinDocumentsTest, SeparateSkinsThatCannotBeHadFailWithoutTouchingTheCache)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    struct Case {
        const char* className;
        const char* skinName;
        std::vector<std::string> suffixes;
    };
    const Case cases[] = {
        {"SfxTest.Knob", "Missing", {}},
        {"SfxTest.Missing", "Main", {}},
        {"SfxTest.Knob", "Blue", {"Dark"}},
        // Found, but not a document.
        {"SfxTest.Knob", "Broken", {"Dark"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + ":" + c.skinName);
        SeparateSkinCache cache;
        RCPtr<LSkinDescriptor> skinRCPtr;
        EXPECT_EQ(LoadSeparateControlSkin(skinRCPtr, W(FixtureTree().string()), W(c.className), W(c.skinName),
                                          WArray(c.suffixes), cache),
                  QS_E_FAIL);
        EXPECT_FALSE(skinRCPtr);
        EXPECT_TRUE(cache.empty());
    }
}

TEST(JsonSkinDocumentsTest, WithoutSourceFolderNoSeparateSkinIsLookedFor)
{
    // The storage folder does not count: separate skins live below the skin source folder.
    SeparateSkinCache cache;
    RCPtr<LSkinDescriptor> skinRCPtr;
    EXPECT_EQ(LoadSeparateControlSkin(skinRCPtr, W(FixtureTree().string()), QSW("SfxTest.Knob"), QSW("Main"),
                                      WArray({"Dark"}), cache),
              QS_E_FAIL);
    EXPECT_TRUE(cache.empty());
}

} // namespace
} // namespace QS

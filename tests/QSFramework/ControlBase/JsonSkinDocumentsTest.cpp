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
namespace JsonSkinDocumentsTests {

using namespace SkinFolderTesting;
using TestSupport::ScopedSkinSourceFolder;

// Copies the string by its own length rather than up to a terminator, so a zero byte in the text
// would be kept like any other.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The order compares the class name first, then the skin name, then the suffixes one by one, and
// an earlier part settles it whatever follows. The third case shows this: "Main" precedes "main"
// because 'M' is 77 and 'm' is 109, although its suffix list is the longer one.
TEST(JsonSkinDocumentsTest, ControlSkinKeysOrderByClassSkinThenSuffixesOrdinally)
{
    struct Case {
        ControlSkinKey smaller;
        ControlSkinKey larger;
    };
    // A list or name that is a prefix of another is the smaller: no suffixes come before one empty
    // suffix, {"Dark"} before {"Dark", "Large"}, and "Ma" before "Main". An empty suffix therefore
    // makes a different key, which matters to code that builds keys from a caller's list.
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
        // The reverse and the self comparison must both be false, otherwise an ordered container
        // could lose keys or hold one twice.
        EXPECT_FALSE(c.larger < c.smaller);
        EXPECT_FALSE(c.smaller < c.smaller);
    }
}

TEST(JsonSkinDocumentsTest, ParseIsStrict)
{
    EXPECT_EQ(ParseSkinDocument(Bytes(R"({"name": "x", "skins": []})")).at("name"), "x");
    // The rejected texts are no document at all, a comment after or before a valid object, a
    // trailing comma, and a second document behind the first. Each must raise the JSON library's
    // own parse_error, so a parser set to skip comments or to stop after the first value would
    // fail here.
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
    // Folders end at either slash, a colon cuts off the rest, and the extension starts at the last
    // dot unless that dot is the first character. For "..appskin" the last dot is the second
    // character, so the stem is "."; "." and ".." are kept whole, and "Trailing." loses only its
    // dot.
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
    // Names a file that does lie inside the folder it is later resolved against. It must still be
    // refused, so absolute names are rejected as such and not by where they lead. The case table
    // stores this string's c_str(), so the string has to outlive the table.
    const std::string absoluteDocument = (tree / "Application.dsc").string();
    using Resolver = WString (*)(const WString&, const WString&);
    struct Case {
        Resolver resolve;
        std::string folder;
        const char* name;
        // An empty string means that the resolver found no candidate.
        std::string expected;
    };
    const std::string root = tree.string();
    // Application documents are looked for in the folder itself and then in "AppSkins"; the other
    // two kinds also fall back to a folder below "SharedComponents". That is why "Shared.appskin"
    // is found as an app skin but not as an application document. A folder that ends in a slash
    // gains no second one, a backslash in a name comes back as a forward slash, and "logo.png"
    // does not match "Logo.png".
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
    // The current folder belongs to the whole process, so relative paths used anywhere while this
    // object lives resolve against the fixture tree.
    ScopedCurrentFolder current(FixtureTree());
    // An empty folder must add no separator: "/Application.dsc" would point at the root of the
    // file system instead of the current folder.
    EXPECT_EQ(U(ResolveApplicationDocumentPath(WString(), QSW("Application.dsc"))), "Application.dsc");
    EXPECT_EQ(U(ResolveApplicationDocumentPath(WString(), QSW("Second.dsc"))), "AppSkins/Second.dsc");
}

TEST(JsonSkinDocumentsTest, ReadFileBytesReadsTheWholeFileOrThrows)
{
    TempFolder folder;
    std::string binary("{\r\n\"a\": \"\xC3\xA9\"\r\n}\x00\xFF", 15);
    folder.Write("doc.json", binary);
    folder.Write("empty.json", "");
    // On Linux a folder can be opened for reading and only the read itself fails, so a reader that
    // checks nothing but the opening would take this for an empty file.
    std::filesystem::create_directories(folder.Path() / "folder.json");

    EXPECT_EQ(ReadFileBytes(W((folder.Path() / "doc.json").string())), Bytes(binary));
    EXPECT_TRUE(ReadFileBytes(W((folder.Path() / "empty.json").string())).empty());
    // Appending "" to a path gives the same path with a trailing slash, so the last case asks for
    // the temporary folder itself and not for an empty path.
    for (const char* name : {"missing.json", "folder.json", ""}) {
        SCOPED_TRACE(name);
        // The message is checked as well as the type, which EXPECT_THROW cannot do. An exception
        // of another type leaves the test body and fails the test.
        try {
            ReadFileBytes(W((folder.Path() / name).string()));
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed to read file");
        }
    }
    // A file past the bound is refused before anything is read (made sparse: it costs
    // no disk).
    const std::filesystem::path huge = folder.Path() / "huge.json";
    // resize_file needs an existing file, so an empty one is created and closed first.
    std::ofstream(huge).close();
    // One byte past the bound is the smallest size that has to be refused.
    std::filesystem::resize_file(huge, kMaxDocumentBytes + 1);
    try {
        ReadFileBytes(W(huge.string()));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "file larger than 64 MiB");
    }
}

TEST(JsonSkinDocumentsTest, ListingTakesRegularFilesOfTheExactExtension)
{
    TempFolder folder;
    // Only the last extension counts, and case matters: "d.png.txt" is a ".txt" file, "e.tar.png"
    // a ".png" file, and "c.PNG" answers only to ".PNG". The file called ".png" has a leading dot
    // and so no extension, which keeps it out of the ".png" listing.
    for (const char* name : {"a.png", "B.png", "c.PNG", ".png", "d.png.txt", "e.tar.png", "f"})
        folder.Write(name, "x");
    std::filesystem::create_directories(folder.Path() / "folder.png");
    // Neither link may be listed, not even this one, which leads to a regular file. A check that
    // follows links would let it in, so the entry itself has to be judged.
    std::filesystem::create_symlink(folder.Path() / "a.png", folder.Path() / "link.png");
    std::filesystem::create_symlink(folder.Path() / "missing.png", folder.Path() / "dangling.png");

    struct Case {
        const char* extension;
        bool wholeNames;
        std::vector<std::string> expected;
    };
    // With wholeNames false only the last extension is removed, so "e.tar.png" gives "e.tar". An
    // empty extension lists nothing, although "f" has none.
    const Case cases[] = {
        {".png", true, {"B.png", "a.png", "e.tar.png"}},
        {".png", false, {"B", "a", "e.tar"}},
        {".PNG", true, {"c.PNG"}},
        {".txt", false, {"d.png"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // The entry already in the array shows that a listing replaces the caller's content
        // instead of adding to it.
        Array<WString> names = WArray({"before"});
        ListFilesWithExtension(folder.WPath(), W(c.extension), c.wholeNames, names);
        // The listing comes in the folder's own order.
        std::vector<std::string> listed = Strings(names);
        // Sorting makes the comparison independent of the folder's order. Upper case sorts first,
        // which is why "B.png" precedes "a.png" in the expected lists.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.expected);
    }

    Array<WString> names = WArray({"before"});
    // A folder that is missing, or a path that is a file as below, raises no exception; the array
    // is emptied, so the caller cannot mistake old names for a result.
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
    // The byte 0xFF never occurs in UTF-8, so this document is well formed except for its encoding
    // and must fail for that alone.
    folder.Write("Bad Bytes.appskin", "{\"suffixes\": [\"\xFF\"]}");
    std::filesystem::create_directories(folder.Path() / "Folder.dsc");

    const RCPtr<LApplicationDescriptor> keptApplication =
        LApplicationDescriptor::Create(QSW("Kept"), RCPtrArray<LAppSkin>());
    for (const char* name : {"Missing.dsc", "Malformed.dsc", "Empty.dsc", "Folder.dsc", "../x/Malformed.dsc"}) {
        SCOPED_TRACE(name);
        // Each round starts from handles filled anew, so a change made by one failing load cannot
        // hide behind the next. Comparing the raw pointers afterwards shows that the handle was
        // neither cleared nor pointed at another object.
        RCPtr<LApplicationDescriptor> applicationRCPtr = keptApplication;
        ControlSkinMap controlSkins;
        // The one entry detects both mistakes a failed load could make: clearing the map would
        // leave 0 entries, and adding skins before the failure would leave more than 1.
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
    // Separate skins are looked for below the skin source folder, so it must be set before the
    // load; without it every case would fail for that reason alone.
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
        // A new cache for each case keeps the results independent of their order.
        SeparateSkinCache cache;
        RCPtr<LSkinDescriptor> skinRCPtr;
        EXPECT_EQ(LoadSeparateControlSkin(skinRCPtr, W(FixtureTree().string()), W(c.className), W(c.skinName),
                                          WArray(c.suffixes), cache),
                  QS_E_FAIL);
        EXPECT_FALSE(skinRCPtr);
        // A failure leaves no entry behind, so a later call looks for the document again instead
        // of repeating the old answer.
        EXPECT_TRUE(cache.empty());
    }
}

TEST(JsonSkinDocumentsTest, WithoutSourceFolderNoSeparateSkinIsLookedFor)
{
    // The storage folder does not count: separate skins live below the skin source folder.
    SeparateSkinCache cache;
    // No source folder is set in this test, though the storage folder passed below is the whole
    // fixture tree. It therefore depends on no other test leaving a source folder set.
    RCPtr<LSkinDescriptor> skinRCPtr;
    EXPECT_EQ(LoadSeparateControlSkin(skinRCPtr, W(FixtureTree().string()), QSW("SfxTest.Knob"), QSW("Main"),
                                      WArray({"Dark"}), cache),
              QS_E_FAIL);
    EXPECT_TRUE(cache.empty());
}

// Documents built into this test program under names of their own.
void RegisterProbeResources()
{
    // The table below points into these strings without copying them, so they are static like the
    // table and stay valid for the rest of the program.
    static const std::string appSkin = R"({"suffixes": ["FromResource"]})";
    static const std::string application = R"({"name": "FromResource", "skins": [{"name": "Only", "suffixes": []}]})";
    // A resource is named after its file in upper case, with blanks and dots turned into
    // underscores: "My Skin.Dark.appskin" becomes "MY_SKIN_DARK_APPSKIN".
    static const Platform::EmbeddedResource table[] = {
        {"MY_SKIN_DARK_APPSKIN", "QSJSON", reinterpret_cast<const uint8_t*>(appSkin.data()), appSkin.size()},
        {"SFX_PROBE_DSC", "QSJSON", reinterpret_cast<const uint8_t*>(application.data()), application.size()},
    };
    // The initialiser of a local static runs once, so calling this function again, as when the
    // tests are repeated in one process, does not register the table twice.
    static const bool registered = (Platform::RegisterEmbeddedResources(table, std::size(table)), true);
    (void)registered;
}

// The handle must not be null, so call this only after a load has been asserted to succeed.
std::vector<std::string> SuffixesOf(const RCPtr<LAppSkin>& skinRCPtr)
{
    return Strings(skinRCPtr->GetSkinName().suffixes);
}

TEST(JsonSkinDocumentsTest, TheResourceFolderReadsResourcesAndNeverTheDisk)
{
    RegisterProbeResources();
    // The current folder holds files that a file lookup of each location would find.
    TempFolder folder;
    // Each file carries a suffix that tells where it came from. This one has the name that plain
    // joining of "::" and the document name gives; the others cover "::" taken as a real folder,
    // the folder named "::" and a blank, and the bare name in the current folder.
    folder.Write("::My Skin.Dark.appskin", R"({"suffixes": ["FromFile"]})");
    folder.Write(":: /My Skin.Dark.appskin", R"({"suffixes": ["FromBlankFolder"]})");
    folder.Write("::/My Skin.Dark.appskin", R"({"suffixes": ["FromFile"]})");
    folder.Write("My Skin.Dark.appskin", R"({"suffixes": ["FromFile"]})");
    folder.Write("::Sfx Probe.dsc", R"({"name": "FromFile"})");
    folder.Write("::Missing.dsc", R"({"name": "FromFile"})");
    ScopedCurrentFolder current(folder.Path());

    RCPtr<LAppSkin> skinRCPtr;
    ASSERT_EQ(LoadAppSkinDocument(skinRCPtr, QSW("::"), QSW("My Skin.Dark.appskin")), QS_S_OK);
    // The document holds only suffixes, so the name comes from the stem of the file name, which
    // ends at the last dot and keeps the first one.
    EXPECT_EQ(U(skinRCPtr->GetSkinName().name), "My Skin.Dark");
    EXPECT_EQ(SuffixesOf(skinRCPtr), (std::vector<std::string>{"FromResource"}));

    // "::" and a blank is a folder like any other, whose files are read as files.
    ASSERT_EQ(LoadAppSkinDocument(skinRCPtr, QSW(":: "), QSW("My Skin.Dark.appskin")), QS_S_OK);
    EXPECT_EQ(SuffixesOf(skinRCPtr), (std::vector<std::string>{"FromBlankFolder"}));

    RCPtr<LApplicationDescriptor> applicationRCPtr;
    ControlSkinMap controlSkins;
    ASSERT_EQ(LoadApplicationDocument(applicationRCPtr, controlSkins, QSW("::"), QSW("Sfx Probe.dsc")), QS_S_OK);
    EXPECT_EQ(U(applicationRCPtr->GetName()), "FromResource");
    // No such resource: the file of that name does not stand in for it.
    const RCPtr<LApplicationDescriptor> loadedRCPtr = applicationRCPtr;
    EXPECT_EQ(LoadApplicationDocument(applicationRCPtr, controlSkins, QSW("::"), QSW("Missing.dsc")), QS_E_FAIL);
    EXPECT_EQ(applicationRCPtr.Get(), loadedRCPtr.Get());
}

TEST(JsonSkinDocumentsTest, DocumentsNamedOutsideTheFolderAreNotRead)
{
    TempFolder folder;
    folder.Write("Outside.appskin", R"({"suffixes": ["Outside"]})");
    folder.Write("Skins/Inside.appskin", R"({"suffixes": ["Inside"]})");
    const WString skins = W((folder.Path() / "Skins").string());
    RCPtr<LAppSkin> skinRCPtr;
    // Loading a document inside the folder first proves that the folder is right, so the failures
    // below come from the names.
    ASSERT_EQ(LoadAppSkinDocument(skinRCPtr, skins, QSW("Inside.appskin")), QS_S_OK);
    // All three names lead to a file that exists and holds a valid document: upwards with either
    // slash, and by its absolute path.
    for (const std::string& name : {std::string("../Outside.appskin"), std::string("..\\Outside.appskin"),
                                     (folder.Path() / "Outside.appskin").string()}) {
        SCOPED_TRACE(name);
        RCPtr<LAppSkin> outsideRCPtr;
        EXPECT_EQ(LoadAppSkinDocument(outsideRCPtr, skins, W(name)), QS_E_FAIL);
        EXPECT_FALSE(outsideRCPtr);
    }
}

TEST(JsonSkinDocumentsTest, ASeparateSkinIsReadOnceAndHandedOutAsCopies)
{
    // The test overwrites a document and deletes a folder, so it works on a copy and leaves the
    // shared fixture tree as it is.
    TreeCopy tree;
    ScopedSkinSourceFolder source(tree.WPath());
    SeparateSkinCache cache;
    RCPtr<LSkinDescriptor> firstRCPtr;
    ASSERT_EQ(LoadSeparateControlSkin(firstRCPtr, tree.WPath(), QSW("SfxTest.Knob"), QSW("Main"), WArray({"Dark"}),
                                      cache),
              QS_S_OK);
    EXPECT_TRUE(firstRCPtr->IsStoredSeparately());
    EXPECT_EQ(U(firstRCPtr->GetSkinName()), "Main");
    EXPECT_EQ(firstRCPtr->GetLookCount(), 2u);
    ASSERT_EQ(cache.size(), 1u);
    // The key holds the class, the skin and the suffixes, the same parts that make up the path
    // "SfxTest.Knob/Main--Dark.skn".
    const ControlSkinKey key{QSW("SfxTest.Knob"), QSW("Main"), {QSW("Dark")}};
    // The first caller receives the very object that the cache keeps, not a copy, so changing it
    // would also change what later calls copy from.
    EXPECT_EQ(cache.at(key).Get(), firstRCPtr.Get());

    // Not read again: a hit gives a copy of what the cache holds, with equal content.
    tree.Write("AppSkins/SfxTest.Knob/Main--Dark.skn", "not JSON");
    RCPtr<LSkinDescriptor> secondRCPtr;
    // The empty suffix is dropped before the lookup: {"", "Dark"} reaches the entry stored under
    // {"Dark"}, and the cache still has one entry afterwards. Since the file is no longer JSON,
    // reading it again would make this load fail.
    ASSERT_EQ(LoadSeparateControlSkin(secondRCPtr, tree.WPath(), QSW("SfxTest.Knob"), QSW("Main"),
                                      WArray({"", "Dark"}), cache),
              QS_S_OK);
    EXPECT_NE(secondRCPtr.Get(), firstRCPtr.Get());
    EXPECT_TRUE(secondRCPtr->IsStoredSeparately());
    EXPECT_EQ(U(secondRCPtr->GetSkinName()), "Main");
    EXPECT_EQ(U(secondRCPtr->GetOwnerName()), U(firstRCPtr->GetOwnerName()));
    ASSERT_EQ(secondRCPtr->GetLookCount(), 2u);
    ASSERT_TRUE((*secondRCPtr->GetLooks())[0]);
    // The copy is not deep: its look refers to the same base object as the original's look does.
    // The empty second look stays empty at its index, so positions in the list are kept.
    EXPECT_EQ((*secondRCPtr->GetLooks())[0]->GetBase().Get(), (*firstRCPtr->GetLooks())[0]->GetBase().Get());
    EXPECT_FALSE((*secondRCPtr->GetLooks())[1]);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.at(key).Get(), firstRCPtr.Get());

    // A document must still be there for the cache to answer.
    std::filesystem::remove_all(tree.Path() / "AppSkins/SfxTest.Knob");
    RCPtr<LSkinDescriptor> thirdRCPtr;
    // The cache still holds the skin here, yet the load fails, so the document's path has to be
    // resolved before the cache may answer.
    EXPECT_EQ(LoadSeparateControlSkin(thirdRCPtr, tree.WPath(), QSW("SfxTest.Knob"), QSW("Main"), WArray({"Dark"}),
                                      cache),
              QS_E_FAIL);
    EXPECT_FALSE(thirdRCPtr);
}

TEST(JsonSkinDocumentsTest, ASeparateSkinThatPlacesItselfFailsInsteadOfReadingWithoutEnd)
{
    const std::string axis =
        R"({"position": {"anchor": 0, "docked": false, "reference": "parent", "relOffset": 0, "absOffset": 0},)"
        R"( "size": {"reference": "parent", "relOffset": 1, "absOffset": 0},)"
        R"( "minSize": {"reference": "self", "relOffset": 0, "absOffset": 0},)"
        R"( "maxSize": {"reference": "self", "relOffset": 0, "absOffset": 0}})";
    // The same axis serves for both placements; the layout only has to be complete enough that a
    // load fails because of the cycle and not because of a missing field.
    const std::string layout = R"({"clip": false, "zOrder": 0, "tabStop": 0, "visible": true, "lOrder": 0, "xPlacement": )" +
                               axis + R"(, "yPlacement": )" + axis + "}";
    // Builds a skin whose only sub-control takes its own skin from another separate document, so
    // loading the one requires loading the other.
    auto placing = [&](const char* className, const char* skinName) {
        return std::string(R"({"lookList": [], "subControls": [{"name": "inner", "class": ")") + className +
               R"(", "skin": ")" + skinName + R"(", "storage": "external", "layout": )" + layout + "}]}";
    };
    TempFolder tree;
    // Self needs itself at once, while Ping needs Pong, which needs Ping again. The second pair
    // shows that comparing a skin with its direct sub-control is not enough to notice the cycle.
    tree.Write("AppSkins/SfxTest.Loop/Self.skn", placing("SfxTest.Loop", "Self"));
    tree.Write("AppSkins/SfxTest.Loop/Ping.skn", placing("SfxTest.Loop", "Pong"));
    tree.Write("AppSkins/SfxTest.Loop/Pong.skn", placing("SfxTest.Loop", "Ping"));
    ScopedSkinSourceFolder source(tree.WPath());
    for (const char* skinName : {"Self", "Ping"}) {
        SCOPED_TRACE(skinName);
        SeparateSkinCache cache;
        RCPtr<LSkinDescriptor> skinRCPtr;
        EXPECT_EQ(LoadSeparateControlSkin(skinRCPtr, tree.WPath(), QSW("SfxTest.Loop"), W(skinName), Array<WString>(),
                                          cache),
                  QS_E_FAIL);
        EXPECT_FALSE(skinRCPtr);
        // Nothing of the cycle may stay cached, including Pong, which is reached only while Ping
        // is being loaded; a half-built skin would otherwise be handed to later callers.
        EXPECT_TRUE(cache.empty());
    }
}

} // namespace JsonSkinDocumentsTests
} // namespace QS

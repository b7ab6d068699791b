// The JSON skin storage: loading the application document (a failure keeps what the
// caller held), the shared look, non-client-list and part documents read once per name
// (an empty answer kept, a failed read not), and the listings and image paths of the
// skin source tree.
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinFolderTesting.h"
#include "tests/Support/ScopedSkinSourceFolder.h"

namespace QS {
namespace JsonSkinStorageBackendTests {

using namespace SkinFolderTesting;
using TestSupport::ScopedSkinSourceFolder;

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(JsonSkinStorageBackendTest, AFailedLoadKeepsTheCallersApplicationAndEmptiesTheControlSkins)
{
    JsonSkinStorageBackend backend;
    backend.SetFolder(W(FixtureTree().string()));
    const RCPtr<LApplicationDescriptor> keptRCPtr = LApplicationDescriptor::Create(QSW("Kept"), RCPtrArray<LAppSkin>());
    RCPtr<LApplicationDescriptor> applicationRCPtr = keptRCPtr;
    EXPECT_EQ(backend.LoadApplication(applicationRCPtr, QSW("Missing.dsc")), QS_E_FAIL);
    EXPECT_EQ(applicationRCPtr.Get(), keptRCPtr.Get());
    EXPECT_TRUE(backend.GetControlSkins().empty());
}

TEST(JsonSkinStorageBackendTest, AFailedLoadAfterAGoodOneKeepsTheLoadedApplication)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    JsonSkinStorageBackend backend;
    backend.SetFolder(W(FixtureTree().string()));
    RCPtr<LApplicationDescriptor> applicationRCPtr;
    ASSERT_EQ(backend.LoadApplication(applicationRCPtr, QSW("Application.dsc")), QS_S_OK);
    // The root's document, not the one in "AppSkins".
    EXPECT_EQ(U(applicationRCPtr->GetName()), "SkinFolderRoot");
    const RCPtr<LApplicationDescriptor> loadedRCPtr = applicationRCPtr;

    for (const char* name : {"Missing.dsc", "../SkinFolders/Application.dsc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(backend.LoadApplication(applicationRCPtr, W(name)), QS_E_FAIL);
        EXPECT_EQ(applicationRCPtr.Get(), loadedRCPtr.Get());
    }
    ASSERT_EQ(backend.LoadApplication(applicationRCPtr, QSW("Second.dsc")), QS_S_OK);
    EXPECT_EQ(U(applicationRCPtr->GetName()), "SkinFolderSecond");
}

TEST(JsonSkinStorageBackendTest, TheControlSkinsOfTheDocumentAreReplacedByEveryLoad)
{
    TempFolder folder;
    folder.Write("WithControls.dsc", R"({"controls": [{"class": "SfxTest.Panel", "skin": "Plain", "lookList": []}],
        "skins": [{"name": "Only", "subControls": [{"name": "panel", "class": "SfxTest.Panel", "skin": "Plain",
        "layout": {"clip": false, "zOrder": 0, "tabStop": 0, "visible": true, "lOrder": 0,
        "xPlacement": {"position": {"anchor": 0, "docked": false, "reference": "parent", "relOffset": 0, "absOffset": 0},
                       "size": {"reference": "parent", "relOffset": 1, "absOffset": 0},
                       "minSize": {"reference": "self", "relOffset": 0, "absOffset": 0},
                       "maxSize": {"reference": "self", "relOffset": 0, "absOffset": 0}},
        "yPlacement": {"position": {"anchor": 0, "docked": false, "reference": "parent", "relOffset": 0, "absOffset": 0},
                       "size": {"reference": "parent", "relOffset": 1, "absOffset": 0},
                       "minSize": {"reference": "self", "relOffset": 0, "absOffset": 0},
                       "maxSize": {"reference": "self", "relOffset": 0, "absOffset": 0}}}}]}]})");
    folder.Write("Plain.dsc", R"({"name": "Plain"})");
    JsonSkinStorageBackend backend;
    backend.SetFolder(folder.WPath());
    RCPtr<LApplicationDescriptor> applicationRCPtr;
    ASSERT_EQ(backend.LoadApplication(applicationRCPtr, QSW("WithControls.dsc")), QS_S_OK);
    EXPECT_EQ(backend.GetControlSkins().size(), 1u);
    ASSERT_EQ(backend.LoadApplication(applicationRCPtr, QSW("Plain.dsc")), QS_S_OK);
    EXPECT_TRUE(backend.GetControlSkins().empty());
    ASSERT_EQ(backend.LoadApplication(applicationRCPtr, QSW("WithControls.dsc")), QS_S_OK);
    EXPECT_EQ(backend.LoadApplication(applicationRCPtr, QSW("Missing.dsc")), QS_E_FAIL);
    EXPECT_TRUE(backend.GetControlSkins().empty());
}

// What can be seen: a skin folder on disk, set as the skin source, is what the factory
// loads: the skins its application document names by their own documents, the control
// skins stored separately, and the shared components and images beside them.
TEST(JsonSkinStorageBackendTest, TheFactoryLoadsASkinFolderFromTheSkinSource)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    const RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    ASSERT_EQ(factoryRCPtr->LoadSkins(QSW("::"), 9), QS_S_OK);
    EXPECT_EQ(factoryRCPtr->GetBackendKind(), LControlFactory::kJsonBackend);
    const RCPtr<LApplicationDescriptor>& applicationRCPtr = factoryRCPtr->GetApplicationDescriptor();
    ASSERT_TRUE(applicationRCPtr);
    EXPECT_EQ(U(applicationRCPtr->GetName()), "SkinFolderRoot");

    // "Missing" has no document and is left out.
    const RCPtrArray<LAppSkin>& skins = applicationRCPtr->GetSkins();
    ASSERT_EQ(skins.GetCount(), 2u);
    EXPECT_EQ(U(skins[0]->GetSkinName().name), "Dark");
    EXPECT_EQ(U(skins[1]->GetSkinName().name), "Shared");
    EXPECT_EQ(Strings(skins[1]->GetSkinName().suffixes), (std::vector<std::string>{"Shared"}));

    // Both knobs of the dark skin take the control skin stored for the dark suffix; the
    // document was read once, so the second knob holds a copy of the first's.
    const RCPtrArray<LControlDescriptor>& controls = skins[0]->GetDescriptors();
    ASSERT_EQ(controls.GetCount(), 2u);
    const RCPtr<LSkinDescriptor>& knobRCPtr = controls[0]->GetControlSkin();
    const RCPtr<LSkinDescriptor>& otherKnobRCPtr = controls[1]->GetControlSkin();
    ASSERT_TRUE(knobRCPtr);
    ASSERT_TRUE(otherKnobRCPtr);
    EXPECT_TRUE(knobRCPtr->IsStoredSeparately());
    EXPECT_TRUE(otherKnobRCPtr->IsStoredSeparately());
    EXPECT_NE(knobRCPtr.Get(), otherKnobRCPtr.Get());
    ASSERT_EQ(knobRCPtr->GetLookCount(), 2u);
    ASSERT_TRUE((*knobRCPtr->GetLooks())[0]);
    EXPECT_EQ(U((*knobRCPtr->GetLooks())[0]->GetBase()->GetName()), "sfxKnobLookDark");

    const RCPtr<LLookDescriptorBase> lookRCPtr = factoryRCPtr->LoadSharedLook(QSW("sfxFramed"));
    ASSERT_TRUE(lookRCPtr);
    EXPECT_EQ(factoryRCPtr->LoadSharedNonClientList(QSW("sfxFrame")).Get(), lookRCPtr->GetNonClientList().Get());
    Array<WString> names;
    factoryRCPtr->GetImageFileNames(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"B.png", "Logo.png", "a.png", "shared.png"}));
    WString path;
    factoryRCPtr->GetImagePath(path, QSW("shared.png"));
    EXPECT_EQ(U(path), (FixtureTree() / "SharedComponents/Images/shared.png").string());
}

TEST(JsonSkinStorageBackendTest, SharedComponentsLoadOnceAndAreNamedAfterTheirFiles)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    JsonSkinStorageBackend backend;

    const RCPtr<LLookDescriptorBase> lookRCPtr = backend.LoadSharedLook(QSW("sfxFramed"));
    ASSERT_TRUE(lookRCPtr);
    // The file names the look; the document's own "name" does not count.
    EXPECT_EQ(U(lookRCPtr->GetName()), "sfxFramed");
    EXPECT_EQ(backend.LoadSharedLook(QSW("sfxFramed")).Get(), lookRCPtr.Get());

    // The look's load filled the other caches with what it names.
    const RCPtr<LNonClientList> frameRCPtr = backend.LoadSharedNonClientList(QSW("sfxFrame"));
    ASSERT_TRUE(frameRCPtr);
    EXPECT_EQ(lookRCPtr->GetNonClientList().Get(), frameRCPtr.Get());
    const RCPtr<LVisualPartDescriptor> partRCPtr = backend.LoadSharedPart(QSW("sfxFill"));
    ASSERT_TRUE(partRCPtr);
    EXPECT_EQ(U(partRCPtr->GetName()), "sfxFill");
    EXPECT_EQ(backend.LoadSharedPart(QSW("sfxFill")).Get(), partRCPtr.Get());

    // Names are exact.
    EXPECT_FALSE(backend.LoadSharedPart(QSW("SFXFILL")));
}

TEST(JsonSkinStorageBackendTest, DocumentsThatCannotBeReadAreTriedAgain)
{
    TreeCopy tree;
    ScopedSkinSourceFolder source(tree.WPath());
    JsonSkinStorageBackend backend;
    const std::string validPart =
        R"({"width": 2, "height": 2, "resize": "center", "colorizer": {"type": "solid", "color": "#00FF00FF"}})";

    // No document yet.
    EXPECT_FALSE(backend.LoadSharedPart(QSW("sfxLater")));
    tree.Write("SharedComponents/Parts/sfxLater.vpt", validPart);
    EXPECT_TRUE(backend.LoadSharedPart(QSW("sfxLater")));

    // A value of the wrong type, then mended.
    EXPECT_FALSE(backend.LoadSharedPart(QSW("sfxWrongType")));
    tree.Write("SharedComponents/Parts/sfxWrongType.vpt", validPart);
    EXPECT_TRUE(backend.LoadSharedPart(QSW("sfxWrongType")));

    // Not JSON, then mended.
    EXPECT_FALSE(backend.LoadSharedLook(QSW("sfxMalformed")));
    tree.Write("SharedComponents/Looks/sfxMalformed.lkd",
               R"({"clientPart": {"name": "sfxFill", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}})");
    EXPECT_TRUE(backend.LoadSharedLook(QSW("sfxMalformed")));

    // A name that climbs out of its folder is not read, though the file is there.
    EXPECT_FALSE(backend.LoadSharedPart(QSW("../Parts/sfxFill")));
}

TEST(JsonSkinStorageBackendTest, AnEmptyAnswerIsKeptOnceItsDocumentWasRead)
{
    TreeCopy tree;
    ScopedSkinSourceFolder source(tree.WPath());
    JsonSkinStorageBackend backend;

    // The look names a frame without a document: no look, and that stays the answer
    // after the frame's document appears.
    EXPECT_FALSE(backend.LoadSharedLook(QSW("sfxLostFrame")));
    tree.Write("SharedComponents/NonClientLists/sfxLaterFrame.ncl",
               R"({"parts": [{"name": "sfxEdge", "offsetTop": 0, "height": 1}]})");
    EXPECT_FALSE(backend.LoadSharedLook(QSW("sfxLostFrame")));
    EXPECT_TRUE(backend.LoadSharedNonClientList(QSW("sfxLaterFrame")));
    // Another backend starts with empty caches and reads the documents as they are now.
    EXPECT_TRUE(JsonSkinStorageBackend().LoadSharedLook(QSW("sfxLostFrame")));

    // A document changed after its first load is not read again.
    const RCPtr<LVisualPartDescriptor> partRCPtr = backend.LoadSharedPart(QSW("sfxEdge"));
    ASSERT_TRUE(partRCPtr);
    tree.Write("SharedComponents/Parts/sfxEdge.vpt", "not JSON");
    EXPECT_EQ(backend.LoadSharedPart(QSW("sfxEdge")).Get(), partRCPtr.Get());
    EXPECT_FALSE(JsonSkinStorageBackend().LoadSharedPart(QSW("sfxEdge")));
}

TEST(JsonSkinStorageBackendTest, ListingsOfTheSourceTree)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    JsonSkinStorageBackend backend;
    Array<WString> names = WArray({"before"});

    // One ordinal set of both image folders: Logo.png once, upper case first; no
    // Upper.PNG, no folder Folder.png, no file that is all extension.
    backend.GetImageNames(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"B.png", "Logo.png", "a.png", "shared.png"}));

    backend.GetSharedLookNames(names);
    EXPECT_EQ(Sorted(Strings(names)), (std::vector<std::string>{"sfxFramed", "sfxLostFrame", "sfxMalformed"}));
    backend.GetSharedNonClientListNames(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"sfxFrame"}));
    backend.GetSharedPartNames(names);
    EXPECT_EQ(Sorted(Strings(names)), (std::vector<std::string>{"sfxEdge", "sfxFill", "sfxWrongType"}));

    // A tree without the shared folders lists nothing.
    TempFolder bare;
    ScopedSkinSourceFolder bareSource(bare.WPath());
    backend.GetSharedLookNames(names);
    EXPECT_EQ(names.GetCount(), 0u);
    backend.GetImageNames(names);
    EXPECT_EQ(names.GetCount(), 0u);
}

TEST(JsonSkinStorageBackendTest, ImagePathsLookInTheApplicationsFolderFirst)
{
    ScopedSkinSourceFolder source(W(FixtureTree().string()));
    JsonSkinStorageBackend backend;
    const std::string root = FixtureTree().string();
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"Logo.png", root + "/Images/Logo.png"},
        {"shared.png", root + "/SharedComponents/Images/shared.png"},
        // Any entry counts, whatever its extension.
        {"Upper.PNG", root + "/Images/Upper.PNG"},
        {"Folder.png", root + "/Images/Folder.png"},
        {"Folder.png\\inside.png.txt", root + "/Images/Folder.png/inside.png.txt"},
        {"missing.png", ""},
        {"../Images/Logo.png", ""},
        {"../../SkinFolders/Images/Logo.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WString path(QSW("before"));
        backend.GetImagePath(path, W(c.name));
        EXPECT_EQ(U(path), c.expected);
    }
}

TEST(JsonSkinStorageBackendTest, WithoutSourceFolderTheSourceTreeIsEmpty)
{
    // The tree lies below the current folder, where the bare parts of the paths would
    // find it if they were asked for.
    ScopedCurrentFolder current(FixtureTree());
    JsonSkinStorageBackend backend;
    backend.SetFolder(W(FixtureTree().string()));
    EXPECT_FALSE(backend.LoadSharedLook(QSW("sfxFramed")));
    EXPECT_FALSE(backend.LoadSharedNonClientList(QSW("sfxFrame")));
    EXPECT_FALSE(backend.LoadSharedPart(QSW("sfxFill")));
    Array<WString> names = WArray({"before"});
    backend.GetImageNames(names);
    EXPECT_EQ(names.GetCount(), 0u);
    names = WArray({"before"});
    backend.GetSharedPartNames(names);
    EXPECT_EQ(names.GetCount(), 0u);
    WString path(QSW("before"));
    backend.GetImagePath(path, QSW("Logo.png"));
    EXPECT_EQ(U(path), "");
}

} // namespace JsonSkinStorageBackendTests
} // namespace QS

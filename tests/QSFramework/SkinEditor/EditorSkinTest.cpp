/*
 * Checks how the editor's own skin is found among an application's skins and how dialogs are made
 * from its descriptors. The first group builds small applications in memory, compares the skin
 * that GetSkinEditorSkin returns with the expected one, and reads the memory window system's
 * records for owner, style, visibility and window count. The second group loads, saves and reloads
 * the document that holds the editor's skin. Where a test opens a window, the window is closed,
 * the test drops its references to dialog and window, pumps the messages and calls Finish, in that
 * order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinWriter.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/SkinEditor/AddEditAppSkinDlg.h"
#include "QSFramework/SkinEditor/AddEditControlDlg.h"
#include "QSFramework/SkinEditor/AddEditCreateParamEntryDlg.h"
#include "QSFramework/SkinEditor/AddEditStringTableEntryDlg.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/EditLookListDlg.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/DescriptorCompare.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/SkinBuilder.h"

namespace EditorSkinTests {

using namespace QS;
using TestSupport::EditorKit;

// The name by which the document tests look up the editor's skin. They pass it without suffixes,
// so they ask for the plain skin and not for a variant of it.
const WString kSkinning(QSW("Framework.Skinning"));

// Gives nullptr for an empty pointer and for a root window without window services alike. The &&
// stops at an empty pointer, so GetWindowServices is not called through it.
Platform::WindowHandle HandleOf(const RCPtr<LRootWindow>& rootRCPtr)
{
    return rootRCPtr && rootRCPtr->GetWindowServices() != nullptr ? rootRCPtr->GetWindowServices()->GetWindowHandle()
                                                                  : nullptr;
}

// One skin to add behind "Main". Pointers are kept and no text, so the names have to outlive the
// spec; the tests pass string literals, which do.
struct SkinSpec {
    const WChar* name;
    std::vector<const WChar*> suffixes;
};

// An application whose first skin, "Main", holds the main window's panel (and, when
// given, a dialog descriptor of that name), followed by empty skins as listed.
RCPtr<LApplicationDescriptor> Application(const std::vector<SkinSpec>& extraSkins, const WChar* dialogInMain = nullptr)
{
    RCPtrArray<LControlDescriptor> topLevel;
    topLevel.Add(TestSupport::ControlSpec(QSW("Framework.Panel"), QSW("main"))
                     .Layout(TestSupport::FixedLayout(0, 0, 320, 200))
                     .Build());
    if (dialogInMain != nullptr)
        topLevel.Add(TestSupport::ControlSpec(QSW("Framework.Dialog"), dialogInMain)
                         .Layout(TestSupport::FixedLayout(0, 0, 200, 120))
                         .Build());
    RCPtrArray<LAppSkin> skins;
    skins.Add(LAppSkin::Create(AppSkinName(WString(QSW("Main"))), nullptr, nullptr, topLevel));
    // The skins keep the order of the list, so extraSkins[i] ends up at index i + 1 of the
    // application. The expected indices in the tests count on that.
    for (const SkinSpec& spec : extraSkins) {
        Array<WString> suffixes;
        for (const WChar* suffix : spec.suffixes)
            suffixes.Add(WString(suffix));
        skins.Add(LAppSkin::Create(AppSkinName(WString(spec.name), suffixes), nullptr, nullptr,
                                   RCPtrArray<LControlDescriptor>()));
    }
    return LApplicationDescriptor::Create(WString(QSW("Probe")), skins);
}

TEST(SkinEditorSkin, IsTheLastSkinOfThatNameWithoutSuffixes)
{
    struct Case {
        const char* name;
        std::vector<SkinSpec> skins; // after "Main"
        int32_t expected;            // index among all skins; -1 for none
    };
    // Index 0 is "Main", so a single editor skin sits at 1. "Framework.Skinning" and
    // "framework.skinning" both match, and the later one, at 2, wins. A suffixed skin is passed
    // over: alone it gives -1, and behind a plain one at 1 the answer stays 1 and does not move on
    // to 2.
    const Case cases[] = {
        {"one editor skin", {{QSW("Framework.Skinning"), {}}}, 1},
        {"the later of two, either case", {{QSW("Framework.Skinning"), {}}, {QSW("framework.skinning"), {}}}, 2},
        {"a suffix makes it another skin", {{QSW("Framework.Skinning"), {QSW("Dark")}}}, -1},
        {"the plain one before a suffixed one",
         {{QSW("Framework.Skinning"), {}}, {QSW("Framework.Skinning"), {QSW("Dark")}}},
         1},
        {"none", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LApplicationDescriptor> applicationRCPtr = Application(c.skins);
        // With false the kit leaves the application as it was built. If it added an editor skin,
        // the cases that expect none would find one.
        EditorKit kit(applicationRCPtr, false);
        const RCPtr<LAppSkin>& foundRCPtr = GetSkinEditorSkin();
        if (c.expected < 0)
            EXPECT_FALSE(foundRCPtr);
        else
            EXPECT_EQ(foundRCPtr.Get(), applicationRCPtr->GetSkins()[static_cast<uint32_t>(c.expected)].Get());
        // The comparison above needs the application, so the test's own reference is dropped after
        // it, and before the kit finishes.
        applicationRCPtr = nullptr;
        kit.Finish();
    }
}

// The empty first answer matters as much as the second one: if "none" were remembered, the skin at
// index 1 of the later descriptor would be missed.
TEST(SkinEditorSkin, FollowsTheFactorysCurrentDescriptor)
{
    EditorKit kit(Application({}), false);
    EXPECT_FALSE(GetSkinEditorSkin());
    // A descriptor set later is looked at on the next call: nothing of the first is kept.
    RCPtr<LApplicationDescriptor> laterRCPtr = Application({{QSW("Framework.Skinning"), {}}});
    kit.Factory()->SetApplicationDescriptor(laterRCPtr);
    EXPECT_EQ(GetSkinEditorSkin().Get(), laterRCPtr->GetSkins()[1].Get());
    laterRCPtr = nullptr;
    kit.Finish();
}

// Neither application has an editor skin, so the descriptor name is looked for in the current
// skin. The first one lacks it there too and the creation throws; the second one has it and a
// dialog opens. Each kit lives in its own scope, so the first is gone before the second is made.
TEST(SkinEditorSkin, WithoutItTheCurrentSkinIsSearchedElseTheRuntimeError)
{
    {
        EditorKit kit(Application({}), false);
        RCPtr<LRootWindow> windowRCPtr;
        try {
            CreateModalEditorDialog<LAppEditDlg>(windowRCPtr, WString(QSW("dialogAppSkinEditor")));
            ADD_FAILURE() << "no runtime error";
        } catch (const RuntimeErrorException& error) {
            // A search by rfind from position 0 can match at index 0 alone, so the result is 0
            // exactly when the message begins with this text. What follows the prefix is left
            // open.
            EXPECT_EQ(std::string(error.what()).rfind("Runtime Error : Null Pointer : Control descriptor is null", 0),
                      0u)
                << error.what();
        }
        // The failed creation must leave nothing behind: the out parameter is still empty, and the
        // two counts are those of the main window.
        EXPECT_FALSE(windowRCPtr);
        EXPECT_EQ(kit.App().GetRootWindowCount(), 1);
        EXPECT_EQ(kit.System().Windows().size(), 1u);
        kit.Finish();
    }
    {
        // The application's current skin happens to hold a descriptor of that name.
        EditorKit kit(Application({}, QSW("dialogAppSkinEditor")), false);
        RCPtr<LRootWindow> windowRCPtr;
        // LDialog is the class to ask for, because this descriptor was built as a plain
        // "Framework.Dialog" and not as the editor's own dialog class.
        RCPtr<LDialog> dialogRCPtr = CreateModelessEditorDialog<LDialog>(windowRCPtr, WString(QSW("dialogAppSkinEditor")));
        ASSERT_TRUE(dialogRCPtr);
        EXPECT_TRUE(dialogRCPtr->GetDescriptor()->GetClassName().Equals(QSW("Framework.Dialog")));
        CloseEditorWindow(windowRCPtr);
        dialogRCPtr = nullptr;
        windowRCPtr = nullptr;
        kit.Pump();
        kit.Finish();
    }
}

TEST(SkinEditorSkin, ModelessWindowIsTopLevelShownAndRaised)
{
    EditorKit kit;
    const Platform::WindowHandle main = HandleOf(kit.MainRootWindow());
    RCPtr<LRootWindow> windowRCPtr;
    RCPtr<LAppEditDlg> dialogRCPtr =
        CreateModelessEditorDialog<LAppEditDlg>(windowRCPtr, WString(QSW("dialogAppSkinEditor")));
    ASSERT_TRUE(dialogRCPtr);
    const Platform::WindowHandle handle = HandleOf(windowRCPtr);
    // The record is read while the window is open. After the close the handle is looked up again,
    // and the old pointer is not used any more.
    const TestSupport::MemoryWindowSystem::WindowInfo* info = kit.System().Find(handle);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->owner, nullptr);
    EXPECT_TRUE(info->visible);
    EXPECT_EQ(kit.System().GetActiveWindow(), handle);
    // Each style bit is masked out by itself: a result other than 0 demands the bit, 0 forbids it.
    // A modeless editor window has a minimize box but no maximize box, while the modal one in the
    // next test has neither.
    EXPECT_NE(info->style & Platform::kStyleSystemMenu, 0u);
    EXPECT_NE(info->style & Platform::kStyleMinimizeBox, 0u);
    EXPECT_EQ(info->style & Platform::kStyleMaximizeBox, 0u);
    EXPECT_NE(main, handle);
    // The creator returned at once: no loop ran, the window lives on beside the main one.
    EXPECT_EQ(kit.ModalCount(), 0);
    EXPECT_EQ(kit.App().GetRootWindowCount(), 2);

    CloseEditorWindow(windowRCPtr);
    dialogRCPtr = nullptr;
    windowRCPtr = nullptr;
    kit.Pump();
    EXPECT_EQ(kit.System().Find(handle), nullptr);
    EXPECT_EQ(kit.App().GetRootWindowCount(), 1);
    kit.Finish();
}

TEST(SkinEditorSkin, ModalWindowIsOwnedHiddenUntilRunAndGoneAfter)
{
    EditorKit kit;
    const Platform::WindowHandle main = HandleOf(kit.MainRootWindow());
    RCPtr<LRootWindow> windowRCPtr;
    RCPtr<LRenameSkinDlg> dialogRCPtr =
        CreateModalEditorDialog<LRenameSkinDlg>(windowRCPtr, WString(QSW("dialogRenameSkin")));
    ASSERT_TRUE(dialogRCPtr);
    const Platform::WindowHandle handle = HandleOf(windowRCPtr);
    const TestSupport::MemoryWindowSystem::WindowInfo* info = kit.System().Find(handle);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->owner, main);
    // Creation by itself does not show a modal window; it becomes visible when RunModal runs the
    // loop, which the script below observes.
    EXPECT_FALSE(info->visible);
    EXPECT_NE(info->style & Platform::kStyleSystemMenu, 0u);
    EXPECT_EQ(info->style & (Platform::kStyleMinimizeBox | Platform::kStyleMaximizeBox), 0u);

    // Both flags start as false and are set from inside the loop, so a script that did not run
    // fails the test just as a wrong state does.
    bool shownInLoop = false;
    bool ownerDisabled = false;
    // The script has to be registered before RunModal, since that call comes back after the dialog
    // has ended. It writes to locals of the test by reference, and they outlive the call.
    kit.ExpectModal(u"dialogRenameSkin", [&](LDialog& dialog, EditorKit& k) {
        const auto* running = k.System().Find(handle);
        shownInLoop = running != nullptr && running->visible;
        ownerDisabled = !k.System().IsEnabled(main);
        k.Click(k.Find(dialog, u"buttonCancel"));
    });
    EXPECT_EQ(dialogRCPtr->RunModal(), LDialog::kResultCancel);
    EXPECT_TRUE(shownInLoop);
    EXPECT_TRUE(ownerDisabled);
    // The window is already gone when RunModal returns, so no CloseEditorWindow is needed here.
    // The root windows are counted later, after the test has dropped its references and pumped.
    EXPECT_EQ(kit.System().Find(handle), nullptr);
    EXPECT_TRUE(kit.System().IsEnabled(main));

    dialogRCPtr = nullptr;
    windowRCPtr = nullptr;
    kit.Pump();
    EXPECT_EQ(kit.App().GetRootWindowCount(), 1);
    kit.Finish();
}

// Each call asks for a class other than the one its descriptor makes: "dialogAddEditSkin" makes an
// LAddEditAppSkinDlg and "dialogAppSkinEditor" an LAppEditDlg. Unlike a missing descriptor, which
// throws, the wrong class gives an empty dialog and an empty window pointer.
TEST(SkinEditorSkin, TopControlOfAnotherClassGivesNoDialog)
{
    EditorKit kit;
    RCPtr<LRootWindow> windowRCPtr;
    EXPECT_FALSE(CreateModalEditorDialog<LRenameSkinDlg>(windowRCPtr, WString(QSW("dialogAddEditSkin"))));
    EXPECT_FALSE(windowRCPtr);
    EXPECT_FALSE(CreateModelessEditorDialog<LControlEditDlg>(windowRCPtr, WString(QSW("dialogAppSkinEditor"))));
    EXPECT_FALSE(windowRCPtr);
    kit.Pump();
    // Nothing is left behind: neither window nor root window.
    EXPECT_EQ(kit.App().GetRootWindowCount(), 1);
    EXPECT_EQ(kit.System().Windows().size(), 1u);
    kit.Finish();
}

TEST(EditorSkinDocument, EveryDialogIsMadeByItsClassWithItsButtons)
{
    struct Case {
        const WChar* descriptor;
        const WChar* className;
        std::function<bool(LControl*)> isOfClass;
    };
    // One row for each descriptor of the editor's skin. The count check below ties the table to
    // the document, so a dialog added there needs a row here and a new number in
    // LoadsBesideThePanelsApplication, which expects 9.
    const Case cases[] = {
        {QSW("dialogAppSkinEditor"), QSW("Framework.Skinning.DialogAppSkinEditor"),
         [](LControl* c) { return dynamic_cast<LAppEditDlg*>(c) != nullptr; }},
        {QSW("dialogControlEditor"), QSW("Framework.Skinning.ControlEditorDialog"),
         [](LControl* c) { return dynamic_cast<LControlEditDlg*>(c) != nullptr; }},
        {QSW("dialogAddEditStringTableEntry"), QSW("Framework.Skinning.DialogAddEditStringTableEntry"),
         [](LControl* c) { return dynamic_cast<LAddEditStringTableEntryDlg*>(c) != nullptr; }},
        {QSW("dialogAddEditCreateParam"), QSW("Framework.Skinning.DialogAddEditCreateParam"),
         [](LControl* c) { return dynamic_cast<LAddEditCreateParamEntryDlg*>(c) != nullptr; }},
        {QSW("dialogAddEditChildControl"), QSW("Framework.Skinning.DialogAddEditChildControl"),
         [](LControl* c) { return dynamic_cast<LAddEditControlDlg*>(c) != nullptr; }},
        {QSW("dialogAddEditSkin"), QSW("Framework.Skinning.DialogAddEditSkin"),
         [](LControl* c) { return dynamic_cast<LAddEditAppSkinDlg*>(c) != nullptr; }},
        {QSW("dialogEditLookList"), QSW("Framework.Skinning.DialogEditLookList"),
         [](LControl* c) { return dynamic_cast<LEditLookListDlg*>(c) != nullptr; }},
        {QSW("dialogRenameSkin"), QSW("Framework.Skinning.DialogRenameSkin"),
         [](LControl* c) { return dynamic_cast<LRenameSkinDlg*>(c) != nullptr; }},
        // Standard controls only: the chooser adds no class to the registrations.
        {QSW("dialogFileChooser"), QSW("Framework.Dialog"),
         [](LControl* c) { return typeid(*c) == typeid(LDialog); }},
    };
    EditorKit kit;
    const RCPtr<LAppSkin>& skinRCPtr = GetSkinEditorSkin();
    ASSERT_TRUE(skinRCPtr);
    EXPECT_EQ(skinRCPtr->GetSkinName().suffixes.GetCount(), 0u);
    EXPECT_EQ(skinRCPtr->GetDescriptors().GetCount(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(WString(c.descriptor).ToUtf8().GetString());
        RCPtr<LRootWindow> windowRCPtr;
        // Asking for the base class LDialog lets one loop open all the rows; the row's own
        // function then checks the precise class.
        RCPtr<LDialog> dialogRCPtr = CreateModalEditorDialog<LDialog>(windowRCPtr, WString(c.descriptor));
        ASSERT_TRUE(dialogRCPtr);
        EXPECT_TRUE(dialogRCPtr->GetDescriptor()->GetClassName().Equals(c.className));
        // The editor's classes are tested by dynamic_cast. For the chooser that would prove
        // nothing, as any of these dialogs is an LDialog, so its row compares the typeid and
        // rejects a derived class.
        EXPECT_TRUE(c.isOfClass(dialogRCPtr.Get()));
        // The dialog's own string table gives the window its title.
        EXPECT_FALSE(dialogRCPtr->GetLabelText().IsEmpty());
        for (const char16_t* button : {u"buttonOK", u"buttonCancel"})
            EXPECT_TRUE(kit.FindAs<LButton>(RCPtr<LControl>(dialogRCPtr), button));
        CloseEditorWindow(windowRCPtr);
        dialogRCPtr = nullptr;
        windowRCPtr = nullptr;
        kit.Pump();
    }
    kit.Finish();
}

// The process id in the name keeps test runs at the same time apart. Whatever an earlier process
// with the same id left there is removed first, so the folder starts empty. The caller removes it
// when done.
std::filesystem::path TempFolder(const char* name)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("editor-skin-" + std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

WString Wide(const std::filesystem::path& path)
{
    return WString(path.u16string().c_str());
}

TEST(EditorSkinDocument, LoadsBesideThePanelsApplication)
{
    // The panel's document read from the program's resources: the reader appends the
    // editor's document as the application's last skin.
    {
        // The inner scope ends the life of the loaded application and its control skins. The
        // registry check after it needs that, because it expects that nothing of the load is still
        // registered.
        RCPtr<LApplicationDescriptor> panelRCPtr;
        ControlSkinMap controlSkins;
        ASSERT_EQ(LoadApplicationDocument(panelRCPtr, controlSkins, WString(QSW("::")), WString(QSW("Application.dsc"))),
                  QS_S_OK);
        const RCPtrArray<LAppSkin>& skins = panelRCPtr->GetSkins();
        // At least two, because the editor's skin must stand beside a skin of the application. It
        // also keeps the unsigned GetCount() - 1 from wrapping round at 0.
        ASSERT_GE(skins.GetCount(), 2u);
        EXPECT_TRUE(skins[skins.GetCount() - 1]->GetSkinName().name.Equals(kSkinning));
        // The lookup by name has to give the very object at the end of the list, not just a skin
        // of an equal name.
        EXPECT_EQ(panelRCPtr->FindAppSkin(AppSkinName(kSkinning)).Get(), skins[skins.GetCount() - 1].Get());
        EXPECT_EQ(skins[skins.GetCount() - 1]->GetDescriptors().GetCount(), 9u);
    }
    EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
}

TEST(EditorSkinDocument, LoadsBesideTheTestApplication)
{
    EditorKit kit;
    const RCPtrArray<LAppSkin>& skins = kit.Factory()->GetApplicationDescriptor()->GetSkins();
    // The kit's default application has "Main" at 0, a skin with one suffix at 1 and the editor's
    // skin at 2.
    ASSERT_EQ(skins.GetCount(), 3u);
    EXPECT_TRUE(skins[0]->GetSkinName().name.Equals(QSW("Main")));
    EXPECT_EQ(skins[1]->GetSkinName().suffixes.GetCount(), 1u);
    EXPECT_EQ(GetSkinEditorSkin().Get(), skins[2].Get());
    // The application under edit's own windows still come from its current skin.
    EXPECT_TRUE(kit.MainRootWindow()->GetRootControl()->GetName().Equals(QSW("main")));
    kit.Finish();
}

TEST(EditorSkinDocument, SavedWithTheApplicationLoadsAgainToAnEqualSkin)
{
    EditorKit kit;
    const std::filesystem::path folder = TempFolder("saved");
    const RCPtr<LApplicationDescriptor>& applicationRCPtr = kit.Factory()->GetApplicationDescriptor();
    ASSERT_EQ(SaveApplicationDocument(applicationRCPtr, Wide(folder), WString(QSW("Application.dsc")), true), QS_S_OK);
    // The editor's skin goes to a document of its own.
    EXPECT_TRUE(std::filesystem::exists(folder / "SharedComponents" / "Skins" / "Framework.Skinning.appskin"));
    {
        // The second load happens while the kit still holds the first one. The scope releases it
        // before the folder is removed and the kit finishes.
        RCPtr<LApplicationDescriptor> reloadedRCPtr;
        ControlSkinMap controlSkins;
        ASSERT_EQ(LoadApplicationDocument(reloadedRCPtr, controlSkins, Wide(folder), WString(QSW("Application.dsc"))),
                  QS_S_OK);
        const RCPtr<LAppSkin>& reloadedSkinRCPtr = reloadedRCPtr->FindAppSkin(AppSkinName(kSkinning));
        // A fatal check, since the pointer is dereferenced in the comparison below. That
        // comparison gives an empty text for equal skins.
        ASSERT_TRUE(reloadedSkinRCPtr);
        // Compared by value: while the first load lives, the second one's named looks and
        // colorizers cannot take the same names, so the objects differ.
        EXPECT_EQ(TestSupport::DescriptorDifference(*GetSkinEditorSkin(), *reloadedSkinRCPtr), "");
        EXPECT_EQ(reloadedSkinRCPtr->GetSkinName().suffixes.GetCount(), 0u);
    }
    std::filesystem::remove_all(folder);
    kit.Finish();
}

} // namespace EditorSkinTests

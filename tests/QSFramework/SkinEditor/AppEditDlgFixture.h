#pragma once
// The application editor opened in the editor kit's test application, for the tests of
// its commands. The kit loads the editor test skin (skins "Main" and "Main--Wide",
// current skin 0) unless a test starts it first with an application of its own.
//
//   class AppEditDlgExportTest : public AppEditDlgFixture {};
//   TEST_F(AppEditDlgExportTest, ...)
//   {
//       StartKit(MyDescriptor());          // optional, before Open
//       ASSERT_TRUE(Open());
//       ChooseFromMenuBar(u"File", u"Export Skin Files");
//       EXPECT_EQ(Title(), u"Edit Application: EditorTest");
//   }
//
// TearDown closes the control edit dialogs and lets the kit finish: the editor's window
// goes with the application, without its closing question.
//
// Threading: the test's thread only.
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"

class AppEditDlgFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!mKit)
            return;
        QS::CloseAllControlEditDialogs();
        mKit->Pump();
        editor = nullptr;
        mKit->Finish();
    }

    // The kit on this application instead of the editor test skin; once, before Kit or
    // Open.
    void StartKit(const QS::RCPtr<QS::LApplicationDescriptor>& applicationRCPtr, bool appendEditorSkin = true)
    {
        ASSERT_FALSE(mKit) << "the kit is running already";
        mKit = std::make_unique<TestSupport::EditorKit>(applicationRCPtr, appendEditorSkin);
    }

    TestSupport::EditorKit& Kit()
    {
        if (!mKit)
            mKit = std::make_unique<TestSupport::EditorKit>();
        return *mKit;
    }

    // Opens (or raises) the editor, as the application's request does, and runs what it
    // queued. Also kept in `editor`.
    QS::RCPtr<QS::LAppEditDlg> Open()
    {
        Kit();
        editor = QS::OpenAppEditDialog();
        mKit->Pump();
        return editor;
    }

    // The editor's control at a path of names ('/' between them).
    template <class T>
    QS::RCPtr<T> Child(std::u16string_view path)
    {
        return Kit().FindAs<T>(QS::RCPtr<QS::LControl>(editor.Get()), path);
    }

    QS::IWindowOSServices* Services() const
    {
        const QS::RCPtr<QS::LRootWindow> windowRCPtr = editor ? editor->GetRootWindow() : nullptr;
        return windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
    }

    // The editor window's title.
    std::u16string Title()
    {
        QS::IWindowOSServices* services = Services();
        return services != nullptr ? Kit().System().GetTitle(services->GetWindowHandle()) : std::u16string();
    }

    // Clicks the menu bar's entry of that label and activates its item of that text.
    void ChooseFromMenuBar(std::u16string_view entry, std::u16string_view item)
    {
        const QS::RCPtr<QS::LMainMenu> barRCPtr = Child<QS::LMainMenu>(u"mainMenu");
        ASSERT_TRUE(barRCPtr);
        for (uint32_t i = 0; i < barRCPtr->GetEntryCount(); ++i) {
            const QS::RCPtr<QS::LComboMenu> titleRCPtr = barRCPtr->GetEntry(i);
            const QS::WString& label = titleRCPtr->GetLabelText();
            if (std::u16string(label.GetString(), static_cast<size_t>(label.GetLength())) != entry)
                continue;
            Kit().Click(titleRCPtr);
            const QS::RCPtr<QS::LPopupMenu> popupRCPtr = titleRCPtr->GetPopupMenuChild();
            ASSERT_TRUE(popupRCPtr && popupRCPtr->IsVisible(true));
            ASSERT_GE(popupRCPtr->FindItemByText(QS::WString(std::u16string(item).c_str()), true), 0) << "no such item";
            Kit().ChooseMenuItem(item);
            return;
        }
        ADD_FAILURE() << "the menu bar has no such entry";
    }

    // A menu item's activation (the menu and the item's index) with that id, sent to the
    // editor window's distributor as the window's menus send it.
    void SendMenuCommand(const QS::WChar* id, const QS::RCPtr<QS::LMenuDescriptor>& menuRCPtr, int32_t index)
    {
        const QS::RCPtr<QS::LRootWindow> windowRCPtr = editor ? editor->GetRootWindow() : nullptr;
        ASSERT_TRUE(windowRCPtr);
        windowRCPtr->Distribute(QS::LNotification::Create(
            id, QS::RCPtr<QS::LRefCountedObject>(QS::LMenuActivationParam::Create(menuRCPtr, index).Get())));
        Kit().Pump();
    }

    QS::RCPtr<QS::LAppEditDlg> editor;

private:
    std::unique_ptr<TestSupport::EditorKit> mKit;
};

#pragma once
// One property panel of the skin editor in a window of its own, with the children the
// editor's dialogs give it: the window's top control, a plain panel named as the test
// says, holds one child of the panel's class whose children come from that class's
// control skin in the editor's skin document (the program's resource). A recorder
// listens to the panel's own NID_VALUE_CHANGE; the test calls the panel's setters and
// getters as a dialog would and acts through the kit.
//
//   TestSupport::EditorKit kit;
//   TestSupport::EditorPanelHost host(kit, u"Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel",
//                                     TestSupport::PanelClass<QS::LFontSelectionPanel>());
//   ASSERT_EQ(host.InitializeResult(), QS::QS_S_OK);
//   host.Panel<QS::LFontSelectionPanel>()->SetFont(...);
//   kit.Click(host.Find(u"buttonOverrideFontStyle"));
//   EXPECT_EQ(host.ValueChanges(), 1);
//
// For the rule on missing children, Options::removedChild takes one child out of a
// private copy of the document before the panel is made: a path of names from the panel
// ("inheritsFromPanel/buttonFromParent" goes through the control skin of the sub-panel).
//
// The host reads the document again for itself, so its window and descriptors go with
// it: destroy it (or Close it) before the kit finishes.
//
// Threading: the test's thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ObjectBase/Result.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/NotificationRecorder.h"

namespace TestSupport {

// What the host's probe saw Initialize answer; kInitializeNotRun until it runs.
inline constexpr QS::Result kInitializeNotRun = 0x12345;

namespace EditorPanelHostDetail {
QS::Result& LastInitializeResult();

// The panel's class with Initialize's answer kept for the host.
template <class Panel>
class InitializeProbe : public Panel {
public:
    using Panel::Panel;
    QS::Result Initialize() override
    {
        const QS::Result result = Panel::Initialize();
        LastInitializeResult() = result;
        return result;
    }
};
} // namespace EditorPanelHostDetail

// Names the panel's C++ class for the host's constructor.
template <class Panel>
struct PanelClass {};

// Outside the host's class, so that its defaults can serve a default argument there.
struct EditorPanelHostOptions {
    // The window's top control: the panel's parent, a plain panel or, for the panels
    // that live in the editor's dialogs, "Framework.Dialog".
    std::u16string topName = u"panelHost";
    std::u16string hostClass = u"Framework.Panel";
    std::u16string panelName = u"panel";
    // The skin name under which the panel's control skin is kept in the document.
    std::u16string skinName = u"Skinning.Panel";
    // A path of child names from the panel, taken out before the panel is made;
    // empty for none. A failure when the document has no such child.
    std::u16string removedChild;
    // The panel's own string table, as the descriptor that places it in a dialog gives
    // it (English texts by id): a control skin has none.
    std::vector<std::pair<std::u16string, std::u16string>> panelTexts;
};

class EditorPanelHost {
public:
    using Options = EditorPanelHostOptions;

    template <class Panel>
    EditorPanelHost(EditorKit& kit, std::u16string_view className, PanelClass<Panel>, Options options = Options())
        : EditorPanelHost(kit, className, &QS::LControl::Create<EditorPanelHostDetail::InitializeProbe<Panel>>,
                          std::move(options))
    {
    }
    ~EditorPanelHost();
    EditorPanelHost(const EditorPanelHost&) = delete;
    EditorPanelHost& operator=(const EditorPanelHost&) = delete;

    // The panel as made; null when it could not be made.
    const QS::RCPtr<QS::LControl>& PanelControl() const { return mPanelRCPtr; }
    template <class T>
    QS::RCPtr<T> Panel() const
    {
        return QS::RCPtr<T>(dynamic_cast<T*>(mPanelRCPtr.Get()));
    }
    // The panel's child at a path of names (see EditorKit::Find); null and a failure
    // when missing.
    QS::RCPtr<QS::LControl> Find(std::u16string_view path);
    template <class T>
    QS::RCPtr<T> FindAs(std::u16string_view path)
    {
        return mKit.FindAs<T>(mPanelRCPtr, path);
    }

    // What the panel's Initialize answered; kInitializeNotRun when it did not run.
    QS::Result InitializeResult() const { return mInitializeResult; }

    // NID_VALUE_CHANGE from the panel since it was made or since the last clear.
    int32_t ValueChanges() const;
    void ClearValueChanges();
    NotificationRecorder& Recorder() { return *mRecorderRCPtr; }

    const QS::RCPtr<QS::LRootWindow>& Window() const { return mWindowRCPtr; }
    // Ends the window and lets go of the panel and the host's descriptors; once only.
    void Close();

private:
    EditorPanelHost(EditorKit& kit, std::u16string_view className, QS::LControlFactory::CreateFunction create,
                    Options options);

    EditorKit& mKit;
    QS::RCPtr<QS::LAppSkin> mSkinRCPtr;
    QS::RCPtr<QS::LRootWindow> mWindowRCPtr;
    QS::RCPtr<QS::LControl> mPanelRCPtr;
    NotificationRecorderRCPtr mRecorderRCPtr;
    QS::Result mInitializeResult = kInitializeNotRun;
};

} // namespace TestSupport

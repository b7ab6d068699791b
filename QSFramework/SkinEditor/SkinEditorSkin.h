#pragma once
// The skin editor's own skin and its windows. Every editor dialog is a top-level control
// descriptor of the application skin "Framework.Skinning" (no suffixes) that the running
// application's descriptor carries beside its own skins; a descriptor without it has no
// editor. Modeless dialogs get a top-level window with a system menu and a minimise box,
// shown and raised at once; modal ones an owned window with a system menu, which the
// caller sets up, runs, reads back only on OK and releases.
//
//   RCPtr<LRootWindow> windowRCPtr;
//   RCPtr<LRenameSkinDlg> dialogRCPtr =
//       CreateModalEditorDialog<LRenameSkinDlg>(windowRCPtr, WString(QSW("dialogRenameSkin")));
//   if (dialogRCPtr) {
//       dialogRCPtr->SetupSimpleRename(...);
//       if (dialogRCPtr->RunModal() == LDialog::kResultOK) ...   // read back
//   }
//   windowRCPtr = nullptr;
//
// Without the editor's skin the descriptor name is looked up in the current skin, and
// failing that the window creation raises the "Control descriptor is null" runtime error.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Application/ApplicationBaseHelpers.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// Top level, system menu, minimise box, no maximise box.
inline constexpr uint32_t kEditorModelessWindowFlags = kRootWindowTopLevel | kRootWindowSystemMenu | kRootWindowMinimizeBox;
// Owned, system menu only.
inline constexpr uint32_t kEditorModalWindowFlags = kRootWindowSystemMenu;

// The last skin of the control factory's current application descriptor named
// "Framework.Skinning" (ignoring case) without suffixes; the shared null reference when
// there is none (or no factory or descriptor).
const RCPtr<LAppSkin>& GetSkinEditorSkin();

// A window for the editor's descriptor of that name with the window flags; its root
// window's top control is the control made from the descriptor. The application's
// answer (QS_E_FAIL without an application or window); the runtime error as above.
Result CreateEditorWindow(RCPtr<LRootWindow>& out, const WString& descriptorName, uint32_t flags);
// The modeless form: made, shown and brought to the top.
Result CreateModelessEditorWindow(RCPtr<LRootWindow>& out, const WString& descriptorName);
// The modal form: made and left hidden for the caller's set-up and run.
Result CreateModalEditorWindow(RCPtr<LRootWindow>& out, const WString& descriptorName);

// Ends a window made here that the caller will not use; its OS window goes at the next
// idle step.
void CloseEditorWindow(const RCPtr<LRootWindow>& window);

namespace SkinEditorDetail {
// The window's top control as T; null, the window closed and `window` cleared, when it
// is of another class (or there is none).
template <class T>
RCPtr<T> TakeDialog(RCPtr<LRootWindow>& window)
{
    RCPtr<T> dialogRCPtr;
    if (window)
        dialogRCPtr = RCPtr<T>::Downcast(window->GetRootControl());
    if (!dialogRCPtr && window) {
        CloseEditorWindow(window);
        window = nullptr;
    }
    return dialogRCPtr;
}
} // namespace SkinEditorDetail

// The dialog of a new modeless editor window; null when the window's top control is not
// a T (the window then goes again).
template <class T>
RCPtr<T> CreateModelessEditorDialog(RCPtr<LRootWindow>& window, const WString& descriptorName)
{
    if (CreateModelessEditorWindow(window, descriptorName) < 0)
        window = nullptr;
    return SkinEditorDetail::TakeDialog<T>(window);
}

// The dialog of a new modal editor window, not run yet; null as above.
template <class T>
RCPtr<T> CreateModalEditorDialog(RCPtr<LRootWindow>& window, const WString& descriptorName)
{
    if (CreateModalEditorWindow(window, descriptorName) < 0)
        window = nullptr;
    return SkinEditorDetail::TakeDialog<T>(window);
}

} // namespace QS

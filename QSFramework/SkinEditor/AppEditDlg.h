#pragma once
// The skin editor's application dialog: the root control of the editor's window. The
// application asks it before exiting, as closing it may need the user's word about
// unsaved changes. The editor's panels build on this type.
//
//   if (!editorRCPtr->CloseEditor())
//       return false;   // the user kept the editor open
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LAppEditDlg : public LDialog {
public:
    LAppEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppEditDlg() override;

    // Ends the dialog as cancelled, which closes its window unless a closing listener
    // refuses. False when refused.
    bool CloseEditor();
};

// The open application editor; null when none.
RCPtr<LAppEditDlg> FindOpenAppEditDialog();

// Writes the open application editor's skin files. QS_E_FAIL when no editor is open;
// the editor's export itself is not built yet (QS_E_NOTIMPL).
Result ExportOpenAppEditor();

// The application editor: the open one, or a new window made from the application
// factory's "AppEditDlg" descriptor. Null when neither exists.
RCPtr<LAppEditDlg> OpenAppEditDialog();

} // namespace QS

#pragma once
// Asks the user for a file to open or a name to save under, and remembers where: each
// successful choice moves the folder the object's next dialog starts in to the folder
// of that choice; a cancelled dialog or a refused name leaves it where it was.
//
//   RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(documentsFolder));
//   if (dialogRCPtr->ShowSave(WString(QSW("Spreadsheet (*.xml)|*.xml")), WString(QSW("xml")),
//                             WString(QSW("Export Strings")), -1) == QS_S_OK)
//       Export(dialogRCPtr->GetPath());
//
// The filter is pairs of display text and ';'-separated patterns, every part separated
// from the next by '|'. The list ends at its first empty part, so a text without a
// pattern after it ("All files") is the last entry and has no patterns.
//
// The dialog is the platform's file dialog, owned by the application's active root
// window; where the platform has none, the framework's own chooser.
//
// Threading: the user-interface thread only; the dialog runs modally on it.
#include <cstdint>
#include <memory>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LFileDialog : public LRefCountedObject {
public:
    explicit LFileDialog(const WString& startFolder);
    ~LFileDialog() override;

    // QS_S_OK when the user chose an existing file (with multiple selection, one or
    // more in one folder); QS_E_FAIL when the dialog was cancelled or failed.
    Result ShowOpen(const WString& filter, const WString& defaultExtension, const WString& title,
                    bool multipleSelection);
    // Proposes "Untitled". QS_S_OK when a name was chosen and accepted; QS_E_FAIL when
    // the dialog was cancelled or failed, or the chosen file name (without its folder)
    // is longer than a positive maximum, which an error box tells the user first;
    // QS_E_INVALIDARG, with nothing shown, for a maximum of 0. A negative maximum is no
    // limit.
    Result ShowSave(const WString& filter, const WString& defaultExtension, const WString& title,
                    int32_t maximumNameLength);

    // The chosen path of the last dialog; after a multiple selection of several files,
    // their folder. Empty after a cancelled open, "Untitled" after a cancelled save.
    WString GetPath() const;
    // The full path of every file of the last multiple selection, in the order chosen;
    // empty after any other dialog.
    const StringArrayT<WChar, char>& GetSelectedPaths() const;

private:
    struct Record;
    std::unique_ptr<Record> mRecord;
};

} // namespace QS

/*
 * Fills in built-in texts first, lets the string table replace each one it has, and shows the
 * result in an error box, so a missing table or key still gives a readable message.
 */
#include "QSFramework/Application/StartupErrorBox.h"

#include <string>

#include "Platform/WindowSystem.h"
#include "QSFramework/ControlBase/StringTable.h"

namespace QS {

void GetStartupErrorTexts(const ConstRCPtr<LStringTable>& tableRCPtr, WString& text, WString& caption)
{
    text = WString(kStartupErrorText);
    caption = WString(kStartupErrorCaption);
    if (!tableRCPtr)
        return;
    // A key the table lacks leaves its text as it was.
    tableRCPtr->GetString(QSW("STARTUP_ERROR"), text);
    tableRCPtr->GetString(QSW("STARTUP_ERROR_CAPTION"), caption);
}

int32_t ShowStartupErrorBox(const ConstRCPtr<LStringTable>& tableRCPtr)
{
    WString text;
    WString caption;
    GetStartupErrorTexts(tableRCPtr, text, caption);
    // The lengths are passed along, so the strings are not measured by their terminating NUL.
    return Platform::GetWindowSystem().MessageBox(
        nullptr, std::u16string(text.GetString(), static_cast<size_t>(text.GetLength())),
        std::u16string(caption.GetString(), static_cast<size_t>(caption.GetLength())), Platform::kBoxIconError);
}

} // namespace QS

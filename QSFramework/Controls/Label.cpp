/*
 * Lets a control that shows text change that text along with its look and offer the whole text as
 * its tooltip. SelectLook switches the look through LControl first and turns to the string table
 * only when that succeeds, so a refused index leaves the text alone. The tooltip is worked out at
 * each query and so follows the text that was set last.
 */
#include "QSFramework/Controls/Label.h"

#include <span>

#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

const WChar* const kLookTextPrefix = QSW("LABEL.LOOK.");

} // namespace

LLabel::LLabel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LLabel::~LLabel() = default;

Result LLabel::SelectLook(uint32_t index)
{
    const Result result = LControl::SelectLook(index);
    if (Failed(result))
        return result;
    const RCPtr<LStringTable>& tableRCPtr = GetStringTable();
    if (!tableRCPtr)
        return result;
    RCPtr<LControl> holdRCPtr(this);
    Array<LStringTable::IdAndText> entries;
    tableRCPtr->GetStringsWithPrefix(kLookTextPrefix, entries);
    // The suffix starts after this many characters: in LABEL.LOOK.12 the first 11 are skipped and
    // 12 is parsed as the look's index.
    const int32_t prefixLength = WString(kLookTextPrefix).GetLength();
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        const WString& key = entries[i].first;
        const std::span<const WChar> suffix(key.GetString() + prefixLength,
                                            static_cast<size_t>(key.GetLength() - prefixLength));
        // Compared wide, so a negative suffix never meets a large index.
        if (static_cast<int64_t>(Text::ParseInt32(suffix)) == static_cast<int64_t>(index))
            SetText(entries[i].second);
    }
    return result;
}

int32_t LLabel::OnInitialized()
{
    SetFocusable(true);
    return 0;
}

Result LLabel::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    const Result result = LControl::ApplyDescriptor(descriptorRCPtr);
    if (IsInitialized())
        SetFocusable(true);
    return result;
}

WString LLabel::GetToolTipText() const
{
    // Measuring lays the look's text out on first use, which the const query allows.
    if (const_cast<LLabel*>(this)->IsLabelTextClipped())
        return GetLabelText();
    return LControl::GetToolTipText();
}

} // namespace QS

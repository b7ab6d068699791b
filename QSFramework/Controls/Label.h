#pragma once
// A line of static text drawn with the control's looks. It never takes the keyboard
// focus, shows its full text as its tooltip when the text does not fit, and can change
// its text with its look: selecting look i applies the string-table text of the key
// "LABEL.LOOK.<i>" when there is one.
//
//   "LABEL" "Off", "LABEL.LOOK.1" "On"    // SelectLook(1) shows look 1 with "On"
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LLabel : public LControl {
public:
    LLabel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LLabel() override;

    // Shows the look alone, then applies, in key order, every "LABEL.LOOK." text whose
    // suffix reads as the index (leading decimal digits; none reads as 0), so the last of
    // several for one index wins. The look's answer: QS_E_INVALIDARG, with the text
    // untouched, for an index without a look.
    Result SelectLook(uint32_t index) override;
    // Out of the tab order and never focusable, whatever the layout's tab stop. 0.
    int32_t OnInitialized() override;
    // A skin change takes the focusability from the layout again; the label refuses it
    // once more.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    // The label's text while it is clipped, else the tooltip text.
    WString GetToolTipText() const override;
};

} // namespace QS

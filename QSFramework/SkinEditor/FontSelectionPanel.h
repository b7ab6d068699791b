#pragma once
// The skin editor's panel for one font descriptor: face name, style, size (absolute, or a
// factor of the inherited size) and the two text overflows. Each property is either set,
// its override button on and its editor enabled, or inherited, the editor disabled and
// showing what would be inherited. Name, style and size inherit from the parent's font or
// from the application's default font, as the from-parent / from-application pair
// chooses; the overflows always show the application font's, "Clip" where it sets none.
//
//   panelRCPtr->SetFont(fontRCPtr, applicationFontRCPtr, parentFontRCPtr, inheritsFromParent);
//   ...   // NID_VALUE_CHANGE from the panel after each user edit
//   RCPtr<LFontDescriptor> editedRCPtr;
//   bool inherits = false;
//   panelRCPtr->GetFont(editedRCPtr, inherits);
//
// GetFont gives back every property that the user has not touched since SetFont exactly
// as SetFont had it: the host reads the panel after any edit, and the editors can show
// some values only approximately (a size outside the entry's range, a face that the list
// lacks, a style of no item).
//
// A layout that lacks one of the fourteen children, or holds one of another class, makes
// Initialize answer QS_E_FAIL; the panel then touches no child, and GetFont gives back
// what SetFont was given.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LButton;
class LComboBox;
class LNumericUpDown;

class LFontSelectionPanel : public LPanel {
public:
    LFontSelectionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LFontSelectionPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children, fills the lists, sets the size entry's range (-10 to 96, two
    // decimals, steps of 0.5) and listens to the children. The base's negative answer;
    // QS_E_FAIL for a missing child or a runtime error on the way.
    Result Initialize() override;

    // Shows the font; the application font fills the inherited record (unless empty),
    // the parent font too when inheritsFromParent (an empty one leaves the record as it
    // was). Sends nothing. 0.
    Result SetFont(const RCPtr<LFontDescriptor>& fontRCPtr, const RCPtr<LFontDescriptor>& applicationFontRCPtr,
                   const RCPtr<LFontDescriptor>& parentFontRCPtr, bool inheritsFromParent);
    // A new descriptor of the shown font and whether the from-parent button is on. 0.
    Result GetFont(RCPtr<LFontDescriptor>& fontRCPtr, bool& inheritsFromParent) const;

    // The built-in family list, in its order, without the families not installed.
    static void GetFontFamilyNames(StringArrayT<WChar, char>& names);
    // Appends the overflow names of the axis (0 horizontal, 1 vertical) in value order;
    // QS_E_FAIL, nothing appended, for another axis.
    static Result GetTextOverflowNames(int32_t axis, StringArrayT<WChar, char>& names);

    // The handler of every listened-to child's change. 1.
    NHRESULT OnValueChangeNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr);

private:
    // The font properties as the touch marks count them; size and its relative flag go
    // together, as one override governs both.
    enum Property : uint32_t { kName = 1, kStyle = 2, kSize = 4, kXOverflow = 8, kYOverflow = 16 };

    struct InheritedRecord {
        WString name;
        float size = 0.0f;
        int32_t style = 0;
    };

    bool IsComplete() const;
    const InheritedRecord& InheritedSource() const;
    // Selects the name by exact text; a name of no item is shown as the box's text.
    void SelectName(const WString& name);
    // The panel's own writes to an editor; outside SetFont the editor's change is told
    // like any other.
    void PutSize(double size);
    void SelectIndex(LComboBox& combo, int32_t index);
    uint32_t PropertyOf(const LNotificationDistributor* source) const;

    RCPtr<LNotificationHandler<LFontSelectionPanel>> mHandlerRCPtr;
    RCPtr<LButton> mOverrideNameRCPtr;
    RCPtr<LButton> mOverrideStyleRCPtr;
    RCPtr<LButton> mOverrideSizeRCPtr;
    RCPtr<LButton> mFromParentRCPtr;
    RCPtr<LButton> mFromAppRCPtr;
    RCPtr<LButton> mIsRelativeRCPtr;
    RCPtr<LComboBox> mFontComboRCPtr;
    RCPtr<LComboBox> mStyleComboRCPtr;
    RCPtr<LNumericUpDown> mSizeRCPtr;
    InheritedRecord mApplicationFont;
    int32_t mApplicationXOverflow = 0;
    int32_t mApplicationYOverflow = 0;
    InheritedRecord mParentFont;
    bool mUpdating = false;
    RCPtr<LButton> mOverrideXOverflowRCPtr;
    RCPtr<LButton> mOverrideYOverflowRCPtr;
    RCPtr<LComboBox> mXOverflowComboRCPtr;
    RCPtr<LComboBox> mYOverflowComboRCPtr;
    RCPtr<LFontDescriptor> mParentFontRCPtr;

    // What SetFont was given, and the properties the user has changed since.
    RCPtr<LFontDescriptor> mGivenFontRCPtr;
    bool mGivenInheritsFromParent = false;
    uint32_t mTouched = 0;
};

} // namespace QS

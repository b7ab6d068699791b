#pragma once
// The skin editor's colour picker: one colour shown three ways at once, kept in step: a
// combo box of the 141 named colours with swatches (its face shows the current colour),
// a text box of eight hexadecimal digits AARRGGBB, and four entries R, G, B and A of 0 to
// 255. A user edit in any of them is told to the owner as NID_VALUE_CHANGE without
// payload from the panel; the owner then reads the colour back.
//
//   selectorRCPtr->SetColor(Color(1.0f, 0.0f, 0.0f, 1.0f));   // sends nothing
//   ... NID_VALUE_CHANGE from the panel ...
//   Color color;
//   selectorRCPtr->GetColor(color);
//
// Channels go into the entries and come back out rounded half away from zero, so every
// 8-bit channel survives being shown and read back, and a colour the user did not touch
// reads back as it packs. The named colours' swatches are painted once per process and
// shared by every panel; the last panel to go empties the shared list.
//
// A layout that lacks a child, or holds one of another class, is not supported:
// Initialize answers QS_E_FAIL and SetColor and GetColor then do nothing.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Utilities/Graphics/Color.h"

namespace QS {

class LCheckedComboBox;
class LNumericUpDown;
class LTextBox;

class LColorizerColorSelectorPanel : public LPanel {
public:
    // One row of the named colours: the name and the packed 0xAARRGGBB value.
    struct NamedColor {
        const WChar* name;
        uint32_t argb;
    };
    static constexpr uint32_t kNamedColorCount = 141;
    // The named colours in list order.
    static const NamedColor kNamedColors[kNamedColorCount];

    LColorizerColorSelectorPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    // Empties the shared list when no one else holds it any more.
    ~LColorizerColorSelectorPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The panel's (a failure of it is answered at once), then the children bound, the
    // shared list built or reused and given to the combo box, the entries set up and
    // opaque black shown. QS_E_FAIL for a missing child or a runtime error on the way.
    Result Initialize() override;

    // The colour of the four entries, each rounded to a whole step. QS_S_OK; QS_E_FAIL,
    // the colour untouched, when the layout lacked a child.
    Result GetColor(Color& color) const;
    // Shows the colour in every child; sends nothing.
    void SetColor(const Color& color);

    // The one handler of the children's edits: the combo box's pick, an entry's change
    // or a validated hexadecimal text becomes the colour, shown and told. 1.
    NHRESULT OnColorControlChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);

    // The process's shared list of swatches (empty until a panel builds it).
    static const RCPtr<ItemObjectArray>& GetSharedNamedColorList();

private:
    bool IsComplete() const;
    // Paints the 141 swatches at the icon size into the shared list; all or nothing.
    void BuildSharedList(int32_t iconWidth, int32_t iconHeight);
    // The swatch size for a colour of no row: the face's client size, else the icon
    // size of the list.
    IntPoint GetFaceSwatchSize() const;
    // The colour that the typed text gives when applied onto the current colour; false
    // for a text that is no 2, 6 or 8 hexadecimal digits (after an optional "0x").
    bool ParseHexText(const WString& text, Color& color) const;

    // Declared in reverse of the order in which the destructor releases them.
    RCPtr<LNotificationHandler<LColorizerColorSelectorPanel>> mSelectorHandlerRCPtr;
    RCPtr<LCheckedComboBox> mComboBoxRCPtr;
    RCPtr<LTextBox> mHexTextBoxRCPtr;
    RCPtr<LControl> mHexPanelRCPtr;
    RCPtr<LControl> mRgbPanelRCPtr;
    RCPtr<LNumericUpDown> mRedRCPtr;
    RCPtr<LNumericUpDown> mGreenRCPtr;
    RCPtr<LNumericUpDown> mBlueRCPtr;
    RCPtr<LNumericUpDown> mAlphaRCPtr;
    // The shared list while this panel's combo box shows it.
    RCPtr<ItemObjectArray> mNamedColorsRCPtr;
    bool mUpdating = false;
};

} // namespace QS

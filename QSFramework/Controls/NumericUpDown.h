#pragma once
// A number entry made of three skin children: a "textBox" that shows and edits the
// number and two buttons, "buttonUp" and "buttonDown", that step it while held. The
// number is the control's own value in its value range, so the range, the taper and
// SetValue work as for every control. The text box takes only the characters a number
// of the configured form can hold, and every edit is checked, clamped into the range
// and written back in the chosen decimal places when the text box validates; every
// value change reaches the owner as a validation (NID_TEXTBOX_VALIDATING, then
// NID_TEXTBOX_VALIDATED).
//
//   upDownRCPtr->SetValueRange(-10.0, 10.0, 0);
//   upDownRCPtr->SetDecimalPlaces(2);        // "1.50"
//
// A skin without the children keeps the value and the range and ignores the missing
// parts.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Panel.h"

namespace QS {

class LButton;
class LTextBox;

class LNumericUpDown : public LPanel {
public:
    LNumericUpDown(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LNumericUpDown() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The text read as a number sets the value (clamped). 0; a text that is not a
    // number changes nothing.
    Result SetText(const WString& text) override;
    // Shows the value and validates the text box, so the owner hears of the change.
    void OnValueChanged() override;
    // QS_E_FAIL when the minimum is above the maximum, QS_E_INVALIDARG for a bad taper;
    // else stored with the filter and the text following. The value stays.
    Result SetValueRange(double minValue, double maxValue, int32_t taper) override;
    // Up and Down, without modifiers, click the buttons; the rest to the panel.
    Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // Binds the children, turns the buttons' repeat on and registers the handlers.
    Result Initialize() override;
    // The panel's, then "DECIMAL_PLACES", "INCREMENT" and the range read as one.
    Result ReadCreateParams() override;
    // The control takes the focus, its buttons do not. 0.
    int32_t OnInitialized() override;

    // Ignored when negative; the filter and the text follow.
    void SetDecimalPlaces(int32_t decimalPlaces);
    int32_t GetDecimalPlaces() const { return mDecimalPlaces; }
    // What one repeat of a button adds or takes away, in range units.
    void SetIncrement(double increment) { mIncrement = increment; }
    double GetIncrement() const { return mIncrement; }
    // The value in range units with the decimal places, whatever the locale.
    WString FormatValue() const;
    // Once created: the formatted value into the text box, its answer; before: 1.
    Result ShowValue();
    // Digits, "." with decimal places, "-" below 0; written once created.
    void UpdateCharacterFilter();

    const RCPtr<LTextBox>& GetTextBox() const { return mTextBoxRCPtr; }
    const RCPtr<LButton>& GetUpButton() const { return mUpButtonRCPtr; }
    const RCPtr<LButton>& GetDownButton() const { return mDownButtonRCPtr; }

protected:
    // The check of an edit; 1.
    NHRESULT OnTextValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // Passed on to the owner; 1.
    NHRESULT OnTextValidated(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);
    // Notes a change of the text that did not come from showing the value; 1.
    NHRESULT OnTextChanged(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    // One step up or down, clamped; 1.
    NHRESULT OnButtonAutoRepeat(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);

    // Declared in reverse of the order in which the destructor releases them: the handler
    // table first, then the children.
    RCPtr<LButton> mDownButtonRCPtr;
    RCPtr<LButton> mUpButtonRCPtr;
    RCPtr<LTextBox> mTextBoxRCPtr;
    RCPtr<LNotificationHandler<LNumericUpDown>> mNumericUpDownHandlerRCPtr;
    double mIncrement = 1.0;
    int32_t mDecimalPlaces = 0;
    // The text shows the value rounded to the decimal places. While the value is the one
    // the owner gave, that text reads back as the value itself, so a field nobody touched
    // (focused, left, Enter pressed) hands back what it was given; a typed edit or a step
    // takes the value from the text.
    bool mValueIsGiven = true;
    // Set while a typed edit or a step changes the value.
    bool mUserChanging = false;
    // The text changed since the value was last shown or the text last accepted: it was
    // typed, pasted or cut, so it stands for the number it reads as.
    bool mTextEdited = false;
    // Set while ShowValue writes the text.
    bool mShowingValue = false;
};

} // namespace QS

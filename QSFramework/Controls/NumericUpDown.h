#pragma once
// A number entry: a text box with buttons that step the value up and down. The number
// is the control's own value in its value range.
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

    // Its own handlers first, then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result Initialize() override;

    // What one press of a button adds or takes away, in range units.
    double GetStep() const { return mStep; }
    int32_t GetDecimalPlaces() const { return mDecimalPlaces; }
    void SetStep(double step) { mStep = step; }
    void SetDecimalPlaces(int32_t decimalPlaces) { mDecimalPlaces = decimalPlaces; }

protected:
    // Declared in reverse of the order in which the destructor releases them: the handler
    // table first, then the children.
    RCPtr<LControl> mRepeatingButtonRCPtr;
    RCPtr<LButton> mDownButtonRCPtr;
    RCPtr<LButton> mUpButtonRCPtr;
    RCPtr<LTextBox> mTextBoxRCPtr;
    RCPtr<LNotificationHandler<LNumericUpDown>> mNumericUpDownHandlerRCPtr;
    double mStep = 1.0;
    int32_t mDecimalPlaces = 0;
};

} // namespace QS

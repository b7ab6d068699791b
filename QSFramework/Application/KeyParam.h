#pragma once
// The payload of a key event: the key code, whether the key came from the keyboard
// or a hot-key manager (keys that controls make up themselves have it clear), and the
// route: the controls that passed the key on, in the order they did. Its text form is
// the key text of the code.
//
//   RCPtr<LKeyParam> keyRCPtr(new LKeyParam(KeyCode::FromCharMessage(9, 0), true));
//   keyRCPtr->GetRoute().Add(controlRCPtr);   // a control passing the key to its parent
//
// Not locked: a key belongs to the UI thread once it is taken off the root window's queue.
#include <memory>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

class LControl;

class LKeyParam : public virtual LRefCountedObject {
public:
    LKeyParam(const KeyCode& keyCode, bool fromInput);
    ~LKeyParam() override;

    const KeyCode& GetKeyCode() const { return mKeyCode; }
    bool IsFromInput() const { return mFromInput; }

    // The controls the key went through. The array is held apart so that this header
    // stays free of the control's definition.
    RCPtrArray<LControl>& GetRoute();
    const RCPtrArray<LControl>& GetRoute() const;

    WString ToString() const override { return KeyCode::ToString(mKeyCode.code); }

private:
    struct Route;

    KeyCode mKeyCode;
    bool mFromInput;
    std::unique_ptr<Route> mRoute;
};

using KeyParamRCPtr = RCPtr<LKeyParam>;

} // namespace QS

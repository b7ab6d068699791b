#pragma once
// The payload of a key event: the key code and whether the key came from the keyboard
// or a hot-key manager (keys that controls make up themselves have it clear). Its text
// form is the key text of the code.
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LKeyParam : public virtual LRefCountedObject {
public:
    LKeyParam(const KeyCode& keyCode, bool fromInput) : mKeyCode(keyCode), mFromInput(fromInput) {}

    const KeyCode& GetKeyCode() const { return mKeyCode; }
    bool IsFromInput() const { return mFromInput; }

    WString ToString() const override { return KeyCode::ToString(mKeyCode.code); }

private:
    KeyCode mKeyCode;
    bool mFromInput;
};

using KeyParamRCPtr = RCPtr<LKeyParam>;

} // namespace QS

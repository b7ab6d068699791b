#pragma once
// Reference-counted wrappers that carry a text form and a tag: a value class made
// taggable and stringable (a string value in a list or on the clipboard), and a
// taggable view of an object that already exists.
//
//   RCPtr<LTaggableString> textRCPtr(new LTaggableString(WString(QSW("Deck A"))));
//   RCPtr<LTaggableConstWrapper> viewRCPtr = LTaggableConstWrapper::Create(deviceRCPtr);
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The value part of a wrapper over a string is its own text form.
inline WString StringToString(const WString& text)
{
    return text;
}

// A value of class T under reference counting whose ToString is ToStringFn of the value.
template <class T, WString (*ToStringFn)(const T&), class Base = LTaggableObject>
class LWrapperStringable : public T, public virtual Base {
public:
    LWrapperStringable() = default;
    explicit LWrapperStringable(const T& value) : T(value) {}

    WString ToString() const override { return ToStringFn(*this); }
    T& GetValue() { return *this; }
    const T& GetValue() const { return *this; }
};

using LTaggableString = LWrapperStringable<WString, StringToString>;

// A taggable view of another object: its text is the wrapped object's, or empty when it
// wraps nothing. Destruction releases the wrapped object before the tag.
class LTaggableConstWrapper : public LTaggableObject {
public:
    explicit LTaggableConstWrapper(const ConstRCPtr<LRefCountedObject>& objectRCPtr = {}) : mObjectRCPtr(objectRCPtr) {}

    // A new wrapper around the object (or around nothing).
    static RCPtr<LTaggableConstWrapper> Create(const ConstRCPtr<LRefCountedObject>& objectRCPtr)
    {
        return RCPtr<LTaggableConstWrapper>(new LTaggableConstWrapper(objectRCPtr));
    }

    WString ToString() const override { return mObjectRCPtr ? mObjectRCPtr->ToString() : WString(); }
    const ConstRCPtr<LRefCountedObject>& GetObject() const { return mObjectRCPtr; }

private:
    ConstRCPtr<LRefCountedObject> mObjectRCPtr;
};

using TaggableConstWrapperRCPtr = RCPtr<LTaggableConstWrapper>;
using ConstTaggableConstWrapperRCPtr = ConstRCPtr<LTaggableConstWrapper>;

} // namespace QS

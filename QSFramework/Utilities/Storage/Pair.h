#pragma once
// A key/value pair, and its reference-counted, taggable form LPair, whose text is a
// function of its first element. LPair is the entry of the hashed lists and the payload
// of notifications that carry one key and one value (a changed parameter, a list row).
//
//   using Change = LPair<ParamDescriptor, Variant, &ParamDescriptorToString>;
//   RCPtr<Change> changeRCPtr(new Change(descriptor, value));
//   changeRCPtr->ToString();   // the parameter id in decimal
#include <string>
#include <typeinfo>
#include <utility>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class A, class B>
struct Pair {
    Pair() = default;
    Pair(const A& firstValue, const B& secondValue) : first(firstValue), second(secondValue) {}

    A first{};
    B second{};
};

template <class A, class B, WString (*ToStringFn)(const A&), class Base = LTaggableObject>
class LPair : public Pair<A, B>, public Base {
public:
    LPair() = default;
    LPair(const A& firstValue, const B& secondValue) : Pair<A, B>(firstValue, secondValue) {}

    WString ToString() const override { return ToStringFn(this->first); }
};

// The text of a hashed list's key: the name of the key's type ("int", "long").
template <class K>
WString KeyToString(const K&)
{
    return WString(Detail::ReadableTypeName(typeid(K)).c_str());
}

// The text of a counted pointer: the object's own text, empty for null.
template <class T, class P>
WString ToString(const ConstRCPtr<T, P>& objectRCPtr)
{
    return objectRCPtr ? objectRCPtr->ToString() : WString();
}

} // namespace QS

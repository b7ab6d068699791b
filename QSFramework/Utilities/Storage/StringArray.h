#pragma once
// The list of strings that Split fills; an Array of strings with nothing added.
//
//   StringArrayT<WChar, char> fields;
//   WString(QSW("a,,b")).Split(QSW(","), fields);   // "a", "", "b"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class C, class O>
class StringArrayT : public Array<StringT<C, O>> {};

} // namespace QS

#pragma once
// Item objects made from texts: the form in which list boxes and combo boxes take a list
// of plain texts. Every text becomes a string value (a taggable object whose text is the
// string), in list order, in a new array with an empty name.
//
//   RCPtr<ItemObjectArray> itemsRCPtr = CreateStringTagArray(texts);
//   listBoxRCPtr->SetItems(itemsRCPtr);
//
// Threading: any thread; the result belongs to the caller.
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

// The array of item objects that list boxes and combo boxes take.
using ItemObjectArray = LRCPtrArray<LTaggableObject, 1, 0>;

// A new taggable object whose text is the given text: the usual item of a list.
RCPtr<LTaggableObject> CreateStringTag(const WString& text);
// The object's text; empty for no object.
WString GetObjectText(const RCPtr<LTaggableObject>& objectRCPtr);

// An empty list gives an empty array.
RCPtr<ItemObjectArray> CreateStringTagArray(const StringArrayT<WChar, char>& texts);

} // namespace QS

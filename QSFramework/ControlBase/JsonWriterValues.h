#pragma once
// The values of the JSON skin documents as the writer makes them: strings as UTF-8,
// floats widened to the exact 64-bit value, colours as "#RRGGBBAA" in upper case, the
// enumeration words, and the text form of a whole document (a TAB per level, raw UTF-8,
// LF line ends, whole reals with ".0").
//
//   OrderedJson part;
//   part.emplace("name", JsonSkinWrite::ToJson(partRCPtr->GetName()));
//   part.emplace("resize", JsonSkinWrite::ResizeWord(partRCPtr->GetResizeType()));
//   std::string text = JsonSkinWrite::DumpDocument(document);
//
// A value that no document can hold so that it reads back the same (a code without a
// word, a real that is not finite, a string that is not valid UTF-16) is refused with
// UnwritableValue rather than written as something the reader refuses or reads
// differently.
//
// Threading: no state.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS::JsonSkinWrite {

using OrderedJson = nlohmann::ordered_json;

// A value of the skin model that a document cannot carry.
class UnwritableValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 of the text up to its first NUL.
OrderedJson ToJson(const WString& text);
// An array of the strings, in order.
OrderedJson ToJson(const Array<WString>& strings);
// An array of the locale ids as unsigned integers, in order.
OrderedJson ToJson(const Array<uint32_t>& locales);
// A real holding exactly this value (a float is widened first).
OrderedJson RealToJson(double value);
// "#" and red, green, blue and alpha as two upper-case hex digits each.
OrderedJson ColorToJson(const Color& color);

// The enumeration words.
OrderedJson ColorizerTypeWord(int32_t type); // solid, linearGradient, radialGradient
OrderedJson ResizeWord(int32_t resize);      // stretch, tile, center, uniformFit
OrderedJson OverflowWord(int32_t overflow);  // clip, expand, wrap
OrderedJson CreateParamTypeWord(const WString& typeName); // "Boolean" .. "String": bool .. string

// Adds the key unless the object has it; an empty array is left out, a string never is.
void EmplaceIfNotEmpty(OrderedJson& object, const char* key, const WString& text);
void EmplaceIfNotEmpty(OrderedJson& object, const char* key, const Array<WString>& strings);
// Null, an object without members or an array without items.
bool IsEmptyValue(const OrderedJson& value);

// The document's text: one TAB per level, non-ASCII as raw UTF-8, no final line break.
std::string DumpDocument(const OrderedJson& document);

} // namespace QS::JsonSkinWrite

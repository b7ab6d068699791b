#pragma once
// Typed reading of the values of the JSON skin documents. Every violation is thrown as
// the JSON library's own exception, so a document's fault reads the same wherever it is
// found: "[json.exception.type_error.302] type must be number, but is string". The
// reader's own texts are type errors with id 1000 (a colour of a wrong length: 399).
//
//   const Json& part = ...;
//   int32_t width = JsonSkin::ReadInteger(JsonSkin::Required(part, "width"));
//   if (const Json* file = JsonSkin::Optional(part, "imageFile"))
//       name = JsonSkin::ReadString(*file);
//
// Threading: no state.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS::JsonSkin {

using Json = nlohmann::json;

// A type error of the document with the library's prefix and the given id.
[[noreturn]] void ThrowTypeError(int id, const std::string& text, const Json& where);

// The value of a required key: "key '...' not found" (403) when absent, "cannot use
// at() with ..." (304) when the value is no object.
const Json& Required(const Json& object, const char* key);
// The value of an optional key; null when absent or when the value is no object.
const Json* Optional(const Json& object, const char* key);

// A string (303 otherwise), held as UTF-16.
WString ReadString(const Json& value);
// Any number, reals truncated toward zero; true and false as 1 and 0 (302 otherwise).
int32_t ReadInteger(const Json& value);
uint32_t ReadUnsigned(const Json& value);
float ReadReal(const Json& value);
// Only true or false (302 otherwise).
bool ReadBool(const Json& value);
// The first two elements of an array: 302 for no array, 401 for fewer than two.
void ReadRealPair(const Json& value, float& first, float& second);
void ReadIntegerPair(const Json& value, int32_t& first, int32_t& second);

// A list of the main family: "array expected" (1000) unless an array.
const Json& ExpectArray(const Json& value);
// The plainly iterated lists ("locales", "suffixes", "strings"): an array's elements, an
// object's values, nothing for null, any other value once.
template <class Visit>
void ForEachPlain(const Json& value, Visit&& visit)
{
    if (value.is_null())
        return;
    if (value.is_array() || value.is_object()) {
        for (const Json& element : value)
            visit(element);
        return;
    }
    visit(value);
}

// "#AA", "#RRGGBB" (alpha 0) or "#RRGGBBAA" into R, G, B, A in 0..1.
void ParseColor(const Json& value, float (&rgba)[4]);

// The enumeration words, each to its code; another word fails with the word's own text.
int32_t ReadColorizerType(const Json& value);  // solid 0, linearGradient 1, radialGradient 2
int32_t ReadResize(const Json& value);         // stretch 0, tile 1, center 2, uniformFit 3
int32_t ReadOverflow(const Json& value);       // clip 0, expand 1, wrap 2
int32_t ReadCreateParamType(const Json& value);  // bool 0, integer 1, real 2, string 3
bool ReadStorageIsExternal(const Json& value);   // "external" true, "internal" false

// A colorizer's fill as both families write it ("type", "color" and, for the gradient
// types, the gradient keys); the name is the caller's. Every type is kept as read, a
// radial gradient too, so what the editor saved reads back the same.
struct ColorizerRecord {
    WString name;
    int32_t type = 0;
    float color[4] = {};
    float endColor[4] = {};
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
};
ColorizerRecord ReadColorizerFill(const Json& object);

// A look's "text": the label rectangle and the name of its part.
struct LookTextRecord {
    LookTextRect rect;
    WString partName;
};
LookTextRecord ReadLookText(const Json& object);

// The optional "offsetLeft" .. "offsetBottom", "width" and "height" of a docked part:
// each present offset pins its edge; a width or height of 0 or less counts as absent.
DockPlacement ReadDockPlacement(const Json& object);
// The four required offsets of a look's client part, all edges pinned.
DockPlacement ReadClientDockPlacement(const Json& object);

} // namespace QS::JsonSkin

/*
 * Turns single values of the skin model into JSON values and a finished document into text.
 * Enumeration codes go through one lookup, and strings through a surrogate check before their
 * conversion to UTF-8. What cannot be converted throws UnwritableValue, so the caller gets no
 * partial value. The functions share no state; insertion order in the ordered objects decides the
 * order of keys in the text.
 */
#include "QSFramework/ControlBase/JsonWriterValues.h"

#include <cmath>
#include <cstdio>

#include "QSFramework/ControlBase/CreateParamTable.h"

namespace QS::JsonSkinWrite {

namespace {

// The word of a code, or a refusal: the reader takes no null in place of a word.
OrderedJson Word(int32_t code, std::initializer_list<const char*> words, const char* what)
{
    // The code is the index into the list, so the order of the words at each caller is part of the
    // format. The sign test comes first because a negative code would become a huge size_t in the
    // cast.
    if (code >= 0 && static_cast<size_t>(code) < words.size())
        return OrderedJson(words.begin()[code]);
    throw UnwritableValue(std::string("no word for ") + what + " " + std::to_string(code));
}

// An unpaired surrogate converts to bytes that are no UTF-8, which no document holds.
bool HasUnpairedSurrogate(const WString& text)
{
    const WChar* units = text.GetString();
    const int32_t length = text.GetLength();
    for (int32_t i = 0; i < length; ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (low)
            return true;
        if (high) {
            if (i + 1 >= length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return true;
            // Steps over the low half of a valid pair, so a low unit met at the top of the loop
            // has no high unit before it. D83D DE00 passes; DE00 alone is refused.
            ++i;
        }
    }
    return false;
}

} // namespace

OrderedJson ToJson(const WString& text)
{
    NString utf8;
    if (HasUnpairedSurrogate(text) || utf8.AssignWide(text.GetString(), -1) < 0)
        throw UnwritableValue("string is not valid UTF-16");
    return OrderedJson(std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength())));
}

OrderedJson ToJson(const Array<WString>& strings)
{
    OrderedJson array = OrderedJson::array();
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
        array.push_back(ToJson(strings[i]));
    return array;
}

OrderedJson ToJson(const Array<uint32_t>& locales)
{
    OrderedJson array = OrderedJson::array();
    for (uint32_t i = 0; i < locales.GetCount(); ++i)
        array.push_back(locales[i]);
    return array;
}

OrderedJson RealToJson(double value)
{
    // The text form would hold null, which reads as no number at all.
    if (!std::isfinite(value))
        throw UnwritableValue("real is not finite");
    return OrderedJson(value);
}

OrderedJson ColorToJson(const Color& color)
{
    // Alpha moves from the top byte to the end: ARGB 0x80FF0000 gives "#FF000080". The buffer
    // holds '#', eight digits and the terminating NUL.
    const uint32_t argb = color.ToARGB();
    char text[10];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X%02X", (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu,
                  argb >> 24);
    return OrderedJson(std::string(text));
}

OrderedJson ColorizerTypeWord(int32_t type)
{
    return Word(type, {"solid", "linearGradient", "radialGradient"}, "colorizer type");
}

OrderedJson ResizeWord(int32_t resize)
{
    return Word(resize, {"stretch", "tile", "center", "uniformFit"}, "resize type");
}

OrderedJson OverflowWord(int32_t overflow)
{
    return Word(overflow, {"clip", "expand", "wrap"}, "text overflow");
}

OrderedJson CreateParamTypeWord(const WString& typeName)
{
    // The initial value is never written for an unknown name, since a negative result throws
    // first.
    CreateParamType type = CreateParamType::String;
    if (LCreateParamTable::NameToType(typeName, type) < 0)
        throw UnwritableValue("no word for create parameter type " + std::string(typeName.ToUtf8().GetString()));
    return Word(static_cast<int32_t>(type), {"bool", "integer", "real", "string"}, "create parameter type");
}

void EmplaceIfNotEmpty(OrderedJson& object, const char* key, const WString& text)
{
    object.emplace(key, ToJson(text));
}

void EmplaceIfNotEmpty(OrderedJson& object, const char* key, const Array<WString>& strings)
{
    OrderedJson value = ToJson(strings);
    if (!IsEmptyValue(value))
        object.emplace(key, std::move(value));
}

bool IsEmptyValue(const OrderedJson& value)
{
    // An empty string, zero and false count as values here, not as empty.
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

std::string DumpDocument(const OrderedJson& document)
{
    // With strict handling, dump throws nlohmann's type_error on invalid UTF-8 instead of
    // replacing or dropping bytes; that exception is not an UnwritableValue.
    return document.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::strict);
}

} // namespace QS::JsonSkinWrite

#include "QSFramework/ControlBase/JsonSkinValues.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace QS::JsonSkin {

namespace {

// Every 8-bit colour component is scaled by the float nearest to 1/255, as the
// documents' colours have always been read.
constexpr float kByteScale = 1.0f / 255.0f;

[[noreturn]] void ThrowNotNumber(const Json& value)
{
    ThrowTypeError(302, std::string("type must be number, but is ") + value.type_name(), value);
}

// A number or boolean as the 32-bit type T. Integers that do not fit keep their low 32
// bits, as the library's own conversion does; a real is truncated toward zero, and one
// outside T's range (where a plain cast is undefined) gives T's nearest bound.
template <class T>
T NumberAs(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return static_cast<T>(value.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
        return static_cast<T>(value.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float: {
        const double truncated = std::trunc(value.get_ref<const Json::number_float_t&>());
        if (truncated <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (truncated >= static_cast<double>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(truncated);
    }
    case Json::value_t::boolean:
        return value.get_ref<const Json::boolean_t&>() ? 1 : 0;
    default:
        ThrowNotNumber(value);
    }
}

const std::string& StringOf(const Json& value)
{
    // The library's own text: "incompatible ReferenceType for get_ref, actual type is ...".
    return value.get_ref<const std::string&>();
}

template <size_t N>
int32_t ReadWord(const Json& value, const std::string_view (&words)[N], const char* failure, bool appendWord)
{
    const std::string& word = StringOf(value);
    for (size_t i = 0; i < N; ++i) {
        if (word == words[i])
            return static_cast<int32_t>(i);
    }
    ThrowTypeError(1000, appendWord ? failure + word : std::string(failure), value);
}

int32_t OptionalInteger(const Json& object, const char* key, bool& present)
{
    const Json* value = Optional(object, key);
    present = value != nullptr;
    return present ? ReadInteger(*value) : 0;
}

} // namespace

void ThrowTypeError(int id, const std::string& text, const Json& where)
{
    throw nlohmann::json::type_error::create(id, text, &where);
}

const Json& Required(const Json& object, const char* key)
{
    // at() raises both texts of a required key: 304 for no object, 403 for no key.
    return object.at(key);
}

const Json* Optional(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

WString ReadString(const Json& value)
{
    const std::string& text = StringOf(value);
    WString wide;
    // The parser let only well-formed UTF-8 into the document, so nothing is lost here.
    wide.AssignUtf8N(text.data(), static_cast<uint32_t>(text.size()));
    return wide;
}

int32_t ReadInteger(const Json& value) { return NumberAs<int32_t>(value); }

uint32_t ReadUnsigned(const Json& value) { return NumberAs<uint32_t>(value); }

float ReadReal(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return static_cast<float>(value.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
        return static_cast<float>(value.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float: {
        const double real = value.get_ref<const Json::number_float_t&>();
        // A real beyond the float range becomes an infinity, as the hardware rounds it,
        // without leaning on a conversion the language leaves undefined.
        if (std::fabs(real) > static_cast<double>(std::numeric_limits<float>::max()))
            return real < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return static_cast<float>(real);
    }
    case Json::value_t::boolean:
        return value.get_ref<const Json::boolean_t&>() ? 1.0f : 0.0f;
    default:
        ThrowNotNumber(value);
    }
}

bool ReadBool(const Json& value)
{
    if (!value.is_boolean())
        ThrowTypeError(302, std::string("type must be boolean, but is ") + value.type_name(), value);
    return value.get_ref<const Json::boolean_t&>();
}

namespace {

// The first two elements of a pair: 302 for no array; at() gives 401 for a short one.
std::pair<const Json*, const Json*> PairElements(const Json& value)
{
    if (!value.is_array())
        ThrowTypeError(302, std::string("type must be array, but is ") + value.type_name(), value);
    const Json& first = value.at(0);
    const Json& second = value.at(1);
    return {&first, &second};
}

} // namespace

void ReadRealPair(const Json& value, float& first, float& second)
{
    const auto [a, b] = PairElements(value);
    const float firstValue = ReadReal(*a);
    const float secondValue = ReadReal(*b);
    first = firstValue;
    second = secondValue;
}

void ReadIntegerPair(const Json& value, int32_t& first, int32_t& second)
{
    const auto [a, b] = PairElements(value);
    const int32_t firstValue = ReadInteger(*a);
    const int32_t secondValue = ReadInteger(*b);
    first = firstValue;
    second = secondValue;
}

const Json& ExpectArray(const Json& value)
{
    if (!value.is_array())
        ThrowTypeError(1000, "array expected", value);
    return value;
}

void ParseColor(const Json& value, float (&rgba)[4])
{
    const std::string& text = StringOf(value);
    if (text.empty() || text[0] != '#')
        ThrowTypeError(1000, "color must start with '#'", value);
    // The digits are read as the standard hexadecimal scan of eight places reads them:
    // stopping at the first character that is no digit, 0 when nothing scans. unsigned
    // long is wider here than where the documents were made; its low 32 bits agree.
    unsigned long scanned = 0;
    if (std::sscanf(text.c_str() + 1, "%8lx", &scanned) != 1)
        scanned = 0;
    const uint32_t number = static_cast<uint32_t>(scanned);
    auto component = [number](int shift) { return static_cast<float>((number >> shift) & 0xFF) * kByteScale; };
    float result[4] = {};
    switch (text.size()) {
    case 3:
        result[3] = component(0);
        break;
    case 7:
        // No alpha digits: the colour stays fully transparent.
        result[0] = component(16);
        result[1] = component(8);
        result[2] = component(0);
        break;
    case 9:
        result[0] = component(24);
        result[1] = component(16);
        result[2] = component(8);
        result[3] = component(0);
        break;
    default:
        ThrowTypeError(399, "unexpected color length", value);
    }
    for (int i = 0; i < 4; ++i)
        rgba[i] = result[i];
}

int32_t ReadColorizerType(const Json& value)
{
    static constexpr std::string_view kWords[] = {"solid", "linearGradient", "radialGradient"};
    return ReadWord(value, kWords, "unexpected color type: ", true);
}

int32_t ReadResize(const Json& value)
{
    static constexpr std::string_view kWords[] = {"stretch", "tile", "center", "uniformFit"};
    return ReadWord(value, kWords, "unexpected resize type: ", true);
}

int32_t ReadOverflow(const Json& value)
{
    static constexpr std::string_view kWords[] = {"clip", "expand", "wrap"};
    return ReadWord(value, kWords, "unexpected text overflow type value", false);
}

int32_t ReadCreateParamType(const Json& value)
{
    static constexpr std::string_view kWords[] = {"bool", "integer", "real", "string"};
    return ReadWord(value, kWords, "unexpected create param type value", false);
}

bool ReadStorageIsExternal(const Json& value)
{
    static constexpr std::string_view kWords[] = {"internal", "external"};
    return ReadWord(value, kWords, "unexpected component storage type: ", true) == 1;
}

ColorizerRecord ReadColorizerFill(const Json& object)
{
    ColorizerRecord record;
    record.type = ReadColorizerType(Required(object, "type"));
    ParseColor(Required(object, "color"), record.color);
    if (record.type == 1 || record.type == 2) {
        if (const Json* end = Optional(object, "gradientEndColor"))
            ParseColor(*end, record.endColor);
        if (const Json* v = Optional(object, "gradientStartX"))
            record.startX = ReadReal(*v);
        if (const Json* v = Optional(object, "gradientStartY"))
            record.startY = ReadReal(*v);
        if (const Json* v = Optional(object, "gradientEndX"))
            record.endX = ReadReal(*v);
        if (const Json* v = Optional(object, "gradientEndY"))
            record.endY = ReadReal(*v);
    }
    return record;
}

LookTextRecord ReadLookText(const Json& object)
{
    LookTextRecord record;
    LookTextRect& rect = record.rect;
    rect.xAlignment = ReadReal(Required(object, "xAlignment"));
    ReadRealPair(Required(object, "xRelOffset"), rect.xStartRel, rect.xEndRel);
    ReadIntegerPair(Required(object, "xAbsOffset"), rect.xStartAbs, rect.xEndAbs);
    rect.yAlignment = ReadReal(Required(object, "yAlignment"));
    ReadRealPair(Required(object, "yRelOffset"), rect.yStartRel, rect.yEndRel);
    ReadIntegerPair(Required(object, "yAbsOffset"), rect.yStartAbs, rect.yEndAbs);
    record.partName = ReadString(Required(object, "part"));
    return record;
}

DockPlacement ReadDockPlacement(const Json& object)
{
    DockPlacement dock;
    bool present = false;
    dock.offsetLeft = OptionalInteger(object, "offsetLeft", present);
    if (present)
        dock.edges |= DockPlacement::kLeft;
    dock.offsetTop = OptionalInteger(object, "offsetTop", present);
    if (present)
        dock.edges |= DockPlacement::kTop;
    dock.offsetRight = OptionalInteger(object, "offsetRight", present);
    if (present)
        dock.edges |= DockPlacement::kRight;
    dock.offsetBottom = OptionalInteger(object, "offsetBottom", present);
    if (present)
        dock.edges |= DockPlacement::kBottom;
    // A width or height of 0 or less is kept as read but does not count.
    dock.width = OptionalInteger(object, "width", dock.hasWidth);
    if (dock.width <= 0)
        dock.hasWidth = false;
    dock.height = OptionalInteger(object, "height", dock.hasHeight);
    if (dock.height <= 0)
        dock.hasHeight = false;
    return dock;
}

DockPlacement ReadClientDockPlacement(const Json& object)
{
    DockPlacement dock;
    dock.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    dock.offsetLeft = ReadInteger(Required(object, "offsetLeft"));
    dock.offsetTop = ReadInteger(Required(object, "offsetTop"));
    dock.offsetRight = ReadInteger(Required(object, "offsetRight"));
    dock.offsetBottom = ReadInteger(Required(object, "offsetBottom"));
    return dock;
}

} // namespace QS::JsonSkin

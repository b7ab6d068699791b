// Typed reading of skin document values: the coercions of numbers, the library's own
// exception texts behind its prefix, the colour syntax, the enumeration words, the
// plainly iterated lists and the records both document families share.
#include "QSFramework/ControlBase/JsonSkinValues.h"
#include "tests/Support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace QS::JsonSkin {
namespace JsonSkinValuesTests {

// The exception's what(), or "" when the call did not throw one of the library's.
std::string Failure(const std::function<void()>& call)
{
    // Only the library's exception family is caught here. Anything else a reader throws leaves
    // this function, and the test framework reports it as a failure of the running test.
    try {
        call();
    } catch (const nlohmann::json::exception& e) {
        // The text belongs to the exception object, so it is copied into the returned string
        // before the handler ends and the exception is destroyed.
        return e.what();
    }
    return "";
}

using TestSupport::Utf8;

// Each row is parsed once and goes through all three readers, which must agree on whether the
// value is a number at all. They differ only in how they fit it into their result type.
TEST(JsonSkinValues, NumbersAreCoercedOrRefused)
{
    struct Case {
        const char* json;
        int32_t integer;
        uint32_t unsignedValue;
        float real;
        const char* failure; // for all three
    };
    // Whether a number was written as an integer or as a real decides what happens out of range.
    // The integer -1 wraps to 4294967295 when read unsigned, while the real -3.5 is held at the
    // lower bound 0. Likewise 4294967297 is 2^32 + 1 and keeps 1, but 1e30 gives the largest
    // value. In range, reals are cut towards zero: 12.7 gives 12 and -3.5 gives -3.
    const Case kCases[] = {
        {"200", 200, 200u, 200.0f, ""},
        {"200.0", 200, 200u, 200.0f, ""},
        {"12.7", 12, 12u, 12.7f, ""},
        {"-3.5", -3, 0u, -3.5f, ""},
        {"true", 1, 1u, 1.0f, ""},
        {"false", 0, 0u, 0.0f, ""},
        {"-1", -1, 4294967295u, -1.0f, ""},
        // Integers that do not fit keep their low 32 bits, as the library converts them.
        {"4294967297", 1, 1u, 4294967297.0f, ""},
        // Reals that do not fit give the nearest bound instead of an undefined cast.
        {"1e30", std::numeric_limits<int32_t>::max(), 4294967295u, 1e30f, ""},
        {"-1e30", std::numeric_limits<int32_t>::min(), 0u, -1e30f, ""},
        {"\"7\"", 0, 0u, 0.0f, "[json.exception.type_error.302] type must be number, but is string"},
        {"null", 0, 0u, 0.0f, "[json.exception.type_error.302] type must be number, but is null"},
        {"[1]", 0, 0u, 0.0f, "[json.exception.type_error.302] type must be number, but is array"},
        {"{}", 0, 0u, 0.0f, "[json.exception.type_error.302] type must be number, but is object"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.json);
        const Json value = Json::parse(c.json);
        // Accepted rows go through these checks too: their expected text is empty, so an unwanted
        // throw shows up as the library's message next to the row's JSON.
        EXPECT_EQ(Failure([&] { ReadInteger(value); }), c.failure);
        EXPECT_EQ(Failure([&] { ReadUnsigned(value); }), c.failure);
        EXPECT_EQ(Failure([&] { ReadReal(value); }), c.failure);
        // The readers throw on a refused row, so calling them below without the wrapper would end
        // the whole test. The numbers in such rows are therefore never compared.
        if (*c.failure != '\0')
            continue;
        EXPECT_EQ(ReadInteger(value), c.integer);
        EXPECT_EQ(ReadUnsigned(value), c.unsignedValue);
        // The comparison allows a few units of rounding. It needs to for values such as
        // 4294967297, which a float cannot hold exactly.
        EXPECT_FLOAT_EQ(ReadReal(value), c.real);
    }
    // Beyond the float range: an infinity of the sign, not an undefined conversion.
    EXPECT_EQ(ReadReal(Json::parse("1e300")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ReadReal(Json::parse("-1e300")), -std::numeric_limits<float>::infinity());
}

TEST(JsonSkinValues, StringsBooleansAndPairs)
{
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "e" is one. The last four bytes are a single character outside the 16-bit
    // range, so the round trip also covers a character that UTF-16 would store as two units.
    EXPECT_EQ(Utf8(ReadString(Json("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\x9A"))), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\x9A");
    EXPECT_EQ(ReadString(Json("Deck")).GetLength(), 4);
    EXPECT_TRUE(ReadBool(Json(true)));
    EXPECT_FALSE(ReadBool(Json(false)));

    struct Case {
        const char* name;
        std::function<void()> call;
        const char* failure;
    };
    const Json number = 5;
    // A default-constructed document is the JSON null, not an empty object or string.
    const Json null;
    const Json shortPair = Json::parse("[0.5]");
    const Json emptyPair = Json::parse("[]");
    const Json textPair = Json::parse("[\"a\", 1]");
    // The lambdas in the table capture these by reference along with the documents above, so all
    // of them have to be declared before the table and outlive its loop. The pair checks after the
    // loop reuse them as outputs.
    float a = 0;
    float b = 0;
    int32_t i = 0;
    int32_t j = 0;
    // The messages show how strictly each kind is read. Strings and booleans take no other type,
    // although the number readers do take a boolean. A pair must be an array with at least two
    // elements, so "[0.5]" fails at index 1 and "[]" already at index 0.
    const Case kCases[] = {
        {"string from number", [&] { ReadString(number); },
         "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is number"},
        {"string from null", [&] { ReadString(null); },
         "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is null"},
        {"bool from number", [&] { ReadBool(number); },
         "[json.exception.type_error.302] type must be boolean, but is number"},
        {"pair from number", [&] { ReadRealPair(number, a, b); },
         "[json.exception.type_error.302] type must be array, but is number"},
        {"pair of one", [&] { ReadRealPair(shortPair, a, b); },
         "[json.exception.out_of_range.401] array index 1 is out of range"},
        {"pair of none", [&] { ReadIntegerPair(emptyPair, i, j); },
         "[json.exception.out_of_range.401] array index 0 is out of range"},
        {"pair of text", [&] { ReadIntegerPair(textPair, i, j); },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"list from object", [&] { ExpectArray(Json::object()); }, "[json.exception.type_error.1000] array expected"},
        {"required key absent", [&] { Required(Json::object(), "name"); },
         "[json.exception.out_of_range.403] key 'name' not found"},
        {"required key of array", [&] { Required(Json::array(), "name"); },
         "[json.exception.type_error.304] cannot use at() with array"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Failure(c.call), c.failure);
    }

    // Further elements are ignored; reals in an integer pair are truncated.
    ReadRealPair(Json::parse("[0.25, 1, 9]"), a, b);
    EXPECT_EQ(a, 0.25f);
    EXPECT_EQ(b, 1.0f);
    // The elements follow the rules for single numbers: -2.9 is cut towards zero to -2, not
    // rounded down to -3, and true counts as 1.
    ReadIntegerPair(Json::parse("[-2.9, true]"), i, j);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(j, 1);

    // An absent key gives a null pointer, and so does a value that is not an object. Required
    // throws in both situations, so callers choose between the two by whether the key may be
    // missing.
    EXPECT_EQ(Optional(Json::parse("{\"a\": 1}"), "b"), nullptr);
    EXPECT_EQ(Optional(Json::parse("[1]"), "a"), nullptr);
    // The result points into the document passed in. Here that is a temporary which lives until
    // the comparison is done; a pointer kept for later would need a document that lives as long.
    EXPECT_EQ(*Optional(Json::parse("{\"a\": 1}"), "a"), 1);
}

TEST(JsonSkinValues, ColoursFollowTheirLength)
{
    // One step of an 8-bit channel on the 0 to 1 scale: the digits 80 are 128, which gives
    // 128/255, or about 0.502.
    constexpr float k = 1.0f / 255.0f;
    struct Case {
        const char* json;
        float rgba[4];
        const char* failure;
    };
    // Two digits are alpha alone over black, six are red, green and blue, and eight add alpha at
    // the end. In "#12G45678" the scan has gathered only 0x12 when it meets the G. The eight-digit
    // layout still applies, so that value falls in the lowest byte, which is alpha, and the other
    // three components are 0.
    const Case kCases[] = {
        {"\"#FF\"", {0, 0, 0, 1}, ""},
        {"\"#80\"", {0, 0, 0, 128 * k}, ""},
        // Six digits leave alpha at 0: fully transparent.
        {"\"#FF0000\"", {1, 0, 0, 0}, ""},
        {"\"#ff0000ff\"", {1, 0, 0, 1}, ""},
        {"\"#B4B4B4FF\"", {180 * k, 180 * k, 180 * k, 1}, ""},
        {"\"#00000000\"", {0, 0, 0, 0}, ""},
        // The scan stops at the first non-digit; the length alone picks the layout.
        {"\"#12G45678\"", {0, 0, 0, 0x12 * k}, ""},
        {"\"#XYZWVU\"", {0, 0, 0, 0}, ""},
        {"\"#FF00\"", {}, "[json.exception.type_error.399] unexpected color length"},
        {"\"#\"", {}, "[json.exception.type_error.399] unexpected color length"},
        {"\"#FF0000FF0\"", {}, "[json.exception.type_error.399] unexpected color length"},
        {"\"FF0000FF\"", {}, "[json.exception.type_error.1000] color must start with '#'"},
        {"\"\"", {}, "[json.exception.type_error.1000] color must start with '#'"},
        {"null", {}, "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is null"},
        {"255", {}, "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is number"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.json);
        // Components of a parsed colour lie between 0 and 1, so -1 can only be the value set here.
        // That is how the check below tells an untouched output from a black one.
        float rgba[4] = {-1, -1, -1, -1};
        const Json value = Json::parse(c.json);
        EXPECT_EQ(Failure([&] { ParseColor(value, rgba); }), c.failure);
        if (*c.failure != '\0') {
            EXPECT_EQ(rgba[0], -1.0f) << "a refused colour leaves the output alone";
            continue;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << "component " << i;
    }
}

TEST(JsonSkinValues, EnumerationWords)
{
    using Reader = int32_t (*)(const Json&);
    // The table stores plain function pointers that return a code, and this reader answers yes or
    // no. A lambda without captures converts to such a pointer, with external as 1 and internal as
    // 0.
    const Reader storage = [](const Json& value) { return ReadStorageIsExternal(value) ? 1 : 0; };
    struct Case {
        const char* name;
        Reader read;
        const char* word;
        int32_t code;
        const char* failure;
    };
    // Words are compared exactly, case included, so "Solid" and "UniformFit" are refused. The
    // messages for colour, resize and storage types end with the offending word, which leaves a
    // trailing space for the empty one. Those for overflow and parameter types do not name it.
    const Case kCases[] = {
        {"solid", ReadColorizerType, "solid", 0, ""},
        {"linear", ReadColorizerType, "linearGradient", 1, ""},
        {"radial", ReadColorizerType, "radialGradient", 2, ""},
        {"colour type case", ReadColorizerType, "Solid", 0,
         "[json.exception.type_error.1000] unexpected color type: Solid"},
        {"stretch", ReadResize, "stretch", 0, ""},
        {"tile", ReadResize, "tile", 1, ""},
        {"center", ReadResize, "center", 2, ""},
        {"uniform fit", ReadResize, "uniformFit", 3, ""},
        {"uniform fit case", ReadResize, "UniformFit", 0,
         "[json.exception.type_error.1000] unexpected resize type: UniformFit"},
        {"resize", ReadResize, "centre", 0, "[json.exception.type_error.1000] unexpected resize type: centre"},
        {"clip", ReadOverflow, "clip", 0, ""},
        {"expand", ReadOverflow, "expand", 1, ""},
        {"wrap", ReadOverflow, "wrap", 2, ""},
        {"overflow", ReadOverflow, "scroll", 0, "[json.exception.type_error.1000] unexpected text overflow type value"},
        {"bool", ReadCreateParamType, "bool", 0, ""},
        {"integer", ReadCreateParamType, "integer", 1, ""},
        {"real", ReadCreateParamType, "real", 2, ""},
        {"string", ReadCreateParamType, "string", 3, ""},
        {"param type", ReadCreateParamType, "Boolean", 0,
         "[json.exception.type_error.1000] unexpected create param type value"},
        {"internal", storage, "internal", 0, ""},
        {"external", storage, "external", 1, ""},
        {"storage case", storage, "Internal", 0,
         "[json.exception.type_error.1000] unexpected component storage type: Internal"},
        {"empty word", storage, "", 0, "[json.exception.type_error.1000] unexpected component storage type: "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Json value(c.word);
        EXPECT_EQ(Failure([&] { c.read(value); }), c.failure);
        if (*c.failure == '\0') {
            EXPECT_EQ(c.read(value), c.code);
        }
        // A null in place of a word is the string error of the library.
        EXPECT_EQ(Failure([&] { c.read(Json()); }),
                  "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is null");
    }
}

TEST(JsonSkinValues, PlainListsTakeWhatTheValueHolds)
{
    struct Case {
        const char* json;
        std::vector<int> visited;
    };
    // This is looser than ExpectArray, which refuses an object. Here a single value counts as a
    // list of one and null as an empty list, so a document may leave out the brackets around a
    // lone item.
    const Case kCases[] = {
        {"[1, 2, 3]", {1, 2, 3}},
        {"{\"b\": 2, \"a\": 1}", {1, 2}}, // an object's values, in the library's key order
        {"null", {}},
        {"7", {7}},
        {"[]", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.json);
        std::vector<int> visited;
        ForEachPlain(Json::parse(c.json), [&](const Json& item) { visited.push_back(item.get<int>()); });
        EXPECT_EQ(visited, c.visited);
    }
}

TEST(JsonSkinValues, ColorizerFillReadsGradientKeysOnlyForGradients)
{
    // A solid fill never looks at the gradient keys, bad ones included.
    ColorizerRecord solid = ReadColorizerFill(Json::parse(
        R"({"type":"solid","color":"#FF0000FF","gradientEndColor":"bad","gradientStartX":"bad"})"));
    // Getting this far already shows that the bad gradient values were not parsed, since either
    // would have thrown. The end colour and start point keep their zero defaults.
    EXPECT_EQ(solid.type, 0);
    EXPECT_FLOAT_EQ(solid.color[0], 1.0f);
    EXPECT_EQ(solid.endColor[3], 0.0f);
    EXPECT_EQ(solid.startX, 0.0f);

    ColorizerRecord radial = ReadColorizerFill(Json::parse(
        R"({"type":"radialGradient","color":"#FF","gradientEndColor":"#00FF00FF","gradientStartX":0.25,
            "gradientStartY":true,"gradientEndX":1,"gradientEndY":0.5})"));
    // The start colour "#FF" is the short opaque black form, and the coordinates follow the usual
    // number rules, so true becomes 1.0.
    EXPECT_EQ(radial.type, 2);
    EXPECT_FLOAT_EQ(radial.endColor[1], 1.0f);
    EXPECT_EQ(radial.startX, 0.25f);
    EXPECT_EQ(radial.startY, 1.0f);
    EXPECT_EQ(radial.endX, 1.0f);
    EXPECT_EQ(radial.endY, 0.5f);

    // The gradient keys are optional even for a gradient, while "color" is required for every
    // type. A gradient key that is present must still be valid, as the one-digit end colour below
    // shows.
    ColorizerRecord linear = ReadColorizerFill(Json::parse(R"({"type":"linearGradient","color":"#FF"})"));
    EXPECT_EQ(linear.type, 1);
    EXPECT_EQ(linear.endColor[3], 0.0f) << "absent end colour stays 0";

    EXPECT_EQ(Failure([] { ReadColorizerFill(Json::parse(R"({"type":"linearGradient","color":"#FF",
                                                             "gradientEndColor":"#F"})")); }),
              "[json.exception.type_error.399] unexpected color length");
    EXPECT_EQ(Failure([] { ReadColorizerFill(Json::parse(R"({"type":"solid"})")); }),
              "[json.exception.out_of_range.403] key 'color' not found");
}

TEST(JsonSkinValues, LookTextRecord)
{
    // Each offset pair holds the start and then the end of one axis. Relative offsets are reals
    // and absolute ones integers, so 4.9 is stored as 4.
    const LookTextRecord record = ReadLookText(Json::parse(
        R"({"xAlignment":0.5,"xRelOffset":[0.0,1.0],"xAbsOffset":[2,-3],"yAlignment":1,
            "yRelOffset":[0.25,0.75],"yAbsOffset":[4.9,-5],"part":"label"})"));
    EXPECT_EQ(record.rect.xAlignment, 0.5f);
    EXPECT_EQ(record.rect.xStartRel, 0.0f);
    EXPECT_EQ(record.rect.xEndRel, 1.0f);
    EXPECT_EQ(record.rect.xStartAbs, 2);
    EXPECT_EQ(record.rect.xEndAbs, -3);
    EXPECT_EQ(record.rect.yAlignment, 1.0f);
    EXPECT_EQ(record.rect.yStartRel, 0.25f);
    EXPECT_EQ(record.rect.yEndRel, 0.75f);
    EXPECT_EQ(record.rect.yStartAbs, 4);
    EXPECT_EQ(record.rect.yEndAbs, -5);
    EXPECT_EQ(Utf8(record.partName), "label");

    // Every other key is present and valid here, so the error can only come from the missing part
    // name.
    EXPECT_EQ(Failure([] { ReadLookText(Json::parse(R"({"xAlignment":0.5,"xRelOffset":[0,1],"xAbsOffset":[0,0],
        "yAlignment":0.5,"yRelOffset":[0,1],"yAbsOffset":[0,0]})")); }),
              "[json.exception.out_of_range.403] key 'part' not found");
}

TEST(JsonSkinValues, DockPlacements)
{
    struct Case {
        const char* json;
        int32_t edges;
        // In the order left, top, right, bottom, which is also the order of the checks in the
        // loop.
        int32_t offsets[4];
        bool hasWidth;
        bool hasHeight;
    };
    // The edges are a bit mask: top is 2, right is 4, and all four together make 15. A size works
    // differently from an offset: it counts only when greater than 0. With "width" 12 and "height"
    // 0 only the width is set, while an "offsetTop" of 0 still docks the top edge.
    const Case kCases[] = {
        {"{}", 0, {0, 0, 0, 0}, false, false},
        // Presence docks an edge, whatever the offset.
        {R"({"offsetTop":0})", 2, {0, 0, 0, 0}, false, false},
        {R"({"offsetLeft":1,"offsetTop":2,"offsetRight":-3,"offsetBottom":-4})", 15, {1, 2, -3, -4}, false, false},
        {R"({"offsetRight":-2.5,"width":12,"height":0})", 4, {0, 0, -2, 0}, true, false},
        {R"({"width":0,"height":-1})", 0, {0, 0, 0, 0}, false, false},
        {R"({"height":3})", 0, {0, 0, 0, 0}, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.json);
        const DockPlacement dock = ReadDockPlacement(Json::parse(c.json));
        EXPECT_EQ(dock.edges, c.edges);
        EXPECT_EQ(dock.offsetLeft, c.offsets[0]);
        EXPECT_EQ(dock.offsetTop, c.offsets[1]);
        EXPECT_EQ(dock.offsetRight, c.offsets[2]);
        EXPECT_EQ(dock.offsetBottom, c.offsets[3]);
        EXPECT_EQ(dock.hasWidth, c.hasWidth);
        EXPECT_EQ(dock.hasHeight, c.hasHeight);
    }
    EXPECT_EQ(ReadDockPlacement(Json::parse(R"({"width":12})")).width, 12);
    // A size of the wrong type is an error and is not treated as absent, unlike a zero or negative
    // number.
    EXPECT_EQ(Failure([] { ReadDockPlacement(Json::parse(R"({"width":"12"})")); }),
              "[json.exception.type_error.302] type must be number, but is string");

    // The client variant requires all four offsets, so a successful read always docks every edge.
    // The general reader takes a missing offset as an undocked edge instead.
    const DockPlacement client =
        ReadClientDockPlacement(Json::parse(R"({"offsetLeft":1,"offsetTop":2,"offsetRight":3,"offsetBottom":4})"));
    EXPECT_EQ(client.edges, 15);
    EXPECT_EQ(client.offsetBottom, 4);
    EXPECT_FALSE(client.hasWidth);
    EXPECT_EQ(Failure([] { ReadClientDockPlacement(Json::parse(R"({"offsetLeft":1,"offsetTop":2,"offsetRight":3})")); }),
              "[json.exception.out_of_range.403] key 'offsetBottom' not found");
}

} // namespace JsonSkinValuesTests
} // namespace QS::JsonSkin

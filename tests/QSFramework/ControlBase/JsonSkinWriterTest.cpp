// The JSON skin writer: documents written by hand for small skins (keys and their order,
// a TAB per level, whole reals with ".0", colours, null look slots, no skins, the skin
// tools' skin in a document of its own), the omission rules, what each document
// collects, control skins stored separately and their file names, models no document
// can carry refused with no file changed, and documents that load again into an equal
// descriptor, the panel's own among them.
#include "QSFramework/ControlBase/JsonSkinWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinFolderTesting.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/DescriptorCompare.h"
#include "tests/Support/ScopedSkinSourceFolder.h"

namespace QS {
namespace JsonSkinWriterTests {

using namespace SkinFolderTesting;
using JsonSkinWrite::OrderedJson;
using TestSupport::DescriptorDifference;
using TestSupport::ScopedSkinSourceFolder;

namespace fs = std::filesystem;

// The goldens are indented with four spaces to stay readable; the file has a TAB for
// each of them.
std::string Tabs(std::string_view text)
{
    // Each group of four spaces at the start of a line becomes one TAB, and the flag stays set
    // after a group so that deeper levels convert too: eight spaces give two TABs. The first other
    // character clears it, so spaces inside a value are kept.
    std::string out;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        // substr clamps at the end of the text, so a tail shorter than four characters compares
        // unequal and is copied as it stands.
        if (lineStart && text.substr(i, 4) == "    ") {
            out += '\t';
            // Three here and one from the loop step past the four spaces; the continue leaves
            // lineStart true for the next group.
            i += 3;
            continue;
        }
        // Only a line break turns the flag on again, so indentation is converted nowhere but at
        // the start of a line.
        lineStart = text[i] == '\n';
        out += text[i];
    }
    return out;
}

// Reads the bytes as they are on disk: binary mode keeps line ends from being translated, which
// the exact comparisons with the goldens need. A file that is not there gives an empty string
// rather than an error, so a missing document shows up as a mismatch, or as a parse error in
// Written.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    // Keyed by the path relative to the folder and sorted by it, so two snapshots compare directly
    // and a loop over one lists the files in a fixed order. Folders have no entry of their own.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = FileText(entry.path());
    return files;
}

// Builds a descriptor from text alone, with no document on disk; the folder is only the reader's
// base folder. Tests use it to get a model to save, and then Load to get the saved one back.
RCPtr<LApplicationDescriptor> Read(const TempFolder& folder, const std::string& text)
{
    // A new cache for each call, so no control skin is carried over from one read to the next.
    SeparateSkinCache cache;
    // The span only views the string's bytes, so text has to stay alive until the parse is done.
    const nlohmann::json document =
        ParseSkinDocument(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    JsonSkinReader reader(folder.WPath(), document, cache);
    return reader.ReadApplication();
}

// Goes through the same entry point as a real load, from the files in the folder. In these tests
// it finds Application.dsc both directly in the folder and under AppSkins.
RCPtr<LApplicationDescriptor> Load(const TempFolder& folder)
{
    RCPtr<LApplicationDescriptor> applicationRCPtr;
    ControlSkinMap controlSkins;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed load
    // therefore still returns its pointer, and callers check it with ASSERT_TRUE before they
    // dereference it.
    EXPECT_EQ(LoadApplicationDocument(applicationRCPtr, controlSkins, folder.WPath(), QSW("Application.dsc")),
              QS_S_OK);
    return applicationRCPtr;
}

// Returns the result instead of checking it, since the refusal tests expect QS_E_FAIL from the
// same call.
Result Save(const TempFolder& folder, const RCPtr<LApplicationDescriptor>& applicationRCPtr)
{
    return SaveApplicationDocument(applicationRCPtr, folder.WPath(), QSW("Application.dsc"), true);
}

// Parses a saved document with the type the writer uses, which keeps keys in file order. Keys and
// dump can therefore check the order and not only the content. A document that was not written is
// empty text here, and parse throws on it.
OrderedJson Written(const TempFolder& folder, const fs::path& relative = "AppSkins/Application.dsc")
{
    return OrderedJson::parse(FileText(folder.Path() / relative));
}

// Pieces of input documents.
const std::string kAxis = R"({"position":{"anchor":0,"docked":false,"reference":"parent","relOffset":0,"absOffset":0},)"
                          R"("size":{"reference":"self","relOffset":0,"absOffset":0},)"
                          R"("minSize":{"reference":"self","relOffset":0,"absOffset":0},)"
                          R"("maxSize":{"reference":"self","relOffset":0,"absOffset":0}})";
// The keys stand in another order than the writer's: tabStop and visible come before lOrder here,
// while the goldens have lOrder right after zOrder. A writer that merely echoed its input would be
// noticed. It has to stay below kAxis, because constants of one file are initialised in the order
// of their definitions.
const std::string kLayout =
    R"({"clip":true,"zOrder":0,"tabStop":0,"visible":true,"lOrder":0,"xPlacement":)" + kAxis +
    R"(,"yPlacement":)" + kAxis + "}";
// The strings are spliced in unescaped, so a name with a quote or a backslash must arrive already
// escaped for JSON. The extra text sits directly before "layout" and has to end with a comma, as
// in "font":{...}, with the comma included.
std::string Sub(const std::string& name, const std::string& className, const std::string& skin = "Main",
                const std::string& extra = "", const std::string& layout = kLayout)
{
    return R"({"name":")" + name + R"(","class":")" + className + R"(","skin":")" + skin + R"(",)" + extra +
           R"("layout":)" + layout + "}";
}
// The look list is passed as a whole JSON array, but the sub-controls as bare objects joined by
// commas, since the brackets are added here. With no sub-controls the key is left out altogether.
std::string ControlSkin(const std::string& className, const std::string& skin = "Main",
                        const std::string& lookList = "[]", const std::string& subControls = "")
{
    return R"({"class":")" + className + R"(","skin":")" + skin + R"(","lookList":)" + lookList +
           (subControls.empty() ? "" : R"(,"subControls":[)" + subControls + "]") + "}";
}
// One skin "Main" placing the sub-controls, the control skins in "controls", and more
// keys (components) before them.
std::string App(const std::string& subControls, const std::string& controls, const std::string& more = "")
{
    // The extra keys come right after the opening brace, so they must end with a comma, as
    // kBaseLook does. No name, version or locales are given; the writer still writes all three.
    return "{" + more + R"("controls":[)" + controls + R"(],"skins":[{"name":"Main","subControls":[)" + subControls +
           "]}]}";
}
// Ends with a comma so that it can be put in front of further keys; kFace below is a bare array
// element and has none.
const std::string kInk = R"("colorizers":[{"name":"Ink","type":"solid","color":"#000000FF"}],)";
const std::string kFace = R"({"name":"Face","width":10,"height":10,"resize":"stretch","colorizer":"Ink"})";
// The extra text follows the client part and therefore has to begin with a comma, the other way
// round from the extra text of Sub.
std::string Look(const std::string& name, const std::string& part, const std::string& more = "")
{
    return R"({"name":")" + name + R"(","clientPart":{"name":")" + part +
           R"(","offsetLeft":0,"offsetTop":0,"offsetRight":0,"offsetBottom":0})" + more + "}";
}
// Ink, the part Face and the look Base on it.
const std::string kBaseLook = kInk + R"("parts":[)" + kFace + R"(],"looks":[)" + Look("Base", "Face") + "],";

// ---- Values ------------------------------------------------------------------------

TEST(JsonWriterValuesTest, ValuesTakeTheirTextForm)
{
    using namespace JsonSkinWrite;
    // The expected text is what dump gives, with the quotes and escapes of JSON, not the bare
    // value.
    struct Case {
        const char* name;
        OrderedJson value;
        const char* text;
    };
    // One character outside the 16-bit range. 0xD83D and 0xDE00 combine to 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600, which is F0 9F 98 80 in UTF-8. Converting each unit by itself would give
    // two invalid sequences instead.
    const WChar pair[] = {0xD83D, 0xDE00, 0};
    // Reals are held as doubles, so 0.01f prints the digits of the widened float,
    // 0.009999999776482582, and a whole value keeps its ".0" and stays a real in the file. A
    // colour channel is scaled to 255 and written as two upper-case hex digits, alpha last:
    // 180/255 gives B4 and 171/255 gives AB. The word lists run in the order of the numeric
    // values, starting at 0.
    const Case kCases[] = {
        {"empty string", ToJson(WString()), R"("")"},
        {"surrogate pair as one character", ToJson(WString(pair)), "\"\xF0\x9F\x98\x80\""},
        {"non-ASCII kept raw, controls escaped", ToJson(WString(QSW("\u00e9\"\\\n\x01"))),
         "\"\xC3\xA9\\\"\\\\\\n\\u0001\""},
        {"float widened", RealToJson(0.01f), "0.009999999776482582"},
        {"half", RealToJson(0.5f), "0.5"},
        {"whole float", RealToJson(12.0f), "12.0"},
        {"whole double", RealToJson(200.0), "200.0"},
        {"negative whole", RealToJson(-3.0), "-3.0"},
        {"opaque black", ColorToJson(Color(0, 0, 0, 1)), R"("#000000FF")"},
        {"opaque white", ColorToJson(Color(1, 1, 1, 1)), R"("#FFFFFFFF")"},
        {"transparent red", ColorToJson(Color(1, 0, 0, 0)), R"("#FF000000")"},
        {"grey in upper case", ColorToJson(Color(180 / 255.0f, 171 / 255.0f, 0, 1)), R"("#B4AB00FF")"},
        {"colorizer types", OrderedJson::array({ColorizerTypeWord(0), ColorizerTypeWord(1), ColorizerTypeWord(2)}),
         R"(["solid","linearGradient","radialGradient"])"},
        {"resize types", OrderedJson::array({ResizeWord(0), ResizeWord(1), ResizeWord(2), ResizeWord(3)}),
         R"(["stretch","tile","center","uniformFit"])"},
        {"overflow", OrderedJson::array({OverflowWord(0), OverflowWord(1), OverflowWord(2)}),
         R"(["clip","expand","wrap"])"},
        {"create parameter types",
         OrderedJson::array({CreateParamTypeWord(QSW("Boolean")), CreateParamTypeWord(QSW("Integer")),
                             CreateParamTypeWord(QSW("Real")), CreateParamTypeWord(QSW("String"))}),
         R"(["bool","integer","real","string"])"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Compact output with non-ASCII characters left raw; the strict handler makes dump throw
        // on invalid UTF-8 instead of replacing it, so a bad conversion cannot pass unnoticed.
        EXPECT_EQ(c.value.dump(-1, ' ', false, OrderedJson::error_handler_t::strict), c.text);
    }
}

// Each value here is either outside the range of its word list, or has no JSON form: JSON has no
// infinity or NaN, and a surrogate without its partner has no UTF-8 encoding. The converters
// throw, which is what lets a save fail before a file is changed.
TEST(JsonWriterValuesTest, ValuesNoDocumentCanCarryAreRefused)
{
    using namespace JsonSkinWrite;
    // The high surrogate is followed by an ordinary letter, so the check has to look at the next
    // unit. The second string covers the other fault, a low surrogate with nothing before it.
    const WChar loneSurrogate[] = {'a', 0xD800, 'b', 0};
    const WChar loneLowSurrogate[] = {0xDC00, 0};
    // The numbers are the first ones outside each list: resize types end at 3, colorizer types at
    // 2, and overflow starts at 0. The two surrogate cases capture by reference because the arrays
    // are locals of this test.
    const std::vector<std::pair<const char*, std::function<void()>>> kCases = {
        {"resize 4", [] { ResizeWord(4); }},
        {"overflow -1", [] { OverflowWord(-1); }},
        {"colorizer type 3", [] { ColorizerTypeWord(3); }},
        {"create parameter type name", [] { CreateParamTypeWord(QSW("Number")); }},
        {"infinity", [] { RealToJson(std::numeric_limits<double>::infinity()); }},
        {"NaN", [] { RealToJson(std::numeric_limits<float>::quiet_NaN()); }},
        {"lone surrogate", [&] { ToJson(WString(loneSurrogate)); }},
        {"lone low surrogate", [&] { ToJson(WString(loneLowSurrogate)); }},
    };
    for (const auto& [name, convert] : kCases) {
        SCOPED_TRACE(name);
        // The exception type is part of the check; an exception of an unrelated type fails the
        // case.
        EXPECT_THROW(convert(), UnwritableValue);
    }
}

TEST(JsonWriterValuesTest, TheTextHasATabPerLevelAndNoFinalLineBreak)
{
    // "b" goes in before "a", so the expected text holds only if keys keep the order of insertion;
    // sorted keys would put "a" first.
    OrderedJson document = OrderedJson::object();
    document.emplace("b", OrderedJson::array({1, OrderedJson::object()}));
    document.emplace("a", OrderedJson::array());
    // emplace keeps the first value of a key.
    document.emplace("b", 2);
    // Empty arrays and objects stay on one line as [] and {}, while filled ones are broken up with
    // one TAB per level. The text ends at the closing brace.
    EXPECT_EQ(JsonSkinWrite::DumpDocument(document), "{\n\t\"b\": [\n\t\t1,\n\t\t{}\n\t],\n\t\"a\": []\n}");
}

TEST(JsonWriterValuesTest, FileNames)
{
    EXPECT_EQ(U(SanitizeFileName(WString(QSW("a<b>c:d\"e/f\\g|h?i*j.k&l")))), "a#b#c#d#e#f#g#h#i#j.k&l");
    // The name is whatever follows the last slash, backslash or colon. For "Images\sub/knob.png"
    // both separators count, and "C:knob.png" loses its drive although no slash follows it. A
    // location with no separator is returned whole.
    const std::pair<const char*, const char*> kImages[] = {
        {"::driverComboBox.png", "driverComboBox.png"},
        {"/skins/Images/knob.png", "knob.png"},
        {"C:\\skins\\Images\\knob.png", "knob.png"},
        {"C:knob.png", "knob.png"},
        {"Images\\sub/knob.png", "knob.png"},
        {"knob.png", "knob.png"},
    };
    for (const auto& [location, name] : kImages) {
        SCOPED_TRACE(location);
        EXPECT_EQ(U(ImageFileName(W(location))), name);
    }
}

// ---- Goldens -----------------------------------------------------------------------

using JsonSkinWriterTest = SkinModelTesting::SkinModelTest;

// The smallest document: version, name, locales and skins are written even when empty, while
// colorizers, parts, looks and controls are left out when there is nothing to list.
TEST_F(JsonSkinWriterTest, AnApplicationWithoutSkinsOrLocales)
{
    TempFolder folder;
    RCPtr<LApplicationDescriptor> applicationRCPtr = LApplicationDescriptor::Create(QSW("Empty"), RCPtrArray<LAppSkin>());
    // Set explicitly to get an empty list. A document read without "locales" ends up with the
    // single locale 9, as the golden of the skin tools' skin shows.
    applicationRCPtr->SetLocales(Array<uint32_t>());
    ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
    EXPECT_EQ(FileText(folder.Path() / "AppSkins/Application.dsc"), Tabs(R"({
    "version": 1,
    "name": "Empty",
    "locales": [],
    "skins": []
})"));
    // One file only: with no skin tools' skin and no separately stored control skin, no further
    // document is created.
    EXPECT_EQ(Snapshot(folder.Path()).size(), 1u);
}

TEST_F(JsonSkinWriterTest, AControlInASkinWithItsComponents)
{
    TempFolder folder;
    // Neighbouring values differ on purpose, such as zOrder 3, lOrder 2 and tabStop -1, and the
    // two axes share few numbers, so a swapped key or axis shows in the golden. The references
    // cover the words as well as siblings, one with a prefix and one given by its bare name.
    const std::string layout =
        R"({"clip":false,"zOrder":3,"tabStop":-1,"visible":true,"lOrder":2,)"
        R"("xPlacement":{"position":{"anchor":0.5,"docked":true,"reference":"client","relOffset":0.25,"absOffset":200},)"
        R"("size":{"reference":"~WID~other","relOffset":0,"absOffset":10},)"
        R"("minSize":{"reference":"children","relOffset":0,"absOffset":0},)"
        R"("maxSize":{"reference":"self","relOffset":0,"absOffset":400}},)"
        R"("yPlacement":{"position":{"anchor":0,"docked":false,"reference":"parent","relOffset":0,"absOffset":-3},)"
        R"("size":{"reference":"parent","relOffset":1,"absOffset":0},)"
        R"("minSize":{"reference":"self","relOffset":0,"absOffset":0},)"
        R"("maxSize":{"reference":"other","relOffset":0,"absOffset":0}}})";
    // The input differs from the output wherever the writer has a form of its own: it has version
    // 2, lower-case hex digits, an end colour without alpha, components out of order, an Edge
    // without an alpha factor and a string without help. A few values, such as the size 12, are
    // whole numbers where the document has reals.
    const std::string input =
        R"({"version":2,"name":"App","locales":[9,7],)"
        R"("colorizers":[{"name":"Ink","type":"solid","color":"#B4B4B4FF"},)"
        R"({"name":"Fade","type":"linearGradient","color":"#ff000080","gradientEndColor":"#00FF00",)"
        R"("gradientStartX":0,"gradientStartY":0.5,"gradientEndX":1,"gradientEndY":0.01}],)"
        R"("parts":[{"name":"Face","width":10,"height":12,"resize":"tile","colorizer":"Ink","colorizerAlphaMod":0.5},)"
        R"({"name":"Edge","width":2,"height":2,"resize":"stretch","colorizer":"Fade"}],)"
        R"("nonClientLists":[{"name":"Frame","parts":[{"name":"Edge","offsetLeft":0,"offsetTop":-1,"width":3}]}],)"
        R"("looks":[{"name":"Base","clientPart":{"name":"Face","offsetLeft":1,"offsetTop":2,"offsetRight":-1,)"
        R"("offsetBottom":-2},"nonClientList":"Frame","text":{"xAlignment":0.5,"xRelOffset":[0,1],"xAbsOffset":[2,-2],)"
        R"("yAlignment":0.5,"yRelOffset":[0,1],"yAbsOffset":[0,0],"part":"Face"}}],)"
        R"("controls":[{"class":"Framework.Knob","skin":"Round","lookList":[null,"Base"]}],)"
        R"("skins":[{"name":"Main","suffixes":["Dark"],"font":{"family":"Sans","size":12},)"
        R"("stringTable":[{"id":"TITLE","strings":[{"lcid":9,"text":"Hi\nthere é"}]}],)"
        R"("subControls":[{"name":"knob","class":"Framework.Knob","skin":"Round",)"
        R"("createParams":[{"id":"INITIAL_VALUE","type":"integer","value":"5"}],)"
        R"("font":{"inheritsFromParent":false,"size":1.5,"sizeIsRelative":true,"xOverflow":"wrap"},)"
        R"("layout":)" + layout + "}]}]}";
    RCPtr<LApplicationDescriptor> applicationRCPtr = Read(folder, input);
    ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
    // Components are sorted by name, so Fade precedes Ink and Edge precedes Face, but locales and
    // look slots keep their order because their position has a meaning; the null slot stays in
    // place. "#00FF00" comes out as "#00FF0000", with alpha 0. The missing factor becomes 1.0 and
    // the missing help an empty string. Look offsets are integers, layout offsets reals with ".0".
    EXPECT_EQ(FileText(folder.Path() / "AppSkins/Application.dsc"), Tabs(R"({
    "version": 1,
    "name": "App",
    "locales": [
        9,
        7
    ],
    "colorizers": [
        {
            "name": "Fade",
            "color": "#FF000080",
            "type": "linearGradient",
            "gradientEndColor": "#00FF0000",
            "gradientStartX": 0.0,
            "gradientStartY": 0.5,
            "gradientEndX": 1.0,
            "gradientEndY": 0.009999999776482582
        },
        {
            "name": "Ink",
            "color": "#B4B4B4FF",
            "type": "solid"
        }
    ],
    "parts": [
        {
            "name": "Edge",
            "width": 2,
            "height": 2,
            "resize": "stretch",
            "colorizer": "Fade",
            "colorizerAlphaMod": 1.0
        },
        {
            "name": "Face",
            "width": 10,
            "height": 12,
            "resize": "tile",
            "colorizer": "Ink",
            "colorizerAlphaMod": 0.5
        }
    ],
    "nonClientLists": [
        {
            "name": "Frame",
            "parts": [
                {
                    "name": "Edge",
                    "offsetLeft": 0,
                    "offsetTop": -1,
                    "width": 3
                }
            ]
        }
    ],
    "looks": [
        {
            "name": "Base",
            "clientPart": {
                "name": "Face",
                "offsetLeft": 1,
                "offsetTop": 2,
                "offsetRight": -1,
                "offsetBottom": -2
            },
            "nonClientList": "Frame",
            "text": {
                "xAlignment": 0.5,
                "xRelOffset": [
                    0.0,
                    1.0
                ],
                "xAbsOffset": [
                    2,
                    -2
                ],
                "yAlignment": 0.5,
                "yRelOffset": [
                    0.0,
                    1.0
                ],
                "yAbsOffset": [
                    0,
                    0
                ],
                "part": "Face"
            }
        }
    ],
    "controls": [
        {
            "class": "Framework.Knob",
            "skin": "Round",
            "lookList": [
                null,
                "Base"
            ]
        }
    ],
    "skins": [
        {
            "name": "Main",
            "suffixes": [
                "Dark"
            ],
            "font": {
                "family": "Sans",
                "size": 12.0
            },
            "stringTable": [
                {
                    "id": "TITLE",
                    "help": "",
                    "strings": [
                        {
                            "lcid": 9,
                            "text": "Hi\nthere é"
                        }
                    ]
                }
            ],
            "subControls": [
                {
                    "name": "knob",
                    "class": "Framework.Knob",
                    "skin": "Round",
                    "createParams": [
                        {
                            "id": "INITIAL_VALUE",
                            "type": "integer",
                            "value": "5"
                        }
                    ],
                    "layout": {
                        "clip": false,
                        "zOrder": 3,
                        "lOrder": 2,
                        "tabStop": -1,
                        "visible": true,
                        "xPlacement": {
                            "position": {
                                "anchor": 0.5,
                                "docked": true,
                                "reference": "client",
                                "relOffset": 0.25,
                                "absOffset": 200.0
                            },
                            "size": {
                                "reference": "~WID~other",
                                "relOffset": 0.0,
                                "absOffset": 10.0
                            },
                            "minSize": {
                                "reference": "children",
                                "relOffset": 0.0,
                                "absOffset": 0.0
                            },
                            "maxSize": {
                                "reference": "self",
                                "relOffset": 0.0,
                                "absOffset": 400.0
                            }
                        },
                        "yPlacement": {
                            "position": {
                                "anchor": 0.0,
                                "docked": false,
                                "reference": "parent",
                                "relOffset": 0.0,
                                "absOffset": -3.0
                            },
                            "size": {
                                "reference": "parent",
                                "relOffset": 1.0,
                                "absOffset": 0.0
                            },
                            "minSize": {
                                "reference": "self",
                                "relOffset": 0.0,
                                "absOffset": 0.0
                            },
                            "maxSize": {
                                "reference": "other",
                                "relOffset": 0.0,
                                "absOffset": 0.0
                            }
                        }
                    },
                    "font": {
                        "inheritsFromParent": false,
                        "sizeIsRelative": true,
                        "size": 1.5,
                        "xOverflow": "wrap"
                    }
                }
            ]
        }
    ]
})"));
    // The golden fixes the text; loading it again shows that the reader takes that text back to
    // the same model.
    const RCPtr<LApplicationDescriptor> loadedRCPtr = Load(folder);
    ASSERT_TRUE(loadedRCPtr);
    // The comparison returns a description of the difference, so an empty string means equal and a
    // failure prints what differs.
    EXPECT_EQ(DescriptorDifference(*applicationRCPtr, *loadedRCPtr), "");
}

// The skin named Framework.Skinning is taken out of the application document and saved with the
// controls and components it needs, so that its own document can be loaded by itself.
TEST_F(JsonSkinWriterTest, TheSkinToolsSkinGoesToADocumentOfItsOwn)
{
    TempFolder folder;
    RCPtr<LApplicationDescriptor> applicationRCPtr = Read(
        folder, R"({"name":"App","controls":[)" + ControlSkin("Framework.Label", "Plain") +
                    R"(],"skins":[{"name":"Framework.Skinning","subControls":[)" +
                    Sub("", "Framework.Label", "Plain") + "]}]}");
    ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
    // Neither the skin nor its control skin appears here: Framework.Label is placed by that skin
    // alone, so the application document has no "controls" key at all. The list of skins is still
    // written, empty.
    EXPECT_EQ(FileText(folder.Path() / "AppSkins/Application.dsc"), Tabs(R"({
    "version": 1,
    "name": "App",
    "locales": [
        9
    ],
    "skins": []
})"));
    // No "name": the file names the skin. An empty look list is still written.
    EXPECT_EQ(FileText(folder.Path() / "SharedComponents/Skins/Framework.Skinning.appskin"), Tabs(R"({
    "version": 1,
    "controls": [
        {
            "class": "Framework.Label",
            "skin": "Plain",
            "lookList": []
        }
    ],
    "subControls": [
        {
            "name": "",
            "class": "Framework.Label",
            "skin": "Plain",
            "layout": {
                "clip": true,
                "zOrder": 0,
                "lOrder": 0,
                "tabStop": 0,
                "visible": true,
                "xPlacement": {
                    "position": {
                        "anchor": 0.0,
                        "docked": false,
                        "reference": "parent",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    },
                    "size": {
                        "reference": "self",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    },
                    "minSize": {
                        "reference": "self",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    },
                    "maxSize": {
                        "reference": "self",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    }
                },
                "yPlacement": {
                    "position": {
                        "anchor": 0.0,
                        "docked": false,
                        "reference": "parent",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    },
                    "size": {
                        "reference": "self",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    },
                    "minSize": {
                        "reference": "self",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    },
                    "maxSize": {
                        "reference": "self",
                        "relOffset": 0.0,
                        "absOffset": 0.0
                    }
                }
            }
        }
    ]
})"));
    // The reader finds the skin in its document and adds it at the end.
    const RCPtr<LApplicationDescriptor> loadedRCPtr = Load(folder);
    ASSERT_TRUE(loadedRCPtr);
    // The order of the skins matches as well, because this skin is the only one; added at the end,
    // it is back at index 0.
    EXPECT_EQ(DescriptorDifference(*applicationRCPtr, *loadedRCPtr), "");
}

// ---- What each document holds ------------------------------------------------------

std::string Keys(const OrderedJson& object)
{
    // Joins the keys in file order with commas, so one comparison checks which keys are there and
    // how they are ordered.
    std::string keys;
    for (const auto& [key, value] : object.items())
        keys += (keys.empty() ? "" : ",") + key;
    return keys;
}

// Every element must be an object with a string "name"; at throws otherwise, which suits
// components and skins but not a look list, where slots are strings or null.
std::string Names(const OrderedJson& array)
{
    std::string names;
    for (const OrderedJson& item : array)
        names += (names.empty() ? "" : ",") + item.at("name").get<std::string>();
    return names;
}

// Each case saves a small application, looks at one place of the written document and then loads
// it again. A rule that leaves something out is thus checked twice: the text lacks it, and the
// model does not miss it.
TEST_F(JsonSkinWriterTest, KeysAreWrittenOrLeftOutByTheirRules)
{
    // How the place is compared: its whole compact text, its keys in order, the names of its
    // elements, or just its size.
    enum class What { Value, Keys, Names, Count };
    struct Case {
        const char* name;
        std::string input;
        // A JSON pointer into the application document; the empty pointer stands for the document
        // itself.
        const char* pointer;
        What what;
        std::string expected;
    };
    const std::string kBox = ControlSkin("Framework.Box");
    const std::string kKnob = ControlSkin("Framework.Knob", "Round", R"(["Base"])");
    // Ends with a comma, as the extra keys given to App must.
    auto partsAndLooks = [](const std::string& parts, const std::string& looks) {
        return R"("parts":[)" + parts + R"(],"looks":[)" + looks + "],";
    };
    // Fills and fits the editor offers beyond the panel's own skins.
    const std::string kRadialUniformFit =
        App(Sub("knob", "Framework.Knob", "Round"), kKnob,
            R"("colorizers":[{"name":"Halo","type":"radialGradient","color":"#FF000080","gradientEndColor":"#0000FFFF",)"
            R"("gradientStartX":0.5,"gradientStartY":0.5,"gradientEndX":1,"gradientEndY":0.25}],)" +
                partsAndLooks(R"({"name":"Face","width":4,"height":5,"resize":"uniformFit","imageFile":"knob.png",)"
                              R"("imageLocX":0,"imageLocY":0,"colorizer":"Halo"})",
                              Look("Base", "Face")));
    // Components are collected by what reaches them: control skin to look, look to part, part to
    // colorizer. Hence "unused" and the look La, which no list names, are dropped. Sorting is by
    // code unit, so capitals come first: B (0x42), a (0x61), b (0x62). "~POS~self" keeps its
    // prefix because a bare "self" would read as the word, while "~POS~knob" shortens to "knob"
    // without ambiguity. An image is written by file name alone, so "Images/knob.png" becomes
    // "knob.png".
    const Case kCases[] = {
        {"a control whose font sets nothing and inherits has no font", App(Sub("box", "Framework.Box"), kBox),
         "/skins/0/subControls/0", What::Keys, "name,class,skin,layout"},
        {"a control that does not inherit its font",
         App(Sub("box", "Framework.Box", "Main", R"("font":{"inheritsFromParent":false},)"), kBox),
         "/skins/0/subControls/0/font", What::Value, R"({"inheritsFromParent":false})"},
        {"tables that are present are written, empty or not",
         App(Sub("box", "Framework.Box", "Main", R"("createParams":[],"stringTable":[],)"), kBox),
         "/skins/0/subControls/0", What::Keys, "name,class,skin,createParams,stringTable,layout"},
        {"a skin of a name alone still has a body", R"({"skins":[{"name":"Bare","subControls":[]}]})",
         "/skins/0", What::Value, R"({"name":"Bare","subControls":[]})"},
        {"components sorted by code unit, unused ones left out",
         App(Sub("box", "Framework.Box"),
             ControlSkin("Framework.Box", "Main", R"(["Lb","LB","La"])"),
             R"("colorizers":[{"name":"b","type":"solid","color":"#01"},{"name":"B","type":"solid","color":"#02"},)"
             R"({"name":"a","type":"solid","color":"#03"},{"name":"unused","type":"solid","color":"#04"}],)" +
                 partsAndLooks(R"({"name":"Pb","width":1,"height":1,"resize":"stretch","colorizer":"b"},)"
                               R"({"name":"PB","width":1,"height":1,"resize":"stretch","colorizer":"B"},)"
                               R"({"name":"Pa","width":1,"height":1,"resize":"stretch","colorizer":"a"})",
                               Look("Lb", "Pb") + "," + Look("LB", "PB") + "," + Look("La", "Pa") + "," +
                                   Look("Lunused", "Pa"))),
         "/colorizers", What::Names, "B,a,b"},
        {"looks sorted and only the used ones",
         App(Sub("box", "Framework.Box"), ControlSkin("Framework.Box", "Main", R"(["Lb","LB",null])"),
             kInk + partsAndLooks(kFace, Look("Lb", "Face") + "," + Look("LB", "Face") + "," + Look("La", "Face"))),
         "/looks", What::Names, "LB,Lb"},
        {"no non-client list used, none written", App(Sub("knob", "Framework.Knob", "Round"), kKnob, kBaseLook), "",
         What::Keys, "version,name,locales,colorizers,parts,looks,controls,skins"},
        {"a control skin placed twice is written once",
         App(Sub("a", "Framework.Knob", "Round") + "," + Sub("b", "Framework.Knob", "Round"), kKnob, kBaseLook),
         "/controls", What::Value, R"([{"class":"Framework.Knob","skin":"Round","lookList":["Base"]}])"},
        {"the control skins of children are collected",
         App(Sub("box", "Framework.Box"),
             ControlSkin("Framework.Box", "Main", "[]", Sub("knob", "Framework.Knob", "Round")) + "," + kKnob,
             kBaseLook),
         "/controls", What::Count, "2"},
        {"a sibling named like a word keeps its prefix",
         App(Sub("box", "Framework.Box", "Main", "",
                 R"({"clip":true,"zOrder":0,"tabStop":0,"visible":true,"lOrder":0,"xPlacement":)"
                 R"({"position":{"anchor":0,"docked":false,"reference":"parent","relOffset":0,"absOffset":0},)"
                 R"("size":{"reference":"~POS~self","relOffset":0,"absOffset":0},)"
                 R"("minSize":{"reference":"self","relOffset":0,"absOffset":0},)"
                 R"("maxSize":{"reference":"self","relOffset":0,"absOffset":0}},"yPlacement":)"
                 R"({"position":{"anchor":0,"docked":false,"reference":"parent","relOffset":0,"absOffset":0},)"
                 R"("size":{"reference":"~POS~knob","relOffset":0,"absOffset":0},)"
                 R"("minSize":{"reference":"Children","relOffset":0,"absOffset":0},)"
                 R"("maxSize":{"reference":"self","relOffset":0,"absOffset":0}}})"),
             kBox),
         "/skins/0/subControls/0/layout", What::Value,
         R"({"clip":true,"zOrder":0,"lOrder":0,"tabStop":0,"visible":true,"xPlacement":)"
         R"({"position":{"anchor":0.0,"docked":false,"reference":"parent","relOffset":0.0,"absOffset":0.0},)"
         R"("size":{"reference":"~POS~self","relOffset":0.0,"absOffset":0.0},)"
         R"("minSize":{"reference":"self","relOffset":0.0,"absOffset":0.0},)"
         R"("maxSize":{"reference":"self","relOffset":0.0,"absOffset":0.0}},"yPlacement":)"
         R"({"position":{"anchor":0.0,"docked":false,"reference":"parent","relOffset":0.0,"absOffset":0.0},)"
         R"("size":{"reference":"knob","relOffset":0.0,"absOffset":0.0},)"
         R"("minSize":{"reference":"children","relOffset":0.0,"absOffset":0.0},)"
         R"("maxSize":{"reference":"self","relOffset":0.0,"absOffset":0.0}}})"},
        {"an image part with a mask",
         App(Sub("knob", "Framework.Knob", "Round"), kKnob,
             partsAndLooks(R"({"name":"Face","width":4,"height":5,"resize":"center","imageFile":"Images/knob.png",)"
                           R"("imageLocX":1,"imageLocY":2,"maskFile":"mask.png","maskLocX":3,"maskLocY":4})",
                           Look("Base", "Face"))),
         "/parts/0", What::Value,
         R"({"name":"Face","width":4,"height":5,"resize":"center","imageFile":"knob.png","imageLocX":1,)"
         R"("imageLocY":2,"maskFile":"mask.png","maskLocX":3,"maskLocY":4})"},
        {"an image part keeps a factor it was given without a colorizer",
         App(Sub("knob", "Framework.Knob", "Round"), kKnob,
             partsAndLooks(R"({"name":"Face","width":4,"height":5,"resize":"stretch","imageFile":"knob.png",)"
                           R"("imageLocX":0,"imageLocY":0,"colorizerAlphaMod":0.25})",
                           Look("Base", "Face"))),
         "/parts/0", What::Value,
         R"({"name":"Face","width":4,"height":5,"resize":"stretch","colorizerAlphaMod":0.25,"imageFile":"knob.png",)"
         R"("imageLocX":0,"imageLocY":0})"},
        {"the text part of a look is collected",
         App(Sub("knob", "Framework.Knob", "Round"), kKnob,
             kInk + partsAndLooks(kFace + R"(,{"name":"Ink.Text","width":1,"height":1,"resize":"stretch","colorizer":"Ink"})",
                                  Look("Base", "Face",
                                       R"(,"text":{"xAlignment":0,"xRelOffset":[0,1],"xAbsOffset":[0,0],"yAlignment":1,)"
                                       R"("yRelOffset":[0,1],"yAbsOffset":[0,0],"part":"Ink.Text"})"))),
         "/parts", What::Names, "Face,Ink.Text"},
        {"a radial colorizer keeps its type, end colour and points", kRadialUniformFit, "/colorizers/0", What::Value,
         R"({"name":"Halo","color":"#FF000080","type":"radialGradient","gradientEndColor":"#0000FFFF",)"
         R"("gradientStartX":0.5,"gradientStartY":0.5,"gradientEndX":1.0,"gradientEndY":0.25})"},
        {"a uniform-fit part", kRadialUniformFit, "/parts/0", What::Value,
         R"({"name":"Face","width":4,"height":5,"resize":"uniformFit","colorizer":"Halo","colorizerAlphaMod":1.0,)"
         R"("imageFile":"knob.png","imageLocX":0,"imageLocY":0})"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that no document of an earlier case can be found by Load.
        TempFolder folder;
        // Files for the image parts to name. One input spells out the Images folder and others
        // give the bare name, and the written form is the bare name for both.
        folder.Write("Images/knob.png", "png");
        folder.Write("mask.png", "png");
        RCPtr<LApplicationDescriptor> applicationRCPtr = Read(folder, c.input);
        // ASSERT leaves the whole test, not just this case, so the cases after a failed save are
        // not run; the trace names the one that stopped it.
        ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
        // Kept in a variable because value below refers into it; a temporary document would be
        // gone by the time of the comparison.
        const OrderedJson written = Written(folder);
        const OrderedJson& value = written.at(OrderedJson::json_pointer(c.pointer));
        switch (c.what) {
        case What::Value:
            // dump keeps the order of the keys, so the expected text pins the order too, not only
            // the values.
            EXPECT_EQ(value.dump(), c.expected);
            break;
        case What::Keys:
            EXPECT_EQ(Keys(value), c.expected);
            break;
        case What::Names:
            EXPECT_EQ(Names(value), c.expected);
            break;
        case What::Count:
            EXPECT_EQ(std::to_string(value.size()), c.expected);
            break;
        }
        const RCPtr<LApplicationDescriptor> loadedRCPtr = Load(folder);
        ASSERT_TRUE(loadedRCPtr);
        // Components that were left out as unused do not count as a difference here, and an absent
        // font reads back as one that inherits and sets nothing.
        EXPECT_EQ(DescriptorDifference(*applicationRCPtr, *loadedRCPtr), "");
    }
}

// A look is stored once under its name, but an entry of a look list can override its label. The
// document has room for one label per look, and the first entry reached supplies it.
TEST_F(JsonSkinWriterTest, ALookIsWrittenWithTheLabelOfTheEntryThatReachedItFirst)
{
    // The shared look has a centred label on Face. None of these values may survive in the
    // document once the entry overrides the label.
    TempFolder folder;
    const std::string text = R"(,"text":{"xAlignment":0.5,"xRelOffset":[0,1],"xAbsOffset":[0,0],"yAlignment":0.5,)"
                             R"("yRelOffset":[0,1],"yAbsOffset":[0,0],"part":"Face"})";
    RCPtr<LApplicationDescriptor> applicationRCPtr =
        Read(folder, App(Sub("knob", "Framework.Knob", "Round"), ControlSkin("Framework.Knob", "Round", R"(["Base"])"),
                         kInk + R"("parts":[)" + kFace + R"(],"looks":[)" + Look("Base", "Face", text) + "],"));
    const RCPtr<LSkinDescriptor>& skinRCPtr = applicationRCPtr->GetSkins()[0]->GetDescriptors()[0]->GetControlSkin();
    // This is the entry in the list, not the look it is based on. Overrides are set on the entry,
    // while GetBase leads to the named look with its client part and its own label.
    const RCPtr<LLookDescriptor> entryRCPtr = (*skinRCPtr->GetLooks())[0];

    // The entry's own label names a part that nothing else of the document uses.
    LookTextRect rect;
    // Fields not set here keep their defaults, which the expected text shows as 0.0 for xAlignment
    // and [0.0,0.0] for yRelOffset. The look's own label has 0.5 and [0.0,1.0] there, so the two
    // labels cannot be mistaken for each other.
    rect.xEndRel = 1.0f;
    rect.yAlignment = 0.5f;
    // Borrows the colorizer of the client part, so the override adds a part to the document but no
    // further colorizer.
    const RCPtr<LVisualPartDescriptor> labelRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
        QSW("Label"), entryRCPtr->GetBase()->GetClientPart()->GetPart()->GetColorizer(), 1, 1,
        LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    ASSERT_TRUE(labelRCPtr);
    // Only the label is overridden. With null in the other two places the client part still comes
    // from the look, as Face in the list of parts shows.
    entryRCPtr->SetOverrides(nullptr, nullptr,
                             RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(rect, labelRCPtr, nullptr)));
    ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
    OrderedJson written = Written(folder);
    // Face is reached through the client part and Label only through the override, so the
    // collection must follow the entry's label and not that of the look.
    EXPECT_EQ(Names(written.at("parts")), "Face,Label");
    EXPECT_EQ(written.at(OrderedJson::json_pointer("/looks/0/text")).dump(),
              R"({"xAlignment":0.0,"xRelOffset":[0.0,1.0],"xAbsOffset":[0,0],"yAlignment":0.5,)"
              R"("yRelOffset":[0.0,0.0],"yAbsOffset":[0,0],"part":"Label"})");

    // An entry that draws no label writes its look without one.
    entryRCPtr->SetOverrides(nullptr, nullptr, LLookTextDescriptor::NoText());
    // NoText is an override that says there is no label. It differs from having no override at
    // all, where the look's own label would be written, as in the golden with Base.
    ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
    written = Written(folder);
    EXPECT_EQ(Keys(written.at(OrderedJson::json_pointer("/looks/0"))), "name,clientPart");
    // Label is gone again: every save collects its components afresh and keeps nothing of the save
    // before.
    EXPECT_EQ(Names(written.at("parts")), "Face");
}

// ---- Control skins of their own ----------------------------------------------------

TEST_F(JsonSkinWriterTest, ASeparatelyStoredControlSkinIsWrittenOncePerSaveAndLoadsBack)
{
    TempFolder folder;
    ScopedSkinSourceFolder source(folder.WPath());
    // This control skin is placed three times: as "a" in Main, as "inner" inside the box, and as
    // "b" in Other. One file has to come out of all three, even across skins.
    const std::string knob = ControlSkin("Framework.Knob", "Round", R"(["Base"])");
    const std::string box = ControlSkin("Framework.Box", "Main", "[]", Sub("inner", "Framework.Knob", "Round"));
    RCPtr<LApplicationDescriptor> applicationRCPtr =
        Read(folder, R"({"name":"App",)" + kBaseLook + R"("controls":[)" + knob + "," + box +
                         R"(],"skins":[{"name":"Main","subControls":[)" + Sub("a", "Framework.Knob", "Round") + "," +
                         Sub("box", "Framework.Box") + R"(]},{"name":"Other","subControls":[)" +
                         Sub("b", "Framework.Knob", "Round") + "]}]}");
    // Every placement of the knob's control skin is marked, as a load of its own
    // document leaves them.
    std::function<void(const LControlDescriptor&)> mark = [&](const LControlDescriptor& descriptor) {
        // The flag belongs to the control skin and not to the control, so it is set through
        // GetControlSkin, which must not be null here.
        if (descriptor.GetClassName().Equals(QSW("Framework.Knob")))
            descriptor.GetControlSkin()->SetStoredSeparately(true);
        // Goes on into the children whether or not the control itself was marked; the knob inside
        // the box is reached only this way. The lambda calls itself through the captured
        // std::function, which therefore has to outlive the calls.
        for (const RCPtr<LControlDescriptor>& childRCPtr : descriptor.GetControlSkin()->GetChildren())
            mark(*childRCPtr);
    };
    for (const RCPtr<LAppSkin>& skinRCPtr : applicationRCPtr->GetSkins())
        for (const RCPtr<LControlDescriptor>& descriptorRCPtr : skinRCPtr->GetDescriptors())
            mark(*descriptorRCPtr);

    ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
    // The paths come out of a map and are already sorted, so the list can be compared as a whole.
    std::vector<std::string> files;
    for (const auto& [path, bytes] : Snapshot(folder.Path()))
        files.push_back(path);
    // The class name gives the folder and the skin name the file. Three placements leave one
    // Round.skn.
    EXPECT_EQ(files, (std::vector<std::string>{"AppSkins/Application.dsc", "AppSkins/Framework.Knob/Round.skn"}));

    const OrderedJson written = Written(folder);
    // The placement itself tells that its control skin has a document of its own. The box, stored
    // in the application document, has no such key at all rather than one with another value.
    EXPECT_EQ(written.at(OrderedJson::json_pointer("/skins/0/subControls/0/storage")), "external");
    EXPECT_FALSE(written.at(OrderedJson::json_pointer("/skins/0/subControls/1")).contains("storage"));
    // Listed in the application document as well.
    EXPECT_EQ(written.at("controls").size(), 2u);
    // The document has its own colorizers, parts and looks, so it does not depend on the lists in
    // the application document. Class and skin are not repeated inside, since the path carries
    // them. "subControls" is written even when empty, unlike in an entry of "controls", where an
    // empty list is left out.
    EXPECT_EQ(FileText(folder.Path() / "AppSkins/Framework.Knob/Round.skn"), Tabs(R"({
    "version": 1,
    "colorizers": [
        {
            "name": "Ink",
            "color": "#000000FF",
            "type": "solid"
        }
    ],
    "parts": [
        {
            "name": "Face",
            "width": 10,
            "height": 10,
            "resize": "stretch",
            "colorizer": "Ink",
            "colorizerAlphaMod": 1.0
        }
    ],
    "looks": [
        {
            "name": "Base",
            "clientPart": {
                "name": "Face",
                "offsetLeft": 0,
                "offsetTop": 0,
                "offsetRight": 0,
                "offsetBottom": 0
            }
        }
    ],
    "lookList": [
        "Base"
    ],
    "subControls": []
})"));

    const RCPtr<LApplicationDescriptor> loadedRCPtr = Load(folder);
    ASSERT_TRUE(loadedRCPtr);
    EXPECT_EQ(DescriptorDifference(*applicationRCPtr, *loadedRCPtr), "");
}

// Skin names may hold characters that a file name cannot, so the file takes the cleaned name while
// the document keeps the real one.
TEST_F(JsonSkinWriterTest, AControlSkinDocumentIsNamedAfterItsSanitisedSkinName)
{
    TempFolder folder;
    const std::string skinName = R"(a<b>c:d\"e/f\\g|h?i*j.k)";
    RCPtr<LApplicationDescriptor> applicationRCPtr =
        Read(folder, App(Sub("knob", "Framework.Knob", skinName), ControlSkin("Framework.Knob", skinName)));
    applicationRCPtr->GetSkins()[0]->GetDescriptors()[0]->GetControlSkin()->SetStoredSeparately(true);
    ASSERT_EQ(Save(folder, applicationRCPtr), QS_S_OK);
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / "AppSkins/Framework.Knob/a#b#c#d#e#f#g#h#i#j.k.skn"));
    // The application document and this one; characters such as the slash in the skin name create
    // no extra folders or files.
    EXPECT_EQ(Snapshot(folder.Path()).size(), 2u);
}

// ---- Refusals ----------------------------------------------------------------------

TEST_F(JsonSkinWriterTest, AModelNoDocumentCanCarryFailsTheSaveAndChangesNoFile)
{
    using Mutate = std::function<void(LApplicationDescriptor&, LControlDescriptor&)>;
    // Each case damages one thing in a model that would otherwise save, so the refusal can only
    // come from that change. The numbers cast to enum types are values without a word in the
    // document.
    const std::pair<const char*, Mutate> kCases[] = {
        {"an overflow without a word", [](auto&, auto& knob) { knob.GetFont()->SetXOverflow(5); }},
        {"a size reference without a word",
         [](auto&, auto& knob) { knob.GetLayout()->size[1].reference = static_cast<SizeReference>(9); }},
        {"a position reference without a word",
         [](auto&, auto& knob) { knob.GetLayout()->position[0].reference = static_cast<PositionReference>(3); }},
        {"a sibling named like the parent",
         [](auto&, auto& knob) {
             // Written by its bare name, this sibling would read back as the parent itself. The
             // name carries no prefix that could tell the two apart, so the writer refuses it
             // instead of changing its meaning.
             knob.GetLayout()->position[0].reference = PositionReference::Sibling;
             knob.GetLayout()->position[0].name = QSW("parent");
         }},
        {"an offset that is no number",
         [](auto&, auto& knob) { knob.GetLayout()->size[0].absOffset = std::numeric_limits<double>::infinity(); }},
        {"a create parameter type without a word",
         [](auto&, auto& knob) {
             // The type is set through SetParam on an empty table, because no document text could
             // produce a type without a word.
             RCPtr<LCreateParamTable> paramsRCPtr;
             LCreateParamTable::Create(paramsRCPtr, LCreateParamTable::ParamMap());
             paramsRCPtr->SetParam(QSW("X"), QSW("1"), static_cast<CreateParamType>(7));
             knob.SetCreateParams(paramsRCPtr);
         }},
        {"a name that is no UTF-16",
         [](auto&, auto& knob) {
             // A low surrogate with no high one before it, the same fault the value tests show,
             // here reached through a whole save.
             const WChar name[] = {'k', 0xDC00, 0};
             knob.Rename(WString(name));
         }},
        {"a look whose client part has no part",
         [](auto&, auto& knob) {
             // The look has a name, but its client part points to no part, so there would be no
             // name to write under "clientPart". The list replaces the one that held Base.
             RCPtr<LookDescriptorList> looksRCPtr(new LookDescriptorList);
             looksRCPtr->Add(LLookDescriptor::Create(LLookDescriptorBase::CreateNamed(
                 QSW("Hollow"), LDockedPart::Create(nullptr, DockPlacement{15, 0, 0, 0, 0, false, 0, false, 0}),
                 nullptr, nullptr)));
             knob.GetControlSkin()->SetLooks(looksRCPtr);
         }},
        {"a label without a part",
         [](auto&, auto& knob) {
             (*knob.GetControlSkin()->GetLooks())[0]->SetOverrides(
                 nullptr, nullptr, RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(LookTextRect(), nullptr, nullptr)));
         }},
        {"a control without a control skin",
         [](auto&, auto& knob) { knob.SetControlSkin(RCPtr<LSkinDescriptor>()); }},
        {"an empty skin in the list", [](auto& application, auto&) { application.GetSkins().Add(RCPtr<LAppSkin>()); }},
        {"a separately stored skin whose folder is taken by a file",
         [](auto&, auto& knob) { knob.GetControlSkin()->SetStoredSeparately(true); }},
        {"a class name that is no folder name",
         [](auto&, auto& knob) {
             // A class name becomes a folder below AppSkins, and this one would lead out of it.
             // The file that blocks AppSkins/Framework.Knob is not in the way of that path, so the
             // refusal has to come from the name itself.
             knob.SetClassName(QSW("../Framework.Knob"));
             knob.GetControlSkin()->SetStoredSeparately(true);
         }},
    };
    // Every case starts from a folder that already holds older files, so a failed save has
    // something it could damage.
    for (const auto& [name, mutate] : kCases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        // The skin tools' skin comes first, so its document is ready before the failure.
        RCPtr<LApplicationDescriptor> applicationRCPtr =
            Read(folder, R"({"name":"App",)" + kBaseLook + R"("controls":[)" +
                             ControlSkin("Framework.Knob", "Round", R"(["Base"])") + "," +
                             ControlSkin("Framework.Label", "Plain") +
                             R"(],"skins":[{"name":"Framework.Skinning","subControls":[)" +
                             Sub("label", "Framework.Label", "Plain") + R"(]},{"name":"Main","subControls":[)" +
                             Sub("knob", "Framework.Knob", "Round") + "]}]}");
        // Stands for a document of an earlier save, with text that no save would produce, so that
        // any overwriting is visible.
        folder.Write("AppSkins/Application.dsc", "old application");
        // The document that would be ready first. If documents were written one by one as they are
        // finished, this text would be replaced before the knob in the second skin fails.
        folder.Write("SharedComponents/Skins/Framework.Skinning.appskin", "old skinning");
        // Blocks the folder that a separately stored knob would need, which is the fault in one of
        // the cases. The other cases that do not store the skin separately never need this folder.
        folder.Write("AppSkins/Framework.Knob", "a file where a folder would go");
        // Taken after the old files are in place and before the change to the model, so that it
        // holds exactly what must survive.
        const std::map<std::string, std::string> before = Snapshot(folder.Path());

        // The knob is in the second skin; index 0 is the skin tools' skin.
        RCPtr<LControlDescriptor> knobRCPtr = applicationRCPtr->GetSkins()[1]->GetDescriptors()[0];
        mutate(*applicationRCPtr, *knobRCPtr);
        // The failure arrives as a result code; the exception thrown by the converters does not
        // leave the save.
        EXPECT_EQ(Save(folder, applicationRCPtr), QS_E_FAIL);
        // Compares paths as well as bytes, so a leftover temporary or new file fails the case just
        // as a changed one does.
        EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

// Calls the writer directly, below the functions that turn a failure into a result code, because
// the text of the exception is visible only here.
TEST_F(JsonSkinWriterTest, FailuresCarryTheirTexts)
{
    TempFolder folder;
    // Shared by all the writers made below, so the last check covers every failed attempt and not
    // only the final one.
    StagedDocuments documents;
    SavedSkinSet saved;
    // Makes a new writer for each call and copies the text, since what() points into an exception
    // that ends with the handler. A call that does not throw gives "no failure", which makes the
    // mismatch readable.
    auto failure = [&](const std::function<void(JsonSkinWriter&)>& write) {
        JsonSkinWriter writer(folder.WPath(), true, saved, documents);
        try {
            write(writer);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    // The texts are compared letter for letter, so a message changed in the writer has to be
    // changed here too.
    EXPECT_EQ(failure([](JsonSkinWriter& w) { w.WriteApplication(nullptr); }), "application descritor is nullptr");
    EXPECT_EQ(failure([](JsonSkinWriter& w) { w.WriteControlSkinDocument(nullptr); }), "skin descriptor is nullptr");
    EXPECT_EQ(failure([](JsonSkinWriter& w) { w.WriteAppSkinDocument(nullptr); }), "application skin is nullptr");

    // A null skin inside an application gives the same text as a null skin passed in directly.
    RCPtrArray<LAppSkin> skins;
    skins.Add(RCPtr<LAppSkin>());
    EXPECT_EQ(failure([&](JsonSkinWriter& w) { w.WriteApplication(LApplicationDescriptor::Create(QSW("A"), skins)); }),
              "application skin is nullptr");

    // The same control is placed in both skins, but only the one in the skin tools' skin, index 0,
    // is damaged below. The failure therefore happens while that skin's own document is being
    // made.
    RCPtr<LApplicationDescriptor> applicationRCPtr =
        Read(folder, R"({"controls":[)" + ControlSkin("Framework.Box") +
                         R"(],"skins":[{"name":"Framework.Skinning","subControls":[)" + Sub("box", "Framework.Box") +
                         R"(]},{"name":"Main","subControls":[)" + Sub("box", "Framework.Box") + "]}]}");
    applicationRCPtr->GetSkins()[0]->GetDescriptors()[0]->GetFont()->SetYOverflow(7);
    // The text names the document that failed and not the overflow behind it.
    EXPECT_EQ(failure([&](JsonSkinWriter& w) { w.WriteApplication(applicationRCPtr); }),
              "Failed to save application skin");

    applicationRCPtr = Read(folder, App(Sub("box", "Framework.Box"), ControlSkin("Framework.Box")));
    // Marked as separate, so the writer needs the folder AppSkins/Framework.Box, and the next line
    // puts a file in its place.
    applicationRCPtr->GetSkins()[0]->GetDescriptors()[0]->GetControlSkin()->SetStoredSeparately(true);
    folder.Write("AppSkins/Framework.Box", "a file");
    EXPECT_EQ(failure([&](JsonSkinWriter& w) { w.WriteApplication(applicationRCPtr); }),
              "Failed to save control descriptor to separate file");
    // No document is staged after any of the failures, so none of them could be written out later.
    EXPECT_EQ(documents.GetCount(), 0u);
}

// ---- Round trips -------------------------------------------------------------------

TEST_F(JsonSkinWriterTest, ThePanelsOwnDocumentLoadsBackEqual)
{
    // The macro comes from the build and points to the fixtures of the documents; the panel's
    // skins are reached from there, so moving either folder breaks this path.
    const fs::path skins = fs::path(DOCUMENT_FIXTURES_DIR) / "../../../Panel/UI/Common/Skins";
    TempFolder folder;
    // Read from where it is saved to, so its images resolve to the same files both times.
    fs::copy(skins / "Application.dsc", folder.Path() / "Application.dsc");
    // Without the recursive option this copies the files directly in Images but not the contents
    // of folders below it.
    fs::copy(skins / "Images", folder.Path() / "Images");
    RCPtr<LApplicationDescriptor> originalRCPtr = Load(folder);
    ASSERT_TRUE(originalRCPtr);
    // Two empty applications would also compare equal, so the test first makes sure that something
    // was loaded.
    ASSERT_GT(originalRCPtr->GetSkins().GetCount(), 0u);
    // Removed so that the second load can only find the saved document under AppSkins and not the
    // original again.
    fs::remove(folder.Path() / "Application.dsc");

    ASSERT_EQ(Save(folder, originalRCPtr), QS_S_OK);
    // Kept in memory because the second save writes to the same file.
    const std::string firstText = FileText(folder.Path() / "AppSkins/Application.dsc");
    RCPtr<LApplicationDescriptor> loadedRCPtr = Load(folder);
    ASSERT_TRUE(loadedRCPtr);
    // Compares models and not texts: the original may be ordered and spelled differently from what
    // the writer produces.
    EXPECT_EQ(DescriptorDifference(*originalRCPtr, *loadedRCPtr), "");

    // What was read back writes the same bytes again.
    ASSERT_EQ(Save(folder, loadedRCPtr), QS_S_OK);
    // After one pass the text is stable, so saving a document that was loaded unchanged leaves no
    // difference in its bytes.
    EXPECT_EQ(FileText(folder.Path() / "AppSkins/Application.dsc"), firstText);
    // The file ends with the closing brace, with no line break after it.
    EXPECT_EQ(firstText.back(), '}');
}

// Goes through the storage backend instead of the document functions, to check what it leaves in
// the folder after a failed and after a successful save.
TEST_F(JsonSkinWriterTest, TheBackendSavesTheDocumentsBeforeTheHeader)
{
    TempFolder folder;
    ScopedSkinSourceFolder source(folder.WPath());
    JsonSkinStorageBackend backend;
    backend.SetFolder(folder.WPath());

    // A failed save leaves the header alone.
    EXPECT_EQ(backend.SaveApplication(RCPtr<LApplicationDescriptor>(), QSW("Application.dsc")), QS_E_FAIL);
    // Nothing at all may appear, not even an empty folder, so the failure must come before the
    // first change on disk.
    EXPECT_TRUE(fs::is_empty(folder.Path()));

    RCPtr<LApplicationDescriptor> applicationRCPtr =
        LApplicationDescriptor::Create(QSW("App"), RCPtrArray<LAppSkin>());
    backend.SaveApplication(applicationRCPtr, QSW("Application.dsc"));
    // The backend gets only a folder and a file name; AppSkins is added by the save, as in the
    // tests that call the document functions directly.
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / "AppSkins/Application.dsc"));
}

} // namespace JsonSkinWriterTests
} // namespace QS

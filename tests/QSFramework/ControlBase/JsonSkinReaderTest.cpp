// The skin document reader: every fault of a document with its exact text, the fixed
// reading order of the shared components, the first name winning, anonymous names,
// reference words, the control skins found in "controls" or stored separately, the
// order of children, the application's skins and locales, and the control skins that
// would lead the reading into itself or off the stack. Every test ends with the skin
// model's registries empty: a failed read keeps nothing.
#include "QSFramework/ControlBase/JsonSkinReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/ScopedSkinSourceFolder.h"

namespace QS {
namespace JsonSkinReaderTests {

using SkinModelTesting::ChildNames;
using SkinModelTesting::Utf8;

// A storage folder with Framework.Skinning.appskin, AppSkins/Extra.appskin (and a broken
// one), Images/knob.png and, as a skin source tree, control skins of their own documents.
WString Fixtures()
{
    // DOCUMENT_FIXTURES_DIR has to be a string literal, since the compiler joins it with the text
    // after it. The "/.." steps from that folder to its neighbour SkinDocuments.
    return WString(DOCUMENT_FIXTURES_DIR "/../SkinDocuments");
}
WString MissingFolder()
{
    // A folder that is not there leaves a read with nothing but the document itself. The tests on
    // layouts, child order and nesting pass it so that no skin from the storage folder mixes with
    // theirs.
    return WString(DOCUMENT_FIXTURES_DIR "/../SkinDocuments/NoSuchFolder");
}

// Small documents put together from their pieces.
std::string Axis(const std::string& position = "parent", const std::string& size = "self",
                 const std::string& minSize = "self", const std::string& absOffset = "0")
{
    // The first three arguments land between quotes and become JSON strings. absOffset is pasted
    // in bare, so "200.0", "-3.5" or "true" reach the reader as a number or a boolean. The fixed
    // anchor 0.5, relative offset 0.25 and size offset 10 are checked again in
    // LayoutReferencesAndOffsets; all three are exact in binary, so they can be compared with
    // EXPECT_EQ.
    return R"({"position":{"anchor":0.5,"docked":false,"reference":")" + position +
           R"(","relOffset":0.25,"absOffset":)" + absOffset + R"(},"size":{"reference":")" + size +
           R"(","relOffset":0,"absOffset":10},"minSize":{"reference":")" + minSize +
           R"(","relOffset":0,"absOffset":0},"maxSize":{"reference":"self","relOffset":0,"absOffset":0}})";
}
std::string Layout(int lOrder = 0, const std::string& xAxis = Axis())
{
    // Only the x placement can be varied. The y placement is the default Axis(), which lets a test
    // see that an unusual x axis leaves the other axis alone.
    return R"({"clip":true,"zOrder":0,"tabStop":-1,"visible":true,"lOrder":)" + std::to_string(lOrder) +
           R"(,"xPlacement":)" + xAxis + R"(,"yPlacement":)" + Axis() + "}";
}
std::string Sub(const std::string& name, const std::string& className, const std::string& extra = "",
                int lOrder = 0)
{
    // The extra text is pasted between "skin" and "layout", so when it is not empty it must be
    // whole members ending in a comma, such as "storage":"external", with the comma included.
    // Otherwise the document is no valid JSON.
    return R"({"name":")" + name + R"(","class":")" + className + R"(","skin":"Main",)" + extra + R"("layout":)" +
           Layout(lOrder) + "}";
}
std::string ControlSkin(const std::string& className, const std::string& subControls = "",
                        const std::string& lookList = "[]")
{
    // "lookList" is written each time because the reader demands it, while "subControls" is left
    // out altogether when there are none, rather than written as an empty array.
    return R"({"class":")" + className + R"(","skin":"Main","lookList":)" + lookList +
           (subControls.empty() ? "" : R"(,"subControls":[)" + subControls + "]") + "}";
}
// An application whose one skin "Main" places the sub-controls, with the given control
// skins in "controls" and further keys before them.
std::string App(const std::string& subControls, const std::string& controls, const std::string& more = "")
{
    // The further keys are pasted right after the opening brace and need a trailing comma of their
    // own. Both list arguments are the insides of arrays: elements parted by commas, without
    // brackets.
    return "{" + more + R"("controls":[)" + controls + R"(],"skins":[{"name":"Main","subControls":[)" + subControls +
           "]}]}";
}
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced. Replacing "10," in kFace therefore turns the width into
    // text and leaves the height a number, and replacing "[0,1]" in kTextOf changes xRelOffset but
    // not yRelOffset.
    const size_t at = text.find(from);
    // A piece that is not found would leave the document unchanged and the case would test
    // something else, so the miss is reported. It is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_NE(at, std::string::npos) << from;
    // The check is repeated since EXPECT does not stop the function, and std::string::replace
    // throws out_of_range when given npos.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// kFace names this colorizer as its fill, so a document with kFace needs it too; Components puts
// it in. The eight digits are red, green, blue and alpha, two each.
const std::string kInk = R"({"name":"Ink","type":"solid","color":"#000000FF"})";
// A part without a fault. The fault cases alter one piece of it through Replace, so a change to
// this text must keep the pieces they look for: "10,", "stretch", "Ink" in quotes and a single
// closing brace.
const std::string kFace = R"({"name":"Face","width":10,"height":10,"resize":"stretch","colorizer":"Ink"})";
// This and kTextOf are members without braces around them, to be set inside a look. Both refer to
// the part "Face", so the document has to define that part unless a missing part is the fault
// wanted.
const std::string kClient = R"("clientPart":{"name":"Face","offsetLeft":0,"offsetTop":0,"offsetRight":0,"offsetBottom":0})";
const std::string kTextOf = R"("text":{"xAlignment":0.5,"xRelOffset":[0,1],"xAbsOffset":[0,0],"yAlignment":0.5,)"
                            R"("yRelOffset":[0,1],"yAbsOffset":[0,0],"part":"Face"})";
std::string Components(const std::string& parts, const std::string& looks = "")
{
    // Only the components asked for are written: without looks the "looks" key is absent. The
    // colorizer kInk goes in regardless, so a part built from kFace finds its fill.
    return R"({"colorizers":[)" + kInk + R"(],"parts":[)" + parts + "]" +
           (looks.empty() ? "" : R"(,"looks":[)" + looks + "]") + "}";
}

// Selects which of the reader's three entry points Read calls, and so which of the three pointers
// in Outcome can be set.
enum class Kind { Application, AppSkin, ControlSkin };

// What one read leaves behind, kept after the reader and the parsed document are gone. At most one
// of the three pointers is set. Holding an Outcome keeps the descriptors it owns alive, so a test
// that looks into them by reference needs the Outcome to outlive those references.
struct Outcome {
    RCPtr<LApplicationDescriptor> application;
    RCPtr<LAppSkin> skin;
    RCPtr<LSkinDescriptor> controlSkin;
    ControlSkinMap controlSkins;
    // Handed to the reader, which fills it in place, so SeparatelyStoredControlSkins can look at
    // it after the read.
    SeparateSkinCache cache;
    // The exact what() text of the JSON exception that ended the read. It is left untouched when
    // nothing was thrown, and that is how the tests tell success.
    std::string failure;
};

// Runs one document through a new reader with a new cache, so no names or control skins carry over
// from one call to the next. A fault in the reading comes back as text in the Outcome instead of
// as an exception, which lets a table of cases go on to its next entry.
Outcome Read(Kind kind, const std::string& text, const WString& folder = Fixtures())
{
    // Declared before the document and the reader so that it is destroyed after them: the reader
    // works on the cache inside it.
    Outcome outcome;
    // Parsing stands outside the try block, so anything thrown here leaves Read and fails the
    // test; it is not mistaken for a fault of a skin document. The cast is needed because the
    // parser takes bytes while the text holds chars.
    const nlohmann::json document =
        ParseSkinDocument(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    JsonSkinReader reader(folder, document, outcome.cache);
    try {
        switch (kind) {
        case Kind::Application:
            outcome.application = reader.ReadApplication();
            break;
        case Kind::AppSkin:
            // A skin document does not bring its own name; the caller gives it. That is why the
            // expected names in ApplicationSkinDocuments begin with "Doc".
            outcome.skin = reader.ReadAppSkinDocument(QSW("Doc"));
            break;
        case Kind::ControlSkin:
            // Class and skin name come from the caller here too, and together they make the
            // identifier "Test.Doc:Main" that ControlSkinDocuments expects.
            outcome.controlSkin = reader.ReadControlSkinDocument(QSW("Test.Doc"), QSW("Main"));
            break;
        }
    } catch (const nlohmann::json::exception& e) {
        // Only exceptions of the JSON library's family are turned into text. Another type passes
        // through and fails the test, so a fault raised as, say, std::runtime_error would not go
        // unnoticed.
        outcome.failure = e.what();
    }
    // Taken after the try block, so a failed read hands over its map as well. It has to happen
    // before the return, since the reader ends with this function.
    outcome.controlSkins = reader.TakeControlSkinMap();
    return outcome;
}

// The first top-level descriptor of the first skin.
RCPtr<LControlDescriptor> FirstControl(const Outcome& outcome)
{
    // The checks run from the outside in: a failed read has no application, an application may
    // have no skins, and a skin may have no controls. Each one guards the index or pointer used by
    // the next. The caller gets a null pointer in these cases.
    if (!outcome.application || outcome.application->GetSkins().GetCount() == 0 ||
        outcome.application->GetSkins()[0]->GetDescriptors().GetCount() == 0)
        return RCPtr<LControlDescriptor>();
    return outcome.application->GetSkins()[0]->GetDescriptors()[0];
}

std::vector<std::string> SkinNames(const LApplicationDescriptor& application)
{
    // ToString gives the name together with its suffixes, so a skin Main with the suffix Dark is
    // listed as "Main--Dark". The order of the application's skins is kept, and the tests compare
    // it too.
    std::vector<std::string> names;
    for (const RCPtr<LAppSkin>& skin : application.GetSkins())
        names.push_back(Utf8(skin->GetSkinName().ToString()));
    return names;
}

std::vector<uint32_t> Locales(const LApplicationDescriptor& application)
{
    // Copied into a vector so that a case can compare the whole list, order included, in a single
    // EXPECT_EQ, which also prints both lists when they differ.
    std::vector<uint32_t> locales;
    for (uint32_t i = 0; i < application.GetLocales().GetCount(); ++i)
        locales.push_back(application.GetLocales()[i]);
    return locales;
}

using JsonSkinReaderTest = SkinModelTesting::SkinModelTest;

TEST_F(JsonSkinReaderTest, EveryFaultEndsTheReadWithItsText)
{
    // Stands in "controls" for the cases whose fault lies inside a sub-control. Without it such a
    // document would have a second fault, a control skin that cannot be found.
    const std::string kBox = ControlSkin("Test.Box");
    // Ends just before the id, and each case adds the rest: "302] type must be number, but is
    // string" completes it. Ids 302 to 306 are the JSON library's own; 399 and 1000 come with
    // texts about skins.
    const std::string kTypeError = "[json.exception.type_error.";
    struct Case {
        const char* name;
        std::string document;
        std::string failure;
    };
    // Each document carries one fault and must yield one exact text. Some faults sit in components
    // that would not be used anyway: the second "Ink" loses to the first by name, yet its colour
    // "#F" still ends the read. A control skin that places itself, or two that place each other,
    // give the same text as one found nowhere: Test.A needs Test.B, which needs the unfinished
    // Test.A.
    const Case kCases[] = {
        {"required key absent", R"({"colorizers":[{"type":"solid","color":"#FF"}]})",
         "[json.exception.out_of_range.403] key 'name' not found"},
        {"required key of a number", R"({"colorizers":[5]})", kTypeError + "304] cannot use at() with number"},
        {"application root no object", "[1]", kTypeError + "306] cannot use value() with array"},
        {"integer holds text", Components(Replace(kFace, "10,", "\"10\",")),
         kTypeError + "302] type must be number, but is string"},
        {"bool holds a number", App(Replace(Sub("box", "Test.Box"), "\"clip\":true", "\"clip\":1"), kBox),
         kTypeError + "302] type must be boolean, but is number"},
        {"pair holds a number", Components(kFace, R"({"name":"Base",)" + kClient + "," +
                                                      Replace(kTextOf, "[0,1]", "0.5") + "}"),
         kTypeError + "302] type must be array, but is number"},
        {"pair too short", Components(kFace, R"({"name":"Base",)" + kClient + "," +
                                                 Replace(kTextOf, "[0,1]", "[0]") + "}"),
         "[json.exception.out_of_range.401] array index 1 is out of range"},
        {"string holds a number", R"({"colorizers":[{"name":5,"type":"solid","color":"#FF"}]})",
         kTypeError + "303] incompatible ReferenceType for get_ref, actual type is number"},
        {"word holds null", Components(Replace(kFace, "\"stretch\"", "null")),
         kTypeError + "303] incompatible ReferenceType for get_ref, actual type is null"},
        {"list no array", R"({"colorizers":{}})", kTypeError + "1000] array expected"},
        {"sub-controls no array", R"({"skins":[{"name":"Main","subControls":{}}]})",
         kTypeError + "1000] array expected"},
        {"colour without #", R"({"colorizers":[{"name":"A","type":"solid","color":"FF0000FF"}]})",
         kTypeError + "1000] color must start with '#'"},
        {"colour length", R"({"colorizers":[{"name":"A","type":"solid","color":"#FF00"}]})",
         kTypeError + "399] unexpected color length"},
        {"colour type", R"({"colorizers":[{"name":"A","type":"plain","color":"#FF"}]})",
         kTypeError + "1000] unexpected color type: plain"},
        {"resize word", Components(Replace(kFace, "stretch", "fill")),
         kTypeError + "1000] unexpected resize type: fill"},
        {"overflow word", App(Sub("box", "Test.Box", R"("font":{"xOverflow":"scroll"},)"), kBox),
         kTypeError + "1000] unexpected text overflow type value"},
        {"create parameter type",
         App(Sub("box", "Test.Box", R"("createParams":[{"id":"X","type":"Boolean","value":"1"}],)"), kBox),
         kTypeError + "1000] unexpected create param type value"},
        {"storage word", App(Sub("box", "Test.Box", R"("storage":"Internal",)"), kBox),
         kTypeError + "1000] unexpected component storage type: Internal"},
        {"image name empty", Components(R"({"name":"P","width":1,"height":1,"resize":"tile","imageFile":""})"),
         kTypeError + "1000] 'imageFile' is defined but empty"},
        {"image not found",
         Components(R"({"name":"P","width":1,"height":1,"resize":"tile","imageFile":"absent.png",)"
                    R"("imageLocX":0,"imageLocY":0})"),
         kTypeError + "1000] image file could not be found"},
        {"image place absent", Components(R"({"name":"P","width":1,"height":1,"resize":"tile","imageFile":"knob.png"})"),
         "[json.exception.out_of_range.403] key 'imageLocX' not found"},
        {"mask name empty", Components(Replace(kFace, "}", R"(,"maskFile":""})")),
         kTypeError + "1000] 'maskFile' is defined but empty"},
        {"mask not found", Components(Replace(kFace, "}", R"(,"maskFile":"absent.png","maskLocX":0,"maskLocY":0})")),
         kTypeError + "1000] mask file could not be found"},
        {"colorizer not found", Components(Replace(kFace, "\"Ink\"", "\"Nope\"")),
         kTypeError + "1000] colorizer not found"},
        {"neither fill", Components(R"({"name":"P","width":1,"height":1,"resize":"tile","colorizerAlphaMod":1})"),
         kTypeError + "1000] neither 'colorizer' nor 'imageFile' is defined"},
        {"docked part not found", R"({"nonClientLists":[{"name":"Frame","parts":[{"name":"Nope"}]}]})",
         kTypeError + "1000] part not found"},
        {"client part not found", Components(kFace, R"({"name":"Base",)" + Replace(kClient, "Face", "Nope") + "}"),
         kTypeError + "1000] part not found"},
        {"frame not found",
         Components(kFace, R"({"name":"Base",)" + kClient + R"(,"nonClientList":"Nope"})"),
         kTypeError + "1000] non-client list not found"},
        {"text part not found",
         Components(kFace, R"({"name":"Base",)" + kClient + "," + Replace(kTextOf, "Face", "Nope") + "}"),
         kTypeError + "1000] text foreground client part not found"},
        {"look not found", App("", ControlSkin("Test.Box", "", R"(["Nope"])")), kTypeError + "1000] look not found"},
        {"control skin nowhere", App(Sub("box", "Test.Box"), ""), kTypeError + "1000] failed to load control skin"},
        {"external control skin nowhere", App(Sub("box", "Test.Box", R"("storage":"external",)"), ""),
         kTypeError + "1000] failed to load control skin"},
        {"empty look list left out", R"({"controls":[{"class":"Test.Box","skin":"Main"}]})",
         "[json.exception.out_of_range.403] key 'lookList' not found"},
        {"second of a name still checked", R"({"colorizers":[)" + kInk + R"(,{"name":"Ink","type":"solid","color":"#F"}]})",
         kTypeError + "399] unexpected color length"},
        {"second part of a name still checked", Components(kFace + "," + Replace(kFace, "stretch", "shrink")),
         kTypeError + "1000] unexpected resize type: shrink"},
        {"control skin placing itself", App("", ControlSkin("Test.Box", Sub("me", "Test.Box"))),
         kTypeError + "1000] failed to load control skin"},
        {"control skins placing each other",
         App(Sub("a", "Test.A"), ControlSkin("Test.A", Sub("b", "Test.B")) + "," + ControlSkin("Test.B", Sub("a", "Test.A"))),
         kTypeError + "1000] failed to load control skin"},
        {"fault of a top-level control", App(Replace(Sub("box", "Test.Box"), "\"lOrder\":0", "\"lOrder\":\"0\""), kBox),
         kTypeError + "302] type must be number, but is string"},
        {"string table without texts", R"({"skins":[{"name":"Main","stringTable":[{"id":"LABEL"}]}]})",
         "[json.exception.out_of_range.403] key 'strings' not found"},
    };
    for (const Case& c : kCases) {
        // The texts repeat between cases, so a failure report needs the case name to tell which
        // document it means.
        SCOPED_TRACE(c.name);
        // Reads with the fixture folder on purpose. The case "image place absent" needs knob.png
        // to exist, so that the absent imageLocX is its only fault.
        const Outcome outcome = Read(Kind::Application, c.document);
        EXPECT_EQ(outcome.failure, c.failure);
        // The exception leaves ReadApplication before its result is assigned, so no half-read
        // application may show up here.
        EXPECT_FALSE(outcome.application);
    }

    // The other two kinds: a control skin document needs an object with "lookList"; an
    // application skin document of another shape is an empty skin (below).
    EXPECT_EQ(Read(Kind::ControlSkin, "[]").failure, kTypeError + "304] cannot use at() with array");
    // An empty object passes the type check that "[]" fails and gets as far as the key lookup,
    // hence a different id and text for the two.
    EXPECT_EQ(Read(Kind::ControlSkin, "{}").failure, "[json.exception.out_of_range.403] key 'lookList' not found");
    // Here the document itself is an object of the right shape. The fault comes from its
    // sub-control, whose class Test.Box has no control skin in the document.
    EXPECT_EQ(Read(Kind::AppSkin, R"({"subControls":[)" + Sub("box", "Test.Box") + "]}").failure,
              kTypeError + "1000] failed to load control skin");
}

TEST_F(JsonSkinReaderTest, ComponentsResolveInTheirFixedOrderWithinTheDocument)
{
    // Written looks first and colorizers last: the reading order is fixed all the same.
    const std::string document = R"({
        "looks":[{"name":"Base",)" + kClient + R"(,"nonClientList":"Frame",)" + kTextOf + R"(},
                 {"name":"Base",)" + Replace(kClient, "Face", "*dot") + R"(}],
        "nonClientLists":[{"name":"Frame","parts":[{"name":"*dot","offsetTop":0,"width":0}]}],
        "parts":[{"name":"Face","width":10,"height":12,"resize":"center","colorizer":"Twice","colorizerAlphaMod":0.5},
                 {"name":"Face","width":99,"height":12,"resize":"tile","colorizer":"Twice"},
                 {"name":"*dot","width":1,"height":1,"resize":"tile","imageFile":"knob.png","imageLocX":3,
                  "imageLocY":4,"colorizer":"*anon"}],
        "colorizers":[{"name":"Twice","type":"linearGradient","color":"#FF0000FF","gradientEndX":1},
                      {"name":"Twice","type":"solid","color":"#00FF00FF"},
                      {"name":"*anon","type":"radialGradient","color":"#80","gradientEndColor":"#0000FFFF"}],
        "controls":[{"class":"Test.Box","skin":"Main","lookList":[null,"Base"]}]})";
    // The document has pairs of equal names that differ in content, two looks, two parts and two
    // colorizers, so the values checked below tell which of each pair was taken.
    const Outcome outcome = Read(Kind::Application, document);
    // Stops the test on a failed read, since the lines below follow pointers that would then be
    // null.
    ASSERT_EQ(outcome.failure, "");
    ASSERT_EQ(outcome.controlSkins.size(), 1u);
    // A reference into the map held by outcome, as are the ones taken from it further down.
    // begin() is enough because the line before has made sure of a single entry.
    const RCPtr<LSkinDescriptor>& box = outcome.controlSkins.begin()->second;
    EXPECT_EQ(Utf8(box->GetSkinIdentifier()->ToString()), "Test.Box:Main");
    ASSERT_EQ(box->GetLookCount(), 2u);
    EXPECT_FALSE((*box->GetLooks())[0]) << "a null look reference leaves its slot empty";

    // The first look named "Base" counts; the second was read and is not used.
    const RCPtr<LLookDescriptorBase>& base = (*box->GetLooks())[1]->GetBase();
    // What tells the two looks apart is their client part: the first uses "Face", the second
    // "*dot". The part checked next shows which one was taken.
    EXPECT_EQ(Utf8(base->GetName()), "Base");
    const RCPtr<LVisualPartDescriptor>& face = base->GetClientPart()->GetPart();
    EXPECT_EQ(Utf8(face->GetName()), "Face");
    EXPECT_EQ(face->GetWidth(), 10) << "the first part named \"Face\" counts";
    // The word "center" is stored as 2. The second "Face" says "tile", so this also tells the two
    // parts apart.
    EXPECT_EQ(face->GetResizeType(), 2);
    EXPECT_EQ(face->GetAlphaModifier(), 0.5f);
    // An offset that is present docks its edge even when it is 0. The client part gives all four,
    // which sets all four bits: 1 + 2 + 4 + 8 = 15. The docked part further down gives only
    // offsetTop and gets 2.
    EXPECT_EQ(base->GetClientPart()->GetPlacement().edges, 15);
    // The first colorizer named "Twice" is the linear one.
    EXPECT_EQ(Utf8(face->GetColorizer()->GetName()), "Twice");
    // Type 1 is the linear gradient. The second "Twice" is solid and green, so both the type here
    // and the red value below would differ if it had been taken.
    EXPECT_EQ(face->GetColorizer()->GetType(), 1);
    EXPECT_FLOAT_EQ(face->GetColorizer()->GetColor().red, 1.0f);
    // Compares addresses, not contents: the client part and the text name the same part and must
    // share one descriptor instead of getting a copy each.
    EXPECT_EQ(base->GetText()->GetPart().Get(), face.Get());
    // The pair [0,1] of xRelOffset is start and end; the second number arrives as xEndRel.
    EXPECT_EQ(base->GetText()->GetRect().xEndRel, 1.0f);

    // Anonymous components are made without their name but found by it in the document.
    const RCPtr<LNonClientList>& frame = base->GetNonClientList();
    // This name has no leading asterisk, so it is kept as written, unlike the names "*dot" and
    // "*anon" below.
    EXPECT_EQ(Utf8(frame->GetName()), "Frame");
    ASSERT_EQ(frame->GetPartCount(), 1u);
    const RCPtr<LDockedPart>& docked = frame->GetPart(0);
    EXPECT_EQ(docked->GetPlacement().edges, 2) << "offsetTop 0 docks the top edge";
    EXPECT_FALSE(docked->GetPlacement().hasWidth) << "a width of 0 is none";
    const RCPtr<LVisualPartDescriptor>& dot = docked->GetPart();
    // The document calls this part "*dot", and the frame found it by that name, but the descriptor
    // bears another one. The next line shows that the new name still begins with an asterisk,
    // which marks it as anonymous.
    EXPECT_NE(Utf8(dot->GetName()), "*dot");
    EXPECT_EQ(dot->GetName().GetString()[0], QSW('*'));
    // Only the end of the path is compared, because the part in front depends on where the fixture
    // folder lies.
    EXPECT_TRUE(dot->GetImage().file.EndsWith(WString(QSW("knob.png"))));
    EXPECT_EQ(dot->GetImage().x, 3);
    EXPECT_EQ(dot->GetImage().y, 4);
    // The document gives no width for the image. The value matches the width of the part, which is
    // 1.
    EXPECT_EQ(dot->GetImage().width, 1);
    EXPECT_NE(Utf8(dot->GetColorizer()->GetName()), "*anon");
    EXPECT_EQ(dot->GetColorizer()->GetType(), LColorizer::kRadialGradient) << "a radial gradient stays radial";
    // A colour of two digits, "#80", sets the alpha: hexadecimal 80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_FLOAT_EQ(dot->GetColorizer()->GetColor().alpha, 128.0f / 255.0f);
    EXPECT_EQ(dot->GetColorizer()->GetEndColor(), Color(0, 0, 1, 1));
    // The lookup by the written name must miss, because the part was made under another one, while
    // "Face" on the next line is found. Both lookups have to run while outcome still holds the
    // parts.
    EXPECT_FALSE(LVisualPartDescriptor::Find(QSW("*dot"), false));
    EXPECT_TRUE(LVisualPartDescriptor::Find(QSW("Face"), false));

    // Names never reach another document: each reader has tables of its own.
    EXPECT_EQ(Read(Kind::Application, App("", ControlSkin("Test.Box", "", R"(["Base"])"))).failure,
              "[json.exception.type_error.1000] look not found");
}

TEST_F(JsonSkinReaderTest, LayoutReferencesAndOffsets)
{
    // The arguments for one x axis and what the reader should make of them. Position, size and
    // limit each yield a kind of reference and a name; the name is filled when the word refers to
    // a sibling or a child.
    struct Case {
        const char* name;
        std::string axis;
        PositionReference position;
        const char* positionName;
        SizeReference size;
        const char* sizeName;
        LimitReference limit;
        const char* limitName;
        double absOffset;
    };
    // The words are matched with their case. "parent" is the parent, but "Parent" is taken as the
    // name of a sibling, and "~wid~knob" is a sibling's whole name while "~WID~knob" is the width
    // of "knob". For the limit, "children" gives the name "Children", the same as writing
    // "Children" outright. Offsets lose their fraction toward zero: 12.7 becomes 12 and -3.5
    // becomes -3, not -4. The boolean true counts as 1.
    const Case kCases[] = {
        {"plain words", Axis("parent", "parent", "self"), PositionReference::Parent, "", SizeReference::Parent, "",
         LimitReference::Self, "", 0},
        {"client", Axis("client", "client", "children"), PositionReference::Client, "", SizeReference::Client, "",
         LimitReference::Child, "Children", 0},
        {"names", Axis("knob", "self", "Children"), PositionReference::Sibling, "knob", SizeReference::Self, "",
         LimitReference::Child, "Children", 0},
        {"width of", Axis("parent", "~WID~knob", "knob"), PositionReference::Parent, "", SizeReference::SiblingWidth,
         "knob", LimitReference::Child, "knob", 0},
        {"height of", Axis("parent", "~HGT~knob"), PositionReference::Parent, "", SizeReference::SiblingHeight, "knob",
         LimitReference::Self, "", 0},
        {"position of", Axis("parent", "~POS~knob"), PositionReference::Parent, "", SizeReference::Sibling, "knob",
         LimitReference::Self, "", 0},
        {"prefix alone", Axis("parent", "~WID~"), PositionReference::Parent, "", SizeReference::SiblingWidth, "",
         LimitReference::Self, "", 0},
        {"prefix in lower case", Axis("parent", "~wid~knob"), PositionReference::Parent, "", SizeReference::Sibling,
         "~wid~knob", LimitReference::Self, "", 0},
        {"a word as name", Axis("Parent", "Self"), PositionReference::Sibling, "Parent", SizeReference::Sibling, "Self",
         LimitReference::Self, "", 0},
        {"real offset", Axis("parent", "self", "self", "200.0"), PositionReference::Parent, "", SizeReference::Self, "",
         LimitReference::Self, "", 200},
        {"truncated offset", Axis("parent", "self", "self", "12.7"), PositionReference::Parent, "", SizeReference::Self,
         "", LimitReference::Self, "", 12},
        {"negative offset", Axis("parent", "self", "self", "-3.5"), PositionReference::Parent, "", SizeReference::Self,
         "", LimitReference::Self, "", -3},
        {"boolean offset", Axis("parent", "self", "self", "true"), PositionReference::Parent, "", SizeReference::Self,
         "", LimitReference::Self, "", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Written out here because Sub has no argument for an axis. The layer order 3 is checked
        // below.
        const std::string sub = R"({"name":"box","class":"Test.Box","skin":"Main","layout":)" + Layout(3, c.axis) + "}";
        const Outcome outcome = Read(Kind::Application, App(sub, ControlSkin("Test.Box")), MissingFolder());
        ASSERT_EQ(outcome.failure, "");
        // The pointer that FirstControl returns is gone at the end of this statement. The layout
        // stays valid because outcome owns the application, which holds the control.
        const RCPtr<LLayoutDescriptor>& layout = FirstControl(outcome)->GetLayout();
        EXPECT_EQ(layout->position[0].reference, c.position);
        EXPECT_EQ(Utf8(layout->position[0].name), c.positionName);
        EXPECT_EQ(layout->size[0].reference, c.size);
        EXPECT_EQ(Utf8(layout->size[0].name), c.sizeName);
        EXPECT_EQ(layout->minSize[0].reference, c.limit);
        EXPECT_EQ(Utf8(layout->minSize[0].name), c.limitName);
        // An exact comparison is right here, since the expected offsets are whole numbers once the
        // fraction is cut off.
        EXPECT_EQ(layout->position[0].absOffset, c.absOffset);
        // The rest of the record and of the layout.
        EXPECT_EQ(layout->position[0].anchor, 0.5f);
        EXPECT_EQ(layout->position[0].relOffset, 0.25f);
        EXPECT_EQ(layout->size[0].absOffset, 10.0);
        EXPECT_FALSE(layout->docked[0]);
        EXPECT_EQ(layout->lOrder, 3);
        EXPECT_EQ(layout->tabStop, -1);
        // Index 0 is the x axis and index 1 the y axis. The y axis was written with "parent" in
        // each case, so whatever x says must not show here.
        EXPECT_EQ(layout->position[1].reference, PositionReference::Parent);
    }
}

TEST_F(JsonSkinReaderTest, SubControlPieces)
{
    // Has none of the optional keys and so shows the defaults; the control after it sets them.
    const std::string plain = Sub("plain", "Test.Box");
    const std::string dressed = Sub("dressed", "Test.Box", R"(
        "stringTable":[{"id":"LABEL","strings":[{"lcid":9,"text":"Vol"},{"lcid":9,"text":"late"},
                                                {"lcid":1031,"text":"Lautst\u00e4rke"}]},
                       {"id":"LABEL","help":"second","strings":[]},
                       {"id":"TOOLTIP","help":"why","strings":{"any":{"lcid":9.9,"text":"Line\none"}}}],
        "createParams":[{"id":"INITIAL_VALUE","type":"integer","value":"5"},{"id":"INITIAL_VALUE","type":"real","value":"6"}],
        "font":{"inheritsFromParent":false,"sizeIsRelative":true,"family":"Sans","size":1.5,"style":2.9,
                "xOverflow":"wrap","yOverflow":"clip"},)");
    const Outcome outcome = Read(Kind::Application, App(plain + "," + dressed, ControlSkin("Test.Box")));
    ASSERT_EQ(outcome.failure, "");
    const RCPtrArray<LControlDescriptor>& controls = outcome.application->GetSkins()[0]->GetDescriptors();
    // Both controls are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(controls.GetCount(), 2u);

    const RCPtr<LControlDescriptor>& first = controls[0];
    EXPECT_EQ(Utf8(first->GetName()), "plain");
    EXPECT_EQ(Utf8(first->GetClassName()), "Test.Box");
    // A string table or parameter list that was left out is a null pointer, not an empty object,
    // so code that uses one has to check first.
    EXPECT_FALSE(first->GetStringTable());
    EXPECT_FALSE(first->GetCreateParams());
    EXPECT_TRUE(first->GetFontInheritsFromParent());
    // The font differs from the string table: there is a font descriptor even without a "font"
    // key, and its unset style and overflow are -1.
    EXPECT_EQ(first->GetFont()->GetStyle(), -1);
    EXPECT_EQ(first->GetFont()->GetXOverflow(), -1);
    EXPECT_EQ(Utf8(first->GetControlSkin()->GetSkinName()), "Main");

    const RCPtr<LControlDescriptor>& second = controls[1];
    // Used for both lookups. The check of locale 9 after the second one would still see "Vol" if
    // GetEntry had left the old content in place.
    LStringTable::Entry entry;
    ASSERT_TRUE(second->GetStringTable()->GetEntry(QSW("LABEL"), entry));
    EXPECT_EQ(Utf8(entry.help), "") << "the first entry of an id counts";
    EXPECT_EQ(Utf8(entry.texts[9]), "Vol") << "the first text of a locale counts";
    // The two bytes C3 A4 are the UTF-8 form of U+00E4. The second escape ends by itself because
    // the "r" after it is no hexadecimal digit.
    EXPECT_EQ(Utf8(entry.texts[1031]), "Lautst\xC3\xA4rke");
    ASSERT_TRUE(second->GetStringTable()->GetEntry(QSW("TOOLTIP"), entry));
    EXPECT_EQ(Utf8(entry.help), "why");
    // The key "any" of the object plays no part; its value is read like an element of an array,
    // with the locale 9.9 cut to 9.
    EXPECT_EQ(Utf8(entry.texts[9]), "Line\none");
    WString value;
    // The opposite of the string table, where the first entry of an id wins. Here "5" is handed
    // over first and "6" after it, so the order of the array decides the result.
    ASSERT_TRUE(second->GetCreateParams()->GetParamText(QSW("INITIAL_VALUE"), value));
    EXPECT_EQ(Utf8(value), "6") << "handed over in array order, the later one replacing";
    const RCPtr<LFontDescriptor>& font = second->GetFont();
    EXPECT_FALSE(second->GetFontInheritsFromParent());
    EXPECT_TRUE(font->GetSizeIsRelative());
    EXPECT_EQ(Utf8(font->GetFamily()), "Sans");
    EXPECT_EQ(font->GetSize(), 1.5f);
    // 2.9 is cut to 2, not rounded to 3.
    EXPECT_EQ(font->GetStyle(), 2);
    EXPECT_EQ(font->GetXOverflow(), 2);
    // "clip" is 0 and "wrap" is 2, so a chosen "clip" stays distinct from the -1 of an overflow
    // that was not given.
    EXPECT_EQ(font->GetYOverflow(), 0);
}

TEST_F(JsonSkinReaderTest, ChildrenOfControlSkinsAreOrderedByLayerOrder)
{
    // The layer orders are 2, 0, 1, 0 in document order. The two zeros are there to show that
    // equal orders keep their document order: zeroA has to stay in front of zeroB.
    const std::string children = Sub("two", "Test.Box", "", 2) + "," + Sub("zeroA", "Test.Box", "", 0) + "," +
                                 Sub("one", "Test.Box", "", 1) + "," + Sub("zeroB", "Test.Box", "", 0);
    // The panel comes first, so its children's control skin is read from later in
    // "controls" on the spot; both boxes share it.
    const std::string document =
        App(Sub("panel", "Test.Panel", "", 5) + "," + Sub("first", "Test.Box", "", 1),
            ControlSkin("Test.Panel", children) + "," + ControlSkin("Test.Box"));
    const Outcome outcome = Read(Kind::Application, document, MissingFolder());
    ASSERT_EQ(outcome.failure, "");
    const RCPtrArray<LControlDescriptor>& topLevel = outcome.application->GetSkins()[0]->GetDescriptors();
    ASSERT_EQ(topLevel.GetCount(), 2u);
    // The panel has layer order 5 and the control after it 1, so sorting this list like the
    // children would have swapped the two.
    EXPECT_EQ(Utf8(topLevel[0]->GetName()), "panel") << "top-level controls keep the document order";
    EXPECT_EQ(ChildNames(*topLevel[0]), (std::vector<std::string>{"zeroA", "zeroB", "one", "two"}));

    // Test.Box is placed five times, four times in the panel and once at the top, yet it adds a
    // single entry next to Test.Panel.
    EXPECT_EQ(outcome.controlSkins.size(), 2u) << "one control skin per class and skin";
    const ControlDescriptorList& placed = topLevel[0]->GetControlSkin()->GetChildren();
    // Compares the addresses of the lists. Two controls of the same class and skin share one list
    // of children, so a change to that list through one of them would show in the other.
    EXPECT_EQ(placed[0]->GetControlSkin()->GetChildrenList().Get(), placed[1]->GetControlSkin()->GetChildrenList().Get());
    for (const auto& [key, skin] : outcome.controlSkins)
        EXPECT_FALSE(skin->IsStoredSeparately()) << Utf8(key.className);
}

TEST_F(JsonSkinReaderTest, ApplicationSkinsAndLocales)
{
    struct Case {
        const char* name;
        std::string document;
        // Chooses the folder for the read. The fixture folder holds Framework.Skinning.appskin,
        // and its skin then joins the list unless the document has one of that name.
        bool withFolder;
        std::vector<std::string> skins;
        std::vector<uint32_t> locales;
        std::string applicationName;
    };
    // In "skins by name" the entry Extra has no content the reader knows, so it is read from its
    // own document. Gone and Broken yield no skin and no fault. Main has "suffixes" and is taken
    // from the entry itself, the single string serving as a list of one. The skinning skin comes
    // last. Without locales the list is {9}, and a single value or the values of an object serve
    // as well as an array.
    const Case kCases[] = {
        {"empty document", "{}", true, {"Framework.Skinning--FromFile"}, {9}, "Application"},
        {"empty document, no skinning skin", "{}", false, {}, {9}, "Application"},
        {"name and version", R"({"name":"Koldivant","version":99})", false, {}, {9}, "Koldivant"},
        {"empty locales", R"({"locales":[]})", false, {}, {9}, "Application"},
        {"one locale as a value", R"({"locales":1031})", false, {}, {1031}, "Application"},
        {"locales of an object", R"({"locales":{"a":1033,"b":9}})", false, {}, {1033, 9}, "Application"},
        {"skinning skin in the document",
         R"({"skins":[{"name":"Framework.Skinning","suffixes":[]},{"name":"Main","font":{}}]})", true,
         {"Framework.Skinning", "Main"}, {9}, "Application"},
        {"skins by name", R"({"skins":[{"name":"Gone"},{"name":"Extra","what":1},{"name":"Broken"},{"name":"Main","suffixes":"Dark"}]})",
         true, {"Extra--Extra", "Main--Dark", "Framework.Skinning--FromFile"}, {9}, "Application"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Read(Kind::Application, c.document, c.withFolder ? Fixtures() : MissingFolder());
        // An ASSERT inside the loop ends the whole test, not just this case: the next line would
        // follow a null pointer.
        ASSERT_EQ(outcome.failure, "");
        EXPECT_EQ(Utf8(outcome.application->GetName()), c.applicationName);
        EXPECT_EQ(SkinNames(*outcome.application), c.skins);
        EXPECT_EQ(Locales(*outcome.application), c.locales);
    }

    // A skin of its own document keeps its suffixes, font, table and controls.
    const Outcome outcome = Read(Kind::Application, R"({"skins":[{"name":"Extra"}]})");
    ASSERT_EQ(outcome.failure, "");
    // The entry holds only a name, so everything found in this skin has come from
    // AppSkins/Extra.appskin.
    const RCPtr<LAppSkin>& extra = outcome.application->GetSkins()[0];
    ASSERT_EQ(extra->GetDescriptors().GetCount(), 1u);
    // The identifier of a top-level control is built from "-App-", the skin's name with its
    // suffixes, and the control's own name, with colons between them.
    EXPECT_EQ(Utf8(extra->GetDescriptors()[0]->GetIdentifier()->ToString()), "-App-:Extra--Extra:box");
    EXPECT_TRUE(outcome.controlSkins.empty()) << "a nested document's control skins stay its own";
}

TEST_F(JsonSkinReaderTest, ApplicationSkinDocuments)
{
    // Roots of four JSON types. Unlike a control skin document, which fails on "[]" and "{}", an
    // application skin document accepts all of them.
    for (const char* root : {"[]", "5", "null", "{}"}) {
        SCOPED_TRACE(root);
        const Outcome outcome = Read(Kind::AppSkin, root);
        ASSERT_EQ(outcome.failure, "");
        EXPECT_EQ(Utf8(outcome.skin->GetSkinName().ToString()), "Doc");
        // Even an empty skin has a font descriptor with an unset style, while the string table
        // below is null. It is an ASSERT because the next line uses the pointer.
        ASSERT_TRUE(outcome.skin->GetFont());
        EXPECT_EQ(outcome.skin->GetFont()->GetStyle(), -1);
        EXPECT_FALSE(outcome.skin->GetStringTable());
        EXPECT_EQ(outcome.skin->GetDescriptors().GetCount(), 0u);
    }

    // The document has its own "controls", which supply the control skin that both of its
    // sub-controls need.
    const Outcome outcome = Read(Kind::AppSkin, R"({"suffixes":["Dark",""],"font":{"family":"Mono","size":11,"style":1},
        "stringTable":[{"id":"TITLE","strings":[{"lcid":9,"text":"Mixer"}]}],
        "controls":[)" + ControlSkin("Test.Box") + R"(],
        "subControls":[)" + Sub("b", "Test.Box") + "," + Sub("a", "Test.Box") + "]}");
    ASSERT_EQ(outcome.failure, "");
    const LAppSkin& skin = *outcome.skin;
    // The part before "--" is the name passed to ReadAppSkinDocument; what follows comes from
    // "suffixes" in the document.
    EXPECT_EQ(Utf8(skin.GetSkinName().ToString()), "Doc--Dark_");
    EXPECT_EQ(Utf8(skin.GetFont()->GetFamily()), "Mono");
    EXPECT_EQ(skin.GetFont()->GetSize(), 11.0f);
    EXPECT_EQ(skin.GetFont()->GetStyle(), 1);
    WString title;
    EXPECT_TRUE(skin.GetStringTable()->GetString(QSW("TITLE"), title));
    ASSERT_EQ(skin.GetDescriptors().GetCount(), 2u);
    // The control "b" comes before "a" in the document and has to stay there, so the list is not
    // sorted by name.
    EXPECT_EQ(Utf8(skin.GetDescriptors()[0]->GetIdentifier()->ToString()), "-App-:Doc--Dark_:b");
    EXPECT_EQ(Utf8(skin.GetDescriptors()[1]->GetIdentifier()->ToString()), "-App-:Doc--Dark_:a");
}

TEST_F(JsonSkinReaderTest, ControlSkinDocuments)
{
    // Gives neither "class" nor "skin", which a control skin inside "controls" carries itself. The
    // child "late" has layer order 5 and "early" has 1, so document order and layer order differ
    // and the check below can tell them apart.
    const Outcome outcome = Read(Kind::ControlSkin, R"({"lookList":[],"controls":[)" + ControlSkin("Test.Box") +
                                                        R"(],"subControls":[)" + Sub("late", "Test.Box", "", 5) + "," +
                                                        Sub("early", "Test.Box", "", 1) + "]}");
    ASSERT_EQ(outcome.failure, "");
    const LSkinDescriptor& skin = *outcome.controlSkin;
    EXPECT_EQ(Utf8(skin.GetSkinIdentifier()->ToString()), "Test.Doc:Main");
    EXPECT_EQ(skin.GetLookCount(), 0u);
    ASSERT_EQ(skin.GetChildren().GetCount(), 2u);
    // A separately stored skin keeps its children in document order.
    EXPECT_EQ(Utf8(skin.GetChildren()[0]->GetName()), "late");
    // A child's identifier is that of the control skin it belongs to with its own name added:
    // "Test.Doc:Main" and "late" give "Test.Doc:Main:late".
    EXPECT_EQ(Utf8(skin.GetChildren()[0]->GetIdentifier()->ToString()), "Test.Doc:Main:late");
    // Compares addresses: the control skin placed for a child refers to the same identifier object
    // as the child's descriptor, not to an equal one.
    EXPECT_EQ(skin.GetChildren()[0]->GetControlSkin()->GetControlIdentifier().Get(),
              skin.GetChildren()[0]->GetIdentifier().Get());
}

TEST_F(JsonSkinReaderTest, SeparatelyStoredControlSkins)
{
    // Stays in place until the end of the test, so the reads below find Test.Panel, Test.Loop and
    // the other classes as documents in the fixture folder.
    TestSupport::ScopedSkinSourceFolder source(Fixtures());
    struct Case {
        const char* name;
        std::string document;
        std::string failure;
        std::vector<std::string> children; // of the first top-level control
    };
    // Ends in a comma because Sub pastes it in front of "layout".
    const std::string kExternal = R"("storage":"external",)";
    // The children tell where a control skin was read from: the document of Test.Panel has "late"
    // and "early", while the one in "controls" has "mine" or none. With external storage the
    // document goes first and "controls" serves when there is none. Without it, only "controls" is
    // used although a document exists.
    const Case kCases[] = {
        {"own document", App(Sub("panel", "Test.Panel", kExternal), ""), "", {"late", "early"}},
        {"own document before controls",
         App(Sub("panel", "Test.Panel", kExternal), ControlSkin("Test.Panel", Sub("mine", "Test.Box")) + "," +
                                                         ControlSkin("Test.Box")),
         "",
         {"late", "early"}},
        {"internal despite a document", App(Sub("panel", "Test.Panel"), ControlSkin("Test.Panel")), "", {}},
        {"no document, from controls", App(Sub("x", "Test.Nowhere", kExternal), ControlSkin("Test.Nowhere")), "", {}},
        {"document placing itself", App(Sub("loop", "Test.Loop", kExternal), ""),
         "[json.exception.type_error.1000] failed to load control skin", {}},
        {"documents placing each other", App(Sub("ping", "Test.PingA", kExternal), ""),
         "[json.exception.type_error.1000] failed to load control skin", {}},
        // The document that leads into itself fails to load, so "controls" serves.
        {"document placing itself, with a fallback",
         App(Sub("loop", "Test.Loop", kExternal), ControlSkin("Test.Loop")), "", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Read(Kind::Application, c.document);
        EXPECT_EQ(outcome.failure, c.failure);
        // A read that was meant to fail has no application, and the ASSERT below would end the
        // test before the remaining cases.
        if (!c.failure.empty())
            continue;
        const RCPtr<LControlDescriptor> first = FirstControl(outcome);
        ASSERT_TRUE(first);
        EXPECT_EQ(ChildNames(*first), c.children);
    }

    // Each separately stored skin is read once per load and marked as such; the
    // descriptor that places it holds a copy.
    const Outcome twice = Read(Kind::Application, App(Sub("a", "Test.Panel", kExternal) + "," +
                                                          Sub("b", "Test.Panel", kExternal), ""));
    ASSERT_EQ(twice.failure, "");
    // Two controls place Test.Panel, yet there is one entry: the second control is served from the
    // cache.
    ASSERT_EQ(twice.cache.size(), 1u);
    EXPECT_TRUE(twice.cache.begin()->second->IsStoredSeparately());
    // The cache and this map are kept apart. A control skin from its own document does not enter
    // the map of those found in "controls".
    EXPECT_TRUE(twice.controlSkins.empty());
}

TEST_F(JsonSkinReaderTest, NestingDeeperThanTheBoundIsRefused)
{
    // Each control skin places the next, listed so that each is read inside the one
    // before it: n skins are n - 1 levels of sub-controls within sub-controls.
    auto chain = [](int skins) {
        std::string controls;
        for (int i = 0; i < skins; ++i) {
            // Skin i places skin i + 1 and the last one places nothing, which ends the chain. For
            // three skins, T0 places T1, T1 places T2, and T2 has no sub-controls.
            const std::string next = i + 1 < skins ? Sub("c", "T" + std::to_string(i + 1)) : "";
            controls += (i ? "," : "") + ControlSkin("T" + std::to_string(i), next);
        }
        // The control "top" starts the chain by placing T0.
        return App(Sub("top", "T0"), controls);
    };
    // Taken from the reader, so the two limits tested below move along when the bound is changed.
    const int kBound = JsonSkinReader::kMaxSubControlDepth;
    // One skin more than the bound makes exactly as many levels as the bound allows, the last
    // chain that may be read.
    const Outcome deepest = Read(Kind::Application, chain(kBound + 1), MissingFolder());
    EXPECT_EQ(deepest.failure, "");
    // The whole chain must have been kept, from T0 to the last skin, so the success above is not a
    // read that stopped early.
    EXPECT_EQ(deepest.controlSkins.size(), static_cast<size_t>(kBound + 1));
    // One skin more is one level too many. The text differs from that of a control skin that
    // cannot be loaded, so the two refusals can be told apart.
    EXPECT_EQ(Read(Kind::Application, chain(kBound + 2), MissingFolder()).failure,
              "[json.exception.type_error.1000] sub-controls nested too deeply");
    // Far beyond the bound: refused the same way, the stack untouched.
    EXPECT_EQ(Read(Kind::Application, chain(5000), MissingFolder()).failure,
              "[json.exception.type_error.1000] sub-controls nested too deeply");
    // And the watch is left as it was: a plain document reads after the refusals.
    EXPECT_EQ(Read(Kind::Application, chain(3), MissingFolder()).failure, "");
}

} // namespace JsonSkinReaderTests
} // namespace QS

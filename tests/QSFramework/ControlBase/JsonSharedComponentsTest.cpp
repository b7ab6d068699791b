// Shared component documents: the three readers over good documents and every kind of
// fault (the library's exact texts), and the backend's builders over records, loading
// what a look or a frame names from a small tree of shared documents on disk.
#include "QSFramework/ControlBase/JsonSharedComponents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/Support/ScopedSkinSourceFolder.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace JsonSharedComponentsTests {

using Json = JsonSkin::Json;

Json Parse(std::string_view text)
{
    // The bytes are passed with their length, so the text needs no terminating zero.
    return ParseSkinDocument(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

using TestSupport::Utf8;

// The text of what reading the document throws; empty when it reads.
template <class Read>
std::string FaultOf(Read read, std::string_view document)
{
    // Parsing stands outside the try block, so an exception from malformed text is not mistaken
    // for a fault the reader found; it would fail the test instead.
    const Json root = Parse(document);
    try {
        read(root);
    } catch (const nlohmann::json::exception& e) {
        // Only the JSON library's exceptions are turned into text. Anything else a reader throws
        // passes through and fails the test.
        return e.what();
    }
    return std::string();
}

// The three texts are plain pointers, so whatever they point to has to outlive the table. Literals
// do; texts put together at run time need a named string beside the table.
struct FaultCase {
    const char* name;
    const char* document;
    const char* expected;
};

// A mismatch is reported under the name of its case and the loop goes on, so one run shows every
// case that fails.
void ExpectFaults(const std::function<void(const Json&)>& read, std::span<const FaultCase> cases)
{
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FaultOf(read, c.document), c.expected);
    }
}

TEST(SharedComponentDocuments, PartFaults)
{
    // Several documents lack more than one thing, so the expected text also fixes the order of the
    // checks. "height a string" has neither colorizer nor image, yet the height is reported
    // because it is read before them. Texts are compared whole, number included, so rewording a
    // message or moving a check means changing this table.
    const FaultCase cases[] = {
        {"root no object", R"([1, 2])", "[json.exception.type_error.304] cannot use at() with array"},
        {"width missing", R"({"height": 2, "resize": "tile", "colorizer": {"type": "solid", "color": "#FF"}})",
         "[json.exception.out_of_range.403] key 'width' not found"},
        {"height a string", R"({"width": 2, "height": "2", "resize": "tile"})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {"resize unknown", R"({"width": 2, "height": 2, "resize": "fill"})",
         "[json.exception.type_error.1000] unexpected resize type: fill"},
        {"resize no string", R"({"width": 2, "height": 2, "resize": 1})",
         "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is number"},
        {"image file empty", R"({"width": 2, "height": 2, "resize": "tile", "imageFile": ""})",
         "[json.exception.type_error.1000] 'imageFile' is defined but empty"},
        {"image file null", R"({"width": 2, "height": 2, "resize": "tile", "imageFile": null})",
         "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is null"},
        {"image without x", R"({"width": 2, "height": 2, "resize": "tile", "imageFile": "a.png", "imageLocY": 0})",
         "[json.exception.out_of_range.403] key 'imageLocX' not found"},
        {"neither image nor colorizer", R"({"width": 2, "height": 2, "resize": "tile", "colorizerAlphaMod": 0.5})",
         "[json.exception.type_error.1000] neither colorizer nor imageFile is defined"},
        {"neither, told before a bad mask",
         R"({"width": 2, "height": 2, "resize": "tile", "maskFile": "", "colorizerAlphaMod": "x"})",
         "[json.exception.type_error.1000] neither colorizer nor imageFile is defined"},
        {"colorizer by name, as the application document writes it",
         R"({"width": 2, "height": 2, "resize": "tile", "colorizer": "panelFill"})",
         "[json.exception.type_error.304] cannot use at() with string"},
        {"colorizer type unknown",
         R"({"width": 2, "height": 2, "resize": "tile", "colorizer": {"type": "conic", "color": "#FF"}})",
         "[json.exception.type_error.1000] unexpected color type: conic"},
        {"colorizer without colour", R"({"width": 2, "height": 2, "resize": "tile", "colorizer": {"type": "solid"}})",
         "[json.exception.out_of_range.403] key 'color' not found"},
        {"colour without hash",
         R"({"width": 2, "height": 2, "resize": "tile", "colorizer": {"type": "solid", "color": "203040"}})",
         "[json.exception.type_error.1000] color must start with '#'"},
        {"colour of five digits",
         R"({"width": 2, "height": 2, "resize": "tile", "colorizer": {"type": "solid", "color": "#12345"}})",
         "[json.exception.type_error.399] unexpected color length"},
        {"alpha modifier a string",
         R"({"width": 2, "height": 2, "resize": "tile", "imageFile": "a.png", "imageLocX": 0, "imageLocY": 0,
             "colorizerAlphaMod": "1"})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {"mask file empty",
         R"({"width": 2, "height": 2, "resize": "tile", "imageFile": "a.png", "imageLocX": 0, "imageLocY": 0,
             "maskFile": ""})",
         "[json.exception.type_error.1000] 'maskFile' is defined but empty"},
        {"mask without y",
         R"({"width": 2, "height": 2, "resize": "tile", "imageFile": "a.png", "imageLocX": 0, "imageLocY": 0,
             "maskFile": "m.png", "maskLocX": 0})",
         "[json.exception.out_of_range.403] key 'maskLocY' not found"},
    };
    // The record that is returned is dropped; only what the reader throws counts here.
    ExpectFaults([](const Json& root) { ReadPartDocument(root); }, cases);
}

TEST(SharedComponentDocuments, NonClientListFaults)
{
    // One bad entry fails the whole document: in "entry without name" the first entry is good and
    // the second still raises the fault. A null under "parts" is a fault as well and does not
    // stand for an empty list.
    const FaultCase cases[] = {
        {"parts missing", R"({"part": []})", "[json.exception.out_of_range.403] key 'parts' not found"},
        {"parts an object", R"({"parts": {"name": "edge"}})",
         "[json.exception.type_error.302] type must be array, but is object"},
        {"parts null", R"({"parts": null})", "[json.exception.type_error.302] type must be array, but is null"},
        {"entry without name", R"({"parts": [{"name": "edge"}, {"offsetLeft": 0}]})",
         "[json.exception.out_of_range.403] key 'name' not found"},
        {"entry a bare name", R"({"parts": ["edge"]})", "[json.exception.type_error.304] cannot use at() with string"},
        {"offset a string", R"({"parts": [{"name": "edge", "offsetTop": "0"}]})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {"height null", R"({"parts": [{"name": "edge", "height": null}]})",
         "[json.exception.type_error.302] type must be number, but is null"},
    };
    ExpectFaults([](const Json& root) { ReadNonClientListDocument(root); }, cases);
}

// Members of a text object without braces and without the "part" key. LookFaults uses it as it
// stands to show that the key is required, and LookRecord appends the key to get a complete text.
constexpr const char* kText =
    R"("xAlignment": 0.5, "xRelOffset": [0.0, 1.0], "xAbsOffset": [2, -2],
       "yAlignment": 0.25, "yRelOffset": [0.0, 1.0], "yAbsOffset": [1, -1])";

// The text goes in unchecked between the braces, so it has to be a comma-separated run of members.
// The client part around it is complete, which leaves the text as the only source of a fault.
std::string LookWithText(const std::string& text)
{
    return R"({"clientPart": {"name": "body", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0},
               "text": {)" +
           text + "}}";
}

TEST(SharedComponentDocuments, LookFaults)
{
    // These strings are kept in locals because the table below stores their c_str() pointers; a
    // temporary would be gone before the cases run.
    const std::string textWithoutPart = LookWithText(kText);
    const std::string shortPair =
        LookWithText(R"("xAlignment": 0.5, "xRelOffset": [0.0], "xAbsOffset": [0, 0], "yAlignment": 0.5,
                        "yRelOffset": [0.0, 1.0], "yAbsOffset": [0, 0], "part": "ink")");
    // A number stands where the pair for the horizontal absolute offsets belongs. The reader has
    // to refuse it for its type and not take it for both ends.
    const std::string pairNoArray =
        LookWithText(R"("xAlignment": 0.5, "xRelOffset": [0.0, 1.0], "xAbsOffset": 0, "yAlignment": 0.5,
                        "yRelOffset": [0.0, 1.0], "yAbsOffset": [0, 0], "part": "ink")");
    const FaultCase cases[] = {
        {"client part missing", R"({"nonClientList": "frame"})",
         "[json.exception.out_of_range.403] key 'clientPart' not found"},
        {"client part a name", R"({"clientPart": "body"})", "[json.exception.type_error.304] cannot use at() with string"},
        {"client part without name", R"({"clientPart": {"offsetLeft": 0, "offsetTop": 0, "offsetRight": 0,
                                                          "offsetBottom": 0}})",
         "[json.exception.out_of_range.403] key 'name' not found"},
        {"client offset missing", R"({"clientPart": {"name": "body", "offsetLeft": 0, "offsetTop": 0,
                                                       "offsetRight": 0}})",
         "[json.exception.out_of_range.403] key 'offsetBottom' not found"},
        {"frame name a number", R"({"clientPart": {"name": "body", "offsetLeft": 0, "offsetTop": 0,
                                                     "offsetRight": 0, "offsetBottom": 0}, "nonClientList": 3})",
         "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is number"},
        {"text without part", textWithoutPart.c_str(), "[json.exception.out_of_range.403] key 'part' not found"},
        {"text pair of one", shortPair.c_str(), "[json.exception.out_of_range.401] array index 1 is out of range"},
        {"text pair no array", pairNoArray.c_str(),
         "[json.exception.type_error.302] type must be array, but is number"},
    };
    // The documents run from a missing client part to a malformed text, and each fault ends the
    // reading, so no partly filled look comes back.
    ExpectFaults([](const Json& root) { ReadLookDocument(root); }, cases);
}

TEST(SharedComponentDocuments, PartRecord)
{
    // Every optional key is present here, and two numbers carry fractions to show how they become
    // integers: 12.9 is read as 12 and 3.7 as 3, cut off and not rounded.
    const PartDocument full = ReadPartDocument(Parse(R"({
        "name": "inside", "width": 24, "height": 12.9, "resize": "center",
        "imageFile": "Knobs\\knob.png", "imageLocX": 48, "imageLocY": 3.7,
        "colorizer": {"type": "linearGradient", "color": "#FF000080", "gradientEndColor": "#0000FF",
                      "gradientStartX": 0.0, "gradientStartY": 0.25, "gradientEndX": 1.0, "gradientEndY": 0.75},
        "colorizerAlphaMod": 0.5,
        "maskFile": "mask.png", "maskLocX": 1, "maskLocY": 2})"));
    EXPECT_TRUE(full.name.IsEmpty()) << "the file names the part, not a key of the document";
    EXPECT_EQ(full.width, 24);
    EXPECT_EQ(full.height, 12);
    EXPECT_EQ(full.resize, 2);
    ASSERT_TRUE(full.image);
    // The reader keeps the backslash as written. Turning the name into a path is left to the
    // backend, which PartBuilds checks.
    EXPECT_EQ(Utf8(full.image->fileName), "Knobs\\knob.png");
    EXPECT_EQ(full.image->x, 48);
    EXPECT_EQ(full.image->y, 3);
    ASSERT_TRUE(full.colorizer);
    EXPECT_TRUE(full.colorizer->name.IsEmpty());
    EXPECT_EQ(full.colorizer->type, 1);
    EXPECT_FLOAT_EQ(full.colorizer->color[0], 1.0f);
    // Eight digits end with the alpha: 80 in "#FF000080" is 128 of 255, about 0.5.
    EXPECT_FLOAT_EQ(full.colorizer->color[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(full.colorizer->endColor[2], 1.0f);
    // The end colour "#0000FF" has no alpha digits, and its alpha is read as 0, not as 1.
    EXPECT_FLOAT_EQ(full.colorizer->endColor[3], 0.0f);
    EXPECT_FLOAT_EQ(full.colorizer->startY, 0.25f);
    EXPECT_FLOAT_EQ(full.colorizer->endY, 0.75f);
    // The modifier is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(full.alphaModifier);
    EXPECT_FLOAT_EQ(*full.alphaModifier, 0.5f);
    ASSERT_TRUE(full.mask);
    EXPECT_EQ(Utf8(full.mask->fileName), "mask.png");
    EXPECT_EQ(full.mask->x, 1);
    EXPECT_EQ(full.mask->y, 2);

    // The gradient keys belong to the gradient types only.
    const PartDocument fill = ReadPartDocument(Parse(R"({
        "width": 5, "height": 6, "resize": "stretch",
        "colorizer": {"type": "solid", "color": "#102030", "gradientEndColor": "#FFFFFF", "gradientEndX": 1.0}})"));
    EXPECT_FALSE(fill.image);
    EXPECT_FALSE(fill.mask);
    // A missing modifier stays unset in the record. The value 1 that stands in for it appears only
    // when the backend builds the part.
    EXPECT_FALSE(fill.alphaModifier);
    ASSERT_TRUE(fill.colorizer);
    EXPECT_EQ(fill.colorizer->type, 0);
    EXPECT_FLOAT_EQ(fill.colorizer->color[1], 0x20 / 255.0f);
    // The document gives white and 1.0 for these two, so the zeros can only mean that the reader
    // passed over the keys.
    EXPECT_FLOAT_EQ(fill.colorizer->endColor[0], 0.0f);
    EXPECT_FLOAT_EQ(fill.colorizer->endX, 0.0f);
}

TEST(SharedComponentDocuments, NonClientListRecord)
{
    // An edge is docked because its offset key is present, whatever the value: the first entry has
    // offsets of 0 and still counts as docked left and top. The second has the right and top keys
    // only, and the third has none.
    const NonClientListDocument list = ReadNonClientListDocument(Parse(R"({"parts": [
        {"name": "corner", "offsetLeft": 0, "offsetTop": 0, "width": 8, "height": 8},
        {"name": "edge", "offsetRight": -2, "offsetTop": 3, "height": 0, "width": -1},
        {"name": "floating"}]})"));
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(Utf8(list.entries[0].partName), "corner");
    const DockPlacement& corner = list.entries[0].placement;
    EXPECT_EQ(corner.edges, DockPlacement::kLeft | DockPlacement::kTop);
    EXPECT_TRUE(corner.hasWidth && corner.width == 8 && corner.hasHeight && corner.height == 8);

    const DockPlacement& edge = list.entries[1].placement;
    EXPECT_EQ(edge.edges, DockPlacement::kTop | DockPlacement::kRight);
    EXPECT_EQ(edge.offsetRight, -2);
    EXPECT_EQ(edge.offsetTop, 3);
    EXPECT_FALSE(edge.hasHeight) << "a height of 0 counts as none";
    EXPECT_FALSE(edge.hasWidth) << "nor does a negative width";

    // An entry without any offset is accepted and gets no edge flags at all.
    EXPECT_EQ(list.entries[2].placement.edges, 0);
    // An empty array is a valid document with no entries, unlike the missing or null "parts" among
    // the faults.
    EXPECT_TRUE(ReadNonClientListDocument(Parse(R"({"parts": []})")).entries.empty());
}

TEST(SharedComponentDocuments, LookRecord)
{
    const LookDocument bare = ReadLookDocument(Parse(
        R"({"clientPart": {"name": "body", "offsetLeft": 1, "offsetTop": 2, "offsetRight": -3, "offsetBottom": -4}})"));
    EXPECT_EQ(Utf8(bare.clientPartName), "body");
    // The four edge flags together make 15. A look's client part always has them all, since each
    // of its four offsets is required.
    EXPECT_EQ(bare.clientPlacement.edges, 15);
    EXPECT_EQ(bare.clientPlacement.offsetLeft, 1);
    EXPECT_EQ(bare.clientPlacement.offsetTop, 2);
    EXPECT_EQ(bare.clientPlacement.offsetRight, -3);
    EXPECT_EQ(bare.clientPlacement.offsetBottom, -4);
    // Both optional members are unset when their keys are missing, so the builder can tell "no
    // frame" from a frame it fails to find.
    EXPECT_FALSE(bare.nonClientListName);
    EXPECT_FALSE(bare.text);

    std::string document = LookWithText(std::string(kText) + R"(, "part": "ink")");
    // Position 1 is just behind the opening brace, so the new member goes first and needs the
    // trailing comma to part it from "clientPart".
    document.insert(1, R"("nonClientList": "frame", )");
    const LookDocument full = ReadLookDocument(Parse(document));
    ASSERT_TRUE(full.nonClientListName);
    EXPECT_EQ(Utf8(*full.nonClientListName), "frame");
    ASSERT_TRUE(full.text);
    EXPECT_EQ(Utf8(full.text->partName), "ink");
    // Each pair is split into a start and an end: [2, -2] for the horizontal absolute offsets
    // gives xStartAbs 2 and xEndAbs -2, and the second of [0.0, 1.0] becomes xEndRel.
    const LookTextRect& rect = full.text->rect;
    EXPECT_FLOAT_EQ(rect.xAlignment, 0.5f);
    EXPECT_FLOAT_EQ(rect.xEndRel, 1.0f);
    EXPECT_EQ(rect.xStartAbs, 2);
    EXPECT_EQ(rect.xEndAbs, -2);
    EXPECT_FLOAT_EQ(rect.yAlignment, 0.25f);
    EXPECT_EQ(rect.yStartAbs, 1);
    EXPECT_EQ(rect.yEndAbs, -1);
}

// A skin source folder of shared documents, set for the test and restored after it; the
// backend's storage folder is the same folder.
class SharedComponentTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/shared-components-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer, and the pattern holds the real path afterwards. If it fails, mRoot stays empty
        // and the test body does not run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        // Write opens files without creating folders, so they have to exist before a test writes
        // its first document.
        for (const char* folder : {"Looks", "NonClientLists", "Parts"})
            std::filesystem::create_directories(mRoot / "SharedComponents" / folder);
        mSourceFolder.emplace(Folder());
        mBackend.SetFolder(Folder());
    }

    void TearDown() override
    {
        // The source folder setting is put back before the tree is deleted, so it does not name a
        // folder that is no longer there.
        mSourceFolder.reset();
        std::error_code ignored;
        // TearDown also runs after a failed SetUp; the path is then empty and nothing is removed.
        // With the error code, a failing removal does not throw out of the teardown.
        std::filesystem::remove_all(mRoot, ignored);
    }

    WString Folder() const { return WString(mRoot.string().c_str()); }

    void Write(const char* folder, const std::string& fileName, std::string_view text)
    {
        // The stream is a temporary that is flushed and closed at the end of the statement, so the
        // document is complete on disk before the backend can ask for it.
        std::ofstream(mRoot / "SharedComponents" / folder / fileName, std::ios::binary) << text;
    }
    // The name a document is asked for is its file name without the extension: parts end in .vpt
    // and lists in .ncl. A document written with another ending would not be found under its name.
    void WritePart(const std::string& name, std::string_view text) { Write("Parts", name + ".vpt", text); }
    void WriteList(const std::string& name, std::string_view text) { Write("NonClientLists", name + ".ncl", text); }

    // Builds the expected path only. The Images folder is never created, and no test here needs a
    // file in it.
    std::string ImagePath(const char* relative) const { return (mRoot / "Images" / relative).string(); }

    std::filesystem::path mRoot;
    // Optional because the folder's name is not known until SetUp has made it, and so that
    // TearDown can end the setting at a moment of its choosing.
    std::optional<TestSupport::ScopedSkinSourceFolder> mSourceFolder;
    JsonSkinStorageBackend mBackend;
};

// A colour-only part of 7 x 9 that runs from opaque red to blue along x. The end colour's alpha is
// not set and stays 0, which is why the tests expect Color(0, 0, 1, 0).
PartDocument ColorPart(const WChar* name, int32_t type)
{
    PartDocument part;
    part.name = name;
    part.width = 7;
    part.height = 9;
    part.resize = LVisualPartDescriptor::kTile;
    JsonSkin::ColorizerRecord fill;
    fill.type = type;
    fill.color[0] = 1.0f;
    fill.color[3] = 1.0f;
    fill.endColor[2] = 1.0f;
    fill.endX = 1.0f;
    part.colorizer = fill;
    return part;
}

TEST_F(SharedComponentTree, PartBuilds)
{
    PartDocument imaged;
    imaged.name = QSW("sharedTest.missingImage");
    imaged.width = 16;
    imaged.height = 8;
    imaged.resize = LVisualPartDescriptor::kCenter;
    // The image record has a file and a position but no size; the size comes from the part. The
    // checks below therefore expect 16 x 8 at (32, 4).
    imaged.image = PartDocument::Image{QSW("Knobs\\no-such.png"), 32, 4};
    imaged.mask = PartDocument::Image{QSW("mask.png"), 1, 2};
    const RCPtr<LVisualPartDescriptor> imagedRCPtr = mBackend.BuildSharedPart(imaged);
    ASSERT_TRUE(imagedRCPtr) << "a missing image file is not looked for";
    EXPECT_EQ(Utf8(imagedRCPtr->GetName()), "sharedTest.missingImage");
    // The backslash has become a forward slash, and the path starts in the Images folder below the
    // skin's source folder.
    EXPECT_EQ(Utf8(imagedRCPtr->GetImage().file), ImagePath("Knobs/no-such.png"));
    EXPECT_EQ(imagedRCPtr->GetImage().x, 32);
    EXPECT_EQ(imagedRCPtr->GetImage().y, 4);
    EXPECT_EQ(imagedRCPtr->GetImage().width, 16);
    EXPECT_EQ(imagedRCPtr->GetImage().height, 8);
    EXPECT_EQ(imagedRCPtr->GetResizeType(), LVisualPartDescriptor::kCenter);
    EXPECT_FALSE(imagedRCPtr->GetColorizer());
    // The record leaves the modifier unset, and the built part has 1.
    EXPECT_FLOAT_EQ(imagedRCPtr->GetAlphaModifier(), 1.0f);
    EXPECT_EQ(Utf8(imagedRCPtr->GetMask().file), ImagePath("mask.png"));
    EXPECT_EQ(imagedRCPtr->GetMask().x, 1);
    // The mask takes its size from the part just as the image does.
    EXPECT_EQ(imagedRCPtr->GetMask().height, 8);

    PartDocument filled = ColorPart(QSW("sharedTest.fillOnly"), LColorizer::kLinearGradient);
    filled.alphaModifier = 0.25f;
    const RCPtr<LVisualPartDescriptor> filledRCPtr = mBackend.BuildSharedPart(filled);
    ASSERT_TRUE(filledRCPtr);
    // Without an image record the part has an empty file name, and its width and height come
    // straight from the document.
    EXPECT_TRUE(filledRCPtr->GetImage().file.IsEmpty());
    EXPECT_EQ(filledRCPtr->GetWidth(), 7);
    EXPECT_EQ(filledRCPtr->GetHeight(), 9);
    EXPECT_FLOAT_EQ(filledRCPtr->GetAlphaModifier(), 0.25f);
    ASSERT_TRUE(filledRCPtr->GetColorizer());
    EXPECT_EQ(filledRCPtr->GetColorizer()->GetType(), LColorizer::kLinearGradient);
    EXPECT_EQ(filledRCPtr->GetColorizer()->GetEndColor(), Color(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(filledRCPtr->GetColorizer()->GetEndX(), 1.0f);

    // A radial gradient keeps its type, end colour and points.
    const RCPtr<LVisualPartDescriptor> radialRCPtr =
        mBackend.BuildSharedPart(ColorPart(QSW("sharedTest.radial"), LColorizer::kRadialGradient));
    // Both handles are asserted before the lines below go through them; a null one would crash the
    // run instead of failing the test.
    ASSERT_TRUE(radialRCPtr && radialRCPtr->GetColorizer());
    EXPECT_EQ(radialRCPtr->GetColorizer()->GetType(), LColorizer::kRadialGradient);
    EXPECT_EQ(radialRCPtr->GetColorizer()->GetColor(), Color(1, 0, 0, 1));
    EXPECT_EQ(radialRCPtr->GetColorizer()->GetEndColor(), Color(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(radialRCPtr->GetColorizer()->GetEndX(), 1.0f);
}

TEST_F(SharedComponentTree, ImageNamesStayInsideTheImagesFolder)
{
    struct Case {
        const char* name;
        const WChar* fileName;
        bool built;
    };
    // What counts is where a path ends, not how it starts: "Sub/../../a.png" goes down one folder
    // and up two, so it lands one level above Images. Names that start from a root or a drive are
    // refused as well.
    const Case cases[] = {
        {"plain", QSW("a.png"), true},
        {"either slash between folders", QSW("Sub\\a.png"), true},
        {"climbs out", QSW("..\\..\\etc\\a.png"), false},
        {"climbs out midway", QSW("Sub/../../a.png"), false},
        {"absolute", QSW("/etc/a.png"), false},
        {"drive letter", QSW("C:\\a.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartDocument part;
        part.name = QSW("sharedTest.imageName");
        part.width = 2;
        part.height = 2;
        part.image = PartDocument::Image{c.fileName, 0, 0};
        // The same part name is used for every image. That works because the handle is released at
        // the end of each round; a part still alive under that name with another image would make
        // the next build fail.
        const RCPtr<LVisualPartDescriptor> partRCPtr = mBackend.BuildSharedPart(part);
        EXPECT_EQ(bool(partRCPtr), c.built);
        // The check before this one does not stop the test, so a null handle can reach this point,
        // and so can a part that should have been refused. Neither has a path to compare.
        if (partRCPtr && c.built) {
            EXPECT_EQ(Utf8(partRCPtr->GetImage().file),
                      ImagePath(std::string_view(c.name) == "plain" ? "a.png" : "Sub/a.png"));
        }
    }
}

// It has no "name" key, because the file it is written to names the part. One test stores it as a
// corner and the next as a body.
constexpr const char* kCornerPart = R"({"width": 4, "height": 4, "resize": "tile",
                                        "colorizer": {"type": "solid", "color": "#FF0000"}})";

TEST_F(SharedComponentTree, NonClientListLoadsItsParts)
{
    // Written before the build, because the backend reads a list's parts while it builds the list.
    WritePart("sharedTest.corner", kCornerPart);
    NonClientListDocument list;
    list.name = QSW("sharedTest.frame");
    // The corner is 1 from the left and 2 from the top with one fixed size of 4; the edge has only
    // an offset of -2 from the right. Being different, the two placements can serve as keys when
    // the parts are looked up below.
    DockPlacement corner{DockPlacement::kLeft | DockPlacement::kTop, 1, 2, 0, 0, true, 4, false, 0};
    DockPlacement edge{DockPlacement::kRight, 0, 0, -2, 0, false, 0, false, 0};
    list.entries = {{QSW("sharedTest.corner"), corner}, {QSW("sharedTest.noSuchPart"), edge}};

    const RCPtr<LNonClientList> listRCPtr = mBackend.BuildSharedNonClientList(list);
    ASSERT_TRUE(listRCPtr);
    EXPECT_EQ(Utf8(listRCPtr->GetName()), "sharedTest.frame");
    // Both entries count, including the one whose part has no document.
    ASSERT_EQ(listRCPtr->GetPartCount(), 2u);
    // The list keeps its parts in its own order; each is found by where it is docked.
    auto dockedAt = [&](const DockPlacement& placement) -> RCPtr<LDockedPart> {
        for (uint32_t i = 0; i < listRCPtr->GetPartCount(); ++i)
            if (listRCPtr->GetPart(i)->GetPlacement().IsEqual(placement))
                return listRCPtr->GetPart(i);
        // A placement that is not in the list gives null, which the assertions after each call
        // turn into a failure.
        return nullptr;
    };
    const RCPtr<LDockedPart> cornerRCPtr = dockedAt(corner);
    ASSERT_TRUE(cornerRCPtr && cornerRCPtr->GetPart());
    // Compared by address: loading the part by name has to return the very object the list holds,
    // not an equal copy.
    EXPECT_EQ(cornerRCPtr->GetPart().Get(), mBackend.LoadSharedPart(QSW("sharedTest.corner")).Get())
        << "the part is the backend's shared one";
    const RCPtr<LDockedPart> edgeRCPtr = dockedAt(edge);
    ASSERT_TRUE(edgeRCPtr);
    EXPECT_FALSE(edgeRCPtr->GetPart()) << "a part without a document leaves its place empty";
}

TEST_F(SharedComponentTree, LookLoadsWhatItNames)
{
    WritePart("sharedTest.body", kCornerPart);
    WritePart("sharedTest.ink", R"({"width": 1, "height": 1, "resize": "stretch",
                                    "colorizer": {"type": "solid", "color": "#FFFFFF"}})");
    // The border names a part of its own, so building a look with it goes through three levels:
    // the look loads the list, and the list loads the part.
    WriteList("sharedTest.border", R"({"parts": [{"name": "sharedTest.body", "offsetBottom": 0, "height": 2}]})");

    // Every look starts from the same client part, docked on all four edges, and differs only in
    // its name and in what the test adds. The names have to differ because earlier looks are still
    // held when later ones are built.
    auto look = [](const WChar* name) {
        LookDocument document;
        document.name = name;
        document.clientPartName = QSW("sharedTest.body");
        document.clientPlacement = DockPlacement{15, 1, 2, -3, -4, false, 0, false, 0};
        return document;
    };
    // A pattern for the text of two looks: one uses it with the part that exists, the other with
    // its rectangle and a part that does not.
    JsonSkin::LookTextRecord text;
    text.rect.xAlignment = 0.5f;
    text.rect.xEndRel = 1.0f;
    text.rect.yEndAbs = -2;
    text.partName = QSW("sharedTest.ink");

    LookDocument bare = look(QSW("sharedTest.bareLook"));
    const RCPtr<LLookDescriptorBase> bareRCPtr = mBackend.BuildSharedLook(bare);
    ASSERT_TRUE(bareRCPtr);
    EXPECT_EQ(Utf8(bareRCPtr->GetName()), "sharedTest.bareLook");
    ASSERT_TRUE(bareRCPtr->GetClientPart());
    // The placement reaches the built look unchanged, negative offsets included.
    EXPECT_TRUE(bareRCPtr->GetClientPart()->GetPlacement().IsEqual(bare.clientPlacement));
    EXPECT_EQ(bareRCPtr->GetClientPart()->GetPart().Get(), mBackend.LoadSharedPart(QSW("sharedTest.body")).Get());
    // A look that names no frame and has no text is complete, and both getters return null.
    EXPECT_FALSE(bareRCPtr->GetNonClientList());
    EXPECT_FALSE(bareRCPtr->GetText());

    LookDocument full = look(QSW("sharedTest.fullLook"));
    // Setting the optional name is what makes the backend load a list; the bare look above left it
    // unset.
    full.nonClientListName = QSW("sharedTest.border");
    full.text = JsonSkin::LookTextRecord{text.rect, text.partName};
    const RCPtr<LLookDescriptorBase> fullRCPtr = mBackend.BuildSharedLook(full);
    ASSERT_TRUE(fullRCPtr);
    ASSERT_TRUE(fullRCPtr->GetNonClientList());
    EXPECT_EQ(Utf8(fullRCPtr->GetNonClientList()->GetName()), "sharedTest.border");
    EXPECT_EQ(fullRCPtr->GetNonClientList()->GetPartCount(), 1u);
    ASSERT_TRUE(fullRCPtr->GetText());
    // The text's rectangle is compared by value, its part by address, since the part is shared and
    // the rectangle belongs to the look.
    EXPECT_TRUE(fullRCPtr->GetText()->GetRect().IsEqual(text.rect));
    EXPECT_EQ(fullRCPtr->GetText()->GetPart().Get(), mBackend.LoadSharedPart(QSW("sharedTest.ink")).Get());

    // A frame or a label part it cannot have makes no look at all.
    LookDocument noFrame = look(QSW("sharedTest.noFrameLook"));
    // Once a frame is named it has to load. The result is null, not a look without its frame.
    noFrame.nonClientListName = QSW("sharedTest.noSuchFrame");
    EXPECT_FALSE(mBackend.BuildSharedLook(noFrame));
    LookDocument noInk = look(QSW("sharedTest.noInkLook"));
    // The same holds for the text's part: the rectangle is valid, but without the part no look is
    // made.
    noInk.text = JsonSkin::LookTextRecord{text.rect, QSW("sharedTest.noSuchInk")};
    EXPECT_FALSE(mBackend.BuildSharedLook(noInk));

    // A client part without a document still makes the look, its part empty.
    LookDocument noBody = look(QSW("sharedTest.noBodyLook"));
    noBody.clientPartName = QSW("sharedTest.noSuchBody");
    const RCPtr<LLookDescriptorBase> noBodyRCPtr = mBackend.BuildSharedLook(noBody);
    ASSERT_TRUE(noBodyRCPtr);
    // The docked client part itself exists and only the part inside it is null, so code that draws
    // or measures a look has to allow for an empty client part.
    EXPECT_FALSE(noBodyRCPtr->GetClientPart()->GetPart());
}

} // namespace JsonSharedComponentsTests
} // namespace QS

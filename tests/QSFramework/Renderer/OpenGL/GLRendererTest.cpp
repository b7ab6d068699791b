// The OpenGL renderer's choice of pixel format, its failures with their message boxes,
// the extension test and the failure texts, over a scripted context facility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/Renderer/OpenGL/GLRenderer.h"
#include "tests/QSFramework/Renderer/OpenGL/FakeContextFacility.h"

namespace QS {
namespace GLRendererTests {

using namespace GLTest;

// The kind of format the renderer settles for at once: as the first choice it leads to no second
// choice by attributes, unless the composition flag is set as well.
constexpr uint32_t kCopySwapDouble = GLC::kDrawToWindow | GLC::kSupportOpenGL | GLC::kSwapCopy | GLC::kDoubleBuffer;
// The same flags less the copy bit. Scripted as format 1, it sends the renderer on to the choice
// by attributes.
constexpr uint32_t kExchangeDouble = GLC::kDrawToWindow | GLC::kSupportOpenGL | GLC::kDoubleBuffer;

const std::u16string kCaption = u"OpenGL Error";
// Ends the text of each box checked below: the expected text is the specific message with this
// appended, with no separator but the message's own full stop.
const std::u16string kUpdate = u"Updating your video card driver, with the latest driver from the manufacturer of your "
                               u"video card, may solve this issue.";

// One message box as the recorder received it, so a test can check both its wording and how many
// were shown.
struct Box {
    std::u16string caption;
    std::u16string text;
};

// Runs the renderer against the scripted facility and a small memory window, with message boxes
// recorded instead of shown. Renderers are locals of the test bodies, so they are gone before the
// fixture takes down the window and the facility.
class GLRendererChoice : public ::testing::Test {
protected:
    GLRendererChoice()
    {
        Platform::SetMessageBoxRecorder([this](const std::u16string& caption, const std::u16string& text) {
            boxes.push_back({caption, text});
        });
        mWindow = Platform::CreateMemoryWindow(8, 8);
    }
    ~GLRendererChoice() override
    {
        // The recorder's lambda holds this fixture's pointer and writes to boxes. It is taken out
        // here because the members are destroyed right after this body, and a later box would then
        // write to a dead vector.
        Platform::SetMessageBoxRecorder({});
        Platform::DestroyWindow(mWindow);
    }

    RCPtr<LGLRenderer> Make()
    {
        return RCPtr<LGLRenderer>(new LGLRenderer({}, {}, mWindow));
    }

    // The failure's message up to its line number.
    std::string Failure(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            // Cutting at the last marker keeps the expected texts independent of where in the
            // source the throw stands. Without a marker, rfind gives npos and the whole text is
            // returned. Exceptions not derived from std::runtime_error pass through and fail the
            // test.
            return what.substr(0, what.rfind(" : Line "));
        }
        return "no failure";
    }

    // Must be declared before mInstalled, which is built from it: members are constructed in order
    // of declaration and destroyed in reverse, so the fake outlives its installation.
    FakeContextFacility fake;
    // For the whole test: renderers and contexts release what they took from it.
    InstalledFacility mInstalled{fake};
    // Grows for the whole test, so a test that provokes several failures clears it before each one
    // to count afresh.
    std::vector<Box> boxes;
    Platform::WindowHandle mWindow = nullptr;
};

TEST_F(GLRendererChoice, RequestsDoubleBufferedCopySwapWithoutDepthStencilOrAlpha)
{
    fake.formats[1] = {kCopySwapDouble};
    RCPtr<LGLRenderer> renderer = Make();
    ASSERT_FALSE(fake.log.empty());
    // The log writes the flags in decimal, so 0x425 is compared as 1061.
    EXPECT_EQ(fake.log[0], "choose window flags " + std::to_string(0x425) + " bits 32");
    EXPECT_EQ(renderer->GetPixelFormat(), 1);
    EXPECT_TRUE(renderer->IsDoubleBuffered());
    EXPECT_TRUE(renderer->IsCopySwap());
    // A copy-swap format needs no second choice, nor the extension test.
    EXPECT_EQ(fake.attributeChoices, 0);
    EXPECT_EQ(fake.extensionQueries, 0);
    // Drops the reference held here, so the renderer gives back its contexts and devices before
    // the counts are compared. Moving this below the comparisons would make them fail.
    renderer.Reset();
    EXPECT_EQ(fake.contextsCreated, fake.contextsDeleted);
    EXPECT_EQ(fake.devicesTaken, fake.devicesReleased);
}

// One script and its outcome: format 1 has firstFlags, the extension offers extensionIndex with
// extensionFlags, and the last three fields say whether the extension is asked, which format the
// renderer ends with and whether that one swaps by copying.
struct ChoiceCase {
    const char* name;
    uint32_t firstFlags;
    int32_t extensionIndex;
    uint32_t extensionFlags;
    bool tried;
    int32_t format;
    bool copySwap;
};

// The last two rows belong together: the same flags 0x8465 are accepted at index 14 and refused at
// 15, so the exception hangs on the index and the flags together. A refused format leaves the
// renderer on format 1 with its exchange swap.
const ChoiceCase kChoiceCases[] = {
    {"exchange swap: the extension's copy format taken", kExchangeDouble, 7, kCopySwapDouble, true, 7, true},
    {"composition flag: tried as well", kCopySwapDouble | GLC::kSupportComposition, 7, kCopySwapDouble, true, 7, true},
    {"a generic extension format is not taken", kExchangeDouble, 9, kCopySwapDouble | GLC::kGenericFormat, true, 1,
     false},
    {"index 14 with 0x8465 counts as not generic", kExchangeDouble, 14, 0x8465, true, 14, true},
    {"0x8465 at another index stays generic", kExchangeDouble, 15, 0x8465, true, 1, false},
};

TEST_F(GLRendererChoice, ChoosesAgainByAttributesWhenTheFormatDoesNotSwapByCopying)
{
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.name);
        // Assigning over the fake clears its counters and script while its address stays the one
        // mInstalled was given. No renderer may be alive at this point, or its releases would be
        // counted against the new case.
        fake = FakeContextFacility();
        fake.formats[1] = {c.firstFlags};
        fake.formats[c.extensionIndex] = {c.extensionFlags};
        // Format 3 is offered second but is not the expected result of any row: when the first
        // entry is refused, the renderer falls back to format 1 and does not try the next.
        fake.attributeFormats = {c.extensionIndex, 3};
        RCPtr<LGLRenderer> renderer = Make();
        EXPECT_EQ(fake.attributeChoices, c.tried ? 1 : 0);
        // The attributes are name and value pairs, four of them here, and the comparison also
        // fixes their order.
        EXPECT_EQ(fake.attributes, (std::vector<int32_t>{0x2001, 1, 0x2013, 0x202B, 0x2011, 1, 0x2007, 0x2029}));
        EXPECT_EQ(renderer->GetPixelFormat(), c.format);
        EXPECT_EQ(renderer->IsCopySwap(), c.copySwap);
        // Taking the new format makes a second context and drops the first.
        EXPECT_EQ(fake.contextsCreated, c.format == 1 ? 1 : 2);
        EXPECT_EQ(fake.contextsDeleted, c.format == 1 ? 0 : 1);
        renderer.Reset();
        EXPECT_EQ(fake.contextsCreated, fake.contextsDeleted);
        EXPECT_EQ(fake.devicesTaken, fake.devicesReleased);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(GLRendererChoice, KeepsTheFirstFormatWhenTheExtensionGivesNothing)
{
    fake.formats[1] = {kExchangeDouble};
    fake.attributeFormats = {};
    // The renderer is a temporary that dies at the end of this statement, so the fake can be
    // overwritten on the next line.
    EXPECT_EQ(Make()->GetPixelFormat(), 1);
    fake = FakeContextFacility();
    fake.formats[1] = {kExchangeDouble};
    // The list has just a longer word that begins with the wanted name. Format 7 would be
    // acceptable, but the extension counts as absent and the choice by attributes is never made.
    fake.extensions = "WGL_ARB_pixel_format_float";
    fake.attributeFormats = {7};
    fake.formats[7] = {kCopySwapDouble};
    EXPECT_EQ(Make()->GetPixelFormat(), 1);
    EXPECT_EQ(fake.attributeChoices, 0);
    fake = FakeContextFacility();
    fake.formats[1] = {kExchangeDouble};
    fake.formats[7] = {kCopySwapDouble};
    fake.attributeFormats = {7};
    // Here the better format is found but its context can't be created on the window. That is not
    // an error: the renderer stays on format 1 and shows no box, unlike a refused SetPixelFormat
    // for the same format, which throws.
    fake.failCreateOnWindow = true;
    RCPtr<LGLRenderer> renderer = Make();
    EXPECT_EQ(renderer->GetPixelFormat(), 1);
    EXPECT_FALSE(renderer->IsCopySwap());
    EXPECT_TRUE(boxes.empty());
}

// One scripted way for construction to fail, with the box and the exception text it must produce.
struct FailureCase {
    const char* name;
    std::function<void(FakeContextFacility&)> script;
    const char16_t* message; // null: no box
    std::string thrown;
};

// Has the form that Failure returns, with the line number already cut off.
const std::string kConstructor = "Runtime Error : QS::LGLRenderer::LGLRenderer : QSFramework/Renderer/OpenGL/GLRenderer";

const FailureCase kFailureCases[] = {
    {"no format", [](FakeContextFacility& f) { f.chosenFormat = 0; }, u"ChoosePixelFormat failed.", kConstructor},
    {"no probe device", [](FakeContextFacility& f) { f.probeAvailable = false; }, nullptr, kConstructor},
    {"format refused on the probe", [](FakeContextFacility& f) { f.failSetOnProbe = true; }, u"SetPixelFormat failed.",
     kConstructor},
    {"no context", [](FakeContextFacility& f) { f.failCreateOnProbe = true; }, u"wglCreateContext failed.",
     kConstructor},
    {"extension format refused on the window",
     [](FakeContextFacility& f) {
         // Replaces the copy-swap format the test sets beforehand. With that one the renderer
         // would make no second choice and never reach the refusal of format 7.
         f.formats[1] = {kExchangeDouble};
         f.formats[7] = {kCopySwapDouble};
         f.attributeFormats = {7};
         f.failSetOnWindowFormat = 7;
     },
     u"SetPixelFormat failed.", kConstructor},
};

TEST_F(GLRendererChoice, CreationFailuresShowTheirBoxAndThrow)
{
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.name);
        fake = FakeContextFacility();
        fake.formats[1] = {kCopySwapDouble};
        // Runs after the default format is set, so a case can override it.
        c.script(fake);
        boxes.clear();
        // When a constructor throws, the object's own destructor does not run. The balanced counts
        // below therefore show that the constructor's failure paths give back the contexts and
        // devices taken so far.
        EXPECT_EQ(Failure([this] { RCPtr<LGLRenderer> renderer(new LGLRenderer({}, {}, mWindow)); }), c.thrown);
        if (c.message == nullptr) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, kCaption);
            EXPECT_EQ(boxes[0].text, c.message + kUpdate);
        }
        EXPECT_EQ(fake.contextsCreated, fake.contextsDeleted);
        EXPECT_EQ(fake.devicesTaken, fake.devicesReleased);
    }
}

TEST_F(GLRendererChoice, RenderContextFailuresShowTheirBoxAndThrow)
{
    fake.formats[1] = {kCopySwapDouble};
    RCPtr<LGLRenderer> renderer = Make();
    ConstRCPtr<LRenderContextInfo> context;

    // An offscreen context made without a window has no device to set the format on.
    EXPECT_EQ(Failure([&] { renderer->InitRenderContextInfo({0, 0, 8, 8}, nullptr, true, context); }),
              "Runtime Error : QS::LGLRenderer::InitRenderContextInfo : QSFramework/Renderer/OpenGL/GLRenderer");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"SetPixelFormat failed." + kUpdate);

    // The same renderer is used again after the first failure, so the box count has to start from
    // zero.
    boxes.clear();
    fake.failMakeCurrent = true;
    // The number and the description both end up in the box: 12289 and "bad access" give "error
    // 12289: bad access."
    fake.lastError = 12289;
    fake.errorDescription = u"bad access";
    EXPECT_EQ(Failure([&] { renderer->InitRenderContextInfo({0, 0, 8, 8}, mWindow, false, context); }),
              "Runtime Error : QS::LGLRenderer::MakeCurrent : QSFramework/Renderer/OpenGL/GLRenderer");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].text, u"wglMakeCurrent failed with error 12289: bad access." + kUpdate);
}

TEST(GLExtensions, WholeWordSearch)
{
    struct Case {
        const char* name;
        std::string_view list;
        std::string_view extension;
        bool found;
    };
    // A hit counts when it is bounded by spaces or the ends of the list, and a failed hit must not
    // end the search. In "after a partial match" the hit at offset 0 is followed by an underscore,
    // and the one at offset 27 is the whole word. An empty name is refused although a plain
    // substring search would find it.
    const Case cases[] = {
        {"alone", "WGL_ARB_pixel_format", "WGL_ARB_pixel_format", true},
        {"at the start", "WGL_ARB_pixel_format WGL_EXT_a", "WGL_ARB_pixel_format", true},
        {"at the end", "WGL_EXT_a WGL_ARB_pixel_format", "WGL_ARB_pixel_format", true},
        {"prefix of a longer word", "WGL_ARB_pixel_format_float", "WGL_ARB_pixel_format", false},
        {"inside a longer word", "XWGL_ARB_pixel_format", "WGL_ARB_pixel_format", false},
        {"after a partial match", "WGL_ARB_pixel_format_float WGL_ARB_pixel_format", "WGL_ARB_pixel_format", true},
        {"empty list", "", "WGL_ARB_pixel_format", false},
        {"empty name", "WGL_ARB_pixel_format", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtensionListHas(c.list, c.extension), c.found);
    }
}

TEST_F(GLRendererChoice, ExtensionNamesWithASpaceOrEmptyAreNeverQueried)
{
    // The list holds the very text "A B", so a plain search would succeed. The answer must come
    // from a check of the name made before the driver is asked, which the query count of 0
    // confirms.
    fake.extensions = "A B";
    EXPECT_FALSE(HasWGLExtension(nullptr, "A B"));
    EXPECT_FALSE(HasWGLExtension(nullptr, ""));
    EXPECT_EQ(fake.extensionQueries, 0);
    EXPECT_TRUE(HasWGLExtension(nullptr, "B"));
    EXPECT_EQ(fake.extensionQueries, 1);
}

TEST_F(GLRendererChoice, AMissingExtensionEntryPointShowsItsBoxAndAnswersFalse)
{
    fake.hasExtensionsString = false;
    fake.lastError = 127;
    fake.errorDescription = u"The specified procedure could not be found";
    // Unlike the creation failures, this one does not throw: the caller gets the box and the same
    // answer as for an extension that is not there.
    EXPECT_FALSE(HasWGLExtension(nullptr, "WGL_ARB_pixel_format"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].text, u"wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error 127: The specified "
                             u"procedure could not be found." +
                                 kUpdate);
}

TEST(GLErrorText, OnlyTheFirstNumberAndTextPlaceholdersAreFilled)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string expected;
    };
    // The text is not treated as a printf format. In "stray percent kept" the first %d becomes 5
    // and the first %s becomes "gone", while the later pair, %x and the lone percent signs come
    // through unchanged. The two placeholders may stand in either order.
    const Case cases[] = {
        {"both", u"error %d: %s.", u"error 5: gone."},
        {"text first", u"%s (%d)", u"gone (5)"},
        {"stray percent kept", u"100% sure %d %s %d %s %x %", u"100% sure 5 gone %d %s %x %"},
        {"no placeholders", u"plain", u"plain"},
        {"percent n stays", u"%n%d", u"%n5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatErrorText(c.text, 5, u"gone"), c.expected);
    }
}

} // namespace GLRendererTests
} // namespace QS

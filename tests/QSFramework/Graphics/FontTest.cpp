/*
 * Checks how fonts are interned and numbered, when their metrics are measured and kept, and how
 * installed face names are looked up. A font asks the application's measurement renderer on first
 * need and keeps a successful answer for that kind of renderer. Installed names come from a
 * replaceable source whose list is kept once it is not empty. Registry, application and name
 * source are process-wide, so the tests use their own faces, check ids relative to one another and
 * put the source back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/RecordingRenderer.h"

namespace QS {
namespace FontTests {

using TestSupport::LRecordingRenderer;

// Fonts are process-wide and never leave the registry: each test uses faces of its own.

TEST(Font, InternsByFaceIgnoringCaseSizeAndStyle)
{
    // Other tests may have made fonts before, so only a positive id can be expected here; the
    // exact first ids are checked in a separate process.
    const RCPtr<LFont> font = LFont::Get(QSW("Interning Sans"), 12.0f, 1);
    const int32_t id = LFont::GetUniqueID(font);
    EXPECT_GT(id, 0);
    EXPECT_EQ(LFont::Get(QSW("Interning Sans"), 12.0f, 1), font);
    EXPECT_EQ(LFont::Get(QSW("INTERNING sans"), 12.0f, 1), font);

    struct Case {
        const char* name;
        const char16_t* face;
        float size;
        int32_t style;
    };
    const Case newFonts[] = {
        {"another size", u"Interning Sans", 12.5f, 1},
        {"another style", u"Interning Sans", 12.0f, 0},
        {"another face", u"Interning Serif", 12.0f, 1},
    };
    // Ids rise by one for each new font. This holds because each case differs from the first font
    // and from the other cases, and no other font is made inside the loop.
    int32_t expectedID = id;
    for (const Case& c : newFonts) {
        SCOPED_TRACE(c.name);
        const RCPtr<LFont> other = LFont::Get(WString(reinterpret_cast<const WChar*>(c.face)), c.size, c.style);
        EXPECT_NE(other, font);
        EXPECT_EQ(LFont::GetUniqueID(other), ++expectedID);
        EXPECT_EQ(other->GetSize(), c.size);
        EXPECT_EQ(other->GetStyle(), c.style);
    }
    // Zero is kept for no font, which is why real ids start at 1.
    EXPECT_EQ(LFont::GetUniqueID(nullptr), 0);
}

TEST(Font, FirstFontOfTheProcessHasIdOne)
{
    // In a process of its own: other tests of this program make fonts too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test program again for this statement alone, so the child
    // starts with an empty registry. The child reports through its exit code, as its memory is
    // lost to the parent.
    EXPECT_EXIT(
        {
            const bool one = LFont::GetUniqueID(LFont::Get(QSW("First Face"), 10.0f, 0)) == 1;
            const bool two = LFont::GetUniqueID(LFont::Get(QSW("Second Face"), 10.0f, 0)) == 2;
            std::exit(one && two ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Font, MeasuresOnceThroughTheApplicationAndAgainAfterAFailure)
{
    const RCPtr<LFont> font = LFont::Get(QSW("Measured Sans"), 12.0f, 0);
    // No application yet: nothing to measure with.
    ASSERT_EQ(LFrameworkApp::GetInstance(), nullptr);
    // The getter answers -1 when it cannot measure, and nothing is kept: the same font measures
    // properly further down.
    EXPECT_EQ(font->GetLineHeight(), -1);

    RCPtr<LFrameworkApp> app(new LFrameworkApp);
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    app->SetMeasurementRenderer(renderer);
    int attempts = 0;
    // The rule counts its calls, so the test can tell a fresh measurement from a kept one.
    renderer->SetMetricsRule([&](const LFont&, int32_t& lineHeight, int32_t& top, int32_t& bottom) {
        // The first two attempts write values and then fail: none of them may stick.
        lineHeight = 99;
        top = -77;
        bottom = 55;
        return ++attempts <= 2 ? QS_E_FAIL : QS_S_OK;
    });
    // The order of these calls matters. Top and bottom use up the two failures and give 0, not -77
    // and 55; the line height makes the third attempt, whose three values then answer the
    // remaining getters.
    EXPECT_EQ(font->GetTop(), 0);
    EXPECT_EQ(font->GetBottom(), 0);
    EXPECT_EQ(font->GetLineHeight(), 99);
    EXPECT_EQ(font->GetTop(), -77);
    EXPECT_EQ(font->GetBottom(), 55);
    // One failed attempt each for the first top and bottom, then one that succeeded.
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(renderer->CallTexts({"GetFontMetrics"}).size(), 3u);

    // Measured values are kept for every renderer of the kind that measured them.
    app->SetMeasurementRenderer(RCPtr<LRecordingRenderer>(new LRecordingRenderer));
    // The second renderer has the default rule and would give 17, so 99 shows that the kept value
    // was used.
    EXPECT_EQ(font->GetLineHeight(), 99);
    // Another style is another font, with no metrics of its own yet, so it is measured by the new
    // renderer.
    const RCPtr<LFont> other = LFont::Get(QSW("Measured Sans"), 12.0f, 1);
    EXPECT_EQ(other->GetLineHeight(), 17); // the default rule: 16 pixels, top -13, bottom 4
    EXPECT_EQ(other->GetTop(), -13);
}

// A renderer of another kind, whose text engine gives other metrics.
class TallMetrics : public LMeasurementRenderer {
public:
    Result GetFontMetrics(const ConstRCPtr<LFont>&, int32_t& lineHeight, int32_t& top, int32_t& bottom) override
    {
        // Counted so that a test can prove the values were kept. All three differ from those of
        // the recording renderer, so a mix-up between the two kinds would show.
        ++calls;
        lineHeight = 30;
        top = -24;
        bottom = 6;
        return QS_S_OK;
    }
    FloatRect MeasureText(const WString&, const ConstRCPtr<LFont>&) override { return {}; }
    int calls = 0;
};

// The metrics are kept per kind of renderer, not overwritten at a switch. Going from recording to
// tall and back gives 17, 30 and 17 again with one measurement on each side.
TEST(Font, EachKindOfRendererHasTheMetricsItMeasured)
{
    const RCPtr<LFont> font = LFont::Get(QSW("Two Engines Sans"), 12.0f, 0);
    RCPtr<LFrameworkApp> app(new LFrameworkApp);
    RCPtr<LRecordingRenderer> recording(new LRecordingRenderer);
    RCPtr<TallMetrics> tall(new TallMetrics);

    app->SetMeasurementRenderer(recording);
    EXPECT_EQ(font->GetLineHeight(), 17);
    app->SetMeasurementRenderer(tall);
    EXPECT_EQ(font->GetLineHeight(), 30);
    EXPECT_EQ(font->GetTop(), -24);
    EXPECT_EQ(font->GetBottom(), 6);
    // Back to the first kind: its own values, measured once.
    app->SetMeasurementRenderer(recording);
    EXPECT_EQ(font->GetLineHeight(), 17);
    EXPECT_EQ(font->GetTop(), -13);
    EXPECT_EQ(recording->CallTexts({"GetFontMetrics"}).size(), 1u);
    app->SetMeasurementRenderer(tall);
    EXPECT_EQ(font->GetBottom(), 6);
    EXPECT_EQ(tall->calls, 1);
    app->SetMeasurementRenderer(nullptr);
}

// A font configuration that sees only the DejaVu fonts, so names are the same on every
// machine; the cache lies beside it.
class InstalledFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qs-fonts-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mDirectory = pattern;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before anything reads it.
        std::ofstream(mDirectory + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
            << "  <cachedir>" << mDirectory << "/cache</cachedir>\n</fontconfig>\n";
        const char* previous = std::getenv("FONTCONFIG_FILE");
        // Copied before setenv, which may invalidate the pointer from getenv. An empty optional
        // means the variable was not set, which differs from set to empty text.
        mPrevious = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("FONTCONFIG_FILE", (mDirectory + "/fonts.conf").c_str(), 1);
        // An empty source means the system's own fonts. Setting a source also drops the list read
        // before, so the next lookup reads under the configuration just written.
        LFont::SetInstalledNameSource({});
    }
    void TearDown() override
    {
        // Test sources capture locals by reference, and those are gone by now; the source must be
        // replaced before anybody looks up a name again.
        LFont::SetInstalledNameSource({});
        if (mPrevious)
            ::setenv("FONTCONFIG_FILE", mPrevious->c_str(), 1);
        else
            ::unsetenv("FONTCONFIG_FILE");
        std::filesystem::remove_all(mDirectory);
    }

    std::string mDirectory;
    std::optional<std::string> mPrevious;
};

// Needs the DejaVu fonts in the directory named in SetUp. The last name is merely the beginning of
// real face names and must not match.
TEST_F(InstalledFonts, SystemFacesByFullNameIgnoringCase)
{
    EXPECT_TRUE(LFont::IsInstalled(QSW("DejaVu Sans")));
    EXPECT_TRUE(LFont::IsInstalled(QSW("dejavu sans bold")));
    EXPECT_FALSE(LFont::IsInstalled(QSW("Quillfeather Grotesk")));
    EXPECT_FALSE(LFont::IsInstalled(QSW("DejaVu")));
}

TEST_F(InstalledFonts, MontserratRegularIsKnownByItsFamilyAndTheListIsReadOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        const char* face;
        bool installed;
    };
    // The source's exact entry "Montserrat Regular" is turned into "Montserrat", and the full name
    // then stops matching. The lookup itself ignores case, also beyond ASCII, as the last case
    // shows.
    const Case cases[] = {
        {"regular known by its family", {"Montserrat Regular", "Montserrat Bold"}, "montserrat", true},
        {"regular no longer by its full name", {"Montserrat Regular", "Montserrat Bold"}, "Montserrat Regular", false},
        {"other styles keep their full names", {"Montserrat Regular", "Montserrat Bold"}, "MONTSERRAT BOLD", true},
        {"the mapping is exact and minds case", {"montserrat regular"}, "Montserrat", false},
        {"non-ASCII names compare as text", {"Çedille Grotesk"}, "çedille grotesk", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        LFont::SetInstalledNameSource([&] {
            ++reads;
            return c.names;
        });
        // Asked twice on purpose: the second answer must come from the kept list, so the source is
        // read once.
        EXPECT_EQ(LFont::IsInstalled(WString(c.face)), c.installed);
        EXPECT_EQ(LFont::IsInstalled(WString(c.face)), c.installed);
        EXPECT_EQ(reads, 1);
    }

    // A source that lists nothing is asked again on every call.
    int reads = 0;
    LFont::SetInstalledNameSource([&] {
        ++reads;
        return std::vector<std::string>{};
    });
    EXPECT_FALSE(LFont::IsInstalled(QSW("DejaVu Sans")));
    EXPECT_FALSE(LFont::IsInstalled(QSW("DejaVu Sans")));
    EXPECT_EQ(reads, 2);
}

} // namespace FontTests
} // namespace QS

// Textures: the sizes, unpacking layout, alpha conversion and texture coordinates
// worked out by hand, then images uploaded into a real context and drawn into the test
// framebuffer.
#include "QSFramework/Renderer/OpenGL/GLTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "tests/QSFramework/Renderer/OpenGL/GLTestContext.h"

namespace QS {
namespace GLTextureTests {

using Testing::GLTestContext;
using SRect = LGLTexture::SRect;

// A size is rounded up to the next power of two, so 3 gives 4 and 513 gives 1024, while exact
// powers and 0 stay as they are. The answer is capped: 16385 and 1000000 both give 16384. Above
// the cap the dimension is smaller than the size, so a caller can't assume that the image fits.
TEST(GLTextureDimension, IsThePowerOfTwoAtOrAboveUpTo16384)
{
    struct Case {
        int32_t size;
        int32_t dimension;
    };
    const Case kCases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {60, 64}, {64, 64}, {100, 128}, {512, 512}, {513, 1024},
        {16384, 16384}, {16385, 16384}, {1000000, 16384},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(GetTextureDimension(c.size), c.dimension) << "size " << c.size;
}

// The row length is the stride divided by the pixel size, rounded down: 30 / 4 is 7 pixels, or 28
// bytes. The bytes left over choose the alignment: none gives 1, one gives 2, two or three give 4.
TEST(GLTextureUnpackLayout, RowLengthInPixelsAndAlignmentForTheRemainder)
{
    struct Case {
        std::string_view name;
        int32_t stride;
        int32_t bytesPerPixel;
        SUnpackLayout layout;
    };
    const Case kCases[] = {
        {"8 pixels of 32 bits", 32, 4, {8, 1}},
        {"stride 30 leaves 2 bytes", 30, 4, {7, 4}},
        {"stride 29 leaves 1 byte", 29, 4, {7, 2}},
        {"stride 31 leaves 3 bytes", 31, 4, {7, 4}},
        {"alpha atlas rows", 512, 1, {512, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetUnpackLayout(c.stride, c.bytesPerPixel), c.layout);
    }
}

// Alpha is 255 minus the pixel's brightness, to which full green adds 150 and full red 76. The
// pixel's own alpha byte does not take part: 0x00000001 has alpha 0 and still comes out as 255.
// Only the pixel with all bits zero is an exception, which would otherwise count as black and
// become opaque.
TEST(GLTextureAlpha, DarkIsOpaqueWhiteAndZeroTransparent)
{
    struct Case {
        std::string_view name;
        uint32_t pixel; // 0xAARRGGBB
        uint8_t alpha;
    };
    // Grey 128 expects 128 and not 127, so its brightness is counted as 127. The comparison is
    // exact, and a change in how the weighted sum is rounded shows up here first.
    const Case kCases[] = {
        {"opaque black", 0xFF000000, 255},
        {"opaque white", 0xFFFFFFFF, 0},
        {"all bits zero", 0x00000000, 0},
        {"transparent, blue 1", 0x00000001, 255},
        {"opaque grey 128", 0xFF808080, 128},
        {"pure green weighs most", 0xFF00FF00, 255 - 150},
        {"pure red", 0xFFFF0000, 255 - 76},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetAlphaOfPixel(c.pixel), c.alpha);
    }
}

TEST(GLTextureCoordinates, CoverOnlyTheImagesPartOfTheTexture)
{
    // A 100 x 60 image in its 128 x 64 texture.
    EXPECT_EQ(LGLTexture::GetTextureCoordinates({0, 0, 100, 60}, 100, 60, 128, 64),
              (SRect{0.0f, 0.0f, 100.0f / 128.0f, 60.0f / 64.0f}));
    // The divisor is the texture's size and not the image's, so the right edge 75 becomes 75 / 128
    // and not 75 / 100. The rectangles hold edges, not extents: the third and fourth numbers are
    // right and bottom.
    EXPECT_EQ(LGLTexture::GetTextureCoordinates({50, 30, 75, 45}, 100, 60, 128, 64),
              (SRect{50.0f / 128.0f, 30.0f / 64.0f, 75.0f / 128.0f, 45.0f / 64.0f}));
    // An atlas is its own texture size.
    EXPECT_EQ(LGLTexture::GetTextureCoordinates({1, 1, 11, 13}, 512, 16, 512, 16),
              (SRect{1.0f / 512.0f, 1.0f / 16.0f, 11.0f / 512.0f, 13.0f / 16.0f}));
}

TEST(GLTextureImage, ConvertsRowsByTheSourceStrideIntoPaddedAlphaRows)
{
    // Three pixels per row, a stride of 16 bytes (one word of padding), two rows.
    const uint32_t source[8] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xDEADBEEF,
                                0x00000001, 0x00000000, 0xFF000000, 0xDEADBEEF};
    LGLTexture::SImage image;
    // The arguments after the pixels are stride, bytes per pixel, width and height. The record
    // only points at the caller's array here, which is why it does not own its pixels until the
    // conversion gives it a buffer of its own.
    image.SetPixels(source, 16, 4, 3, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    EXPECT_FALSE(image.IsOwned());
    image.ConvertToAlpha();
    ASSERT_TRUE(image.IsOwned());
    // Three alpha bytes per row are padded to a multiple of four, so the second row starts at byte
    // 4, where the check below reads it. The first pixel of that row also proves the source stride
    // was used: stepping by three pixels would have read the padding word instead.
    EXPECT_EQ(image.stride, 4);
    EXPECT_EQ(image.bytesPerPixel, 1);
    EXPECT_EQ(image.format, static_cast<GLenum>(GL_ALPHA));
    EXPECT_EQ(image.type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ((std::vector<uint8_t>(image.pixels, image.pixels + 3)), (std::vector<uint8_t>{255, 0, 128}));
    EXPECT_EQ((std::vector<uint8_t>(image.pixels + 4, image.pixels + 7)), (std::vector<uint8_t>{255, 0, 255}));

    // Taking over moves the pixels and empties the other record.
    LGLTexture::SImage taken(std::move(image));
    // The moved-from record is read on purpose. It must have let go of the buffer, or both records
    // would believe they own it.
    EXPECT_TRUE(taken.IsOwned());
    EXPECT_EQ(taken.width, 3);
    EXPECT_FALSE(image.IsOwned());
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.stride, 0);

    taken.Reset();
    EXPECT_FALSE(taken.IsOwned());
    EXPECT_EQ(taken.pixels, nullptr);
    EXPECT_EQ(taken.format, 0u);
}

// Each test gets a context and framebuffer of its own. A failed assertion in SetUp keeps the test
// body from running without a context. The member outlives the body's locals, so textures made
// there are deleted while the context still exists.
class GLTextureDraw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mGL.IsReady()) << mGL.GetFailure(); }

    GLTestContext mGL{128, 96};
};

// A 100 x 60 image of four coloured quarters, uploaded into its 128 x 64 texture and
// drawn whole and in part.
TEST_F(GLTextureDraw, ImageSitsInTheTextureCornerAndDrawsUnscaled)
{
    std::vector<uint32_t> pixels(100 * 60);
    for (int32_t y = 0; y < 60; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            const bool right = x >= 50;
            const bool bottom = y >= 30;
            // Red is top left, green top right, blue bottom left and white bottom right, so one
            // pixel read from each quarter also reveals a flipped or mirrored upload.
            pixels[static_cast<size_t>(y * 100 + x)] =
                bottom ? (right ? 0xFFFFFFFF : 0xFF0000FF) : (right ? 0xFF00FF00 : 0xFFFF0000);
        }
    }
    RCPtr<LGLTexture> texture(new LGLTexture);
    EXPECT_EQ(texture->GetName(), LGLTexture::kNoName);
    LGLTexture::SImage image;
    image.SetPixels(pixels.data(), 400, 4, 100, 60, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    texture->Define(image, GL_RGBA8, LGLTexture::kNearest, 1.0f);
    EXPECT_EQ(glIsTexture(texture->GetName()), GL_TRUE);
    EXPECT_EQ(texture->GetTextureWidth(), 128.0f);
    EXPECT_EQ(texture->GetTextureHeight(), 64.0f);
    EXPECT_EQ(texture->GetImageWidth(), 100.0f);
    EXPECT_EQ(texture->GetImageHeight(), 60.0f);
    EXPECT_FALSE(image.IsOwned()) << "a texture that fits is not rescaled";

    // Source and destination are the same size, so one texel covers one pixel. Pixel (99, 59) is
    // the last one inside, and column 100 and row 60 are the first outside, where the texture's
    // unused part would show if the coordinates ran to 1.
    texture->DrawQuad({0, 0, 100, 60}, {0, 0, 100, 60});
    EXPECT_EQ(mGL.ReadPixel(10, 10), GLTestContext::Rgba(255, 0, 0, 255));
    EXPECT_EQ(mGL.ReadPixel(60, 10), GLTestContext::Rgba(0, 255, 0, 255));
    EXPECT_EQ(mGL.ReadPixel(10, 40), GLTestContext::Rgba(0, 0, 255, 255));
    EXPECT_EQ(mGL.ReadPixel(99, 59), GLTestContext::Rgba(255, 255, 255, 255));
    EXPECT_EQ(mGL.ReadPixel(100, 30), 0u) << "nothing beyond the image";
    EXPECT_EQ(mGL.ReadPixel(30, 60), 0u);

    // The green quarter alone, stretched to twice its size.
    mGL.Clear();
    texture->DrawQuad({50, 0, 100, 30}, {0, 0, 100, 60});
    EXPECT_EQ(mGL.ReadPixel(1, 1), GLTestContext::Rgba(0, 255, 0, 255));
    EXPECT_EQ(mGL.ReadPixel(98, 58), GLTestContext::Rgba(0, 255, 0, 255));
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE) << "texturing is left off";

    // The name is copied first because dropping the only reference destroys the texture object,
    // and with it the means of asking for the name.
    const GLuint name = texture->GetName();
    texture = nullptr;
    EXPECT_EQ(glIsTexture(name), GL_FALSE) << "destruction deletes the name";
}

// An image whose stride is no whole number of pixels unpacks with a row length and
// alignment of its own; the caller's (the renderer keeps alignment 1) come back after
// the upload and after a rescale.
TEST_F(GLTextureDraw, UploadLeavesTheCallersUnpackLayout)
{
    // Alignment 1 differs from OpenGL's default of 4, so code that merely reset the state to the
    // defaults would fail the checks below.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::vector<uint8_t> bytes(30 * 2, 0xFF);
    // Without flags the 7 x 2 image goes up as it is. With kRepeat its width is first rescaled to
    // 8, so both paths that touch the unpack state are covered.
    for (const uint32_t flags : {0u, static_cast<uint32_t>(LGLTexture::kRepeat)}) {
        SCOPED_TRACE(flags);
        RCPtr<LGLTexture> texture(new LGLTexture);
        LGLTexture::SImage image;
        image.SetPixels(bytes.data(), 30, 4, 7, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
        texture->Define(image, GL_RGBA8, flags, 1.0f);
        GLint alignment = 0;
        GLint rowLength = -1;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
        EXPECT_EQ(alignment, 1);
        EXPECT_EQ(rowLength, 0);
    }
}

TEST_F(GLTextureDraw, RepeatingTextureIsRescaledToItsSize)
{
    // 3 x 1: red, red, blue; a repeating texture is scaled to 4 x 1, red in the middle
    // of the left half and mostly blue at the right end.
    const uint32_t pixels[3] = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF};
    RCPtr<LGLTexture> texture(new LGLTexture);
    LGLTexture::SImage image;
    image.SetPixels(pixels, 12, 4, 3, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    // Repeating wraps at the texture's edge, so no unused part may remain there and the image must
    // fill all 4 texels. The rescaled pixels replace the caller's record, which then owns them and
    // reports a width of 4.
    texture->Define(image, GL_RGBA8, LGLTexture::kNearest | LGLTexture::kRepeat, 1.0f);
    EXPECT_TRUE(image.IsOwned());
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(texture->GetImageWidth(), 4.0f);
    EXPECT_EQ(texture->GetScaledWidth(), 3.0f) << "the scaled size stays the image's own";
    // Each of the 4 texels becomes 16 pixels wide, so column 20 lies in the second texel and
    // column 60 in the last. The last is a blend, hence limits for blue and red instead of exact
    // values.
    texture->DrawQuad({0, 0, 4, 1}, {0, 0, 64, 8});
    EXPECT_EQ(mGL.ReadPixel(20, 4), GLTestContext::Rgba(255, 0, 0, 255));
    const uint32_t right = mGL.ReadPixel(60, 4);
    EXPECT_GT((right >> 16) & 0xFF, 0xC0u);
    EXPECT_LT(right & 0xFF, 0x40u);
}

TEST_F(GLTextureDraw, OnePixelImageAndAlphaFormatsAndRedefinition)
{
    // A 1 x 1 opaque black pixel as an 8-bit alpha texture: converted to coverage 255,
    // so it draws in the current colour, solid out to the edges of the stretched quad
    // although the filtering is linear.
    const uint32_t black = 0xFF000000;
    RCPtr<LGLTexture> texture(new LGLTexture);
    LGLTexture::SImage image;
    image.SetPixels(&black, 4, 4, 1, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    texture->Define(image, GL_ALPHA8, 0, 1.0f);
    EXPECT_EQ(texture->GetTextureWidth(), 1.0f);
    EXPECT_EQ(texture->GetTextureHeight(), 1.0f);
    // An alpha texture carries no colour of its own: the green comes from the current colour, and
    // the texture supplies only the coverage.
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    texture->DrawQuad({0, 0, 1, 1}, {0, 0, 8, 8});
    EXPECT_EQ(mGL.ReadPixel(4, 4), GLTestContext::Rgba(0, 255, 0, 255));
    EXPECT_EQ(mGL.ReadPixel(0, 0), GLTestContext::Rgba(0, 255, 0, 255));
    EXPECT_EQ(mGL.ReadPixel(7, 7), GLTestContext::Rgba(0, 255, 0, 255));

    // Redefining keeps the name.
    const GLuint name = texture->GetName();
    const uint32_t white = 0xFFFFFFFF;
    image.SetPixels(&white, 4, 4, 1, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    texture->Define(image, GL_ALPHA8, 0, 1.0f);
    EXPECT_EQ(texture->GetName(), name);
    // The clear is needed because a transparent quad changes nothing, and the green of the first
    // draw would still be there.
    mGL.Clear();
    texture->DrawQuad({0, 0, 1, 1}, {0, 0, 8, 8});
    EXPECT_EQ(mGL.ReadPixel(4, 4), 0u) << "white is transparent";
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

TEST_F(GLTextureDraw, FlagsChooseFilteringWrappingAndMipmaps)
{
    struct Case {
        int32_t flags;
        GLint minFilter;
        GLint magFilter;
        GLint wrap;
    };
    // Magnification has no mipmapped modes in OpenGL, so kMipmaps changes the minifying filter
    // only.
    const Case kCases[] = {
        {0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {LGLTexture::kNearest, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {LGLTexture::kRepeat, GL_LINEAR, GL_LINEAR, GL_REPEAT},
        {LGLTexture::kMipmaps, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {LGLTexture::kNearest | LGLTexture::kMipmaps, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
    };
    // A 4 x 4 checkerboard of red and blue.
    uint32_t pixels[16];
    for (int32_t i = 0; i < 16; ++i)
        pixels[i] = ((i % 4) + (i / 4)) % 2 == 0 ? 0xFFFF0000 : 0xFF0000FF;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        RCPtr<LGLTexture> texture(new LGLTexture);
        LGLTexture::SImage image;
        image.SetPixels(pixels, 16, 4, 4, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
        texture->Define(image, GL_RGBA8, c.flags, 1.0f);
        GLint value = 0;
        // These queries answer for whichever texture is bound, so they rely on Define leaving its
        // own texture bound.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, c.minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, c.magFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, c.wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, c.wrap);
        // Drawn into one pixel, the mipmapped board averages to purple.
        if ((c.flags & LGLTexture::kMipmaps) != 0) {
            mGL.Clear();
            // Four texels shrink to one pixel in each direction, which selects the 1 x 1 mipmap
            // level. Eight red and eight blue texels average to 127.5 per channel, hence the
            // tolerance.
            texture->DrawQuad({0, 0, 4, 4}, {0, 0, 1, 1});
            const uint32_t pixel = mGL.ReadPixel(0, 0);
            EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 2);
            EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 128, 2);
        }
    }
}

TEST_F(GLTextureDraw, LoadsTheBitmapsWholeImage)
{
    RCPtr<LBitmap> filled = LBitmap::CreateFilledBitmap({20, 10}, Color(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_TRUE(filled);
    RCPtr<LBitmap> view = filled->CreateSubBitmap({5, 5, 4, 4});
    RCPtr<LGLTexture> texture(new LGLTexture);
    texture->LoadBitmap(view);
    EXPECT_EQ(texture->GetImageWidth(), 20.0f) << "the owning image, not the view";
    EXPECT_EQ(texture->GetImageHeight(), 10.0f);
    EXPECT_EQ(texture->GetTextureWidth(), 32.0f);
    EXPECT_EQ(texture->GetTextureHeight(), 16.0f);
    // Source coordinates count from the owning image's corner, so the view's 4 x 4 pixels at (5,
    // 5) are the edges 5 to 9. They land on columns 10 to 13, which leaves column 15 untouched.
    texture->DrawQuad({5, 5, 9, 9}, {10, 10, 14, 14});
    EXPECT_EQ(mGL.ReadPixel(12, 12), GLTestContext::Rgba(0, 0, 255, 255));
    EXPECT_EQ(mGL.ReadPixel(15, 12), 0u);
    // Destroy gives up the name and zeroes the sizes while the object itself lives on.
    texture->Destroy();
    EXPECT_EQ(texture->GetTextureWidth(), 0.0f);
    EXPECT_EQ(texture->GetName(), LGLTexture::kNoName);
}

} // namespace GLTextureTests
} // namespace QS

/*
 * Turns pixels in client memory into an OpenGL texture and draws rectangles of it as quads.
 * LoadBitmap wraps a bitmap's pixels in an SImage without copying them, and Define picks a texture
 * size the implementation accepts, allocates the storage, reshapes the image where needed and
 * uploads it. The SImage gets a buffer of its own only when it is rescaled or reduced to alpha.
 * DrawQuad relies on the image and texture sizes Define recorded, so a texture has to be defined
 * before it is drawn. The GL calls act on the thread's current context, which must be the one that
 * holds the texture's name.
 */
#include "QSFramework/Renderer/OpenGL/GLTexture.h"

#include <cstring>
#include <utility>

#include "QSFramework/Renderer/OpenGL/GLErrors.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace QS {

namespace {

constexpr int32_t kLargestTextureDimension = 16384;

int32_t RoundUpTo4(int32_t bytes) { return (bytes + 3) & ~3; }

// Unpacks one image's rows while it lives, then puts back the row length and alignment
// it found, so the next reader of client memory (another upload, the renderer's own
// fixed alignment) does not inherit this image's.
class ScopedUnpackLayout {
public:
    ScopedUnpackLayout(int32_t stride, int32_t bytesPerPixel)
    {
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &mRowLength);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &mAlignment);
        const SUnpackLayout layout = GetUnpackLayout(stride, bytesPerPixel);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, layout.rowLength);
        glPixelStorei(GL_UNPACK_ALIGNMENT, layout.alignment);
    }
    ~ScopedUnpackLayout()
    {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, mRowLength);
        glPixelStorei(GL_UNPACK_ALIGNMENT, mAlignment);
    }
    // A copy would put the saved values back a second time, possibly over a layout set in between.
    ScopedUnpackLayout(const ScopedUnpackLayout&) = delete;
    ScopedUnpackLayout& operator=(const ScopedUnpackLayout&) = delete;

private:
    GLint mRowLength = 0;
    GLint mAlignment = 4;
};

} // namespace

// The smallest power of two that holds the size, stopping at the largest dimension: 100 gives 128,
// 128 stays 128, 20000 gives 16384. Zero and negative sizes give 0.
int32_t GetTextureDimension(int32_t size)
{
    if (size <= 0)
        return 0;
    int32_t dimension = 1;
    while (dimension < size && dimension < kLargestTextureDimension)
        dimension *= 2;
    return dimension;
}

// Expresses a byte stride as GL's row length in pixels plus an alignment that makes up the bytes
// left over. The alignment is the smallest power of two above the remainder: a stride of 32 with
// 3-byte pixels gives row length 10, remainder 2 and alignment 4, and GL rounds 30 bytes up to 32
// again.
SUnpackLayout GetUnpackLayout(int32_t stride, int32_t bytesPerPixel)
{
    SUnpackLayout layout;
    if (bytesPerPixel <= 0)
        return layout;
    layout.rowLength = stride / bytesPerPixel;
    const int32_t remainder = stride % bytesPerPixel;
    layout.alignment = 1;
    if (remainder != 0) {
        while (layout.alignment <= remainder)
            layout.alignment *= 2;
    }
    return layout;
}

uint8_t GetAlphaOfPixel(uint32_t pixel)
{
    // Only a pixel whose four bytes are all zero counts as empty. Opaque black, 0xFF000000, passes
    // this test and gets 255 below; apart from this test the top byte has no influence.
    if (pixel == 0)
        return 0;
    const uint32_t blue = pixel & 0xFF;
    const uint32_t green = (pixel >> 8) & 0xFF;
    const uint32_t red = (pixel >> 16) & 0xFF;
    // Luminance weighted in double and summed green, red, blue: the order and precision
    // decide the value of greys (128 gives 128, white 0).
    const double luminance = 0.59 * green + 0.3 * red + 0.11 * blue;
    return static_cast<uint8_t>(255 - static_cast<int32_t>(luminance));
}

// --- SImage ---------------------------------------------------------------------------

LGLTexture::SImage::SImage(SImage&& other) noexcept { *this = std::move(other); }

LGLTexture::SImage& LGLTexture::SImage::operator=(SImage&& other) noexcept
{
    if (this != &other) {
        format = std::exchange(other.format, 0);
        type = std::exchange(other.type, 0);
        pixels = std::exchange(other.pixels, nullptr);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        stride = std::exchange(other.stride, 0);
        bytesPerPixel = std::exchange(other.bytesPerPixel, 0);
        // The buffer itself does not move, so the pixel pointer taken over above stays valid when
        // it points into it.
        mOwned = std::move(other.mOwned);
    }
    return *this;
}

void LGLTexture::SImage::Reset() { *this = SImage(); }

// Borrows the pixels: the source has to outlive every use of this image until a conversion gives
// it its own buffer. Reset frees the buffer held so far, so the source must not lie inside it.
void LGLTexture::SImage::SetPixels(const void* source, int32_t rowStride, int32_t pixelBytes, int32_t pixelWidth,
                                   int32_t pixelHeight, GLenum pixelFormat, GLenum pixelType)
{
    Reset();
    pixels = static_cast<const uint8_t*>(source);
    stride = rowStride;
    bytesPerPixel = pixelBytes;
    width = pixelWidth;
    height = pixelHeight;
    format = pixelFormat;
    type = pixelType;
}

// Frees the previous buffer, which the pixel pointer may still refer to, so callers finish reading
// the old pixels first.
void LGLTexture::SImage::TakeOwned(std::unique_ptr<uint8_t[]> bytes, int32_t rowStride)
{
    mOwned = std::move(bytes);
    pixels = mOwned.get();
    stride = rowStride;
}

void LGLTexture::SImage::ConvertToAlpha()
{
    // An image that is already one byte per pixel passes through unchanged, as does an empty one.
    if (bytesPerPixel != 4 || pixels == nullptr || width <= 0 || height <= 0)
        return;
    // Rows are padded to four bytes: a width of 5 gives a stride of 8.
    const int32_t alphaStride = RoundUpTo4(width);
    auto alpha = std::make_unique<uint8_t[]>(static_cast<size_t>(alphaStride) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* to = alpha.get() + static_cast<size_t>(y) * static_cast<size_t>(alphaStride);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, from + static_cast<size_t>(x) * 4, sizeof(pixel));
            to[x] = GetAlphaOfPixel(pixel);
        }
    }
    TakeOwned(std::move(alpha), alphaStride);
    bytesPerPixel = 1;
    format = GL_ALPHA;
    type = GL_UNSIGNED_BYTE;
}

void LGLTexture::SImage::Rescale(int32_t newWidth, int32_t newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || bytesPerPixel <= 0)
        return;
    const int32_t newStride = RoundUpTo4(newWidth * bytesPerPixel);
    auto scaled = std::make_unique<uint8_t[]>(static_cast<size_t>(newStride) * static_cast<size_t>(newHeight));
    {
        const ScopedUnpackLayout unpack(stride, bytesPerPixel);
        // The scaled rows are written with GL's pack layout, which has to agree with the stride
        // computed above: tightly counted pixels, each row rounded up to four bytes.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gluScaleImage(format, width, height, type, pixels, newWidth, newHeight, type, scaled.get());
        DiscardGLErrors();
    }
    TakeOwned(std::move(scaled), newStride);
    width = newWidth;
    height = newHeight;
}

// With mipmaps GLU defines the levels itself; otherwise the pixels go into the corner of storage
// that Define has already allocated, so the image may not exceed it.
void LGLTexture::SImage::Upload(GLenum target, GLint internalFormat, bool mipmaps) const
{
    const ScopedUnpackLayout unpack(stride, bytesPerPixel);
    if (mipmaps)
        gluBuild2DMipmaps(target, internalFormat, width, height, format, type, pixels);
    else
        glTexSubImage2D(target, 0, 0, 0, width, height, format, type, pixels);
    DiscardGLErrors();
}

// --- LGLTexture -----------------------------------------------------------------------

LGLTexture::LGLTexture() = default;

LGLTexture::~LGLTexture() { Destroy(); }

void LGLTexture::Bind()
{
    // A generated name becomes a texture only once it is bound, which happens right below. The
    // test therefore also replaces a name that was never set or has been deleted.
    if (glIsTexture(mName) != GL_TRUE) {
        GLuint name = 0;
        glGenTextures(1, &name);
        mName = name;
    }
    glBindTexture(mTarget, mName);
}

void LGLTexture::Define(SImage& image, GLint internalFormat, int32_t flags, float scale)
{
    Bind();
    GLenum format = image.format;
    GLenum type = image.type;
    const bool toAlpha = internalFormat == GL_ALPHA8 || internalFormat == GL_ALPHA4;
    // These describe the upload as it will be after ConvertToAlpha; the image keeps its colour
    // format until then, since rescaling comes first.
    if (toAlpha) {
        format = GL_ALPHA;
        type = GL_UNSIGNED_BYTE;
    }

    mImageWidth = static_cast<float>(image.width);
    mImageHeight = static_cast<float>(image.height);
    // The scaled size is the original size divided by the scale, 200 pixels at scale 2 giving 100,
    // and is not touched by the rescaling below.
    mScaledWidth = mImageWidth / scale;
    mScaledHeight = mImageHeight / scale;
    int32_t textureWidth = GetTextureDimension(image.width);
    int32_t textureHeight = GetTextureDimension(image.height);

    const bool nearest = (flags & kNearest) != 0;
    const bool mipmaps = (flags & kMipmaps) != 0;
    const bool repeat = (flags & kRepeat) != 0;
    GLint minFilter = nearest ? (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                              : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    // Clamped to the edge texels, not to the border: with linear filtering a border
    // clamp blends the transparent border colour into every stretched image's edges.
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_T, wrap);
    // Clears earlier errors so that the probe's error check sees only its own.
    DiscardGLErrors();
    Bind();

    // Ask the proxy whether the implementation takes this size; halve until it does. A
    // refused proxy may report no error and a zero size instead, which counts as refused.
    int32_t shrink = 1;
    GLint probedFormat = internalFormat;
    // Both sides are halved together. A 3000 by 1000 image starts at 4096 by 1024; if 2048 is the
    // limit, the second probe passes with 2048 by 512 and shrink is 2.
    while (textureWidth > 1 && textureHeight > 1) {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, probedFormat, textureWidth, textureHeight, 0, format, type, nullptr);
        const bool error = glGetError() != GL_NO_ERROR;
        GLint reportedWidth = 0;
        GLint reportedHeight = 0;
        GLint reportedFormat = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &reportedWidth);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &reportedHeight);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_COMPONENTS, &reportedFormat);
        DiscardGLErrors();
        if (!error && reportedWidth != 0)
            break;
        if (reportedWidth == textureWidth && reportedHeight == textureHeight)
            break;
        // Affects later probes only; the storage is allocated with the format the caller asked
        // for.
        if (reportedFormat != 0)
            probedFormat = reportedFormat;
        textureWidth /= 2;
        textureHeight /= 2;
        shrink *= 2;
    }
    mTextureWidth = static_cast<float>(textureWidth);
    mTextureHeight = static_cast<float>(textureHeight);

    DiscardGLErrors();
    // Null data reserves the storage without filling it.
    glTexImage2D(mTarget, 0, internalFormat, textureWidth, textureHeight, 0, format, type, nullptr);
    DiscardGLErrors();

    // After shrinking, the image may no longer fit. Repeating wraps at the texture's edge, not the
    // image's, so the image must fill the texture or the unfilled part would show between tiles.
    if ((shrink > 1 || repeat) && (image.width != textureWidth || image.height != textureHeight)) {
        image.Rescale(textureWidth, textureHeight);
        // The recorded image size follows the rescaled pixels, so texture coordinates run over the
        // full 0 to 1 range.
        mImageWidth = static_cast<float>(textureWidth);
        mImageHeight = static_cast<float>(textureHeight);
    }
    if (toAlpha)
        image.ConvertToAlpha();
    image.Upload(mTarget, internalFormat, mipmaps);
}

// A null or empty bitmap is remembered but uploads nothing, leaving any earlier texture contents
// as they were.
void LGLTexture::LoadBitmap(const ConstRCPtr<LBitmap>& bitmap)
{
    mBitmap = bitmap;
    if (!bitmap)
        return;
    // Held until Define returns, because the image only borrows these pixels.
    RCPtr<LBitmapData> data = bitmap->GetBitmapData();
    if (!data || data->GetWidth() <= 0 || data->GetHeight() <= 0)
        return;
    SImage image;
    image.SetPixels(data->GetPixelPointer(0, 0), data->GetStride(), 4, data->GetWidth(), data->GetHeight(),
                    GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    Define(image, GL_RGBA8, 0, 1.0f);
}

// Maps a source rectangle in uploaded-image pixels to the part of the texture the image occupies.
// For a 100 by 50 image in a 128 by 64 texture, the whole image ends at 0.78125 both ways. Image
// and texture sizes must not be zero, as they are divisors.
LGLTexture::SRect LGLTexture::GetTextureCoordinates(const SRect& source, float imageWidth, float imageHeight,
                                                    float textureWidth, float textureHeight)
{
    const float uScale = imageWidth / textureWidth;
    const float vScale = imageHeight / textureHeight;
    return {source.left / imageWidth * uScale, source.top / imageHeight * vScale, source.right / imageWidth * uScale,
            source.bottom / imageHeight * vScale};
}

void LGLTexture::DrawQuad(const SRect& source, const SRect& destination)
{
    const SRect uv = GetTextureCoordinates(source, mImageWidth, mImageHeight, mTextureWidth, mTextureHeight);
    // Texturing is on just for this quad, so plain shapes drawn afterwards are not textured.
    glEnable(mTarget);
    Bind();
    glBegin(GL_QUADS);
    // The image's first row was uploaded at v = 0, so the top coordinate belongs to the
    // destination's top.
    glTexCoord2f(uv.left, uv.top);
    glVertex2f(destination.left, destination.top);
    glTexCoord2f(uv.left, uv.bottom);
    glVertex2f(destination.left, destination.bottom);
    glTexCoord2f(uv.right, uv.bottom);
    glVertex2f(destination.right, destination.bottom);
    glTexCoord2f(uv.right, uv.top);
    glVertex2f(destination.right, destination.top);
    glEnd();
    glDisable(mTarget);
}

// Leaves the object reusable: the next Bind generates a fresh name, and the sizes stay zero until
// Define runs again.
void LGLTexture::Destroy()
{
    if (glIsTexture(mName) == GL_TRUE) {
        glDeleteTextures(1, &mName);
        mName = kNoName;
    }
    mTextureWidth = mTextureHeight = 0.0f;
    mImageWidth = mImageHeight = 0.0f;
    mScaledWidth = mScaledHeight = 0.0f;
    mBitmap.Reset();
}

} // namespace QS

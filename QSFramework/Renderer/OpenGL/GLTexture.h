#pragma once
// A 2-D OpenGL texture made from a pixel image. Textures are allocated at power-of-two
// sizes; an image smaller than its texture sits in the top-left corner and is drawn
// with texture coordinates scaled to its part, so an image is uploaded once and never
// resampled. Only a repeating texture, or an image larger than the implementation
// accepts, is rescaled to the texture's size.
//
//   RCPtr<LGLTexture> texture(new LGLTexture);
//   texture->LoadBitmap(bitmap);                          // uploads the whole image
//   texture->DrawQuad({0, 0, 16, 16}, {x, y, x + 16, y + 16});
//
// The texture's name is made at its first definition, kept across redefinitions and
// deleted with the object. OpenGL errors are discarded, never reported: a texture that
// could not be allocated simply draws nothing.
//
// Threading: the thread whose OpenGL context is current; the name belongs to that
// context's share group.
#include <cstdint>
#include <memory>

#include "Platform/OpenGL.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LBitmap;

// The texture size for an image dimension: the smallest power of two not below it, at
// most 16384; 0 stays 0.
int32_t GetTextureDimension(int32_t size);

// How rows `stride` bytes apart are described to OpenGL's unpacking.
struct SUnpackLayout {
    int32_t rowLength = 0; // GL_UNPACK_ROW_LENGTH, in pixels
    int32_t alignment = 1; // GL_UNPACK_ALIGNMENT
    bool operator==(const SUnpackLayout&) const = default;
};
SUnpackLayout GetUnpackLayout(int32_t stride, int32_t bytesPerPixel);

// The alpha of a 32-bit pixel (blue in bits 0-7, green 8-15, red 16-23) for an alpha
// texture: dark is opaque, white transparent, and the all-zero pixel transparent.
uint8_t GetAlphaOfPixel(uint32_t pixel);

class LGLTexture : public virtual LRefCountedObject {
public:
    // Edges of a rectangle.
    struct SRect {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        bool operator==(const SRect&) const = default;
    };

    // The pixels a texture is being defined from. It owns them only when it made them
    // itself (Rescale, ConvertToAlpha); pixels given by SetPixels are borrowed and must
    // outlive the definition.
    struct SImage {
        GLenum format = 0;
        GLenum type = 0;
        const uint8_t* pixels = nullptr; // first byte of the top row
        int32_t width = 0;
        int32_t height = 0;
        int32_t stride = 0; // bytes from one row to the next
        int32_t bytesPerPixel = 0;

        SImage() = default;
        SImage(const SImage&) = delete;
        SImage& operator=(const SImage&) = delete;
        // Takes the other's fields (and its pixels, when it owned them), leaving it empty.
        SImage(SImage&& other) noexcept;
        SImage& operator=(SImage&& other) noexcept;
        ~SImage() = default;

        bool IsOwned() const { return mOwned != nullptr; }
        // Frees owned pixels and zeroes every field.
        void Reset();
        void SetPixels(const void* source, int32_t rowStride, int32_t pixelBytes, int32_t pixelWidth,
                       int32_t pixelHeight, GLenum pixelFormat, GLenum pixelType);
        // Becomes an owned one-byte alpha image of the same size, rows padded to 4 bytes.
        // A 4-byte image is converted pixel by pixel (GetAlphaOfPixel); an image of
        // another depth is left as it is.
        void ConvertToAlpha();
        // Becomes an owned image of the new size, scaled by GLU; format, type and depth
        // stay. Needs a current context.
        void Rescale(int32_t newWidth, int32_t newHeight);
        // Into the top-left corner of the bound texture, or as a full mipmap chain.
        void Upload(GLenum target, GLint internalFormat, bool mipmaps) const;

    private:
        void TakeOwned(std::unique_ptr<uint8_t[]> bytes, int32_t rowStride);

        std::unique_ptr<uint8_t[]> mOwned;
    };

    // Define flags.
    enum Flags : int32_t {
        kNearest = 1, // else linear filtering
        kRepeat = 2,  // else clamped
        kMipmaps = 4,
    };

    LGLTexture();
    ~LGLTexture() override;
    LGLTexture(const LGLTexture&) = delete;
    LGLTexture& operator=(const LGLTexture&) = delete;

    // Allocates the texture for the image at power-of-two sizes and uploads it. The
    // alpha internal formats (GL_ALPHA8, GL_ALPHA4) take the image converted to alpha.
    // The image may be rescaled or converted in the process.
    void Define(SImage& image, GLint internalFormat, int32_t flags, float scale);
    // The whole image that owns the bitmap's pixels, linear and clamped; the bitmap is
    // kept alive with the texture.
    void LoadBitmap(const ConstRCPtr<LBitmap>& bitmap);
    // One quad from `source` (image pixels) to `destination`, in the current colour.
    void DrawQuad(const SRect& source, const SRect& destination);
    // Binds the texture, making a name first when it has none.
    void Bind();
    // Deletes the name and forgets the sizes and the bitmap.
    void Destroy();

    // All bits set while no name has been made.
    GLuint GetName() const { return mName; }
    float GetTextureWidth() const { return mTextureWidth; }
    float GetTextureHeight() const { return mTextureHeight; }
    float GetImageWidth() const { return mImageWidth; }
    float GetImageHeight() const { return mImageHeight; }
    float GetScaledWidth() const { return mScaledWidth; }
    float GetScaledHeight() const { return mScaledHeight; }

    // The texture coordinates of a source rectangle in image pixels: each image pixel
    // is 1 / texture size of the texture, so an image smaller than its texture uses
    // only its corner.
    static SRect GetTextureCoordinates(const SRect& source, float imageWidth, float imageHeight, float textureWidth,
                                       float textureHeight);

    static constexpr GLuint kNoName = ~GLuint{0};

private:
    GLenum mTarget = GL_TEXTURE_2D;
    GLuint mName = kNoName;
    float mTextureWidth = 0.0f;
    float mTextureHeight = 0.0f;
    float mImageWidth = 0.0f;
    float mImageHeight = 0.0f;
    float mScaledWidth = 0.0f;
    float mScaledHeight = 0.0f;
    ConstRCPtr<LBitmap> mBitmap;
};

} // namespace QS

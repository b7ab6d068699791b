// PNG decoding through libpng, from bytes in memory.
//
// libpng reports errors by longjmp. Each function below that sets the jump point keeps
// only plain values in its frame, and every object with a destructor (the pixel memory,
// the row table, the libpng structures' guard) lives in Decode's frame above them, so a
// jump skips no destructor and frees nothing twice.
#include "Platform/Posix/Graphics/ImagingInternal.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace Platform::Imaging {
namespace {

constexpr size_t kSignatureSize = 8;

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Reads only what the input holds; asking past its end is a truncated image.
void ReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->position)
        png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
}

// Quiet: a damaged image is an answer (DecodeError), not a message on stderr.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct Header {
    uint32_t width;
    uint32_t height;
};

enum class HeaderResult { Ok, Damaged, TooLarge };

// Reads the header and asks for straight 8-bit BGRA rows: palettes and grey expanded,
// tRNS made alpha, opaque images given alpha 255, 16-bit channels cut to their high byte.
// Gamma is left alone, so stored sRGB values come out as stored.
HeaderResult ReadHeader(png_structp png, png_infop info, Header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return HeaderResult::Damaged;
    png_set_sig_bytes(png, static_cast<int>(kSignatureSize));
    // Our own bounds are checked after the header is read; libpng's default cap would
    // otherwise answer some oversized images as damaged ones.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    // Before any transformation is set up: libpng sizes its row buffers from the header
    // when the transformations are applied, so an oversized header must stop here.
    if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide) ||
        static_cast<int64_t>(width) * height > kMaxImagePixels)
        return HeaderResult::TooLarge;

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    header->width = width;
    header->height = height;
    return png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4 ? HeaderResult::Ok : HeaderResult::Damaged;
}

bool ReadPixels(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    // Reading to the end checks the last chunks' CRCs and that the file is complete.
    png_read_end(png, info);
    return true;
}

} // namespace

std::unique_ptr<Bitmap> Bitmap::Decode(std::span<const uint8_t> bytes, Status* status)
{
    auto fail = [status](Status value) {
        if (status != nullptr)
            *status = value;
        return nullptr;
    };
    if (bytes.size() < kSignatureSize) {
        // A piece of a signature is a cut-off image; anything else is not ours.
        const bool prefix = !bytes.empty() &&
                            png_sig_cmp(bytes.data(), 0, bytes.size()) == 0;
        return fail(prefix ? Status::DecodeError : Status::UnknownImageFormat);
    }
    if (png_sig_cmp(bytes.data(), 0, kSignatureSize) != 0)
        return fail(Status::UnknownImageFormat);

    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (structs.png == nullptr)
        return fail(Status::OutOfMemory);
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr)
        return fail(Status::OutOfMemory);
    MemoryReader reader{bytes.data(), bytes.size(), kSignatureSize};
    png_set_read_fn(structs.png, &reader, ReadFromMemory);

    Header header{};
    switch (ReadHeader(structs.png, structs.info, &header)) {
    case HeaderResult::Ok:
        break;
    case HeaderResult::TooLarge:
        return fail(Status::ImageTooLarge);
    case HeaderResult::Damaged:
        return fail(Status::DecodeError);
    }
    if (header.width == 0 || header.height == 0)
        return fail(Status::DecodeError);

    const auto width = static_cast<int32_t>(header.width);
    const auto height = static_cast<int32_t>(header.height);
    const int32_t stride = AlignedStride(width);
    PixelStorage storage = AllocatePixels(stride, height);
    if (!storage)
        return fail(Status::OutOfMemory);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = storage.get() + static_cast<ptrdiff_t>(y) * stride;
    if (!ReadPixels(structs.png, structs.info, rows.data()))
        return fail(Status::DecodeError);

    if (status != nullptr)
        *status = Status::Ok;
    return MakeOwnedBitmap(width, height, stride, std::move(storage));
}

} // namespace Platform::Imaging

// PNG encoding through libpng into memory. As for decoding, the function that sets the
// jump point holds only plain values; the output vector lives in the caller's frame.
#include "Platform/Posix/Graphics/ImagingInternal.h"

#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

namespace Platform::Imaging {
namespace {

struct MemoryWriter {
    std::vector<uint8_t>* out;
    bool failed;
};

void WriteToMemory(png_structp png, png_bytep data, size_t count)
{
    auto* writer = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    // No exception may cross libpng's C frames; a failed append is reported after the
    // handler is left, so the jump does not skip it.
    try {
        writer->out->insert(writer->out->end(), data, data + count);
    } catch (const std::bad_alloc&) {
        writer->failed = true;
    }
    if (writer->failed)
        png_error(png, "out of memory");
}

void FlushMemory(png_structp) {}
void OnWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWriteWarning(png_structp, png_const_charp) {}

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

bool WriteImage(png_structp png, png_infop info, Bitmap::Impl* bitmap, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap->width), static_cast<png_uint_32>(bitmap->height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png); // our rows are blue, green, red, alpha
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

Status EncodePng(Bitmap& bitmap, std::vector<uint8_t>* png)
{
    if (png == nullptr)
        return Status::InvalidParameter;
    Bitmap::Impl& impl = bitmap.GetImpl();
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows;
    try {
        rows.resize(static_cast<size_t>(impl.height));
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    for (int32_t y = 0; y < impl.height; ++y)
        rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(impl.Row(y));

    WriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnWriteError, OnWriteWarning);
    if (structs.png == nullptr)
        return Status::OutOfMemory;
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr)
        return Status::OutOfMemory;
    MemoryWriter writer{&out, false};
    png_set_write_fn(structs.png, &writer, WriteToMemory, FlushMemory);
    if (!WriteImage(structs.png, structs.info, &impl, rows.data()))
        return writer.failed ? Status::OutOfMemory : Status::GenericError;
    *png = std::move(out);
    return Status::Ok;
}

} // namespace Platform::Imaging

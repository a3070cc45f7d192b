/*
 * Converts between PNG data and straight-alpha RGBA Images through libpng, and reads and writes
 * PNG files. Decoding uses libpng's simplified API: the header is read first so the pixel cap is
 * applied before any buffer is allocated, then libpng converts every PNG form to 8-bit RGBA.
 * Encoding uses the full write API with a setjmp frame in EncodeRows, a memory sink that grows a
 * vector, and an error callback that copies libpng's message into a buffer owned by EncodePng. The
 * file functions wrap these: ReadPngFile loads the whole file and then decodes it, and
 * WritePngFile encodes fully before it opens the file.
 */
#include "platform/image/Png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace platform::image {

// An image with no bytes counts as opaque because the loop never runs.
bool Image::Opaque() const {
    for (size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) return false;
    }
    return true;
}

namespace {

// libpng reports errors through longjmp-free callbacks here: the simplified API keeps the
// message in the control structure and returns 0, so no jump crosses C++ frames.
struct SimpleImage {
    png_image image{};
    // The version has to be set before the first read call, and the destructor frees whatever
    // libpng allocated, including on the early returns.
    SimpleImage() { image.version = PNG_IMAGE_VERSION; }
    ~SimpleImage() { png_image_free(&image); }
    SimpleImage(const SimpleImage&) = delete;
    SimpleImage& operator=(const SimpleImage&) = delete;
};

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Image* out, std::string* error, uint64_t maxPixels) {
    if (data == nullptr || size == 0) {
        *error = "no data";
        return false;
    }
    SimpleImage png;
    // Only the header is read here, so the dimensions are known and checked before the pixel
    // buffer is allocated.
    if (png_image_begin_read_from_memory(&png.image, data, size) == 0) {
        *error = std::string("not a PNG: ") + png.image.message;
        return false;
    }
    const uint64_t pixels = uint64_t{png.image.width} * png.image.height;
    // A zero width or height is also refused here, under the same message.
    if (png.image.width == 0 || png.image.height == 0 || pixels > maxPixels) {
        *error = "picture too large (" + std::to_string(png.image.width) + " x " +
                 std::to_string(png.image.height) + ")";
        return false;
    }
    // The format is set between the header read and the pixel read; it asks libpng to convert
    // palette, grey and 16-bit input to 8-bit RGBA.
    png.image.format = PNG_FORMAT_RGBA;
    Image decoded;
    decoded.width = static_cast<int>(png.image.width);
    decoded.height = static_cast<int>(png.image.height);
    decoded.rgba.resize(static_cast<size_t>(pixels) * 4);
    // A row stride of 0 lets libpng derive packed rows from the width and format, which matches
    // the rgba layout.
    if (png_image_finish_read(&png.image, nullptr, decoded.rgba.data(), 0, nullptr) == 0) {
        *error = std::string("corrupt PNG: ") + png.image.message;
        return false;
    }
    *out = std::move(decoded);
    return true;
}

bool ReadPngFile(const std::string& path, Image* out, std::string* error, uint64_t maxPixels) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The extra parentheses around the first iterator keep the declaration from being parsed as a
    // function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return DecodePng(bytes.data(), bytes.size(), out, error, maxPixels);
}

namespace {

// Encoding goes through libpng's full interface for the zlib level; its errors longjmp back
// into this C-only frame, which owns nothing that needs a destructor.
struct Sink {
    std::vector<uint8_t>* out;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
    // Each chunk libpng emits is appended to the vector in EncodePng's frame.
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// The error pointer is EncodePng's 256-byte buffer, and snprintf truncates longer messages to fit
// it. png_longjmp then returns to the setjmp in EncodeRows.
void KeepMessage(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 256, "%s", message);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

int EncodeRows(png_structp png, png_infop info, png_bytepp rows, int width, int height, bool alpha,
               int level) {
    // setjmp returns nonzero only when KeepMessage jumps back, and 0 is then returned as failure.
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // RGB output drops the fourth byte of each RGBA pixel.
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return 1;
}

}  // namespace

bool EncodePng(const Image& image, std::vector<uint8_t>* out, std::string* error, int zlibLevel) {
    // The size check ensures every row pointer built below stays inside rgba.
    if (image.Empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        *error = "no picture to encode";
        return false;
    }
    char message[256] = "";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, KeepMessage, IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null info covers both a failed write struct and a failed info struct.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    // The row pointers alias image.rgba without copying it. libpng's pointer type is non-const,
    // which is why the const_cast is needed.
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(image.rgba.data() + static_cast<size_t>(y) * image.width * 4);
    std::vector<uint8_t> encoded;
    Sink sink{&encoded};
    png_set_write_fn(png, &sink, WriteToSink, FlushNothing);
    // Alpha is written only when some pixel is not opaque. The level is clamped, so -3 becomes 0
    // and 12 becomes 9.
    const int ok = EncodeRows(png, info, rows.data(), image.width, image.height, !image.Opaque(),
                              zlibLevel < 0 ? 0 : (zlibLevel > 9 ? 9 : zlibLevel));
    // The structs are destroyed on both paths before the result is checked. The message buffer
    // belongs to this frame, so it is still readable afterwards.
    png_destroy_write_struct(&png, &info);
    if (ok == 0) {
        *error = std::string("PNG encoding failed: ") + message;
        return false;
    }
    *out = std::move(encoded);
    return true;
}

bool WritePngFile(const std::string& path, const Image& image, std::string* error, int zlibLevel) {
    std::vector<uint8_t> bytes;
    // Encoding comes first, so a picture that cannot be encoded never creates or truncates the
    // file.
    if (!EncodePng(image, &bytes, error, zlibLevel)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked because buffered bytes may only reach the disk at close. Both results are
    // taken, so the file is closed even when the write failed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace platform::image

/*
 * Both directions hand TurboJPEG the bitmap's own pixel memory, with the byte order picked at
 * compile time to match how a uint32_t lies in memory. The codec handle is released on every
 * return path, and failures come back as an empty result or false plus an optional message.
 */
#include "platform/render/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <memory>

namespace platform {
namespace {

// A Bitmap's uint32_t ARGB pixels as TurboJPEG sees their bytes; the unused alpha byte lets the
// encoder read the bitmap in place, with no copy.
constexpr int kPixelFormat = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
// Unlike the encoder's format this one has a real alpha channel, which TurboJPEG fills with 255,
// making the decoded bitmap opaque.
constexpr int kDecodeFormat = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

using Handle = std::unique_ptr<void, decltype(&tjDestroy)>;

void set_error(std::string* error, const char* what, tjhandle handle) {
    if (error) *error = std::string(what) + ": " + tjGetErrorStr2(handle);
}

}  // namespace

std::vector<uint8_t> encode_jpeg(const Bitmap& bitmap, int quality, std::string* error,
                                 JpegColour colour) {
    if (bitmap.width <= 0 || bitmap.height <= 0) {
        if (error) *error = "cannot encode an empty bitmap as JPEG";
        return {};
    }
    Handle handle(tjInitCompress(), &tjDestroy);
    if (!handle) {
        // No handle exists yet, so null asks TurboJPEG for its last global error.
        set_error(error, "JPEG encoder", nullptr);
        return {};
    }
    // Starting from null lets TurboJPEG allocate the output buffer itself, which is why tjFree
    // must release it after success and failure alike.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const auto* pixels = reinterpret_cast<const unsigned char*>(bitmap.pixels.data());
    // The pitch is in bytes: a row 640 pixels wide takes 2560.
    const int pitch = bitmap.width * int(sizeof(uint32_t));
    int rc = tjCompress2(handle.get(), pixels, bitmap.width, pitch, bitmap.height, kPixelFormat,
                         &jpeg, &size, colour == JpegColour::full ? TJSAMP_444 : TJSAMP_420,
                         std::clamp(quality, 1, 100), 0);
    std::vector<uint8_t> out;
    if (rc == 0) {
        out.assign(jpeg, jpeg + size);
    } else {
        set_error(error, "JPEG encoding failed", handle.get());
    }
    tjFree(jpeg);
    return out;
}

bool decode_jpeg(const std::vector<uint8_t>& bytes, Bitmap& out, std::string* error) {
    Handle handle(tjInitDecompress(), &tjDestroy);
    if (!handle) {
        set_error(error, "JPEG decoder", nullptr);
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), bytes.size(), &width, &height, &subsampling,
                            &colourspace) != 0 ||
        width <= 0 || height <= 0) {
        set_error(error, "not a JPEG file", handle.get());
        return false;
    }
    // Decoding goes into a local bitmap, moved out only at the end, so a failure halfway leaves
    // the caller's bitmap as it was.
    Bitmap decoded(width, height);
    auto* pixels = reinterpret_cast<unsigned char*>(decoded.pixels.data());
    if (tjDecompress2(handle.get(), bytes.data(), bytes.size(), pixels, width,
                      width * int(sizeof(uint32_t)), height, kDecodeFormat, 0) != 0) {
        set_error(error, "JPEG decoding failed", handle.get());
        return false;
    }
    out = std::move(decoded);
    return true;
}

}  // namespace platform

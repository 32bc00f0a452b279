#include "platform/render/tint.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// One channel's offset in a form the vector loop likes: a magnitude of at most 255 (an offset
// beyond +-255 clamps every pixel just as 255 does) and an all-ones mask when negative.
struct ChannelOffset {
    uint32_t magnitude;
    int32_t negative_mask;
};

ChannelOffset channel(int offset) {
    return {uint32_t(std::min(std::abs(offset), 255)), offset < 0 ? -1 : 0};
}

// off * a / 255 rounded towards zero, for |off| <= 255 and a <= 255: v / 255 equals
// (v + 1 + (v >> 8)) >> 8 for every v up to 65025, and avoids a division the vectoriser rejects.
inline int32_t tinted(uint32_t c, uint32_t a, ChannelOffset o) {
    uint32_t v = o.magnitude * a;
    int32_t d = int32_t((v + 1 + (v >> 8)) >> 8);
    int32_t t = int32_t(c) + ((d ^ o.negative_mask) - o.negative_mask);
    return std::clamp(t, 0, int32_t(a));
}

}  // namespace

// Plain C++ on purpose: at -O3 GCC turns this loop into SIMD code with bit-identical results, and
// the clones give AVX2 machines the wider version while others keep the baseline one. Not under
// ThreadSanitizer: the clones' resolver runs while the program is being loaded, before the TSan
// runtime is up, and its instrumented code crashes there.
#if defined(__SANITIZE_THREAD__)  // GCC
#define DOLLHOUSE_UNDER_TSAN 1
#elif defined(__has_feature)  // clang
#if __has_feature(thread_sanitizer)
#define DOLLHOUSE_UNDER_TSAN 1
#endif
#endif
#if defined(DOLLHOUSE_UNDER_TSAN) || defined(__EMSCRIPTEN__)  // WebAssembly has no clones
#define DOLLHOUSE_TINT_CLONES
#else
#define DOLLHOUSE_TINT_CLONES __attribute__((target_clones("avx2", "default")))
#endif
DOLLHOUSE_TINT_CLONES void tint_pixels(const uint32_t* src, uint32_t* dst, size_t count,
                                       const ColourOffsets& off) {
    const ChannelOffset r = channel(off.red), g = channel(off.green), b = channel(off.blue);
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = src[i];
        uint32_t a = p >> 24;
        uint32_t red = uint32_t(tinted((p >> 16) & 0xff, a, r));
        uint32_t green = uint32_t(tinted((p >> 8) & 0xff, a, g));
        uint32_t blue = uint32_t(tinted(p & 0xff, a, b));
        dst[i] = (a << 24) | (red << 16) | (green << 8) | blue;
    }
}

namespace {

// Eight channels at a time in a 64-bit word (two RGBA pixels): WebAssembly runs without SIMD
// here, but its 64-bit integers are native, which takes about half the time of a table look-up
// per channel.
static_assert(std::endian::native == std::endian::little, "red is the lowest byte of a word");
constexpr uint64_t kHigh = 0x8080808080808080u, kLow = 0x7f7f7f7f7f7f7f7fu;

// Each byte lane min(x + y, 255).
inline uint64_t add_saturated(uint64_t x, uint64_t y) {
    const uint64_t sum = ((x & kLow) + (y & kLow)) ^ ((x ^ y) & kHigh);
    const uint64_t carry = ((x & y) | ((x | y) & ~sum)) & kHigh;
    return sum | ((carry >> 7) * 0xff);
}

// Two pixels' worth of a per-channel value, alpha's lanes zero.
uint64_t lanes(const int (&values)[3]) {
    uint64_t pixel = 0;
    for (int c = 0; c < 3; ++c) pixel |= uint64_t(values[c]) << (8 * c);
    return pixel | (pixel << 32);
}

}  // namespace

// A positive offset is a saturating sum. A negative one is the same on the complement, as
// max(c - o, 0) = 255 - min((255 - c) + o, 255): its channels are flipped before and after.
void tint_rgba(const uint8_t* src, uint8_t* dst, size_t count, const ColourOffsets& off) {
    const int offsets[3] = {std::clamp(off.red, -255, 255), std::clamp(off.green, -255, 255),
                            std::clamp(off.blue, -255, 255)};  // beyond 255 clamps the same
    const int magnitudes[3] = {std::abs(offsets[0]), std::abs(offsets[1]), std::abs(offsets[2])};
    const int flips[3] = {offsets[0] < 0 ? 255 : 0, offsets[1] < 0 ? 255 : 0,
                          offsets[2] < 0 ? 255 : 0};
    const uint64_t magnitude = lanes(magnitudes), flip = lanes(flips);
    size_t i = 0;
    for (; i + 8 <= count * 4; i += 8) {
        uint64_t word;
        std::memcpy(&word, src + i, 8);
        word = add_saturated(word ^ flip, magnitude) ^ flip;
        std::memcpy(dst + i, &word, 8);
    }
    for (; i < count * 4; i += 4) {  // an odd last pixel
        for (int c = 0; c < 3; ++c)
            dst[i + c] = uint8_t(std::clamp(src[i + c] + offsets[c], 0, 255));
        dst[i + 3] = src[i + 3];
    }
}

}  // namespace platform

#include "platform/render/tint.h"

#include <algorithm>
#include <cstdlib>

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

// A table per channel: WebAssembly runs this without SIMD, and the tables take the clamps out
// of the loop.
void tint_rgba(const uint8_t* src, uint8_t* dst, size_t count, const ColourOffsets& off) {
    uint8_t table[3][256];
    const int offsets[3] = {off.red, off.green, off.blue};
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v)
            table[c][v] = uint8_t(std::clamp(v + std::clamp(offsets[c], -255, 255), 0, 255));
    }
    for (size_t i = 0; i < count * 4; i += 4) {
        const uint8_t r = table[0][src[i]], g = table[1][src[i + 1]], b = table[2][src[i + 2]];
        dst[i] = r;
        dst[i + 1] = g;
        dst[i + 2] = b;
        dst[i + 3] = src[i + 3];
    }
}

}  // namespace platform

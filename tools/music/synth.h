#pragma once
// Renders a tune to stereo samples that loop seamlessly: the last bar runs straight into the
// first, release tails and reverb included, because notes ring on around the loop point and the
// reverb hears the loop twice before the second pass is kept.

#include <vector>

#include "tools/music/tune.h"

namespace music {

struct Audio {
    int rate = 44100;
    std::vector<float> left, right;  // the same length: one loop of the tune
};

// Every track is scaled to the same RMS level, so switching dolls keeps the loudness; the rare
// peaks that then pass kKnee are bent softly towards kCeiling instead of clipping.
constexpr double kLoudness = 0.14, kKnee = 0.75, kCeiling = 0.95;

Audio render(const Tune& tune, int rate = 44100);

}  // namespace music

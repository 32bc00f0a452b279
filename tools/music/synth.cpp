// Small additive and FM instruments, a stereo reverb and the loop-aware mix.
#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace music {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double frequency(int pitch) {
    return 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
}

// Goes from 1 to exactly 0 over `length` seconds, so a note never ends with a click.
double release(double t_after_gate, double length) {
    if (t_after_gate <= 0) return 1;
    if (t_after_gate >= length) return 0;
    return 0.5 + 0.5 * std::cos(std::numbers::pi * t_after_gate / length);
}

double attack(double t, double length) {
    return t >= length ? 1 : std::sin(0.5 * std::numbers::pi * t / length);
}

// A fixed integer hash turned into noise in [-1, 1]: the same note always sounds the same.
double noise(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7feb352dU;
    n ^= n >> 15;
    n *= 0x846ca68bU;
    n ^= n >> 16;
    return n / 2147483647.5 - 1.0;
}

// Amplitudes 1 / k^power of harmonics k = 1..16, worked out once per instrument.
struct Harmonics {
    explicit Harmonics(double power) {
        for (int k = 1; k <= 16; ++k) amp[k - 1] = 1.0 / std::pow(k, power);
    }
    double amp[16];
};

// Sum of harmonics k = 1..count of f whose amplitudes fall as exp(-(base + per_k * k) t).
// sin(kx) comes from the recurrence sin(kx) = 2cos(x) sin((k-1)x) - sin((k-2)x): one sin and one
// cos per sample instead of one per harmonic.
double partials(double f, double t, int count, double nyquist, const Harmonics& h, double base,
                double per_k) {
    const double x = kTwoPi * f * t;
    const double c2 = 2 * std::cos(x);
    const double step = per_k > 0 ? std::exp(-per_k * t) : 1.0;
    double decay = (base > 0 ? std::exp(-base * t) : 1.0) * step;
    double prev = 0, cur = std::sin(x), s = 0;
    for (int k = 1; k <= count && k * f < nyquist; ++k) {
        s += h.amp[k - 1] * decay * cur;
        const double next = c2 * cur - prev;
        prev = cur;
        cur = next;
        decay *= step;
    }
    return s;
}

// Envelope times in seconds; tail_limit caps how long a note rings on after its length.
struct Shape {
    Instrument instrument;
    double attack, release, tail_limit;
};
constexpr Shape kShapes[] = {
    {Instrument::Bell, 0.004, 0.6, 0.6},   {Instrument::Pluck, 0.003, 0.5, 0.5},
    {Instrument::Pad, 0.35, 0.9, 0.9},     {Instrument::Bass, 0.012, 0.12, 0.12},
    {Instrument::Flute, 0.07, 0.18, 0.18}, {Instrument::Marimba, 0.002, 0.35, 0.35},
    {Instrument::Kick, 0.002, 0.05, 0.35}, {Instrument::Shaker, 0.004, 0.04, 0.12},
};

const Shape& shape(Instrument i) {
    for (const auto& s : kShapes)
        if (s.instrument == i) return s;
    return kShapes[0];
}

// One instrument's raw tone at time t seconds into the note (envelopes applied by the caller).
double tone(const Voice& v, double f, double t, double nyquist, uint32_t seed) {
    switch (v.instrument) {
        case Instrument::Bell: {
            // FM chime: a bright inharmonic strike that mellows into a sine.
            double index = 1.4 * std::exp(-t * 6);
            double mod = std::sin(kTwoPi * 3.5 * f * t);
            return std::exp(-t * 1.6) * std::sin(kTwoPi * f * t + index * mod);
        }
        case Instrument::Pluck: {
            static const Harmonics string(1.4);
            return partials(f, t, 10, nyquist, string, 1.2, 0.9);
        }
        case Instrument::Pad: {
            // Two soft oscillators a few cents apart beat slowly against each other.
            static const Harmonics soft(1.8);
            const double ratio = std::pow(2.0, v.detune / 1200.0);
            return 0.5 * (partials(f, t, 8, nyquist, soft, 0, 0) +
                          partials(f * ratio, t + 0.37, 8, nyquist, soft, 0, 0));
        }
        case Instrument::Bass: {
            // Upper harmonics keep the line audible on small speakers; they fade faster than
            // the fundamental, like a plucked bass.
            const double x = kTwoPi * f * t;
            const double body = std::sin(x) + 0.45 * std::exp(-t * 2) * std::sin(2 * x) +
                                0.2 * std::exp(-t * 5) * std::sin(3 * x);
            return body * (0.65 + 0.35 * std::exp(-t * 3));
        }
        case Instrument::Flute: {
            double depth = 0.004 * std::min(1.0, std::max(0.0, (t - 0.2) / 0.3));
            double phase = kTwoPi * f * t + depth * f / 5.0 * std::sin(kTwoPi * 5.0 * t);
            return std::sin(phase) + 0.16 * std::sin(2 * phase) + 0.05 * std::sin(3 * phase);
        }
        case Instrument::Marimba:
            return std::exp(-t * 3.5) * (std::sin(kTwoPi * f * t) +
                                         0.25 * std::exp(-t * 14) * std::sin(kTwoPi * 4 * f * t) +
                                         0.06 * std::exp(-t * 40) * std::sin(kTwoPi * 9.9 * f * t));
        case Instrument::Kick: {
            // A soft thump: a sine falling from 110 Hz to 45 Hz.
            double phase = kTwoPi * (45 * t + (65.0 / 18.0) * (1 - std::exp(-18 * t)));
            return std::exp(-t * 9) * std::sin(phase);
        }
        case Instrument::Shaker: {
            // High-passed white noise: the difference of neighbouring samples.
            const uint32_t k = uint32_t(std::llround(t * 2 * nyquist));
            return std::exp(-t * 35) * 0.5 * (noise(seed + k + 1) - noise(seed + k));
        }
    }
    return 0;
}

// Adds one note into the loop buffers, wrapping past the end back to the start.
void add_note(const Voice& v, const Note& n, double seconds_per_beat, int rate,
              std::vector<double>& left, std::vector<double>& right, uint32_t seed) {
    const Shape& s = shape(v.instrument);
    const double gate = n.length * seconds_per_beat;
    const double total = gate + s.tail_limit;
    const size_t loop = left.size();
    const size_t start = size_t(std::llround(n.start * seconds_per_beat * rate));
    const size_t count = std::min(loop, size_t(total * rate));
    const double f = frequency(n.pitch);
    // A player never strikes two notes alike: a fixed few percent of variation per note.
    const double gain = v.gain * n.velocity * (0.95 + 0.05 * noise(seed));
    // Constant-power pan.
    const double angle = (v.pan + 1) * std::numbers::pi / 4;
    const double gl = gain * std::cos(angle), gr = gain * std::sin(angle);
    const double tail = std::min(s.release, s.tail_limit);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        double env = attack(t, s.attack) * release(t - gate, tail);
        // Fades out the very end of a ringing note so the cut is silent.
        env *= release(t - (total - 0.02), 0.02);
        const double x = env * tone(v, f, t, rate / 2.0, seed);
        const size_t at = (start + i) % loop;
        left[at] += gl * x;
        right[at] += gr * x;
    }
}

// A small Schroeder reverb: parallel damped combs into series all-passes, one set per channel.
class Reverb {
  public:
    Reverb(int rate, int spread) {
        const double scale = rate / 44100.0;
        for (int d : {1557, 1617, 1491, 1422}) combs_.push_back(Line(size_t((d + spread) * scale)));
        for (int d : {556, 441, 341}) allpasses_.push_back(Line(size_t((d + spread) * scale)));
    }

    double process(double in) {
        double out = 0;
        for (auto& c : combs_) {
            double y = c.buf[c.pos];
            c.filter = y * (1 - kDamp) + c.filter * kDamp;
            c.buf[c.pos] = in + c.filter * kFeedback;
            c.pos = (c.pos + 1) % c.buf.size();
            out += y;
        }
        for (auto& a : allpasses_) {
            double y = a.buf[a.pos];
            a.buf[a.pos] = out + y * 0.5;
            a.pos = (a.pos + 1) % a.buf.size();
            out = y - out;
        }
        return out * 0.25;
    }

  private:
    static constexpr double kFeedback = 0.82, kDamp = 0.3;
    struct Line {
        explicit Line(size_t n) : buf(std::max<size_t>(n, 1), 0.0) {}
        std::vector<double> buf;
        size_t pos = 0;
        double filter = 0;
    };
    std::vector<Line> combs_, allpasses_;
};

}  // namespace

Audio render(const Tune& tune, int rate) {
    const double spb = 60.0 / tune.tempo;
    const size_t loop = size_t(std::llround(tune.seconds() * rate));
    std::vector<double> left(loop, 0.0), right(loop, 0.0);
    uint32_t seed = 1;
    for (const auto& v : tune.voices)
        for (const auto& n : v.notes) add_note(v, n, spb, rate, left, right, seed += 7919);

    // The reverb hears the loop twice; the second pass already carries the tail of the first,
    // which is what a listener hears at every repeat.
    Reverb rl(rate, 0), rr(rate, 23);
    std::vector<double> wet_l(loop), wet_r(loop);
    double lp_l = 0, lp_r = 0;  // warms the reverb's input
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < loop; ++i) {
            lp_l += 0.35 * (left[i] - lp_l);
            lp_r += 0.35 * (right[i] - lp_r);
            wet_l[i] = rl.process(lp_l);
            wet_r[i] = rr.process(lp_r);
        }
    }
    Audio out;
    out.rate = rate;
    out.left.resize(loop);
    out.right.resize(loop);
    const double dry = 1 - 0.5 * tune.reverb, wet = tune.reverb;
    double power = 0;
    for (size_t i = 0; i < loop; ++i) {
        left[i] = dry * left[i] + wet * wet_l[i];
        right[i] = dry * right[i] + wet * wet_r[i];
        power += left[i] * left[i] + right[i] * right[i];
    }
    const double rms = std::sqrt(power / std::max<size_t>(2 * loop, 1));
    const double scale = rms > 0 ? kLoudness / rms : 0;
    auto limit = [](double x) {
        const double a = std::abs(x);
        if (a <= kKnee) return x;
        const double room = kCeiling - kKnee;
        return std::copysign(kKnee + room * std::tanh((a - kKnee) / room), x);
    };
    for (size_t i = 0; i < loop; ++i) {
        out.left[i] = float(limit(left[i] * scale));
        out.right[i] = float(limit(right[i] * scale));
    }
    return out;
}

}  // namespace music

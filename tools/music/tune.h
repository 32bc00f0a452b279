#pragma once
// A tune as the music generator reads it: a header (tempo, key, beats per bar), a few voices
// with an instrument each, and bars of notes. Voices either play their own notes or play a
// pattern over the tune's chord line. The text format is described in content/music/README.md.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace music {

enum class Instrument { Bell, Pluck, Pad, Bass, Flute, Marimba, Kick, Shaker };

// One sounding note, in beats from the start of the tune.
struct Note {
    double start = 0;     // beats
    double length = 0;    // beats
    int pitch = 0;        // MIDI number (60 is middle C); ignored by drums
    double velocity = 1;  // 0..1
};

struct Voice {
    std::string name;
    Instrument instrument = Instrument::Bell;
    double gain = 0.5;
    double pan = 0;     // -1 left .. 1 right
    double detune = 0;  // cents between the two oscillators of instruments that have two
    std::vector<Note> notes;
};

struct Tune {
    std::string title;
    std::string key;
    double tempo = 120;  // beats per minute
    int beats_per_bar = 4;
    int bars = 0;
    double reverb = 0.2;  // wet share, 0..1
    std::vector<Voice> voices;

    double beats() const { return double(bars) * beats_per_bar; }
    double seconds() const { return beats() * 60.0 / tempo; }
};

// The most a tune may ask of the generator, so that no tune text, however written, makes it run
// for ever or fill the memory: the dolls' tracks last 22 to 32 seconds and have at most 493
// notes. Pattern steps count as notes here, rests and holds included.
constexpr double kMaxSeconds = 120;
constexpr size_t kMaxNotes = 10000;
// The most text a tune may be: the longest of the dolls' is 1,314 bytes, and a tune of kMaxNotes
// notes written out in full needs about 100 KB. The generator reads no further, so a tune that
// never ends (/dev/zero) is refused at once instead of filling the memory.
constexpr size_t kMaxTuneBytes = size_t(1) << 20;

// What went wrong, where: "line 12: bar 3 of lead has 5 beats, the bar has 4".
struct ParseError {
    int line = 0;
    std::string message;
};

// Parses a tune's text. On failure returns false and fills `error`; `tune` then holds what was read
// so far.
bool parse_tune(std::string_view text, Tune& tune, ParseError& error);

// MIDI number of a note name such as "C4", "F#5", "Bb3"; -1 when it is not one.
int note_number(std::string_view name);

}  // namespace music

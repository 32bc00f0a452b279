// The tune format: what the notes come out as, and the errors a composer sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/music/synth.h"
#include "tools/music/tune.h"

namespace {

music::Tune parse_ok(const std::string& text) {
    music::Tune tune;
    music::ParseError error;
    EXPECT_TRUE(music::parse_tune(text, tune, error))
        << "line " << error.line << ": " << error.message;
    return tune;
}

const std::string kHeader = "tempo 120\nmeter 4\n";

struct Expect {
    double start, length;
    int pitch;
};

void expect_notes(const std::vector<music::Note>& notes, const std::vector<Expect>& want) {
    ASSERT_EQ(notes.size(), want.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(notes[i].start, want[i].start);
        EXPECT_DOUBLE_EQ(notes[i].length, want[i].length);
        EXPECT_EQ(notes[i].pitch, want[i].pitch);
    }
}

TEST(TuneNotes, LengthsShareTheBarAndHoldsExtendAcrossBarLines) {
    auto tune = parse_ok(kHeader +
                         "voice lead bell\n"
                         "lead | C4 D4:2 E4 | F#5:3 - | - Bb3 Cb4 r |\n");
    ASSERT_EQ(tune.bars, 3);
    expect_notes(tune.voices[0].notes,
                 {{0, 1, 60}, {1, 2, 62}, {3, 1, 64}, {4, 5, 78}, {9, 1, 58}, {10, 1, 59}});
    EXPECT_DOUBLE_EQ(tune.seconds(), 6.0);
}

TEST(TuneNotes, PatternsPlayChordTonesAndRestartAtEachChord) {
    // G7 at octave 3: G3 B3 D4 F4; index 4 wraps to G4. "-" holds the step before.
    auto tune = parse_ok(kHeader +
                         "voice arp pluck octave 3 pattern 1 0 4 - 1+2\n"
                         "voice pad pad octave 4 pattern 4 *\n"
                         "chords | G7 | Am:2 C:2 |\n");
    expect_notes(tune.voices[0].notes, {
                                           {0, 1, 55},
                                           {1, 2, 67},
                                           {3, 1, 59},
                                           {3, 1, 62},  // G7
                                           {4, 1, 57},
                                           {5, 1, 72},  // Am: the first two steps
                                           {6, 1, 48},
                                           {7, 1, 64},  // C starts again
                                       });
    // A block chord cut short by the next chord.
    ASSERT_EQ(tune.voices[1].notes.size(), 4u + 3u + 3u);
    EXPECT_DOUBLE_EQ(tune.voices[1].notes[4].length, 2);
}

TEST(TuneErrors, NameTheLineAndWhatIsWrong) {
    // Tunes over the generator's bounds, each of which once ran for ever or to tens of GB.
    std::string long_tune = "voice a bell\na";  // 16 KB of 2,000 bars
    for (int bar = 0; bar < 2000; ++bar) long_tune += " | C4";
    long_tune += " |\n";
    std::string many_tones = "0";
    for (int tone = 1; tone < 1000; ++tone) many_tones += "+0";
    struct Case {
        std::string body;
        int line;
        std::string message;
    };
    const Case cases[] = {
        {"voice a bell\na | C4:2 D4:2 E4:1 |\n", 4, "bar 1 of a has 5 beats, the bar has 4"},
        {"voice a bell\na | C4:2 |\n", 4, "bar 1 of a has 2 beats"},
        {"voice a bell\na | C4 H4 |\n", 4, "\"H4\" in bar 1 of a is not a note"},
        {"voice a bell\na | - C4 |\n", 4, "holds no note"},
        {"voice a kazoo\n", 3, "unknown instrument \"kazoo\""},
        {"voice a bell\nb | C4 |\n", 4, "bars for \"b\", which is no voice"},
        {"voice a bell\nvoice a pad\n", 4, "declared twice"},
        {"voice a bell gain\n", 3, "wants a number"},
        {"voice a bell\na | C4 | D4 |\nchords | C |\n", 5,
         "the chords line has 1 bars, the tune has 2"},
        {"voice a pad pattern 1 0\nchords | C | Qm |\n", 4, "unknown chord \"Qm\""},
        {"voice a pad pattern 1 0\nvoice b bell\nb | C4 |\n", 5,
         "plays a pattern but the tune has no chords line"},
        {"voice d kick\nd | x y |\n", 4, "\"y\" in bar 1 of d is not x, X or r"},
        {"voice a bell\na | C4\n", 4, "a bar must end with \"|\""},
        {"voice a bell\na | C4:0 |\n", 4, "bad length"},
        {"tempo fast\n", 3, "tempo wants one number"},
        {"melody\n", 3, "unknown line \"melody\""},
        {"", 2, "no voices"},
        {long_tune, 4, "the tune lasts 4000 seconds, more than the 120 a track may"},
        {"voice a pad pattern 1e-7 0\nchords | C |\n", 4,
         "more than 10000 notes and pattern steps"},
        {"voice a pad pattern 1/1e300 .\nchords | C |\n", 4,
         "more than 10000 notes and pattern steps"},
        {"voice a pad pattern 1/4 " + many_tones + "\nchords | C |\n", 4, "more than 10000 notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        music::Tune tune;
        music::ParseError error;
        EXPECT_FALSE(music::parse_tune(kHeader + c.body, tune, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(TuneRender, ANoteAtTheEndRingsOnIntoTheStart) {
    // One bell note on the last beat: its ring must appear at the start of the loop, or the
    // repeat would cut it off with a click.
    auto tune = parse_ok(kHeader + "reverb 0\nvoice a bell\na | r r r A4 |\n");
    auto audio = music::render(tune, 8000);
    ASSERT_EQ(audio.left.size(), 16000u);  // 2 seconds at 8 kHz
    float head = 0, silent_middle = 0;
    for (size_t i = 0; i < 800; ++i) head = std::max(head, std::abs(audio.left[i]));
    for (size_t i = 8000; i < 11000; ++i)
        silent_middle = std::max(silent_middle, std::abs(audio.left[i]));
    EXPECT_GT(head, 0.05f);
    EXPECT_EQ(silent_middle, 0.0f);
    // Across the loop point the wave goes on as smoothly as anywhere inside the note.
    float largest_step = 0;
    for (size_t i = 1; i < audio.left.size(); ++i)
        largest_step = std::max(largest_step, std::abs(audio.left[i] - audio.left[i - 1]));
    EXPECT_LE(std::abs(audio.left.front() - audio.left.back()), 0.5f * largest_step);
}

}  // namespace

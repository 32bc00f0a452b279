// Reads the tune text format: header lines, voice lines, a chord line and bars of notes.
#include "tools/music/tune.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

namespace music {
namespace {

// Turns tune text into voices of timed notes, in two phases. Lines are first read top to bottom:
// settings go straight into the tune, while bars and patterns are kept as tokens and steps. After
// the last line the bar count is settled, chords are placed in time, and bars and patterns become
// notes with starts and lengths in beats. A voice must be declared before its bars, which find it
// by name. The first failure stores a line and a message and ends the parse, leaving the tune
// partly filled.
struct InstrumentName {
    const char* name;
    Instrument instrument;
};
constexpr InstrumentName kInstruments[] = {
    {"bell", Instrument::Bell}, {"pluck", Instrument::Pluck},   {"pad", Instrument::Pad},
    {"bass", Instrument::Bass}, {"flute", Instrument::Flute},   {"marimba", Instrument::Marimba},
    {"kick", Instrument::Kick}, {"shaker", Instrument::Shaker},
};

bool is_drum(Instrument i) {
    return i == Instrument::Kick || i == Instrument::Shaker;
}

// Intervals are semitones above the root, lowest first. Pattern steps pick them by position, so
// reordering a row changes what existing tunes play: in m7, index 1 is 3 semitones up and index 3
// is 10.
struct ChordQuality {
    const char* suffix;
    std::vector<int> intervals;
};
const std::vector<ChordQuality>& chord_qualities() {
    static const std::vector<ChordQuality> table = {
        {"", {0, 4, 7}},       {"m", {0, 3, 7}},    {"7", {0, 4, 7, 10}}, {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}}, {"sus2", {0, 2, 7}}, {"sus4", {0, 5, 7}},  {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},    {"6", {0, 4, 7, 9}}, {"m6", {0, 3, 7, 9}}, {"add9", {0, 4, 7, 14}},
    };
    return table;
}

// A chord as written on the chord line: pitch class of its root and its intervals.
struct Chord {
    double start = 0, length = 0;
    int root = 0;
    std::vector<int> intervals;
};

// One step of an accompaniment pattern: chord-tone indices to strike, a rest, or a hold.
struct Step {
    enum Kind { Strike, Rest, Hold } kind = Rest;
    std::vector<int> tones;  // empty with Strike means the whole chord
};

// voice is an index into the tune's voices, and step is the beats each step lasts. The steps
// repeat while a chord lasts and start over at the next one.
struct PatternVoice {
    size_t voice = 0;
    int octave = 4;
    double step = 1;
    std::vector<Step> steps;
};

// A written token with its length in beats (0 when the bar's remaining beats decide it).
struct Token {
    std::string text;
    double length = 0;
};

// The bars of one voice or of the chord line, which may be spread over several lines. bars and
// bar_lines grow together and share their index.
struct LinedBars {
    int line = 0;                // first line with bars
    std::vector<int> bar_lines;  // the line each bar was written on
    std::vector<std::vector<Token>> bars;
};

// "#" starts a comment where it starts a word; inside a word it is a sharp (F#4).
void strip_comment(std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            line.erase(i);
            return;
        }
}

std::vector<std::string> words(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::optional<double> number(std::string_view text) {
    // Plain decimals and fractions such as "3/2".
    auto slash = text.find('/');
    if (slash != std::string_view::npos) {
        auto a = number(text.substr(0, slash)), b = number(text.substr(slash + 1));
        if (!a || !b || *b == 0) return std::nullopt;
        return *a / *b;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used, so "2x" fails. from_chars also reads "inf" and "nan", which the
    // finite check turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Gives 0 to 11 with C as 0, or -1 when the name does not start with a capital A to G. used tells
// the caller where the chord suffix or octave begins.
int pitch_class(std::string_view name, size_t& used) {
    static const std::map<char, int> letters = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                {'G', 7}, {'A', 9}, {'B', 11}};
    used = 0;
    if (name.empty() || !letters.count(name[0])) return -1;
    int pc = letters.at(name[0]);
    used = 1;
    if (name.size() > 1 && (name[1] == '#' || name[1] == 'b')) {
        pc += name[1] == '#' ? 1 : -1;
        used = 2;
    }
    // Adding 12 keeps the remainder positive: Cb is -1 and becomes 11, while B# is 12 and becomes
    // 0.
    return (pc + 12) % 12;
}

// The text after the root must match a suffix in full: "F#m7" gives root 6 and the m7 intervals.
// Start and length stay 0 until read_chords sets them.
std::optional<Chord> chord(std::string_view name) {
    size_t used = 0;
    int root = pitch_class(name, used);
    if (root < 0) return std::nullopt;
    for (const auto& q : chord_qualities())
        if (name.substr(used) == q.suffix) return Chord{0, 0, root, q.intervals};
    return std::nullopt;
}

// Holds what the line pass collects until finish can use it. written_ has one entry per voice, at
// the voice's own index; the tune and error are the caller's objects, written in place.
class Parser {
  public:
    Parser(Tune& tune, ParseError& error) : tune_(tune), error_(error) {}

    // Lines are counted from 1, blank ones included. Comments are cut first, so a "|" inside one
    // can't make a line look like bars. Errors about the whole tune name the last line.
    bool run(std::string_view text) {
        std::istringstream in{std::string(text)};
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            ++n;
            strip_comment(line);
            auto w = words(line);
            if (!w.empty() && !read_line(n, line, w)) return false;
        }
        return finish(n);
    }

  private:
    bool fail(int line, std::string message) {
        error_ = {line, std::move(message)};
        return false;
    }

    bool read_line(int n, const std::string& line, const std::vector<std::string>& w) {
        const std::string& head = w[0];
        if (line.find('|') != std::string::npos) return read_bars(n, head, line);
        if (head == "title") {
            // Cut from the line itself, not joined from the words, to keep the spacing inside the
            // title.
            tune_.title = line.substr(line.find("title") + 5);
            tune_.title.erase(0, tune_.title.find_first_not_of(" \t"));
            tune_.title.erase(tune_.title.find_last_not_of(" \t\r") + 1);
            return true;
        }
        if (head == "key") {
            // used must cover the whole tonic, otherwise "Gm major" would pass as G.
            size_t used = 0;
            if (w.size() != 3 || pitch_class(w[1], used) < 0 || used != w[1].size() ||
                (w[2] != "major" && w[2] != "minor"))
                return fail(n, "key wants a tonic and major or minor, as in \"key G major\"");
            tune_.key = w[1] + " " + w[2];
            return true;
        }
        if (head == "tempo" || head == "meter" || head == "reverb") return read_setting(n, w);
        if (head == "voice") return read_voice(n, w);
        return fail(n, "unknown line \"" + head + "\"");
    }

    bool read_setting(int n, const std::vector<std::string>& w) {
        auto given = w.size() == 2 ? number(w[1]) : std::nullopt;
        // -1 lies outside all three ranges, so a missing or unreadable number falls through to the
        // same error.
        const double v = given.value_or(-1);
        if (w[0] == "tempo" && v >= 30 && v <= 300) return tune_.tempo = v, true;
        // A bar is checked against the meter known when its line is read, so the meter has to be
        // set above the bars.
        if (w[0] == "meter" && v == std::floor(v) && v >= 2 && v <= 12)
            return tune_.beats_per_bar = int(v), true;
        if (w[0] == "reverb" && v >= 0 && v <= 1) return tune_.reverb = v, true;
        return fail(n, w[0] + " wants one number in range (tempo 30-300, meter 2-12, reverb 0-1)");
    }

    bool read_voice(int n, const std::vector<std::string>& w) {
        if (w.size() < 3) return fail(n, "voice wants a name and an instrument");
        Voice v;
        v.name = w[1];
        if (v.name == "chords" || voice_index(v.name))
            return fail(n, "voice \"" + v.name + "\" is declared twice or reserved");
        bool known = false;
        for (const auto& i : kInstruments)
            if (w[2] == i.name) v.instrument = i.instrument, known = true;
        if (!known) return fail(n, "unknown instrument \"" + w[2] + "\"");
        std::optional<PatternVoice> pattern;
        int octave = 4;
        for (size_t i = 3; i < w.size(); ++i) {
            const std::string& opt = w[i];
            if (opt == "pattern") {
                // The voice is pushed only after its options are read, so the current size is the
                // index it will get. A pattern takes the rest of the line, so the other options
                // must come before it.
                pattern = PatternVoice{tune_.voices.size(), octave, 1, {}};
                if (!read_pattern(n, w, i + 1, *pattern)) return false;
                break;
            }
            auto v2 = i + 1 < w.size() ? number(w[i + 1]) : std::nullopt;
            if (!v2) return fail(n, "voice option \"" + opt + "\" wants a number");
            ++i;
            if (opt == "gain" && *v2 >= 0 && *v2 <= 2)
                v.gain = *v2;
            else if (opt == "pan" && *v2 >= -1 && *v2 <= 1)
                v.pan = *v2;
            else if (opt == "detune" && *v2 >= 0 && *v2 <= 50)
                v.detune = *v2;
            else if (opt == "octave" && *v2 >= 0 && *v2 <= 8)
                octave = int(*v2);
            else
                return fail(n, "voice option \"" + opt + "\" unknown or out of range");
        }
        if (pattern) {
            pattern->octave = octave;
            patterns_.push_back(*pattern);
        }
        tune_.voices.push_back(v);
        written_.emplace_back();
        return true;
    }

    // i is the index of the step length, and each later word is one step: "." rests, "-" holds,
    // "*" strikes the whole chord, and "0+2" strikes its first and third tones together.
    bool read_pattern(int n, const std::vector<std::string>& w, size_t i, PatternVoice& p) {
        auto step = i < w.size() ? number(w[i]) : std::nullopt;
        if (!step || *step <= 0) return fail(n, "pattern wants a step length in beats first");
        p.step = *step;
        for (++i; i < w.size(); ++i) {
            Step s;
            if (w[i] == ".")
                s.kind = Step::Rest;
            else if (w[i] == "-")
                s.kind = Step::Hold;
            else {
                s.kind = Step::Strike;
                if (w[i] != "*") {
                    std::istringstream parts(w[i]);
                    for (std::string part; std::getline(parts, part, '+');) {
                        auto t = number(part);
                        if (!t || *t < 0 || *t > 12 || *t != std::floor(*t))
                            return fail(n, "pattern step \"" + w[i] + "\" is not a chord tone");
                        s.tones.push_back(int(*t));
                    }
                }
            }
            p.steps.push_back(s);
        }
        if (p.steps.empty()) return fail(n, "pattern has no steps");
        return true;
    }

    std::optional<size_t> voice_index(const std::string& name) const {
        for (size_t i = 0; i < tune_.voices.size(); ++i)
            if (tune_.voices[i].name == name) return i;
        return std::nullopt;
    }

    // Cuts the line at its bar lines and appends the bars to those already read for that voice. A
    // space must follow the first word, because it is looked up as a whole.
    bool read_bars(int n, const std::string& head, const std::string& line) {
        LinedBars* target = nullptr;
        if (head == "chords")
            target = &chord_bars_;
        else if (auto v = voice_index(head))
            target = &written_[*v];
        else
            return fail(n, "bars for \"" + head + "\", which is no voice");
        target->line = target->line ? target->line : n;
        std::string rest = line.substr(line.find(head) + head.size());
        rest.erase(rest.find_last_not_of(" \t\r") + 1);
        std::vector<std::string> pieces;
        std::istringstream bars(rest);
        // "lead | C4 D4 | E4 |" gives a blank piece, two bars and, with the one added below, an
        // empty last piece. Only the pieces between the outer two are bars.
        for (std::string bar; std::getline(bars, bar, '|');) pieces.push_back(bar);
        if (rest.back() == '|') pieces.push_back("");  // getline drops an empty last piece
        if (!words(pieces.front()).empty()) return fail(n, "text before the first bar line");
        if (!words(pieces.back()).empty()) return fail(n, "a bar must end with \"|\"");
        for (size_t b = 1; b + 1 < pieces.size(); ++b) {
            std::vector<Token> tokens;
            for (const auto& word : words(pieces[b])) {
                Token t{word, 0};
                if (auto colon = word.find(':'); colon != std::string::npos) {
                    auto len = number(std::string_view(word).substr(colon + 1));
                    // A written length must be above 0, because 0 marks an open length in
                    // fill_lengths.
                    if (!len || *len <= 0) return fail(n, "bad length in \"" + word + "\"");
                    t = {word.substr(0, colon), *len};
                }
                tokens.push_back(t);
            }
            if (tokens.empty()) return fail(n, "an empty bar in the line of \"" + head + "\"");
            if (!fill_lengths(n, head, int(target->bars.size()) + 1, tokens)) return false;
            target->bars.push_back(tokens);
            target->bar_lines.push_back(n);
        }
        return true;
    }

    // Tokens without a length share the beats the bar has left.
    bool fill_lengths(int n, const std::string& who, int bar, std::vector<Token>& tokens) {
        // In a bar of 4 beats, "C4:2 D4 E4" has 2 beats given and two open tokens, so D4 and E4
        // get 1 each.
        double given = 0;
        int open = 0;
        for (const auto& t : tokens) t.length > 0 ? given += t.length : ++open;
        double left = tune_.beats_per_bar - given;
        const std::string where = "bar " + std::to_string(bar) + " of " + who;
        // Three ways to fail: too many beats, a shortfall with no open token to fill it, and open
        // tokens with nothing left to share. The 1e-9 slack absorbs the rounding of lengths such
        // as 1/3.
        if (left < -1e-9 || (open == 0 && left > 1e-9) || (open > 0 && left < 1e-9)) {
            std::ostringstream msg;
            msg << where << " has " << given << " beats, the bar has " << tune_.beats_per_bar;
            return fail(n, msg.str());
        }
        for (auto& t : tokens)
            if (t.length == 0) t.length = left / open;
        return true;
    }

    // Runs once all lines are read, since the parts may be written in any order. The bar count is
    // settled first because the later checks compare with it, and chords are read before the
    // patterns that play on them.
    bool finish(int last_line) {
        if (tune_.voices.empty()) return fail(last_line, "the tune has no voices");
        tune_.bars = int(chord_bars_.bars.size());
        for (const auto& w : written_) tune_.bars = std::max(tune_.bars, int(w.bars.size()));
        if (tune_.bars == 0) return fail(last_line, "the tune has no bars");
        if (tune_.seconds() > kMaxSeconds) {
            std::ostringstream msg;
            msg << "the tune lasts " << tune_.seconds() << " seconds, more than the " << kMaxSeconds
                << " a track may";
            return fail(last_line, msg.str());
        }
        if (!chord_bars_.bars.empty() && !read_chords()) return false;
        for (size_t v = 0; v < tune_.voices.size(); ++v) {
            bool patterned = false;
            for (const auto& p : patterns_) patterned |= p.voice == v;
            const auto& w = written_[v];
            if (patterned && !w.bars.empty())
                return fail(w.line,
                            "voice \"" + tune_.voices[v].name + "\" has a pattern and bars");
            if (!patterned && int(w.bars.size()) != tune_.bars) {
                return fail(w.line ? w.line : last_line,
                            "voice \"" + tune_.voices[v].name + "\" has " +
                                std::to_string(w.bars.size()) + " bars, the tune has " +
                                std::to_string(tune_.bars));
            }
            if (!patterned && !read_notes(v)) return false;
        }
        for (const auto& p : patterns_) {
            if (chords_.empty())
                return fail(last_line, "voice \"" + tune_.voices[p.voice].name +
                                           "\" plays a pattern but the tune has no chords line");
            if (!play_pattern(p, last_line)) return false;
        }
        return within_notes(last_line);
    }

    size_t notes_so_far() const {
        size_t n = 0;
        for (const auto& v : tune_.voices) n += v.notes.size();
        return n;
    }

    // more counts notes not made yet, so a caller can be refused before it makes them.
    bool within_notes(int line, size_t more = 0) {
        if (notes_so_far() + more <= kMaxNotes) return true;
        return fail(line, "the tune has more than " + std::to_string(kMaxNotes) +
                              " notes and pattern steps, the most a track may");
    }

    bool read_chords() {
        if (int(chord_bars_.bars.size()) != tune_.bars)
            return fail(chord_bars_.line, "the chords line has " +
                                              std::to_string(chord_bars_.bars.size()) +
                                              " bars, the tune has " + std::to_string(tune_.bars));
        double at = 0;
        for (size_t b = 0; b < chord_bars_.bars.size(); ++b) {
            for (const auto& t : chord_bars_.bars[b]) {
                // A hold lengthens the chord before it, also across a bar line, and a pattern runs
                // on; writing the name again restarts the pattern. A "-" before the first chord
                // fails as an unknown chord.
                if (t.text == "-" && !chords_.empty()) {
                    chords_.back().length += t.length;
                } else {
                    auto c = chord(t.text);
                    if (!c)
                        return fail(chord_bars_.bar_lines[b], "unknown chord \"" + t.text + "\"");
                    c->start = at;
                    c->length = t.length;
                    chords_.push_back(*c);
                }
                at += t.length;
            }
        }
        return true;
    }

    // Walks the voice's tokens with a running position in beats. A hold may cross a bar line,
    // since holding and the last note carry over from bar to bar.
    bool read_notes(size_t v) {
        Voice& voice = tune_.voices[v];
        const auto& lined = written_[v];
        double at = 0;
        bool holding = false;  // whether "-" may extend the last note
        for (size_t b = 0; b < lined.bars.size(); ++b) {
            const double bar_start = at;
            const int line = lined.bar_lines[b];
            const std::string where = " in bar " + std::to_string(b + 1) + " of " + voice.name;
            for (const auto& t : lined.bars[b]) {
                if (t.text == "-") {
                    if (!holding) return fail(line, "\"-\"" + where + " holds no note");
                    voice.notes.back().length += t.length;
                } else if (t.text == "r") {
                    // A rest ends the hold, so "C4 r -" is refused rather than stretching C4
                    // across the rest.
                    holding = false;
                } else {
                    // A note right at the start of a bar is accented. The exact comparison works
                    // because at keeps the value copied to bar_start until a token's length is
                    // added.
                    Note note{at, t.length, 0, at == bar_start ? 1.0 : 0.85};
                    if (is_drum(voice.instrument)) {
                        if (t.text != "x" && t.text != "X")
                            return fail(line, "\"" + t.text + "\"" + where + " is not x, X or r");
                        note.velocity = t.text == "X" ? 1.0 : 0.6;
                    } else {
                        note.pitch = note_number(t.text);
                        if (note.pitch < 0)
                            return fail(line, "\"" + t.text + "\"" + where + " is not a note");
                    }
                    voice.notes.push_back(note);
                    holding = true;
                }
                at += t.length;
            }
        }
        return true;
    }

    // Lays the pattern over each chord in turn, from its first step every time. With a step of
    // 1.5, a chord of 4 beats gets steps of 1.5, 1.5 and 1 beats, the last one cut to end with the
    // chord.
    bool play_pattern(const PatternVoice& p, int last_line) {
        // Counted before a note is made: a step of 1e-7 beats would make billions.
        double steps = 0;
        for (const auto& c : chords_) steps += std::ceil(c.length / p.step);
        // The extra count alone exceeds the limit, so this call fails whatever the tune holds and
        // sets the usual message.
        if (steps > double(kMaxNotes)) return within_notes(last_line, kMaxNotes + 1);
        Voice& voice = tune_.voices[p.voice];
        for (const auto& c : chords_) {
            // Indices, not pointers, because adding notes can move the vector's storage. The list
            // is local to one chord, so a hold can't reach into the chord before.
            std::vector<size_t> last;  // notes struck by the previous step, for holds
            const double end = c.start + c.length;
            // The 1e-9 keeps rounding from adding a sliver of a step at the chord's end.
            for (size_t i = 0; c.start + i * p.step < end - 1e-9; ++i) {
                const double at = c.start + i * p.step;
                const double len = std::min(p.step, end - at);
                const Step& s = p.steps[i % p.steps.size()];
                if (s.kind == Step::Hold) {
                    for (size_t n : last) voice.notes[n].length += len;
                    continue;
                }
                // Cleared before the rest check, so a hold after a rest lengthens nothing; unlike
                // in written bars, that is no error.
                last.clear();
                if (s.kind == Step::Rest) continue;
                std::vector<int> tones = s.tones;
                if (tones.empty())
                    for (size_t t = 0; t < c.intervals.size(); ++t) tones.push_back(int(t));
                const int base = 12 * (p.octave + 1) + c.root;
                const int count = int(c.intervals.size());
                double bar_pos = std::fmod(at, tune_.beats_per_bar);
                for (int t : tones) {
                    // Tones past the chord's last climb an octave. On a C major triad in octave 4,
                    // base is 60 and tone 4 takes intervals[1], which is 4, plus one octave: 60 +
                    // 4 + 12 = 76.
                    int pitch = base + c.intervals[t % count] + 12 * (t / count);
                    last.push_back(voice.notes.size());
                    voice.notes.push_back({at, len, pitch, bar_pos < 1e-9 ? 1.0 : 0.85});
                }
                if (!within_notes(last_line)) return false;  // steps of many chord tones each
            }
        }
        return true;
    }

    Tune& tune_;
    ParseError& error_;
    LinedBars chord_bars_;
    std::vector<LinedBars> written_;  // per voice, in voice order
    std::vector<PatternVoice> patterns_;
    std::vector<Chord> chords_;
};

}  // namespace

// C4 is 60 and A4 is 69; -1 means no note, as for a name without an octave or with one outside 0
// to 8.
int note_number(std::string_view name) {
    size_t used = 0;
    int pc = pitch_class(name, used);
    if (pc < 0 || used >= name.size()) return -1;
    // Read before the second pitch_class call below, which overwrites used.
    auto octave = number(name.substr(used));
    if (!octave || *octave != std::floor(*octave) || *octave < 0 || *octave > 8) return -1;
    // B#/Cb wrap across the octave line the way a reader expects: Cb4 is B3.
    int natural = pitch_class(name.substr(0, 1), used);
    // pc has already wrapped, so the shift may be off by 12. For Cb4 it is 11 - 0 = 11, brought to
    // -1, which gives 60 + 0 - 1 = 59; for B#4 it is 0 - 11 = -11, brought to 1, which gives 60 +
    // 11 + 1 = 72.
    int shift = pc - natural;
    if (shift > 6) shift -= 12;
    if (shift < -6) shift += 12;
    return 12 * (int(*octave) + 1) + natural + shift;
}

// Starts from a fresh tune, so nothing of an earlier parse remains. error is written only on
// failure.
bool parse_tune(std::string_view text, Tune& tune, ParseError& error) {
    tune = Tune{};
    return Parser(tune, error).run(text);
}

}  // namespace music

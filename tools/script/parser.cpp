/*
 * Turns one line of script text into a Command by way of a table whose rows pair a command word
 * with its op, usage text and argument parser. parse_line splits the text into words, finds the
 * row for the first and hands the rest to that row's parser, which fills the Command or returns an
 * error text. An empty string means success throughout. A wrong argument count travels back as
 * kWrongCount, which parse_line swaps for a message built from the row's usage. Nothing is kept
 * between lines.
 */
#include "tools/script/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace script {

namespace {

using Words = std::vector<std::string>;

// Returned by an argument parser whose argument count is wrong; never a real message, since
// words cannot hold a "#".
const std::string kWrongCount = "#count";

// Each parser fills the command from the words after the command word, or returns what is wrong.
using ArgParser = std::string (*)(const Words& args, Command& cmd);

// One row of the command table. The usage text only feeds the wrong-count message; what is
// accepted is decided by the parser alone, so the two have to be changed together.
struct Syntax {
    const char* name;
    Op op;
    const char* usage;  // the arguments, as the manual writes them
    ArgParser parse;
};

// The space before the usage is left out when there is none, giving 'settle' but 'click X Y'.
std::string count_error(const char* name, const char* usage) {
    return std::string("wrong number of arguments: usage is '") + name + (*usage ? " " : "") +
           usage + "'";
}

std::string no_args(const Words& args, Command&) {
    return args.empty() ? "" : kWrongCount;
}

std::string one_word(const Words& args, Command& cmd) {
    if (args.size() != 1) return kWrongCount;
    cmd.word = args[0];
    return "";
}

std::string optional_path(const Words& args, Command& cmd) {
    if (args.size() > 1) return kWrongCount;
    if (!args.empty()) cmd.word = args[0];
    return "";
}

// Appends in order and stops at the first bad word, so on success numbers[i] belongs to args[i].
// unit_numbers relies on that to quote the offending word.
std::string numbers_into(const Words& args, Command& cmd) {
    for (const auto& a : args) {
        auto n = parse_number(a);
        if (!n) return "bad number '" + a + "'";
        cmd.numbers.push_back(*n);
    }
    return "";
}

std::string two_numbers(const Words& args, Command& cmd) {
    return args.size() == 2 ? numbers_into(args, cmd) : kWrongCount;
}

// The range is half open: 0 and 0.999 pass, 1 is refused.
std::string unit_numbers(const Words& args, Command& cmd) {
    if (args.empty()) return kWrongCount;
    if (auto e = numbers_into(args, cmd); !e.empty()) return e;
    for (size_t i = 0; i < args.size(); ++i) {
        if (cmd.numbers[i] < 0 || cmd.numbers[i] >= 1)
            return "bad number '" + args[i] + "': uniform values lie in [0, 1)";
    }
    return "";
}

// Shared by permission and answer; only permission may take "unknown", and the error text lists
// just the words allowed.
std::string status_word(const Words& args, Command& cmd, bool unknown_allowed) {
    if (args.size() != 1) return kWrongCount;
    const std::string& w = args[0];
    if (w == "granted" || w == "denied" || (unknown_allowed && w == "unknown")) {
        cmd.word = w;
        return "";
    }
    return std::string("bad status '") + w + "': expected granted, denied" +
           (unknown_allowed ? " or unknown" : "");
}
std::string permission_word(const Words& args, Command& cmd) {
    return status_word(args, cmd, true);
}
std::string answer_word(const Words& args, Command& cmd) {
    return status_word(args, cmd, false);
}

// The value is a plain int so that one lookup serves both tables; parse_what casts it back to the
// enum of the table it searched.
struct Named {
    const char* word;
    int value;
};
constexpr Named kQuantities[] = {
    {"cl", int(Quantity::Cl)},
    {"screen", int(Quantity::Screen)},
    {"volume", int(Quantity::Volume)},
    {"music", int(Quantity::Music)},
    {"saves", int(Quantity::Saves)},
    {"permission-requests", int(Quantity::PermissionRequests)},
    {"pending-loads", int(Quantity::PendingLoads)},
    {"calls", int(Quantity::Calls)},
};
constexpr Named kProperties[] = {
    {"visible", int(Property::Visible)},
    {"frame", int(Property::Frame)},
    {"tint", int(Property::Tint)},
    {"x", int(Property::X)},
    {"y", int(Property::Y)},
    {"scale", int(Property::Scale)},
};

template <size_t N>
std::optional<int> lookup(const Named (&table)[N], const std::string& word) {
    for (const auto& n : table) {
        if (word == n.word) return n.value;
    }
    return std::nullopt;
}

// WHAT: one word naming a value, or PATH and a property.
std::string parse_what(Words::const_iterator begin, Words::const_iterator end, What& what) {
    const auto n = end - begin;
    if (n == 1) {
        auto q = lookup(kQuantities, *begin);
        if (!q) return "unknown value '" + *begin + "'";
        what.quantity = Quantity(*q);
        return "";
    }
    // "body/tops visible" ends up here. The property is checked now, but the path is stored as
    // written.
    if (n == 2) {
        auto p = lookup(kProperties, begin[1]);
        if (!p) return "unknown node property '" + begin[1] + "'";
        what.quantity = Quantity::Node;
        what.path = begin[0];
        what.property = Property(*p);
        return "";
    }
    return kWrongCount;
}

std::string show_what(const Words& args, Command& cmd) {
    return parse_what(args.begin(), args.end(), cmd.what);
}

// Splits at the first "=" that stands as a word of its own, so "cl=1" has none and is a wrong
// count. Later "=" words belong to the value. The value may be empty, which matches only an actual
// text without words.
std::string expect_what(const Words& args, Command& cmd) {
    auto eq = std::find(args.begin(), args.end(), std::string("="));
    if (eq == args.end()) return kWrongCount;
    if (auto e = parse_what(args.begin(), eq, cmd.what); !e.empty()) return e;
    cmd.expected.assign(eq + 1, args.end());
    return "";
}

// Each op listed here also needs a row in Runner::kDispatch, or its command would parse and then
// do nothing.
constexpr Syntax kSyntax[] = {
    {"settle", Op::Settle, "", no_args},
    {"tap", Op::Tap, "PATH", one_word},
    {"click", Op::Click, "X Y", two_numbers},
    {"activate", Op::Activate, "", no_args},
    {"deactivate", Op::Deactivate, "", no_args},
    {"permission", Op::Permission, "granted|denied|unknown", permission_word},
    {"answer", Op::Answer, "granted|denied", answer_word},
    {"uniform", Op::Uniform, "U ...", unit_numbers},
    {"draw", Op::Draw, "", no_args},
    {"render", Op::Render, "FILE", one_word},
    {"show", Op::Show, "WHAT", show_what},
    {"expect", Op::Expect, "WHAT = VALUE", expect_what},
    {"dump", Op::Dump, "[PATH]", optional_path},
    {"locate", Op::Locate, "PATH", one_word},
    {"forget", Op::Forget, "", no_args},
};

}  // namespace

// The comment is cut before splitting, so "tap a#b" yields "tap" and "a". Counting '\r' as a space
// keeps CRLF scripts from gluing it to the last word.
std::vector<std::string> split_words(std::string_view text) {
    text = text.substr(0, text.find('#'));
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        auto is_space = [&](size_t k) {
            return text[k] == ' ' || text[k] == '\t' || text[k] == '\r';
        };
        while (i < text.size() && is_space(i)) ++i;
        size_t start = i;
        while (i < text.size() && !is_space(i)) ++i;
        // After trailing spaces start equals the end of the text, and no empty word is added.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::optional<double> parse_number(std::string_view token) {
    double value = 0;
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value);
    // "3x" stops short of the end and is refused, as is an empty token. from_chars also reads
    // "inf" and "nan", hence the finite check.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A blank line returns with neither command nor error, which still counts as ok(). For "click 3",
// two_numbers returns kWrongCount and the error becomes "wrong number of arguments: usage is
// 'click X Y'".
ParsedLine parse_line(std::string_view text, int line) {
    ParsedLine out;
    Words words = split_words(text);
    if (words.empty()) return out;
    for (const auto& s : kSyntax) {
        if (words[0] != s.name) continue;
        Command cmd;
        cmd.line = line;
        cmd.op = s.op;
        std::string error = s.parse(Words(words.begin() + 1, words.end()), cmd);
        if (error == kWrongCount) error = count_error(s.name, s.usage);
        if (error.empty()) {
            // Set only on success, so a Command half filled by a failing parser is dropped.
            out.command = std::move(cmd);
        } else {
            out.error = std::move(error);
        }
        return out;
    }
    out.error = "unknown command '" + words[0] + "'";
    return out;
}

}  // namespace script

#pragma once
// Reading a script: one line becomes one Command, checked for its command word, its argument
// count, its numbers and its value names. Nothing here knows the game; whether a path names a
// node is found out when the command runs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace script {

enum class Op {
    Settle,
    Tap,
    Click,
    Activate,
    Deactivate,
    Permission,
    Answer,
    Uniform,
    Draw,
    Render,
    Show,
    Expect,
    Dump,
    Locate,
    Forget,
};

// What `show` and `expect` read.
enum class Quantity {
    Node,  // a property of the node at `What::path`
    Cl,
    Screen,
    Volume,
    Music,
    Saves,
    PermissionRequests,
    PendingLoads,
    Calls,
};
enum class Property { Visible, Frame, Tint, X, Y, Scale };

struct What {
    Quantity quantity = Quantity::Screen;
    std::string path;  // Quantity::Node only
    Property property = Property::Visible;
};

struct Command {
    int line = 0;
    Op op = Op::Settle;
    std::string word;             // tap/dump/locate PATH, render FILE, permission/answer status
    std::vector<double> numbers;  // click X Y, uniform U ...
    What what;                    // show, expect
    std::vector<std::string> expected;  // expect's VALUE, token by token
};

struct ParsedLine {
    std::optional<Command> command;  // empty for blank lines and comments
    std::string error;               // what is wrong, without the line number; empty when fine
    bool ok() const { return error.empty(); }
};

ParsedLine parse_line(std::string_view text, int line);

// A finite number in any form that reads fully as one ("3", "-0.5", ".25", "1e3").
std::optional<double> parse_number(std::string_view token);

// Words separated by any run of spaces or tabs, with everything from `#` on left out.
std::vector<std::string> split_words(std::string_view text);

}  // namespace script

/*
 * Runs a script of commands against a game: each line is parsed, matched to a handler in a table
 * and carried out, with answers going to one stream and problems to another under their line
 * number. The command-line entry point reads the options, starts the runner and then feeds it the
 * script; the start has to come first, since it creates the game that the handlers use. Handlers
 * report failure by throwing, which is turned into a status, and the first status other than kOk
 * ends the run. Failed saves and package loads arrive through callbacks instead, so they are only
 * reported.
 */
#include "tools/script/runner.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "dressup/screen.h"
#include "platform/headless/number_format.h"
#include "platform/printable.h"
#include "platform/render/png.h"
#include "tools/script/game.h"

namespace script {

namespace {

using platform::format_number;
using Error = Game::Error;

// Kept apart from Error so that run_line can tell a wrong value (kExpectFailed) from a command
// that could not be carried out (kBadInput).
struct ExpectFailure {
    std::string expected, actual;
};

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The separator matters to the callers: with spaces, split_words gives `expect` three tokens to
// compare; with commas, a tint stays one field of a dump line.
std::string triple(const platform::ColourOffsets& c, char sep) {
    return std::to_string(c.red) + sep + std::to_string(c.green) + sep + std::to_string(c.blue);
}

// `path` serves only the error text. Asking for the frame of a node that is not a clip fails the
// line, whereas dump_line just leaves that field out.
std::string property_of(const platform::Node& n, Property p, const std::string& path) {
    switch (p) {
        case Property::Visible:
            return n.visible() ? "true" : "false";
        case Property::Frame:
            if (!n.is_clip()) throw Error{path + " is not a clip"};
            return std::to_string(n.frame());
        case Property::Tint:
            return triple(n.tint(), ' ');
        case Property::X:
            return format_number(n.x());
        case Property::Y:
            return format_number(n.y());
        case Property::Scale:
            return format_number(n.scale_x()) + ' ' + format_number(n.scale_y());
    }
    return "";
}

std::string dump_line(const std::string& path, const platform::Node& n) {
    std::string line = path + " visible=" + (n.visible() ? "true" : "false");
    if (n.is_clip()) line += " frame=" + std::to_string(n.frame());
    line += " tint=" + triple(n.tint(), ',') + " x=" + format_number(n.x()) +
            " y=" + format_number(n.y()) + " scale=" + format_number(n.scale_x()) + ',' +
            format_number(n.scale_y());
    return line;
}

// Any word other than the two tested becomes Unknown, so a misspelt status has to be caught before
// this, when the line is parsed.
platform::Permission permission_named(const std::string& w) {
    if (w == "granted") return platform::Permission::Granted;
    if (w == "denied") return platform::Permission::Denied;
    return platform::Permission::Unknown;
}

}  // namespace

// Compares token by token, and as numbers only where both tokens read as numbers. So "1.0 0"
// matches "1 0", and 0.3333333 matches 0.33333333, being less than 1e-6 apart, while "none" must
// match letter for letter. A different count of tokens fails before any is compared.
bool values_match(const std::vector<std::string>& expected, const std::string& actual) {
    std::vector<std::string> got = split_words(actual);
    if (got.size() != expected.size()) return false;
    for (size_t i = 0; i < got.size(); ++i) {
        auto a = parse_number(expected[i]), b = parse_number(got[i]);
        bool same = a && b ? std::fabs(*a - *b) <= 1e-6 : expected[i] == got[i];
        if (!same) return false;
    }
    return true;
}

// Every Op needs exactly one row. run_line does not notice a missing one, so that command would do
// nothing and still count as done, and a second row for the same Op would run after the first.
const Runner::Dispatch Runner::kDispatch[] = {
    {Op::Settle, &Runner::settle},
    {Op::Tap, &Runner::tap},
    {Op::Click, &Runner::click},
    {Op::Activate, &Runner::activate},
    {Op::Deactivate, &Runner::deactivate},
    {Op::Permission, &Runner::permission},
    {Op::Answer, &Runner::answer},
    {Op::Uniform, &Runner::uniform},
    {Op::Draw, &Runner::draw},
    {Op::Render, &Runner::render},
    {Op::Show, &Runner::show},
    {Op::Expect, &Runner::expect},
    {Op::Dump, &Runner::dump},
    {Op::Locate, &Runner::locate},
    {Op::Forget, &Runner::forget},
};

Runner::Runner(Options options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err) {}

Runner::~Runner() = default;

void Runner::report(const std::string& what) {
    report_shown(platform::printable(what, platform::kShownBytes));
}

// Takes text that has already been through printable and cut to length; raw text goes through
// report instead.
void Runner::report_shown(const std::string& shown) {
    err_ << "line " << line_ << ": " << shown << '\n';
}

// Creates the game, so it must succeed before any line is run. Both callbacks capture `this` and
// read line_ when they fire, so the runner must outlive the game and not move. The load handler
// can be attached only after the game's own start, which constructs the menu.
std::string Runner::start() {
    // A failed save is reported against the line whose command made it; the script goes on.
    game_ =
        std::make_unique<Game>(options_, [this](const std::string& problem) { report(problem); });
    std::string problem = game_->start();
    if (!problem.empty()) return problem;
    game_->menu->loader().on_failure([this](const std::string& package, const std::string& why) {
        report("package " + package + " did not load: " + why);
    });
    return "";
}

int Runner::run(std::istream& script) {
    std::string text;
    while (std::getline(script, text)) {
        // Counted before parsing, blank lines and comments included, so that reported numbers
        // agree with a text editor's.
        ++line_;
        if (int status = run_line(text); status != kOk) return status;
    }
    // getline ends the loop both at the end of the script and on a read error; only the latter
    // sets bad(), and a script cut short must not pass as a success.
    if (script.bad()) {
        report("the script could not be read to its end");
        return kBadInput;
    }
    return kOk;
}

int Runner::run_line(const std::string& text) {
    ParsedLine parsed = parse_line(text, line_);
    if (!parsed.ok()) {
        report(parsed.error);
        return kBadInput;
    }
    if (!parsed.command) return kOk;
    try {
        for (const auto& d : kDispatch) {
            // The handler's exceptions leave the loop at once, so nothing after a failed command
            // in this function's normal path runs.
            if (d.op == parsed.command->op) (this->*d.handler)(*parsed.command);
        }
    } catch (const Error& e) {
        report(e.message);
        return kBadInput;
    } catch (const ExpectFailure& f) {
        // Each side cut on its own, so that a long expectation still shows what came instead.
        report_shown("expected " + platform::printable(f.expected, platform::kShownBytes) +
                     ", got " + platform::printable(f.actual, platform::kShownBytes));
        return kExpectFailed;
    } catch (const std::exception& e) {
        // Out of memory, say: the line fails like any bad line, its text shown like the others.
        report(e.what());
        return kBadInput;
    }
    out_.flush();  // a person typing commands sees each answer at once
    return kOk;
}

void Runner::settle(const Command&) {
    game_->settle();
}

void Runner::tap(const Command& c) {
    platform::deliver_tap(game_->node(c.word));
}

void Runner::click(const Command& c) {
    // Indexing without a check relies on the parser having verified the argument count.
    game_->renderer->click(c.numbers[0], c.numbers[1]);
}

void Runner::activate(const Command&) {
    game_->lifecycle.activate();
}

void Runner::deactivate(const Command&) {
    game_->lifecycle.deactivate();
}

void Runner::permission(const Command& c) {
    game_->files.set_status(permission_named(c.word));
}

void Runner::answer(const Command& c) {
    game_->files.answer(permission_named(c.word));
}

void Runner::uniform(const Command& c) {
    for (double u : c.numbers) game_->random.queue(u);
}

void Runner::draw(const Command&) {
    platform::Stage& stage = *game_->stage;
    if (!stage.dirty()) return;  // the desktop redraws only when something changed
    const int w = int(std::ceil(stage.width())), h = int(std::ceil(stage.height()));
    // The frame is kept from one draw to the next because redraw changes only part of it; a new
    // bitmap is made only when the stage's size in whole pixels differs.
    if (game_->frame.width != w || game_->frame.height != h) game_->frame = platform::Bitmap(w, h);
    // Only the changed region is drawn again, from the renderer's cached rasters.
    game_->renderer->redraw(game_->frame, 1.0, platform::kOpaqueWhite);
    stage.mark_drawn();
}

void Runner::render(const Command& c) {
    std::filesystem::path file = c.word;
    // A relative FILE stays under --out; an absolute one is where the script's author put it.
    if (file.is_relative()) {
        // Compared part by part, so "a..b.png" passes, but a ".." anywhere in the path is refused,
        // even in "shots/../a.png".
        for (const auto& part : file) {
            if (part == "..") throw Error{"cannot write " + c.word + ": '..' would leave --out"};
        }
        file = options_.out / file;
    }
    const platform::Stage& stage = *game_->stage;
    // A picture of its own, composed in full: rendering neither needs an earlier `draw` nor alters
    // the frame that `draw` keeps. Sizes round up, so a stage 100.5 units wide gets 101 pixels.
    platform::Bitmap picture(int(std::ceil(stage.width())), int(std::ceil(stage.height())));
    game_->renderer->compose(picture, 1.0, platform::kOpaqueWhite);
    // The writer's line, "cannot write FILE: why"; a folder, FIFO, device or link there is refused.
    std::string why;
    if (!platform::write_png(picture, file.string(), &why)) throw Error{why};
}

namespace {

// Shared by `show` and `expect`, so the text that one prints can be used as the expected value of
// the other.
std::string value_of(Game& g, const What& what) {
    switch (what.quantity) {
        case Quantity::Node:
            return property_of(g.node(what.path), what.property, what.path);
        case Quantity::Cl: {
            // The cast gives null both when there is no screen and when the screen is of another
            // type, so either case ends in the error below.
            auto* screen = dynamic_cast<const dressup::DressUpScreen*>(g.menu->loader().screen());
            if (!screen) throw Error{"no screen is loaded, so there is no cl"};
            return triple(screen->scratch_colour(), ' ');
        }
        case Quantity::Screen:
            return g.screen_root() ? g.menu->loader().info().name : "none";
        case Quantity::Volume:
            return format_number(g.sound.volume());
        case Quantity::Music:
            return g.sound.music().value_or("none");
        case Quantity::Saves:
            return std::to_string(g.files.saves());
        case Quantity::PermissionRequests:
            return std::to_string(g.files.permission_requests());
        case Quantity::PendingLoads:
            return std::to_string(g.kept->in_flight());
        case Quantity::Calls:
            return g.log.text();
    }
    return "";
}

}  // namespace

void Runner::show(const Command& c) {
    out_ << value_of(*game_, c.what) << '\n';
}

void Runner::expect(const Command& c) {
    std::string actual = value_of(*game_, c.what);
    if (!values_match(c.expected, actual)) throw ExpectFailure{join(c.expected), actual};
}

void Runner::dump(const Command& c) {
    Game& g = *game_;
    // Depth first in document order; the loader is shown but not entered, since the screen's
    // nodes are listed by their own paths.
    auto walk = [&](auto& self, const platform::Node& n, bool print) -> void {
        // Printed before the loader test, which is why the loader itself gets a line but its
        // children do not. Dumping the loader by its path therefore lists that one node.
        if (print) out_ << dump_line(g.path_of(n), n) << '\n';
        if (&n == &g.loader_node()) return;
        for (const platform::Node* child : n.named_children()) self(self, *child, true);
    };
    if (!c.word.empty()) {
        platform::Node& start = g.node(c.word);
        // A start node without a name gets no line of its own, but its named descendants are still
        // listed.
        walk(walk, start, start.is_named());
        return;
    }
    // Neither root is printed; the menu's nodes come first, then the loaded screen's, if there is
    // one.
    walk(walk, g.stage->root(), false);
    if (platform::Node* screen = g.screen_root()) walk(walk, *screen, false);
}

void Runner::locate(const Command& c) {
    auto point = game_->locate(game_->node(c.word));
    if (!point) throw Error{"no point of " + c.word + " reaches its handler by a click"};
    out_ << point->first << ' ' << point->second << '\n';
}

void Runner::forget(const Command&) {
    game_->log.clear();
}

int run_command_line(const std::vector<std::string>& args,
                     const std::filesystem::path& default_content, std::istream& in,
                     std::ostream& out, std::ostream& err) {
    // Problems with the command line are reported as line 0, before the script's first line.
    auto fail = [&](const std::string& why) {
        err << "line 0: " << platform::printable(why, platform::kShownBytes) << '\n';
        return kBadInput;
    };
    Options options;
    options.content = default_content;
    std::string script_file;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--android") {
            options.android = true;
        } else if (a == "--content" || a == "--out" || a == "--seed") {
            if (!has_value) return fail(a + " needs a value");
            // Takes the next argument whatever it looks like, so "--out --seed" names a folder
            // called "--seed". When an option is repeated, the last value wins.
            const std::string& v = args[++i];
            if (a == "--content") options.content = v;
            if (a == "--out") options.out = v;
            if (a == "--seed") {
                std::istringstream s(v);
                // The eof test refuses leftovers: for "12x" the extraction stops at the x with 12
                // read, short of the end.
                if (v.empty() || v[0] == '-' || !(s >> options.seed) || !s.eof())
                    return fail("bad seed '" + v + "'");
            }
        } else if (a.starts_with("--") || !script_file.empty()) {
            return fail("unexpected argument '" + a +
                        "'; usage: dollhouse-script [--content DIR]"
                        " [--out DIR] [--seed N] [--android] [SCRIPT]");
        } else {
            script_file = a;
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(options.content, ec))
        return fail("cannot read the content folder " + options.content.string());
    // The error code is not looked at, because the directory test that follows settles whether the
    // folder can be used, whether it was just made or already there.
    std::filesystem::create_directories(options.out, ec);
    if (!std::filesystem::is_directory(options.out, ec))
        return fail("cannot use the out folder " + options.out.string());

    std::ifstream file;
    if (!script_file.empty()) {
        // Opening a folder as a stream can succeed on some systems, so a folder is left unopened
        // and falls into the same error as a missing file.
        if (!std::filesystem::is_directory(script_file, ec)) file.open(script_file);
        if (!file.is_open()) return fail("cannot read the script " + script_file);
    }
    Runner runner(options, out, err);
    try {
        // Failures up to here belong to no script line and so go through `fail`; from run onwards
        // the runner reports them itself.
        if (std::string problem = runner.start(); !problem.empty()) return fail(problem);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return runner.run(script_file.empty() ? in : file);
}

}  // namespace script

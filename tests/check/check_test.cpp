// dollhouse-check run as a person runs it, on small packages written from the game's node lists
// and then broken in one way each.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dressup/scene_contract.h"

namespace {

namespace fs = std::filesystem;

// A package's labelled nodes as a tree, to be broken and then written out as SVG.
struct Element {
    std::string name;
    // Kept apart from `frames` so a test can switch it off alone: `write` then leaves out both
    // data-clip and the frame groups, even though `frames` still holds its numbers.
    bool clip = false;
    std::vector<int> frames;
    // Shared pointers, so copying an Element copies its name and frames but shares its children;
    // breaking a child through the copy also changes the original's.
    std::vector<std::shared_ptr<Element>> children;

    // Walks down one name per step, so "body/tops" looks for `body` here and then for `tops`
    // inside it. At each step the first child of that name wins. A step without a match makes `at`
    // null, which ends the loop and is returned; an empty path has no steps and returns this
    // element itself.
    Element* find(const std::string& path) {
        Element* at = this;
        std::istringstream steps(path);
        for (std::string step; at && std::getline(steps, step, '/');) {
            auto it = std::find_if(at->children.begin(), at->children.end(),
                                   [&](const auto& c) { return c->name == step; });
            at = it == at->children.end() ? nullptr : it->get();
        }
        return at;
    }
    // Takes a direct child's name, not a path, and drops its whole subtree with it. Every child of
    // that name goes; a name that is not there changes nothing.
    void remove(const std::string& name) {
        std::erase_if(children, [&](const auto& c) { return c->name == name; });
    }
};

// Needs the contract to list each parent before its children: `find` returns null for a parent not
// yet added, and that pointer is used unchecked. Siblings keep the contract's order.
Element tree_of(const std::vector<dressup::ContractNode>& contract) {
    Element root;
    for (const auto& node : contract) {
        // The last slash parts parent from name: "body/tops/dress_3" gives the parent "body/tops"
        // and the name "dress_3". A path without a slash hangs directly under the root.
        const auto slash = node.path.rfind('/');
        Element* parent =
            slash == std::string::npos ? &root : root.find(node.path.substr(0, slash));
        auto e = std::make_shared<Element>();
        e->name = node.path.substr(slash == std::string::npos ? 0 : slash + 1);
        e->clip = !node.frames.empty();
        e->frames = node.frames;
        parent->children.push_back(e);
    }
    return root;
}

// A clip gets one group per frame and a childless plain node one rectangle; a plain node with
// children gets just those. Names go into the attribute unescaped, so they must hold no quotes or
// markup.
void write(std::ostream& out, const Element& e) {
    out << "<g inkscape:label=\"" << e.name << "\"" << (e.clip ? " data-clip=\"\"" : "") << ">";
    if (e.clip) {
        for (int f : e.frames)
            out << "<g data-frame=\"" << f << "\"><rect width=\"2\" height=\"2\"/></g>";
    } else if (e.children.empty()) {
        out << "<rect width=\"2\" height=\"2\"/>";
    }
    for (const auto& c : e.children) write(out, *c);
    out << "</g>\n";
}

// The text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // Text without `from` comes back unchanged, so a case whose pattern no longer matches what
    // `write` prints would check an unbroken package and fail on its exit code.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// `root_attributes` is pasted straight after the height, so it must bring its own leading space,
// as in " data-profile=\"9\"". The root Element stands for the svg element itself: its children
// are written, its name is not.
std::string svg(const Element& root, const std::string& root_attributes) {
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\"\n"
           "     xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n"
           "     width=\"900\" height=\"600\""
        << root_attributes << ">\n";
    for (const auto& c : root.children) write(out, *c);
    out << "</svg>\n";
    return out.str();
}

// A sound package of that profile, or the menu (profile 0), after `breakage` has run on it.
std::string package(int profile, const std::function<void(Element&)>& breakage = {}) {
    // A null profile selects the menu's contract and also leaves data-profile off the root.
    const auto* p = dressup::profile_by_number(profile);
    Element root = tree_of(p ? dressup::scene_contract(*p) : dressup::menu_contract());
    // An empty std::function throws when called, hence the test. The breakage must run before the
    // tree becomes text.
    if (breakage) breakage(root);
    return svg(root, p ? " data-profile=\"" + std::to_string(profile) + "\"" : "");
}

// A profile-1 doll's nodes, for packages whose root attributes are the point.
Element doll_tree() {
    return tree_of(dressup::scene_contract(dressup::kProfiles[0]));
}

// A path as the checker shows it: the control bytes these tests put in names as \xNN.
std::string escaped(const std::string& path) {
    // Handles just ESC and BEL; a test that puts another control byte in a path needs a branch for
    // it here.
    std::string out;
    for (const char c : path) {
        if (c == '\x1b')
            out += "\\x1b";
        else if (c == '\x07')
            out += "\\x07";
        else
            out += c;
    }
    return out;
}

struct Result {
    // Stays apart from the codes the tests expect, 0, 1 and 2, so a run that did not exit normally
    // cannot pass for one of them.
    int exit = -1;
    std::string out, err;
};

class Checker : public testing::Test {
  protected:
    void SetUp() override {
        // Named by test and process, so parallel runs never share a folder.
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::path(testing::TempDir()) / ("check_" + test + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    // Writes a file into the test's folder and returns its path.
    std::string file(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a checker reads it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }

    // Runs the tool through the shell. The double quotes keep spaces and semicolons inside one
    // argument, but arguments must hold no double quote, dollar sign, backtick or backslash, which
    // the shell still interprets there. Each run overwrites out.txt and err.txt.
    Result check(const std::vector<std::string>& args) {
        std::string command = std::string("\"") + DOLLHOUSE_CHECK_TOOL + "\"";
        for (const auto& a : args) command += " \"" + a + "\"";
        command +=
            " > \"" + (dir_ / "out.txt").string() + "\" 2> \"" + (dir_ / "err.txt").string() + "\"";
        const int status = std::system(command.c_str());
        Result run;
        // std::system returns a wait status rather than the exit code: on Linux an exit of 1
        // arrives as 256, so it has to be unpacked.
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = read(dir_ / "out.txt");
        run.err = read(dir_ / "err.txt");
        return run;
    }

    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(Checker, SoundPackagesOfEveryProfileAndTheMenuPassSilently) {
    // All six packages go to one run, so a single false report on any of them fails the test.
    std::vector<std::string> files = {file("menu.svg", package(0))};
    for (int p = 1; p <= 5; ++p)
        files.push_back(file("doll" + std::to_string(p) + ".svg", package(p)));
    const Result run = check(files);
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST_F(Checker, EachBrokenPackageGetsItsOwnLine) {
    struct Case {
        std::string what;
        std::string file_name;
        std::string text;
        std::string line;  // after "FILE: "
    };
    const Case cases[] = {
        {"a node missing", "doll1.svg",
         package(1, [](Element& r) { r.find("body/tops")->remove("dress_3"); }),
         "body/tops/dress_3: missing"},
        {"a whole branch missing", "doll2.svg", package(2, [](Element& r) { r.remove("btns"); }),
         "btns: missing"},
        {"a clip missing a frame", "doll5.svg",
         package(5, [](Element& r) { r.find("body/shoesa")->frames = {1, 2, 3, 4, 5, 6}; }),
         "body/shoesa: missing frame 100"},
        {"not a clip", "doll3.svg",
         package(3, [](Element& r) { r.find("body/lips")->clip = false; }),
         "body/lips: not a clip"},
        {"a duplicated name", "doll4.svg",
         package(4,
                 [](Element& r) {
                     // A new Element with the same name beside the first, so `brder` holds two
                     // children called `c_7`.
                     Element* brder = r.find("brder");
                     brder->children.push_back(std::make_shared<Element>(*r.find("brder/c_7")));
                 }),
         "brder/c_7: name used twice"},
        {"a profile's own nodes", "doll6.svg",
         // A SwappedHair doll needs the swapped hair, whatever else its art holds.
         package(3, [](Element& r) { r.find("body")->remove("hair"); }), "body/hair: missing"},
        {"no profile", "doll7.svg", svg(doll_tree(), ""),
         "unknown profile: the root has no data-profile"},
        {"an unknown profile", "doll8.svg", svg(doll_tree(), " data-profile=\"9\""),
         "data-profile must be a whole number from 1 to 5, got \"9\""},
        {"malformed SVG", "doll9.svg", "<svg width=\"9\" height=\"9\">\n<g>\n</svg>\n",
         "malformed SVG: line 3"},
        {"a menu button missing", "menu.svg", package(0, [](Element& r) { r.remove("doll7"); }),
         "doll7: missing"},
        {"a bad starting tint", "doll10.svg",
         replaced(package(5), "<g inkscape:label=\"pant_1\">",
                  "<g inkscape:label=\"pant_1\" data-tint=\"0 0 999\">"),
         "body/pant_1: data-tint must be three whole offsets from -255 to 255, got \"0 0 999\""},
        // Outside text reaches no terminal raw: control bytes show as \xNN.
        {"escapes in the file name", "doll1\x1b[2J\x1b]0;owned\x07.svg",
         package(1, [](Element& r) { r.remove("btns"); }), "btns: missing"},
        {"escapes in what the package says", "doll11.svg",
         svg(doll_tree(), " data-profile=\"\x1b[2J\""),
         "data-profile must be a whole number from 1 to 5, got \"\\x1b[2J\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file(c.file_name, c.text);
        const Result run = check({path});
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out.rfind(escaped(path) + ": " + c.line, 0), 0u) << run.out;
        // One break must give one line: with the whole `btns` branch gone, the buttons inside it
        // are not reported as well.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(Checker, ReportsEveryProblemOfEveryFileAndOnlyThose) {
    const std::string sound = file("doll1.svg", package(1));
    const std::string broken = file("doll5.svg", package(5, [](Element& r) {
                                        r.find("body")->remove("accs_2");
                                        r.find("body/lips")->frames = {1, 2, 4, 5};
                                    }));
    const Result run = check({sound, broken});
    EXPECT_EQ(run.exit, 1);
    // Compared whole, so the sound file must add nothing. The order is fixed too: `lips` comes
    // before `accs_2`, although the breakage touched `accs_2` first.
    EXPECT_EQ(run.out,
              broken + ": body/lips: missing frame 3\n" + broken + ": body/accs_2: missing\n");
}

TEST_F(Checker, UsageErrorsAndUnreadableFilesExitTwo) {
    // Paired below with a bad option and with an absent file, to show that a good package beside
    // them does not turn the exit code into 0.
    const std::string sound = file("doll1.svg", package(1));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{}, "usage: dollhouse-check PACKAGE..."},
        {{"--verbose", sound}, "unknown option --verbose"},
        {{sound, (dir_ / "absent.svg").string()}, "absent.svg: cannot read"},
        {{dir_.string()}, ": cannot read"},
        {{(dir_ / "gone\x1b[2J.svg").string()}, "/gone\\x1b[2J.svg: cannot read"},
        {{"--\x1b]0;owned\x07"}, "unknown option --\\x1b]0;owned\\x07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result run = check(c.args);
        EXPECT_EQ(run.exit, 2);
        // A substring is enough, as the full message may contain the test's folder, whose name
        // changes with the process.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "an escape reached the terminal";
        // Nothing may reach stdout here, not even for the sound package named in the same run.
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace

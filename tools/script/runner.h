#pragma once
// The script driver's executor: it starts the real game on the headless platform and runs parsed
// commands against it. Output of `show`, `dump` and `locate` goes to `out`; problems go to `err`
// as "line N: what is wrong".

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/services.h"
#include "tools/script/parser.h"

namespace script {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kExpectFailed = 1;
constexpr int kBadInput = 2;

struct Options {
    std::filesystem::path content;
    std::filesystem::path out = ".";
    uint64_t seed = platform::ScriptedRandom::kDefaultSeed;
    bool android = false;
};

struct Game;

class Runner {
  public:
    Runner(Options options, std::ostream& out, std::ostream& err);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Reads the menu and starts the game. Returns what is wrong, or empty on success.
    std::string start();
    // Reads and runs commands until the script ends or one fails; returns the exit status.
    int run(std::istream& script);

  private:
    // One error line, "line N: what", with control bytes of the input shown as \xNN and a long
    // text cut to a few hundred bytes.
    void report(const std::string& what);
    // The same for a text already made printable.
    void report_shown(const std::string& shown);
    using Handler = void (Runner::*)(const Command&);
    struct Dispatch {
        Op op;
        Handler handler;
    };
    static const Dispatch kDispatch[];

    int run_line(const std::string& text);

    // One per command word.
    void settle(const Command&);
    void tap(const Command&);
    void click(const Command&);
    void activate(const Command&);
    void deactivate(const Command&);
    void permission(const Command&);
    void answer(const Command&);
    void uniform(const Command&);
    void draw(const Command&);
    void render(const Command&);
    void show(const Command&);
    void expect(const Command&);
    void dump(const Command&);
    void locate(const Command&);
    void forget(const Command&);

    Options options_;
    std::ostream& out_;
    std::ostream& err_;
    int line_ = 0;
    std::unique_ptr<Game> game_;
};

// The whole program: options, script, exit status. `default_content` is used without --content.
int run_command_line(const std::vector<std::string>& args,
                     const std::filesystem::path& default_content, std::istream& in,
                     std::ostream& out, std::ostream& err);

// True when every expected token matches the actual one: numbers within 1e-6, words exactly.
bool values_match(const std::vector<std::string>& expected, const std::string& actual);

}  // namespace script

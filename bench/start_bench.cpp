// The start as the window sees it: exec, the menu read, doll 10 loaded, and its
// first full frame drawn as soon as the screen arrives (the art it does not draw yet goes on in
// the background, as on the desktop). Prints one line when that frame is drawn and leaves at
// once; bench/run times exec to that line. The script driver's own start (settle, draw) also
// waits for the background work.
#include <cstdio>
#include <cstdlib>

#include "bench/game_fixture.h"

int main() {
    bench::DiscardingSaver saver;
    script::Game game(script::Options{DOLLHOUSE_BUILT_CONTENT}, {});
    game.saver = &saver;
    if (const std::string problem = game.start(); !problem.empty()) {
        std::fprintf(stderr, "start_bench: %s\n", problem.c_str());
        return 1;
    }
    while (game.menu->loader().pending()) {
        game.events.wait_for_event();
        game.events.run_pending();
    }
    platform::Bitmap frame(int(game.stage->width()), int(game.stage->height()));
    game.renderer->redraw(frame, 1.0, platform::kOpaqueWhite);
    std::printf("drawn %s\n", game.menu->loader().info().name.c_str());
    std::fflush(stdout);
    std::_Exit(0);  // the measure ends at the frame; tearing down is no part of a start
}

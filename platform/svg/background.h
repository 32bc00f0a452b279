#pragma once
// Work for drawings already on the stage, done off the event thread: the crisp rasters a zoom or
// a new window size asks for, while the frame shows the rasters already made, scaled; and the art
// a load left for later, which only the workers draw.

#include <chrono>
#include <functional>

namespace platform::svg {

class Background {
  public:
    virtual ~Background() = default;
    // Runs `work` on a worker thread, then posts `done` to the event thread. The work may wait
    // until the event thread has finished what it is doing (the frame that asked for it). Returns
    // false, and runs neither, once the workers have stopped.
    virtual bool run(std::function<void()> work, std::function<void()> done) = 0;
    // Starts the work run() has held back at once, ahead of the jobs queued: for a caller about to
    // wait for it (a picture needing art no worker has drawn yet).
    virtual void start_now() = 0;
    // How long a job may run before it is given up: no caller waits for one any longer.
    virtual std::chrono::milliseconds deadline() const = 0;
};

}  // namespace platform::svg

#pragma once
// The real game on the headless platform, as the script driver runs it: the services, the package
// source, the stage with the menu's art, the renderer and the DollMenu.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/doll_menu.h"
#include "platform/event_queue.h"
#include "platform/headless/file_saver.h"
#include "platform/headless/recording_log.h"
#include "platform/headless/services.h"
#include "platform/headless/sound.h"
#include "platform/kept_packages.h"
#include "platform/platform.h"
#include "platform/render/pictures.h"
#include "platform/render/renderer.h"
#include "platform/svg/svg_package_source.h"
#include "tools/script/runner.h"

namespace script {

struct Game {
    // Failures of the script's commands; the runner adds the line number.
    struct Error {
        std::string message;
    };

    Game(const Options& options, platform::HeadlessFileSaver::Reporter report);
    ~Game();

    // Reads the menu's art and constructs the menu. Returns what is wrong, or empty.
    std::string start();

    // Waits for the loads in flight and runs every queued event, until none is left.
    void settle();

    // The node at a script path: "/doll7" from the menu's root, "body/tops" from the screen's.
    platform::Node& node(const std::string& path);
    // A node's path as a script writes it.
    std::string path_of(const platform::Node& node) const;
    // The loaded screen's root, or nullptr.
    platform::Node* screen_root() const;
    platform::Node& loader_node() const;
    // A stage point whose click reaches the handler that a tap on `node` runs.
    std::optional<std::pair<int, int>> locate(platform::Node& node);

    platform::RecordingCallLog log;
    platform::EventQueue events;
    platform::HeadlessSound sound{log};
    platform::HeadlessAdverts adverts{log};
    platform::HeadlessLifecycle lifecycle;
    platform::HeadlessOs os;
    platform::ScriptedRandom random;
    platform::HeadlessFileSaver files;
    // When set before start(), the game saves through this instead of `files` (tests that make
    // saves fail, or save through the desktop's writer). The script's commands still use `files`.
    platform::FileSaver* saver = nullptr;
    std::filesystem::path content;
    // How many packages the game keeps once read, when set before start(); none makes every
    // doll tap read its package again (benchmarks of a first visit).
    platform::KeptPackages::Budget kept_budget = platform::kKeptPackagesBudget;
    // Declared after what they use, so they go first. The game loads through `kept`, which reads
    // through `packages`.
    std::unique_ptr<platform::SvgPackageSource> packages;
    std::unique_ptr<platform::KeptPackages> kept;
    std::unique_ptr<platform::Stage> stage;
    std::unique_ptr<platform::Renderer> renderer;
    std::unique_ptr<platform::CairoPictureService> pictures;
    std::unique_ptr<platform::Platform> platform;
    std::unique_ptr<app::DollMenu> menu;
    platform::Bitmap frame;  // what `draw` composes into, kept as the desktop keeps its window
};

}  // namespace script

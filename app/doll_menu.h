#pragma once
// The start menu: twelve doll buttons and the holder in which one doll screen at a time is shown.
// The platform creates it once at launch, after putting the menu's art on the stage.

#include <memory>
#include <string>

#include "platform/game_queries.h"
#include "platform/platform.h"

namespace app {

class DollMenu {
  public:
    explicit DollMenu(platform::Platform& platform);
    ~DollMenu();

    platform::Loader& loader() { return *Load; }

    // The controls the window marks now: the card of the doll asked for last (the one on show,
    // or coming), then her screen's marks (DressUpScreen::marks).
    platform::MarkedControls marks() const;
    // The shown screen's zoom-in (+1) or zoom-out (-1) button; nullptr while none is shown.
    platform::Node* zoom_control(int direction) const;
    // Both, for a window.
    platform::GameQueries queries() const;

    // The package shown at launch; a platform may start reading it before the menu exists.
    static constexpr const char* kLaunchDoll = "doll10";

  private:
    void clickEvent(platform::Node& tapped);

    platform::Platform& platform_;
    std::shared_ptr<platform::Loader> Load;              // the one package loader
    std::shared_ptr<platform::Track> snd;                // the track last started
    std::shared_ptr<platform::AdvertRequest> adRequest;  // the last doll tap's request
};

}  // namespace app

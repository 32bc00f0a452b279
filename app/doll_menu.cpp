// The start menu: twelve doll buttons share one tap handler, and the one loader under
// `screenHolder` shows the screen of the doll tapped last.
#include "app/doll_menu.h"

#include <cassert>

#include "app/screen_factory.h"
#include "dressup/screen.h"

namespace app {
namespace {

constexpr int kDolls = 12;
constexpr int kLoops = 2500;
constexpr const char* kLaunchTrack = "track10";

// "track7" for the button "doll7"; empty for any other name.
std::string track_of(const std::string& button) {
    const std::string prefix = "doll";
    if (button.rfind(prefix, 0) != 0) return {};
    const std::string number = button.substr(prefix.size());
    for (int n = 1; n <= kDolls; ++n) {
        if (number == std::to_string(n)) return "track" + number;
    }
    return {};
}

platform::Node& holder(platform::Platform& platform) {
    platform::Node* node = platform.stage.root().child("screenHolder");
    assert(node && "the menu's art has a screenHolder");
    return *node;
}

}  // namespace

DollMenu::DollMenu(platform::Platform& platform) : platform_(platform) {
    // Adverts exist only on Android; their identifiers are build-time settings.
    const bool android = platform_.os.is_android();
    if (android) platform_.adverts.initialise(platform_.stage.root(), DOLLHOUSE_AD_APP_ID);
    if (android) platform_.adverts.initialise_interstitial(DOLLHOUSE_AD_UNIT_ID);
    // One loader, reused for every doll.
    Load = std::make_shared<platform::Loader>(platform_.packages, make_screen_factory(platform_),
                                              platform_.log);
    Load->load(kLaunchDoll);
    Load->attach_to(holder(platform_));
    for (int n = 1; n <= kDolls; ++n) {
        platform::Node* button = platform_.stage.root().child("doll" + std::to_string(n));
        assert(button && "the menu's art has twelve doll buttons");
        if (!button) continue;
        button->on_tap([this](platform::Node& tapped) { clickEvent(tapped); });
    }
    snd = platform_.sound.track(kLaunchTrack);
    snd->play(0, kLoops);
}

DollMenu::~DollMenu() {
    for (int n = 1; n <= kDolls; ++n) {
        if (auto* button = platform_.stage.root().child("doll" + std::to_string(n))) {
            button->clear_tap_handler();
        }
    }
    // The loader, and the screen it holds, go with the menu.
    if (Load->parent()) Load->parent()->remove_child(*Load);
}

platform::MarkedControls DollMenu::marks() const {
    platform::MarkedControls out;
    const std::string& name = Load->requested();
    const platform::Node* card = name.empty() ? nullptr : platform_.stage.root().child(name);
    if (card && card->has_tap_handler()) out.push_back({card, platform::StateMark::on_show});
    if (const auto* screen = dynamic_cast<const dressup::DressUpScreen*>(Load->screen())) {
        const platform::MarkedControls more = screen->marks();
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

platform::Node* DollMenu::zoom_control(int direction) const {
    const auto* screen = dynamic_cast<const dressup::DressUpScreen*>(Load->screen());
    return screen ? screen->zoom_control(direction) : nullptr;
}

platform::GameQueries DollMenu::queries() const {
    return {[this] { return marks(); }, [this](int direction) { return zoom_control(direction); }};
}

// In this order: the advert request, silence, the tapped doll's track, the screen swap, then the
// advert shown over the new screen.
void DollMenu::clickEvent(platform::Node& tapped) {
    adRequest = platform_.adverts.request_interstitial();
    platform_.sound.stop_all();
    const std::string& name = tapped.name();
    if (const std::string track = track_of(name); !track.empty()) {
        snd = platform_.sound.track(track);
        snd->play(0, kLoops);
    }
    // The old screen goes; the package named after the button comes into the same holder.
    Load->unload();
    Load->detach();
    Load->load(name);
    Load->attach_to(holder(platform_));
    platform_.adverts.show_interstitial();
}

}  // namespace app

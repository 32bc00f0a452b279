#pragma once
// One doll's dress-up screen. The package's art supplies the scene; this object holds the six
// scene fields bound by name, the scratch colour `cl`, the volume setting `myTransform` and the
// file-save handle `fr`, and every tap handler. Each behaviour area lives in its own source file:
//
//   screen.cpp      start-up and the wiring of controls to handlers
//   categories.cpp  the toolbar's thirteen category buttons and the palette groups
//   wearing.cpp     palette item buttons, taking items off, the underwear rule, reset
//   colouring.cpp   the 48 swatches and `game`
//   shuffle.cpp     the random outfit
//   photo.cpp       the photo view and the saved picture
//   zoom_sound.cpp  zoom, the sound toggle and app focus
//
// State lives in the scene: which item is worn is its node's visibility, which style is chosen
// is the frame shown, which category is open is the visible palette group.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dressup/families.h"
#include "dressup/profile.h"
#include "platform/colour.h"
#include "platform/game_queries.h"
#include "platform/loader.h"
#include "platform/platform.h"
#include "platform/scene/node.h"

namespace dressup {

using platform::ColourOffsets;
using platform::Node;

// The thirteen palette categories, in toolbar order. The open one is not stored: it is whichever
// palette group is visible.
enum class Category {
    HairStyle,
    Highlight,
    EyeColour,
    Eyeshadow,
    Lips,
    Tops,
    Bottoms,
    OnePieces,
    Shoes,
    Socks,
    Accessories,
    Skin,
    Background,
};

class DressUpScreen final : public platform::LoadedScreen {
  public:
    // Binds the scene fields and runs the start-up. `root` is the package's root node, already
    // attached under the menu's holder; `profile` is the package's profile.
    DressUpScreen(Node& root, const DollProfile& profile, platform::Platform& platform);
    ~DressUpScreen() override;

    // A handler as the wiring table calls it: `n` is the 1-based index of the control within its
    // numbered run (0 for single controls).
    using Handler = void (DressUpScreen::*)(int n);

    const DollProfile& profile() const { return profile_; }
    const ColourOffsets& scratch_colour() const { return cl; }

    // Every control a screen of that profile wires, as (control path, handler name) pairs in
    // wiring order: ("brder/hair03", "h9"), ("body/shoesa", "shoesa_vis"), ...
    static std::vector<std::pair<std::string, std::string>> wired_controls(
        const DollProfile& profile);

    // The controls the window marks now, read from the scene: the open category's toolbar
    // button, then the palette thumbnails of what the doll wears and of the styles in force
    // (hair, bangs, lips, highlights on or off, eyeshadow on or off). Nothing changes for it.
    platform::MarkedControls marks() const;
    // The zoom-in (+1) or zoom-out (-1) button, whose taps a pinch or the wheel sends.
    Node* zoom_control(int direction) const;

  private:
    // ---- scene access (screen.cpp) ----
    // The node at `path` from the screen's root. A package that passed the checker has every node
    // the logic asks for, so a miss is a programming error (asserted in debug builds).
    Node& at(std::string_view path) const;
    void show(std::string_view path) const;
    void hide(std::string_view path) const;
    bool shown(std::string_view path) const;
    void hide_all(const Family& family) const;
    // Shows item n of the family and hides the others; n = 0 hides them all.
    void show_only(const Family& family, int n) const;
    void frame(std::string_view path, int n) const;
    void tint(std::string_view path) const;  // applies `cl`
    void tint(Node& node) const;
    bool layered() const { return profile_.hair == HairModel::LayeredHair; }
    bool shoe_pair() const { return profile_.shoes == ShoeModel::ShoePair; }

    // ---- start-up and wiring (screen.cpp) ----
    void start_up();
    void wire_controls();

    // ---- categories (categories.cpp) ----
    // Toolbar handlers: each opens its category.
    void hair1(int), hair2(int), eye1(int), eye2(int), lips(int), dress1(int), dress2(int),
        dress3(int), shoes(int), socks(int), accs(int), skins(int), bgd(int);
    // Show and hide steps of the thirteen palette groups.
    void h1_v(), h1_invisible(), h2_vis(), h2_inv(), eye_1_color_vis(), eye1_inv(),
        eye_2_color_vis(), eye2_inv(), lips_vis(), lips_inv(), dress_1_vis(), dress1_inv(),
        dress_2_vis(), dress2_inv(), dress_3_vis(), dress3_inv(), shoes_vis(), sh_inv(),
        socks_vis(), s_inv(), accs_vis(), a_inv(), skins_vis(), sk_inv(), backs_vis(), b_inv();
    // Shows the category's group, then hides the twelve others.
    void open_category(Category c);
    // Sets every member of the category's group visible or hidden.
    void show_group(Category c, bool visible);
    void mark_open_category(platform::MarkedControls& out) const;

    // ---- wearing (wearing.cpp) ----
    void h(int n);  // h1..h6 bangs style n, h7..h12 hair style n - 6
    void hair_2_ok(int), hair_2_del(int), eye_2_ok(int), eye_2_del(int);
    void lips_(int n);                      // lips_1..lips_5
    void dress_1_(int n);                   // dress_1_1..dress_1_6: wear top n
    void dress_2_(int n);                   // dress_2_1..dress_2_6: wear bottom n
    void dress_3_(int n);                   // dress_3_1..dress_3_6: wear one-piece n
    void shoes_(int n);                     // shoes_1..shoes_6
    void socks_(int n);                     // socks_1..socks_4
    void accs_(int n);                      // accs_1..accs_6
    void dress_1_vis(int n);                // dress_1_1_vis..dress_1_6_vis: take top n off
    void dress_2_vis(int n);                // dress_2_n_vis
    void dress_3_vis(int n);                // dress_3_n_vis
    void shoes_vis(int n);                  // shoes_1_vis..shoes_6_vis (ShoeSet)
    void shoesa_vis(int), shoesb_vis(int);  // ShoePair
    void socks_vis(int n);                  // socks_n_vis
    void accs_vis(int n);                   // accs_n_vis
    void main_del(int);
    void del_1();
    // Styles shared with the shuffle's pickers.
    void bangs_style(int n);
    void hair_style(int n);
    void part_style(bool bangs, int n);
    // Wears item n of a family of which one is worn at a time: shows it, hides the others, and
    // sets `cl` to zero and tints `tint_target` with it.
    void wear_exclusive(const Family& family, int n, std::string_view tint_target);
    void highlights(bool on);
    void shoe_pair_frame(int n);  // the same frame on both shoe clips
    void no_shoes();
    // Takes off the clothes, the shoes, the accessories and, if `socks`, the socks: the reset
    // and the shuffle's clear step share it.
    void take_off(bool socks);
    // The palette thumbnails of what is worn and of the styles in force.
    void mark_worn(platform::MarkedControls& out) const;

    // ---- colouring (colouring.cpp) ----
    void c_(int n);  // c_1..c_48
    void game();

    // ---- shuffle (shuffle.cpp) ----
    void shuffle_(int);
    void del_2();
    void rando1();
    void rando2();
    // One random ColourOffsets written into `cl`: -150 + floor(u * 400) per channel.
    void draw_colour();
    // The recipes, picker lists and colour tables with the steps that run them (shuffle.cpp).
    struct Shuffle;

    // ---- photo view (photo.cpp) ----
    void forward(int), back(int), save(int);
    void save_pic();

    // ---- zoom, sound toggle, app focus (zoom_sound.cpp) ----
    void minus(int), plus(int);
    void _on_(int), _stop_(int);
    void Activ(), Deactiv();

    Node& root_;
    const DollProfile& profile_;
    platform::Platform& platform_;

  public:
    // The six scene fields, bound by name to the children of the package's root.
    Node& body;
    Node& brder;
    Node& btns;
    Node& backs;
    Node& _on;
    Node& _stop;

  private:
    ColourOffsets cl;                              // the scratch colour
    platform::SoundTransform myTransform;          // the screen's volume setting
    std::shared_ptr<platform::FileSaveHandle> fr;  // the last picture save's handle
    platform::Subscription activate_sub_, deactivate_sub_;
    // The controls this screen wired; their handlers are cleared when the screen goes.
    std::vector<std::weak_ptr<Node>> wired_;

    // The table that connects every control to its handler (screen.cpp).
    static const std::vector<struct Wiring>& wiring_table();
};

// One row of the table that connects controls to handlers: the control at `control` (with "{}"
// standing for each n from `first` to `last`; single controls have first = last = 0) runs
// `handler` with index n + `offset`. The handler's name is kept beside it, with "{}" standing
// for n + `offset`: scripts, the checker and the tests name handlers by it. `models` says which
// screens have the row.
struct Wiring {
    const char* control;
    int first, last;
    const char* handler_name;
    DressUpScreen::Handler handler;
    int offset;
    enum Models { Any, Layered, Swapped, Set, Pair } models;
};

// Whether a row marked `models` belongs to a screen of that profile.
inline bool model_applies(Wiring::Models models, const DollProfile& profile) {
    switch (models) {
        case Wiring::Any:
            return true;
        case Wiring::Layered:
            return profile.hair == HairModel::LayeredHair;
        case Wiring::Swapped:
            return profile.hair == HairModel::SwappedHair;
        case Wiring::Set:
            return profile.shoes == ShoeModel::ShoeSet;
        case Wiring::Pair:
            return profile.shoes == ShoeModel::ShoePair;
    }
    return false;
}

}  // namespace dressup

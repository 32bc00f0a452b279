// The toolbar's thirteen category buttons and the palette groups they show. A group has no
// container: its members are siblings under `brder`, shown and hidden together, and its first
// member is the marker that the swatches read to find the open category.
#include <iterator>
#include <string>

#include "dressup/screen.h"

namespace dressup {
namespace {

// Members of one palette group under `brder`: `prefix` + first..last, or `prefix` alone when
// first is 0.
struct Members {
    // Null marks an unused slot: a row that lists one run leaves its second `Members`
    // zero-initialised, and show_group skips it by this pointer.
    const char* prefix;
    // Both ends are inclusive, and numbers are appended without padding, so a leading zero belongs
    // in the prefix: "hair0" with 1..6 gives hair01 to hair06. When `first` is 0, `last` is not
    // read.
    int first, last;
};

struct PaletteGroup {
    Category category;
    const char* button;  // its toolbar button
    Members members[2];  // a second run where the group has one (HairStyle's bangs)
};

// In toolbar order, indexed by Category.
constexpr PaletteGroup kGroups[] = {
    {Category::HairStyle, "btns/hair_1", {{"hair0", 1, 6}, {"bang0", 1, 6}}},
    {Category::Highlight, "btns/hair_2", {{"hair_2_ok", 0, 0}, {"hair_2_del", 0, 0}}},
    {Category::EyeColour, "btns/eye_1", {{"eye_1", 0, 0}}},
    {Category::Eyeshadow, "btns/eye_2", {{"eye_2_ok", 0, 0}, {"eye_2_del", 0, 0}}},
    {Category::Lips, "btns/lips", {{"lips0", 1, 5}}},
    {Category::Tops, "btns/dress_1", {{"dress_1_", 1, 6}}},
    {Category::Bottoms, "btns/dress_2", {{"dress_2_", 1, 6}}},
    {Category::OnePieces, "btns/dress_3", {{"dress_3_", 1, 6}}},
    {Category::Shoes, "btns/shoes", {{"shoes_", 1, 6}}},
    {Category::Socks, "btns/socks", {{"socks_", 1, 4}}},
    {Category::Accessories, "btns/accs", {{"accs_", 1, 6}}},
    {Category::Skin, "btns/skins", {{"body", 0, 0}}},
    {Category::Background, "btns/backs", {{"bg", 0, 0}}},
};
static_assert(std::size(kGroups) == 13);

// Evaluated at compile time, so a row inserted or moved out of enum order stops the build instead
// of making show_group switch another category's members.
constexpr bool in_category_order() {
    for (size_t i = 0; i < std::size(kGroups); ++i) {
        if (static_cast<size_t>(kGroups[i].category) != i) return false;
    }
    return true;
}
static_assert(in_category_order(), "kGroups is indexed by Category");

}  // namespace

// Changes only this group's members under `brder`; other groups and the art on the doll keep their
// state. Callers that want a single open category go through open_category.
void DressUpScreen::show_group(Category c, bool visible) {
    const PaletteGroup& group = kGroups[static_cast<int>(c)];
    for (const Members& run : group.members) {
        if (!run.prefix) continue;
        const std::string prefix = std::string("brder/") + run.prefix;
        // Background, for example, has prefix "bg" and first 0, so the one path touched is
        // brder/bg, with no number added.
        if (run.first == 0) {
            at(prefix).set_visible(visible);
            continue;
        }
        // For HairStyle this runs twice, once per run: brder/hair01 to brder/hair06, then
        // brder/bang01 to brder/bang06.
        for (int n = run.first; n <= run.last; ++n) {
            at(prefix + std::to_string(n)).set_visible(visible);
        }
    }
}

// Leaves exactly one group's marker visible. `game` colours for the first visible marker in its
// own row order, so a group left showing could take the tint: with Tops and Lips both visible, a
// swatch would colour the lips.
void DressUpScreen::open_category(Category c) {
    show_group(c, true);
    for (const PaletteGroup& other : kGroups) {
        // The chosen group is skipped because it has just been shown; hiding it here would leave
        // the palette empty.
        if (other.category != c) show_group(other.category, false);
    }
}

// The open category is the group whose first member shows: its toolbar button is marked.
void DressUpScreen::mark_open_category(platform::MarkedControls& out) const {
    for (const PaletteGroup& group : kGroups) {
        const Members& first = group.members[0];
        std::string marker = std::string("brder/") + first.prefix;
        if (first.first != 0) marker += std::to_string(first.first);
        if (!shown(marker)) continue;
        out.push_back({&at(group.button), platform::StateMark::open});
        return;
    }
}

// Toolbar handlers.
void DressUpScreen::hair1(int) {
    // The toolbar handlers ignore their int argument; the category is fixed by which handler runs.
    open_category(Category::HairStyle);
}
void DressUpScreen::hair2(int) {
    open_category(Category::Highlight);
}
void DressUpScreen::eye1(int) {
    open_category(Category::EyeColour);
}
void DressUpScreen::eye2(int) {
    open_category(Category::Eyeshadow);
}
void DressUpScreen::lips(int) {
    open_category(Category::Lips);
}
void DressUpScreen::dress1(int) {
    open_category(Category::Tops);
}
void DressUpScreen::dress2(int) {
    open_category(Category::Bottoms);
}
void DressUpScreen::dress3(int) {
    open_category(Category::OnePieces);
}
void DressUpScreen::shoes(int) {
    open_category(Category::Shoes);
}
void DressUpScreen::socks(int) {
    open_category(Category::Socks);
}
void DressUpScreen::accs(int) {
    open_category(Category::Accessories);
}
void DressUpScreen::skins(int) {
    open_category(Category::Skin);
}
void DressUpScreen::bgd(int) {
    open_category(Category::Background);
}

// Show and hide steps of the groups (the start-up calls them in its own order).
void DressUpScreen::h1_v() {
    // Unlike the toolbar handlers, these steps leave the other groups alone, so two groups stay
    // visible together if a caller shows one without hiding the other.
    show_group(Category::HairStyle, true);
}
void DressUpScreen::h1_invisible() {
    show_group(Category::HairStyle, false);
}
void DressUpScreen::h2_vis() {
    show_group(Category::Highlight, true);
}
void DressUpScreen::h2_inv() {
    // Hides only the two palette buttons. Highlight layers that `game` made visible on the doll
    // stay as they are.
    show_group(Category::Highlight, false);
}
void DressUpScreen::eye_1_color_vis() {
    show_group(Category::EyeColour, true);
}
void DressUpScreen::eye1_inv() {
    show_group(Category::EyeColour, false);
}
void DressUpScreen::eye_2_color_vis() {
    show_group(Category::Eyeshadow, true);
}
void DressUpScreen::eye2_inv() {
    show_group(Category::Eyeshadow, false);
}
void DressUpScreen::lips_vis() {
    show_group(Category::Lips, true);
}
void DressUpScreen::lips_inv() {
    show_group(Category::Lips, false);
}
void DressUpScreen::dress_1_vis() {
    show_group(Category::Tops, true);
}
void DressUpScreen::dress1_inv() {
    show_group(Category::Tops, false);
}
void DressUpScreen::dress_2_vis() {
    show_group(Category::Bottoms, true);
}
void DressUpScreen::dress2_inv() {
    show_group(Category::Bottoms, false);
}
void DressUpScreen::dress_3_vis() {
    show_group(Category::OnePieces, true);
}
void DressUpScreen::dress3_inv() {
    show_group(Category::OnePieces, false);
}
void DressUpScreen::shoes_vis() {
    show_group(Category::Shoes, true);
}
void DressUpScreen::sh_inv() {
    show_group(Category::Shoes, false);
}
void DressUpScreen::socks_vis() {
    show_group(Category::Socks, true);
}
void DressUpScreen::s_inv() {
    show_group(Category::Socks, false);
}
void DressUpScreen::accs_vis() {
    show_group(Category::Accessories, true);
}
void DressUpScreen::a_inv() {
    show_group(Category::Accessories, false);
}
void DressUpScreen::skins_vis() {
    // The member is brder/body, the palette's own node, distinct from the body/body and body/head
    // that `game` tints while it is visible.
    show_group(Category::Skin, true);
}
void DressUpScreen::sk_inv() {
    show_group(Category::Skin, false);
}
void DressUpScreen::backs_vis() {
    // Its marker, brder/bg, is the last one `game` tests, so the backdrop takes a swatch's colour
    // only when every other group's marker is hidden.
    show_group(Category::Background, true);
}
void DressUpScreen::b_inv() {
    show_group(Category::Background, false);
}

}  // namespace dressup

// Colour swatches and colouring: a swatch tap writes its offsets into `cl`, then `game` tints
// whatever the open category targets.
#include <array>

#include "dressup/screen.h"

namespace dressup {

namespace {

// The 48 swatches, `c_1` to `c_48` in order: each row is that handler's red, green and blue
// offsets, read from content/swatches.tsv when the game is built; the packer paints the swatch
// faces from the same file. Offsets, not colours: they shift the art under them. Swatch 1
// darkens towards black.
constexpr ColourOffsets kSwatches[] = {
#include "dressup/swatches.inc"
};
static_assert(std::size(kSwatches) == 48);

// How a category's row reaches its targets.
enum class Reach {
    Always,       // tint every target
    MadeVisible,  // show every target, then tint them all
    EachWorn,     // tint only the items of `worn` that are shown, in order
};

// Which profile model picks between a row's two target lists.
enum class Model { None, Hair, Shoes };

using Paths = std::array<const char*, 6>;  // unused slots stay null

// One category of the palette: `game` tests `marker`, and the first visible one wins.
// `targets` serve LayeredHair / ShoeSet (and every profile when `model` is None); `other`
// serves SwappedHair / ShoePair. EachWorn rows name a family in `worn` instead.
struct ColourRow {
    const char* marker;
    const char* category;
    Reach reach;
    Model model;
    Paths targets;
    Paths other;
    const Family* worn = nullptr;
};

// In priority order: the toolbar's category order, except that EyeColour is tested after
// Accessories, so a stray eye marker never steals a colour meant for another category.
constexpr ColourRow kColourRows[] = {
    {"brder/hair01",
     "HairStyle",
     Reach::Always,
     Model::Hair,
     {"body/hairs/hair_color", "body/bangs/bang_color"},
     {"body/hair", "body/bang"}},
    {"brder/hair_2_ok",
     "Highlight",
     Reach::MadeVisible,
     Model::Hair,
     {"body/hairs/hair_hl", "body/bangs/bang_hl"},
     {"body/hair_hl", "body/bang_hl"}},
    {"brder/eye_2_ok",
     "Eyeshadow",
     Reach::MadeVisible,
     Model::None,
     {"body/eyes/eyeshadow01", "body/eyes/eyeshadow02"},
     {}},
    {"brder/lips01", "Lips", Reach::Always, Model::None, {"body/lips"}, {}},
    {"brder/dress_1_1", "Tops", Reach::EachWorn, Model::None, {}, {}, &families::kTops},
    {"brder/dress_2_1", "Bottoms", Reach::EachWorn, Model::None, {}, {}, &families::kBottoms},
    {"brder/dress_3_1", "OnePieces", Reach::EachWorn, Model::None, {}, {}, &families::kOnePieces},
    // The shoe containers take the colour even with no shoes worn.
    {"brder/shoes_1",
     "Shoes",
     Reach::Always,
     Model::Shoes,
     {"body/shoes"},
     {"body/shoesa", "body/shoesb"}},
    {"brder/socks_1", "Socks", Reach::Always, Model::None, {"body/socks"}, {}},
    {"brder/accs_1", "Accessories", Reach::EachWorn, Model::None, {}, {}, &families::kAccessories},
    {"brder/eye_1",
     "EyeColour",
     Reach::Always,
     Model::None,
     {"body/eyes/eye01", "body/eyes/eye02"},
     {}},
    {"brder/body", "Skin", Reach::Always, Model::None, {"body/body", "body/head"}, {}},
    {"brder/bg", "Background", Reach::Always, Model::None, {"backs"}, {}},
};

}  // namespace

void DressUpScreen::c_(int n) {
    cl = kSwatches[n - 1];
    game();
}

void DressUpScreen::game() {
    for (const ColourRow& row : kColourRows) {
        if (!shown(row.marker)) continue;
        const bool other =
            (row.model == Model::Hair && !layered()) || (row.model == Model::Shoes && shoe_pair());
        if (row.reach == Reach::EachWorn) {
            for (int n = 1; n <= row.worn->count; ++n) {
                if (shown(row.worn->item(n))) tint(row.worn->item(n));
            }
            return;
        }
        const Paths& targets = other ? row.other : row.targets;
        if (row.reach == Reach::MadeVisible) {
            for (const char* path : targets) {
                if (path) show(path);
            }
        }
        for (const char* path : targets) {
            if (path) tint(path);
        }
        return;  // only the first visible marker counts
    }
}

}  // namespace dressup

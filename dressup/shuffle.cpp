// The random outfit: `shuffle_` clears the outfit (`del_2`), then runs one of four recipes. A
// recipe picks an entry from each of its lists, runs a random-colour routine over the doll and
// gives each worn garment a colour of its own.
//
// Every random number is taken in the order of these steps, so one sequence of numbers from the
// random source always gives the same outfit: the recipe, then each pick in the recipe's order,
// then the colour routine's rows (red, green, blue per draw), then the garment draws.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "dressup/screen.h"

namespace dressup {

using Models = Wiring::Models;
using namespace families;

namespace {

// ---- picker lists ----

// What a list's entries change. Family lists show item n of their family and hide the rest;
// their entry 0 hides them all.
enum class Kind { Bangs, Hair, Items, Shoes };

struct Picker {
    const char* name;
    int n;  // the style or item number; 0 for the list's "none" entry
};

struct PickList {
    const char* name;
    Kind kind;
    const Family* family;  // Items and Shoes (ShoeSet) lists
    std::span<const Picker> entries;
};

constexpr Picker kBangsPickers[] = {{"_hair_1", 1}, {"_hair_2", 2}, {"_hair_3", 3},
                                    {"_hair_4", 4}, {"_hair_5", 5}, {"_hair_6", 6}};
constexpr Picker kHairPickers[] = {{"_hair_7", 1},  {"_hair_8", 2},  {"_hair_9", 3},
                                   {"_hair_10", 4}, {"_hair_11", 5}, {"_hair_12", 6}};
constexpr Picker kTopsPickers[] = {{"_dress_1_1", 1}, {"_dress_1_2", 2}, {"_dress_1_3", 3},
                                   {"_dress_1_4", 4}, {"_dress_1_5", 5}, {"_dress_1_6", 6}};
constexpr Picker kBottomsPickers[] = {{"_dress_2_1", 1}, {"_dress_2_2", 2}, {"_dress_2_3", 3},
                                      {"_dress_2_4", 4}, {"_dress_2_5", 5}, {"_dress_2_6", 6}};
constexpr Picker kOnePiecesPickers[] = {{"_dress_3_1", 1}, {"_dress_3_2", 2}, {"_dress_3_3", 3},
                                        {"_dress_3_4", 4}, {"_dress_3_5", 5}, {"_dress_3_6", 6}};
constexpr Picker kShoesPickers[] = {{"_shoes_1", 1}, {"_shoes_2", 2}, {"_shoes_3", 3},
                                    {"_shoes_4", 4}, {"_shoes_5", 5}, {"_shoes_6", 6},
                                    {"_shoes_7", 0}};
constexpr Picker kSocksPickers[] = {
    {"_socks_1", 1}, {"_socks_2", 2}, {"_socks_3", 3}, {"_socks_4", 4}, {"_socks_5", 0}};
constexpr Picker kAccessoriesPickers[] = {{"_accs_1", 1}, {"_accs_2", 2}, {"_accs_3", 3},
                                          {"_accs_4", 4}, {"_accs_5", 5}, {"_accs_6", 6},
                                          {"_accs_7", 0}};

constexpr PickList kBangsList{"bangs", Kind::Bangs, nullptr, kBangsPickers};
constexpr PickList kHairList{"hair", Kind::Hair, nullptr, kHairPickers};
constexpr PickList kTopsList{"tops", Kind::Items, &kTops, kTopsPickers};
constexpr PickList kBottomsList{"bottoms", Kind::Items, &kBottoms, kBottomsPickers};
constexpr PickList kOnePiecesList{"one-pieces", Kind::Items, &kOnePieces, kOnePiecesPickers};
constexpr PickList kShoesList{"shoes", Kind::Shoes, &kShoes, kShoesPickers};
constexpr PickList kSocksList{"socks", Kind::Items, &kSocks, kSocksPickers};
constexpr PickList kAccessoriesList{"accessories", Kind::Items, &kAccessories, kAccessoriesPickers};

// ---- random colours ----

// One draw, applied to every target of the row, made only when `if_shown` (when set) is
// visible at that moment. A row with `each` set makes one draw per visible item of that family
// instead.
struct DrawRow {
    Models only;
    std::array<const char*, 2> targets;
    const char* if_shown = nullptr;
    const Family* each = nullptr;
};

// rando1: paired parts share one colour, except ShoePair's two shoes.
constexpr DrawRow kRando1[] = {
    {Models::Layered, {"body/bangs/bang_color", "body/hairs/hair_color"}},
    {Models::Swapped, {"body/bang", "body/hair"}},
    {Models::Layered, {"body/hairs/hair_hl", "body/bangs/bang_hl"}},
    {Models::Swapped, {"body/hair_hl", "body/bang_hl"}},
    {Models::Any, {"body/eyes/eye01", "body/eyes/eye02"}},
    {Models::Any, {"body/eyes/eyeshadow01", "body/eyes/eyeshadow02"}},
    {Models::Any, {"body/lips"}},
    {Models::Set, {"body/shoes"}, "body/shoes"},
    {Models::Pair, {"body/shoesa"}, "body/shoesa"},
    {Models::Pair, {"body/shoesb"}, "body/shoesb"},
    {Models::Any, {"body/socks"}, "body/socks"},
    {Models::Any, {"body/eyebrows"}},
    {Models::Any, {"body/pant"}},
    {Models::Any, {"body/pant_1"}},
    {Models::Any, {}, nullptr, &kAccessories},
};

// rando2: every part its own colour, except ShoePair's two shoes, which share one.
constexpr DrawRow kRando2[] = {
    {Models::Layered, {"body/hairs/hair_color"}},
    {Models::Swapped, {"body/hair"}},
    {Models::Layered, {"body/bangs/bang_color"}},
    {Models::Swapped, {"body/bang"}},
    {Models::Layered, {"body/bangs/bang_hl"}},
    {Models::Swapped, {"body/bang_hl"}},
    {Models::Layered, {"body/hairs/hair_hl"}},
    {Models::Swapped, {"body/hair_hl"}},
    {Models::Any, {"body/eyes/eye01"}},
    {Models::Any, {"body/eyes/eye02"}},
    {Models::Any, {"body/eyes/eyeshadow01"}},
    {Models::Any, {"body/eyes/eyeshadow02"}},
    {Models::Any, {"body/lips"}},
    {Models::Set, {"body/shoes"}, "body/shoes"},
    {Models::Pair, {"body/shoesa", "body/shoesb"}, "body/shoesa"},
    {Models::Any, {"body/socks"}, "body/socks"},
    {Models::Any, {"body/eyebrows"}},
    {Models::Any, {"body/pant"}},
    {Models::Any, {"body/pant_1"}},
    {Models::Any, {}, nullptr, &kAccessories},
};

// ---- recipes ----

struct Recipe {
    const char* name;
    std::array<const PickList*, 7> picks;  // in order; unused slots stay null
    void (DressUpScreen::*colours)();
    std::array<const Family*, 2> garments;  // families whose worn item gets its own draw
};

}  // namespace

struct DressUpScreen::Shuffle {
    static constexpr Recipe kRecipes[] = {
        {"main_shuffle_1",
         {&kBangsList, &kHairList, &kTopsList, &kBottomsList, &kShoesList, &kSocksList,
          &kAccessoriesList},
         &DressUpScreen::rando1,
         {&kTops, &kBottoms}},
        {"main_shuffle_2",
         {&kOnePiecesList, &kBangsList, &kHairList, &kShoesList, &kSocksList, &kAccessoriesList},
         &DressUpScreen::rando1,
         {&kOnePieces}},
        {"main_shuffle_3",
         {&kBangsList, &kHairList, &kTopsList, &kBottomsList, &kShoesList, &kSocksList,
          &kAccessoriesList},
         &DressUpScreen::rando2,
         {&kTops, &kBottoms}},
        {"main_shuffle_4",
         {&kOnePiecesList, &kBangsList, &kHairList, &kShoesList, &kSocksList, &kAccessoriesList},
         &DressUpScreen::rando2,
         {&kOnePieces}},
    };

    // ---- steps ----

    // The element at floor(u * size) of a non-empty list.
    template <typename T>
    static const T& random(DressUpScreen& s, std::span<const T> list) {
        const double u = s.platform_.random.uniform();
        const auto index = static_cast<size_t>(std::floor(u * double(list.size())));
        return list[std::min(index, list.size() - 1)];
    }

    static void run_picker(DressUpScreen& s, const PickList& list, const Picker& picker) {
        const int n = picker.n;
        switch (list.kind) {
            case Kind::Bangs:
                s.bangs_style(n);
                return;
            case Kind::Hair:
                s.hair_style(n);
                return;
            case Kind::Shoes:
                if (s.shoe_pair()) {
                    s.shoe_pair_frame(n ? n : kNoShoes);
                    return;
                }
                [[fallthrough]];
            case Kind::Items:
                s.show_only(*list.family, n);
                return;
        }
    }

    static void pick(DressUpScreen& s, const PickList& list) {
        run_picker(s, list, random(s, list.entries));
    }

    // A fresh draw for each shown item of the family, in order.
    static void draw_each_shown(DressUpScreen& s, const Family& family) {
        for (int n = 1; n <= family.count; ++n) {
            const std::string path = family.item(n);
            if (!s.shown(path)) continue;
            s.draw_colour();
            s.tint(path);
        }
    }

    static void draw_rows(DressUpScreen& s, std::span<const DrawRow> rows) {
        for (const DrawRow& row : rows) {
            if (!model_applies(row.only, s.profile_)) continue;
            if (row.each) {
                draw_each_shown(s, *row.each);
                continue;
            }
            if (row.if_shown && !s.shown(row.if_shown)) continue;
            s.draw_colour();
            for (const char* path : row.targets) {
                if (path) s.tint(path);
            }
        }
    }

    static void run_recipe(DressUpScreen& s, const Recipe& recipe) {
        for (const PickList* list : recipe.picks) {
            if (list) pick(s, *list);
        }
        (s.*recipe.colours)();
        for (const Family* family : recipe.garments) {
            if (family) draw_each_shown(s, *family);
        }
    }
};

void DressUpScreen::shuffle_(int) {
    del_2();
    Shuffle::run_recipe(*this, Shuffle::random(*this, std::span<const Recipe>(Shuffle::kRecipes)));
}

// Clears the outfit for a shuffle. Unlike the reset it hides the underwear, and leaves socks,
// styles and every tint alone.
void DressUpScreen::del_2() {
    take_off(false);
    hide("body/pant");
}

void DressUpScreen::rando1() {
    Shuffle::draw_rows(*this, kRando1);
}
void DressUpScreen::rando2() {
    Shuffle::draw_rows(*this, kRando2);
}

// Red, green, then blue, each -150 + floor(u * 400): 400 equally likely values, -150..249.
void DressUpScreen::draw_colour() {
    auto offset = [this] {
        return -150 + static_cast<int>(std::floor(platform_.random.uniform() * 400.0));
    };
    cl.red = offset();
    cl.green = offset();
    cl.blue = offset();
}

}  // namespace dressup

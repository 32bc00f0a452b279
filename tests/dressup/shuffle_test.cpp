// The shuffle: exact outfits and tints from queued random numbers, for each recipe under both
// hair models and both shoe models, and the odds of a long seeded run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

constexpr ColourOffsets kOld{7, 8, 9};  // every node's tint before the shuffle

// The number that picks entry `n` (1-based) of a list of `size`.
double pick_u(int n, int size) {
    return (n - 0.5) / size;
}
// The number that draws `offset` for one channel.
double offset_u(int offset) {
    return (offset + 150 + 0.5) / 400;
}
// Draw k of a shuffle gets these offsets, so each target shows which draw it got.
ColourOffsets draw_colour(int k) {
    return {k, 100 + k, -k};
}

std::string item(const std::string& prefix, int n) {
    return prefix + std::to_string(n);
}

// Every named node below `root`, by path.
void each_node(Node& root, const std::function<void(const std::string&, Node&)>& f) {
    std::function<void(Node&)> walk = [&](Node& n) {
        for (Node* child : n.named_children()) {
            f(child->path_from(root), *child);
            walk(*child);
        }
    };
    walk(root);
}

// One exact shuffle: the recipe, the outfit it picks (0 = none, or not in this recipe) and the
// targets of each draw in order.
struct Outfit {
    int bangs, hair, top, bottom, one_piece, shoes, socks, accessory;
};

struct ExactCase {
    const char* name;
    int profile;
    int recipe;  // 1..4: main_shuffle_1 .. main_shuffle_4
    Outfit outfit;
    std::vector<std::vector<const char*>> draws;
    std::vector<const char*> hide_before;  // art hidden before the shuffle; stays hidden
    std::vector<const char*> show_before;  // items worn before the shuffle
};
void PrintTo(const ExactCase& c, std::ostream* os) {
    *os << c.name;
}

// The numbers that make the recipe pick `o`: the recipe, then each list in the recipe's order.
std::vector<double> picks_for(int recipe, const Outfit& o) {
    std::vector<double> u{pick_u(recipe, 4)};
    const bool two_piece = recipe == 1 || recipe == 3;
    if (!two_piece) u.push_back(pick_u(o.one_piece, 6));
    u.push_back(pick_u(o.bangs, 6));
    u.push_back(pick_u(o.hair, 6));
    if (two_piece) {
        u.push_back(pick_u(o.top, 6));
        u.push_back(pick_u(o.bottom, 6));
    }
    u.push_back(pick_u(o.shoes ? o.shoes : 7, 7));
    u.push_back(pick_u(o.socks ? o.socks : 5, 5));
    u.push_back(pick_u(o.accessory ? o.accessory : 7, 7));
    return u;
}

// Runs of draws that several cases share, each inner list one draw's targets.
using Draws = std::vector<std::vector<const char*>>;
const Draws kPairedHairLayered = {{"body/bangs/bang_color", "body/hairs/hair_color"},
                                  {"body/hairs/hair_hl", "body/bangs/bang_hl"}};
const Draws kPairedHairSwapped = {{"body/bang", "body/hair"}, {"body/hair_hl", "body/bang_hl"}};
const Draws kPairedFace = {{"body/eyes/eye01", "body/eyes/eye02"},
                           {"body/eyes/eyeshadow01", "body/eyes/eyeshadow02"},
                           {"body/lips"}};
const Draws kOwnHairLayered = {{"body/hairs/hair_color"},
                               {"body/bangs/bang_color"},
                               {"body/bangs/bang_hl"},
                               {"body/hairs/hair_hl"}};
const Draws kOwnHairSwapped = {{"body/hair"}, {"body/bang"}, {"body/bang_hl"}, {"body/hair_hl"}};
const Draws kOwnFace = {{"body/eyes/eye01"},
                        {"body/eyes/eye02"},
                        {"body/eyes/eyeshadow01"},
                        {"body/eyes/eyeshadow02"},
                        {"body/lips"}};
const Draws kBrowsAndUnderwear = {{"body/eyebrows"}, {"body/pant"}, {"body/pant_1"}};

Draws join(std::initializer_list<Draws> runs) {
    Draws all;
    for (const Draws& run : runs) all.insert(all.end(), run.begin(), run.end());
    return all;
}

// rando1 is kPaired*, rando2 kOwn*; each case spells out the draws in between and after.
const ExactCase kExactCases[] = {
    {"TwoPieceRando1LayeredSet",
     1,
     1,
     {3, 5, 2, 4, 0, 6, 1, 3},
     join({kPairedHairLayered,
           kPairedFace,
           {{"body/shoes"}, {"body/socks"}},
           kBrowsAndUnderwear,
           {{"body/accs_3"}, {"body/tops/dress_2"}, {"body/bottoms/dress_4"}}}),
     {},
     {"body/accs_2", "body/accs_5", "body/socks/socks_4"}},
    // Nothing worn in the shoe and sock containers, yet both still take their draws.
    {"OnePieceRando1SwappedSetNothingOptional",
     3,
     2,
     {1, 2, 0, 0, 6, 0, 0, 0},
     join({kPairedHairSwapped,
           kPairedFace,
           {{"body/shoes"}, {"body/socks"}},
           kBrowsAndUnderwear,
           {{"body/dress_3/dress_6"}}}),
     {"body/hair_hl", "body/bang_hl", "body/eyes/eyeshadow01", "body/eyes/eyeshadow02"},
     {}},
    // ShoePair under rando1: each clip its own draw, also on the no-shoes frame.
    {"TwoPieceRando1SwappedPair",
     5,
     1,
     {6, 1, 1, 6, 0, 0, 4, 1},
     join({kPairedHairSwapped,
           kPairedFace,
           {{"body/shoesa"}, {"body/shoesb"}, {"body/socks"}},
           kBrowsAndUnderwear,
           {{"body/accs_1"}, {"body/tops/dress_1"}, {"body/bottoms/dress_6"}}}),
     {},
     {}},
    // ShoePair under rando2: one draw for both clips.
    {"TwoPieceRando2SwappedPair",
     5,
     3,
     {2, 4, 5, 3, 0, 2, 0, 6},
     join({kOwnHairSwapped,
           kOwnFace,
           {{"body/shoesa", "body/shoesb"}, {"body/socks"}},
           kBrowsAndUnderwear,
           {{"body/accs_6"}, {"body/tops/dress_5"}, {"body/bottoms/dress_3"}}}),
     {},
     {}},
    {"OnePieceRando2LayeredSet",
     2,
     4,
     {4, 6, 0, 0, 1, 3, 2, 0},
     join({kOwnHairLayered,
           kOwnFace,
           {{"body/shoes"}, {"body/socks"}},
           kBrowsAndUnderwear,
           {{"body/dress_3/dress_1"}}}),
     {},
     {}},
    // Hidden containers skip their draws, so every later draw moves up one place.
    {"OnePieceRando2HiddenContainers",
     4,
     4,
     {5, 3, 0, 0, 2, 1, 3, 4},
     join({kOwnHairSwapped,
           kOwnFace,
           kBrowsAndUnderwear,
           {{"body/accs_4"}, {"body/dress_3/dress_2"}}}),
     {"body/shoes", "body/socks"},
     {}},
    // rando1 tests each shoe clip on its own.
    {"OnePieceRando1PairSecondClipHidden",
     5,
     2,
     {3, 3, 0, 0, 4, 5, 1, 2},
     join({kPairedHairSwapped,
           kPairedFace,
           {{"body/shoesa"}, {"body/socks"}},
           kBrowsAndUnderwear,
           {{"body/accs_2"}, {"body/dress_3/dress_4"}}}),
     {"body/shoesb"},
     {}},
    // rando2 tests only the first clip and tints both.
    {"OnePieceRando2PairSecondClipHidden",
     5,
     4,
     {1, 1, 0, 0, 5, 1, 0, 0},
     join({kOwnHairSwapped,
           kOwnFace,
           {{"body/shoesa", "body/shoesb"}, {"body/socks"}},
           kBrowsAndUnderwear,
           {{"body/dress_3/dress_5"}}}),
     {"body/shoesb"},
     {}},
};

class ExactShuffle : public ScreenTest, public ::testing::WithParamInterface<ExactCase> {
  protected:
    // Item n of a family shown and the others hidden; n = 0 hides them all.
    void expect_only(const std::string& prefix, int count, int n) {
        for (int k = 1; k <= count; ++k) EXPECT_EQ(visible(item(prefix, k)), k == n) << prefix << k;
    }
    void expect_style(const std::string& swapped, const std::vector<const char*>& layers,
                      const char* highlight, int n) {
        if (screen->profile().hair == HairModel::LayeredHair) {
            for (const char* layer : layers) EXPECT_EQ(frame(layer), n) << layer;
        } else {
            expect_only(swapped, 6, n);
            EXPECT_EQ(frame(highlight), n) << highlight;
        }
    }
};

TEST_P(ExactShuffle, GivesTheOutfitAndTintsOfItsNumbers) {
    const ExactCase& c = GetParam();
    make_screen(c.profile);
    for (const char* path : c.hide_before) node(path).set_visible(false);
    for (const char* path : c.show_before) node(path).set_visible(true);
    ASSERT_TRUE(tap({"btns/skins"}));
    each_node(*root, [](const std::string&, Node& n) { n.set_tint(kOld); });
    std::map<std::string, std::pair<bool, int>> outside_body;  // visibility and frame
    each_node(*root, [&](const std::string& path, Node& n) {
        if (!path.starts_with("body")) outside_body[path] = {n.visible(), n.frame()};
    });

    for (double u : picks_for(c.recipe, c.outfit)) fake.random.queue(u);
    std::map<std::string, ColourOffsets> want;
    for (size_t k = 1; k <= c.draws.size(); ++k) {
        const ColourOffsets d = draw_colour(int(k));
        for (int channel : {d.red, d.green, d.blue}) fake.random.queue(offset_u(channel));
        for (const char* path : c.draws[k - 1]) want[path] = d;
    }
    ASSERT_TRUE(tap({"btns/shuffle"}));
    EXPECT_TRUE(fake.random.queued() == 0) << "numbers left over: the shuffle drew too few";

    each_node(*root, [&](const std::string& path, Node& n) {
        auto it = want.find(path);
        EXPECT_EQ(n.tint(), it == want.end() ? kOld : it->second) << path;
        auto out = outside_body.find(path);
        if (out != outside_body.end()) {
            EXPECT_EQ(n.visible(), out->second.first) << path;
            EXPECT_EQ(n.frame(), out->second.second) << path;
        }
    });

    const Outfit& o = c.outfit;
    expect_style("body/bang/hair_",
                 {"body/bangs/bang_color", "body/bangs/bang_shades", "body/bangs/bang_hl"},
                 "body/bang_hl", o.bangs);
    expect_style("body/hair/hair_",
                 {"body/hairs/hair_color", "body/hairs/hair_shades", "body/hairs/hair_hl"},
                 "body/hair_hl", o.hair);
    expect_only("body/tops/dress_", 6, o.top);
    expect_only("body/bottoms/dress_", 6, o.bottom);
    expect_only("body/dress_3/dress_", 6, o.one_piece);
    expect_only("body/socks/socks_", 4, o.socks);
    expect_only("body/accs_", 6, o.accessory);
    if (screen->profile().shoes == ShoeModel::ShoePair) {
        EXPECT_EQ(frame("body/shoesa"), o.shoes ? o.shoes : 100);
        EXPECT_EQ(frame("body/shoesb"), o.shoes ? o.shoes : 100);
    } else {
        expect_only("body/shoes/shoes_", 6, o.shoes);
    }
    EXPECT_FALSE(visible("body/pant"));
    for (const char* path : c.hide_before) EXPECT_FALSE(visible(path)) << path;
    EXPECT_EQ(screen->scratch_colour(), draw_colour(int(c.draws.size())));
}

INSTANTIATE_TEST_SUITE_P(Recipes, ExactShuffle, ::testing::ValuesIn(kExactCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ShuffleTest : public ScreenTest {};

// The lowest and highest numbers the source can give reach both ends of the offset range and
// of every list.
TEST_F(ShuffleTest, ExtremeNumbersGiveTheEndsOfEveryRange) {
    struct Case {
        double u;
        int offset;
        const char* worn;  // the first or last garment of the first or last recipe
        int shoes_frame;
    };
    for (const Case c : {Case{0.0, -150, "body/tops/dress_1", 1},
                         Case{std::nextafter(1.0, 0.0), 249, "body/dress_3/dress_6", 100}}) {
        make_screen(5);
        fake.random.forget_queued();
        for (int i = 0; i < 200; ++i) fake.random.queue(c.u);
        ASSERT_TRUE(tap({"btns/shuffle"}));
        EXPECT_EQ(tint("body/eyes/eye01"), (ColourOffsets{c.offset, c.offset, c.offset}));
        EXPECT_TRUE(visible(c.worn)) << c.worn;
        EXPECT_EQ(frame("body/shoesa"), c.shoes_frame);
    }
}

// A seeded generator keeps the queue topped up, so the game sees one long uniform stream.
TEST_F(ShuffleTest, LongSeededRunMatchesTheOdds) {
    constexpr int kRuns = 20000;
    make_screen(1);
    std::mt19937_64 engine(20140601);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);

    struct Cell {
        std::string name;
        double p;  // chance of the cell per shuffle (given its condition)
        int hits = 0;
        int trials = 0;
    };
    std::map<std::string, Cell> cells;
    auto count = [&](const std::string& name, double p, bool hit) {
        Cell& cell = cells.try_emplace(name, Cell{name, p}).first->second;
        ++cell.trials;
        cell.hits += hit;
    };
    auto shown_index = [&](const std::string& prefix, int size) {
        for (int n = 1; n <= size; ++n) {
            if (visible(item(prefix, n))) return n;
        }
        return 0;
    };

    int lowest = 1000, highest = -1000;
    double sum = 0;
    for (int run = 0; run < kRuns; ++run) {
        while (fake.random.queued() < 100) fake.random.queue(uniform(engine));
        ASSERT_TRUE(tap({"btns/shuffle"}));
        const bool two_piece = shown_index("body/tops/dress_", 6) != 0;
        const bool paired_eyes = tint("body/eyes/eye01") == tint("body/eyes/eye02");
        for (int r = 0; r < 4; ++r) {
            const bool this_recipe = two_piece == (r % 2 == 0) && paired_eyes == (r < 2);
            count("main_shuffle_" + std::to_string(r + 1), 1.0 / 4, this_recipe);
        }
        auto count_list = [&](const std::string& list, const std::string& prefix, int size,
                              int entries) {
            const int n = shown_index(prefix, size);
            for (int e = 1; e <= entries; ++e) {
                count(list + std::to_string(e), 1.0 / entries, n == (e <= size ? e : 0));
            }
        };
        count_list("shoes", "body/shoes/shoes_", 6, 7);
        count_list("socks", "body/socks/socks_", 4, 5);
        count_list("accessory", "body/accs_", 6, 7);
        count_list(two_piece ? "top" : "one-piece",
                   two_piece ? "body/tops/dress_" : "body/dress_3/dress_", 6, 6);
        for (int style = 1; style <= 6; ++style) {
            count("bangs" + std::to_string(style), 1.0 / 6,
                  frame("body/bangs/bang_color") == style);
            count("hair" + std::to_string(style), 1.0 / 6, frame("body/hairs/hair_color") == style);
        }
        const ColourOffsets eye = tint("body/eyes/eye01");
        for (int v : {eye.red, eye.green, eye.blue}) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            sum += v;
        }
    }

    // Six standard deviations: with under fifty cells a correct game fails far less than once
    // in a million seeds.
    for (const auto& [name, cell] : cells) {
        const double mean = cell.trials * cell.p;
        const double sd = std::sqrt(cell.trials * cell.p * (1 - cell.p));
        EXPECT_NEAR(cell.hits, mean, 6 * sd) << name << " over " << cell.trials;
    }
    // 400 equally likely offsets from -150 to 249: mean 49.5, standard deviation about 115.5.
    EXPECT_EQ(lowest, -150);
    EXPECT_EQ(highest, 249);
    EXPECT_NEAR(sum / (3.0 * kRuns), 49.5, 6 * 115.5 / std::sqrt(3.0 * kRuns));
}

}  // namespace
}  // namespace dressup::testing

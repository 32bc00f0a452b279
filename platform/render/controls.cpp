/*
 * Turns the renderer's current layers into keyboard targets. Layers are grouped by the node that
 * handles their taps, targets a click cannot reach are dropped, and the rest are ranked by package
 * and panel, then sorted into rows. The hit test has the last word on reach: the middle of the box
 * is tried first, and a pixel search runs only when that misses. Moving between controls works on
 * the finished list alone, through its bounds and groups.
 */
#include "platform/render/controls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "platform/loader.h"
#include "platform/rects.h"

namespace platform {
namespace {

// A node counts as inside itself.
bool inside(const Node& node, const Node& ancestor) {
    for (const Node* n = &node; n; n = n->parent()) {
        if (n == &ancestor) return true;
    }
    return false;
}

// The root of the package a node belongs to: the stage's root (the menu) or a loaded screen's.
const Node* package_root(const Node& node) {
    const Node* n = &node;
    while (n->parent() && !dynamic_cast<const Loader*>(n->parent())) n = n->parent();
    return n;
}

// The number of ancestors, so the stage's root gives 0 and a loaded package's root gives more,
// which puts the menu's controls first.
int depth(const Node* n) {
    int d = 0;
    for (; n->parent(); n = n->parent()) ++d;
    return d;
}

// Where a control stands in the focus order, before rows and columns: its package, then its
// panel (the package's own buttons first, then the panels drawn last first).
struct Rank {
    // The defaulted comparison goes by member order, so the package must stay declared before the
    // panel.
    int package_depth;
    long panel;
    friend auto operator<=>(const Rank&, const Rank&) = default;
};

std::pair<const Node*, Rank> panel_of(const Node& control) {
    const Node* root = package_root(control);
    // The package's own buttons share the root as their group; -1 sorts before any panel, whose
    // numbers start at 1.
    if (control.parent() == root || &control == root) return {root, {depth(root), -1}};
    const Node* branch = &control;
    while (branch->parent() != root) branch = branch->parent();
    const auto& siblings = root->children();
    const auto at = std::find_if(siblings.begin(), siblings.end(),
                                 [&](const auto& c) { return c.get() == branch; });
    // Counted from the end because later children are drawn on top: of five children the last gets
    // 1 and the first gets 5.
    return {branch, {depth(root), long(siblings.end() - at)}};
}

PixelRect layer_bounds(const Renderer::Layer& layer) {
    return {int(std::floor(layer.origin_x)) + layer.raster->x0,
            int(std::floor(layer.origin_y)) + layer.raster->y0, layer.raster->width,
            layer.raster->height};
}

double centre_x(const PixelRect& r) {
    return r.x + r.width / 2.0;
}
double centre_y(const PixelRect& r) {
    return r.y + r.height / 2.0;
}

// Within one panel: rows of controls whose middles line up, top to bottom, each left to right.
void reading_order(std::vector<Control>::iterator first, std::vector<Control>::iterator last) {
    std::sort(first, last, [](const Control& a, const Control& b) {
        return centre_y(a.bounds) < centre_y(b.bounds);
    });
    for (auto row = first; row != last;) {
        auto end = row + 1;
        // The limit comes from the row's topmost control and stays fixed, so a slanting line of
        // controls cannot chain into one row. With a middle at 20 and a height of 20 the limit is
        // 30: a middle at 28 joins, one at 30 starts the next row.
        const double limit = centre_y(row->bounds) + row->bounds.height / 2.0;
        while (end != last && centre_y(end->bounds) < limit) ++end;
        std::sort(row, end, [](const Control& a, const Control& b) {
            return centre_x(a.bounds) < centre_x(b.bounds);
        });
        row = end;
    }
}

}  // namespace

std::optional<StagePoint> locate(Renderer& renderer, Node& node, double scale, bool wait) {
    Node* handler = tap_target(node);
    // Written as a negation so that a NaN scale is refused along with zero and negative ones; the
    // scale is divided by below.
    if (!handler || !visible_in_tree(node) || !(scale > 0)) return std::nullopt;
    // Candidates are the node's own drawn pixels. The renderer's hit test then says whether a
    // click there really reaches the node (other art may lie on top).
    struct Candidate {
        double x, y;
        bool opaque;
    };
    std::vector<Candidate> candidates;
    double left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const double width = renderer.stage().width(), height = renderer.stage().height();
    for (const auto& layer : renderer.layers(scale, wait)) {
        if (!layer.raster || !inside(*layer.leaf, node)) continue;
        const Raster& r = *layer.raster;
        for (int j = 0; j < r.height; ++j) {
            for (int i = 0; i < r.width; ++i) {
                const uint32_t alpha = r.at(i, j) >> 24;
                if (alpha == 0) continue;
                // The first whole device pixel's corner inside that raster pixel.
                const double x = std::ceil(layer.origin_x + r.x0 + i) / scale;
                const double y = std::ceil(layer.origin_y + r.y0 + j) / scale;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                candidates.push_back({x, y, alpha == 255});
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    // With no candidates these values mean nothing, but then the sort and the loop below have
    // nothing to work on.
    const double cx = std::floor((left + right) / 2), cy = std::floor((top + bottom) / 2);
    auto rank = [&](const Candidate& c) {
        // False sorts before true, so an opaque pixel far from the middle still beats a
        // translucent one right at it; squared distance decides among equals.
        return std::pair{!c.opaque, (c.x - cx) * (c.x - cx) + (c.y - cy) * (c.y - cy)};
    };
    std::sort(candidates.begin(), candidates.end(),
              [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
    for (const Candidate& c : candidates) {
        Node* hit = renderer.node_at(c.x, c.y);
        // Both tests matter: the hit may be other art of the same handler outside this node, or a
        // node inside this one whose taps go to a different handler.
        if (hit && inside(*hit, node) && tap_target(*hit) == handler) return StagePoint{c.x, c.y};
    }
    return std::nullopt;
}

std::vector<Control> controls(Renderer& renderer, double scale) {
    std::vector<Control> found;
    std::unordered_map<Node*, size_t> index;
    for (const auto& layer : renderer.layers(scale, false)) {
        Node* target = tap_target(*layer.leaf);
        if (!target) continue;
        const PixelRect b = layer_bounds(layer);
        // The stored index is the slot the push_back below fills. These slots hold only until the
        // erase further down shifts the list.
        const auto [at, added] = index.try_emplace(target, found.size());
        if (added) {
            found.push_back({target, b, nullptr});
        } else {
            found[at->second].bounds = united(found[at->second].bounds, b);
        }
    }
    // Reached where its middle is, as most are; otherwise looked for pixel by pixel.
    std::erase_if(found, [&](const Control& c) {
        // Bounds are in device pixels and the hit test takes stage units: a middle at 150 with
        // scale 2 is asked for as 75.
        Node* hit = renderer.node_at(centre_x(c.bounds) / scale, centre_y(c.bounds) / scale);
        if (hit && tap_target(*hit) == c.node) return false;
        return !locate(renderer, *c.node, scale, false);
    });
    std::vector<std::pair<Rank, Control>> ranked;
    ranked.reserve(found.size());
    for (Control& c : found) {
        const auto [panel, rank] = panel_of(*c.node);
        c.group = panel;
        ranked.push_back({rank, c});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Control> ordered;
    ordered.reserve(ranked.size());
    for (auto& [rank, c] : ranked) ordered.push_back(c);
    // Handles one run of equal groups at a time, so the ranking has to come first to bring a
    // panel's controls together.
    for (auto first = ordered.begin(); first != ordered.end();) {
        auto last = std::find_if(first, ordered.end(),
                                 [&](const Control& c) { return c.group != first->group; });
        reading_order(first, last);
        first = last;
    }
    return ordered;
}

// Matches on the tap target, so art in child nodes counts too. Reach is not tested here: a covered
// control still has bounds.
PixelRect control_bounds(Renderer& renderer, const Node& control, double scale) {
    PixelRect b;
    for (const auto& layer : renderer.layers(scale, false)) {
        if (tap_target(*layer.leaf) == &control) b = united(b, layer_bounds(layer));
    }
    return b;
}

size_t neighbour(const std::vector<Control>& all, size_t from, int dx, int dy) {
    const PixelRect& here = all[from].bounds;
    size_t best = from;
    double best_score = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i == from || all[i].group != all[from].group) continue;
        const double ox = centre_x(all[i].bounds) - centre_x(here);
        const double oy = centre_y(all[i].bounds) - centre_y(here);
        const double along = ox * dx + oy * dy, across = std::abs(dx != 0 ? oy : ox);
        // Refuses anything level or behind, and anything more than twice as far sideways as ahead:
        // 10 along and 30 across is out.
        if (along <= 0 || across > along * 2) continue;  // not that way
        // Going right, a control 100 ahead in the same row scores 100 and beats one 60 ahead and
        // 30 lower, which scores 120.
        const double score = along + 2 * across;         // stay in the row or column first
        // While best is still the starting index nothing has been found, as the loop skips that
        // index. On a tie the earlier control stays.
        if (best == from || score < best_score) best = i, best_score = score;
    }
    return best;
}

}  // namespace platform

/*
 * Keeps a tree in which parents own their children through shared pointers and children point back
 * with a plain parent pointer. Setters that find a real difference store it, then climb to the
 * root and tell the listener there, so a subtree whose root has none changes silently. Names are
 * looked up downwards, passing through anonymous nodes, while taps and visibility are settled by
 * walking upwards.
 */
#include "platform/scene/node.h"

#include <algorithm>
#include <cassert>

namespace platform {

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    // A child may outlive this node through another shared pointer, so its back pointer is cleared
    // rather than left dangling.
    for (auto& c : children_) c->parent_ = nullptr;
}

Node* Node::child(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->is_named()) {
            if (c->name_ == name) return c.get();
        } else if (Node* inner = c->child(name)) {
            // The search is depth first in child order and never enters a named child: an "a"
            // inside an earlier anonymous group wins over a later direct "a".
            return inner;
        }
    }
    return nullptr;
}

std::vector<Node*> Node::named_children() const {
    std::vector<Node*> out;
    for (const auto& c : children_) {
        if (c->is_named()) {
            out.push_back(c.get());
        } else {
            auto inner = c->named_children();
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

Node* Node::find(std::string_view path) const {
    const Node* n = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // An empty path yields this node itself. "a/" finds "a", as nothing remains after the
        // slash, but "/a" and "a//b" hit an empty step and fail.
        if (step.empty()) return nullptr;
        n = n->child(step);
        if (!n) return nullptr;
    }
    return const_cast<Node*>(n);
}

std::string Node::path_from(const Node& ancestor) const {
    std::vector<const std::string*> names;
    // If `ancestor` is not above this node, the climb ends at the root and the path holds every
    // name on the way.
    for (const Node* n = this; n && n != &ancestor; n = n->parent_) {
        if (n->is_named()) names.push_back(&n->name_);
    }
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += **it;
    }
    return out;
}

Node& Node::add_child(std::shared_ptr<Node> child) {
    assert(child && !child->parent_ && "a node has one parent");
    child->parent_ = this;
    children_.push_back(std::move(child));
    // Frame 0 means none chosen yet. Frames attached before make_clip() count too: with 3 and 1
    // already there, adding 5 selects 1.
    if (is_clip_ && frame_ == 0 && children_.back()->frame_number_ > 0) {
        auto nums = frame_numbers();
        frame_ = *std::min_element(nums.begin(), nums.end());
    }
    changed(Change::Children);
    return *children_.back();
}

std::shared_ptr<Node> Node::remove_child(Node& child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) return nullptr;
    // Report while the child is still attached, so the listener can see where it was drawn.
    changed(Change::Children);
    std::shared_ptr<Node> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    return out;
}

void Node::remove_all_children() {
    if (children_.empty()) return;
    changed(Change::Children);
    for (auto& c : children_) c->parent_ = nullptr;
    children_.clear();
}

void Node::set_visible(bool v) {
    // Setting the same value again reports nothing, so it causes no redraw; the other setters do
    // likewise.
    if (visible_ == v) return;
    visible_ = v;
    changed(Change::Visibility);
}

void Node::set_x(double x) {
    if (x_ == x) return;
    x_ = x;
    changed(Change::Transform);
}

void Node::set_y(double y) {
    if (y_ == y) return;
    y_ = y;
    changed(Change::Transform);
}

void Node::set_scale(double sx, double sy) {
    if (scale_x_ == sx && scale_y_ == sy) return;
    scale_x_ = sx;
    scale_y_ = sy;
    changed(Change::Transform);
}

void Node::set_tint(const ColourOffsets& t) {
    if (tint_ == t) return;
    tint_ = t;
    changed(Change::Tint);
}

void Node::show_frame(int n) {
    assert(is_clip_ && "only clips have frames");
    if (frame_ == n) return;
    frame_ = n;
    changed(Change::Frame);
}

std::vector<int> Node::frame_numbers() const {
    std::vector<int> out;
    for (const auto& c : children_) {
        if (c->frame_number_ > 0) out.push_back(c->frame_number_);
    }
    return out;
}

bool Node::draws_child(const Node& child) const {
    if (!is_clip_) return true;
    // Unnumbered children have frame number 0, so a clip showing frame 2 leaves them out.
    return child.frame_number_ == frame_;
}

void Node::on_tap(TapHandler handler) {
    assert(!tap_ && "a node has one tap handler");
    tap_ = std::move(handler);
}

void Node::run_tap() {
    for (Node* n = this; n; n = n->parent_) {
        if (n->tap_) {
            // Copy first: a handler may unload the very tree it lives in.
            TapHandler h = n->tap_;
            // `n` may be gone once the handler returns, so nothing touches it afterwards.
            h(*n);
            return;
        }
    }
}

void Node::changed(Change what) const {
    const Node* root = this;
    while (root->parent_) root = root->parent_;
    if (root->listener_) root->listener_->node_changed(*this, what);
}

bool visible_in_tree(const Node& node) {
    for (const Node* n = &node; n; n = n->parent()) {
        if (!n->visible()) return false;
        if (n->parent() && !n->parent()->draws_child(*n)) return false;
    }
    return true;
}

Node* tap_target(Node& node) {
    for (Node* n = &node; n; n = n->parent()) {
        if (n->has_tap_handler()) return n;
    }
    return nullptr;
}

bool deliver_tap(Node& node) {
    // Checking the tapped node covers its ancestors too, including the one whose handler runs.
    if (!visible_in_tree(node)) return false;
    Node* target = tap_target(node);
    if (!target) return false;
    target->run_tap();
    return true;
}

}  // namespace platform

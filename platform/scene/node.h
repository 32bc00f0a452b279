#pragma once
// The scene graph: a tree of named nodes, rooted at the stage.
//
// A node has a name (empty for anonymous nodes: runs of drawing and clip frames), a parent,
// ordered children, its own visibility, a position and scale about its own origin, a tint and at
// most one tap handler. A clip is a node whose children are numbered frames; exactly the shown
// frame is drawn. Leaves that carry a Drawing are the only things that put pixels on screen.
//
// The scene is touched only on the event thread. Every change is reported to the ChangeListener of
// the tree's root (the stage), so all changes made inside one handler appear together at the
// next redraw.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/scene/drawing.h"

namespace platform {

class Node;

enum class Change { Visibility, Transform, Tint, Frame, Children };

class ChangeListener {
  public:
    virtual ~ChangeListener() = default;
    virtual void node_changed(const Node& node, Change what) = 0;
};

class Node : public std::enable_shared_from_this<Node> {
  public:
    using TapHandler = std::function<void(Node& target)>;

    explicit Node(std::string name = {});
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- identity and tree ---
    const std::string& name() const { return name_; }
    bool is_named() const { return !name_.empty(); }
    Node* parent() const { return parent_; }
    const std::vector<std::shared_ptr<Node>>& children() const { return children_; }

    // First named child of that name, or nullptr. Anonymous children (clip frames, unlabelled
    // groups) are transparent: a named node inside them counts as a child of this node.
    Node* child(std::string_view name) const;
    // Named children in document order, with anonymous children looked through as in child().
    std::vector<Node*> named_children() const;
    // Follows a path of names, "tops/dress_1", from this node, each step as child() finds it.
    // Returns nullptr when any step is missing.
    Node* find(std::string_view path) const;
    // Path of names from `ancestor` (exclusive) to this node, "body/tops/dress_1".
    std::string path_from(const Node& ancestor) const;

    Node& add_child(std::shared_ptr<Node> child);
    // Removes a direct child and hands it back; nullptr if it is not a child of this node.
    std::shared_ptr<Node> remove_child(Node& child);
    void remove_all_children();

    // --- state the game sets ---
    bool visible() const { return visible_; }
    void set_visible(bool v);

    double x() const { return x_; }
    double y() const { return y_; }
    double scale_x() const { return scale_x_; }
    double scale_y() const { return scale_y_; }
    void set_x(double x);
    void set_y(double y);
    void set_scale(double sx, double sy);

    const ColourOffsets& tint() const { return tint_; }
    void set_tint(const ColourOffsets& t);  // copies and replaces

    // --- clips ---
    // A clip's children are its frames: anonymous nodes with frame numbers from 1 (possibly
    // sparse). A clip starts on its lowest frame; showing frame N draws only that frame and stays
    // on it. Showing a frame the clip lacks draws no frame.
    bool is_clip() const { return is_clip_; }
    void make_clip() { is_clip_ = true; }
    int frame() const { return frame_; }
    void show_frame(int n);
    std::vector<int> frame_numbers() const;
    // For frame nodes: their number (0 for every other node).
    int frame_number() const { return frame_number_; }
    void set_frame_number(int n) { frame_number_ = n; }
    // Whether `child` is drawn by its parent: every child of a plain node; the shown frame of a
    // clip.
    bool draws_child(const Node& child) const;

    // --- taps ---
    // One handler at most: connecting a second on the same node is a programming error.
    void on_tap(TapHandler handler);
    bool has_tap_handler() const { return static_cast<bool>(tap_); }
    void clear_tap_handler() { tap_ = nullptr; }
    // Runs this node's handler or its nearest ancestor's; nothing if none. No visibility check:
    // that belongs to the platform's delivery (see deliver_tap).
    void run_tap();

    // --- drawing ---
    const std::shared_ptr<Drawing>& drawing() const { return drawing_; }
    void set_drawing(std::shared_ptr<Drawing> d) { drawing_ = std::move(d); }

    // --- change reporting ---
    // Set on a tree's root (the stage); every node reports to the listener of its root.
    void set_change_listener(ChangeListener* l) { listener_ = l; }

  private:
    void changed(Change what) const;

    std::string name_;
    Node* parent_ = nullptr;
    std::vector<std::shared_ptr<Node>> children_;
    bool visible_ = true;
    double x_ = 0, y_ = 0, scale_x_ = 1, scale_y_ = 1;
    ColourOffsets tint_;
    bool is_clip_ = false;
    int frame_ = 0;
    int frame_number_ = 0;
    TapHandler tap_;
    std::shared_ptr<Drawing> drawing_;
    ChangeListener* listener_ = nullptr;
};

// True when the node and every ancestor up to the root are visible.
bool visible_in_tree(const Node& node);

// A tap delivered to a named node, as the platform delivers it: dropped when the node or an
// ancestor is hidden or not drawn (a frame that is not shown); otherwise the node's handler runs,
// or its nearest ancestor's. Returns whether a handler ran.
bool deliver_tap(Node& node);

// The node whose handler a tap on `node` would run, or nullptr.
Node* tap_target(Node& node);

}  // namespace platform

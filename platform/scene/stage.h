#pragma once
// The stage: the app's root display surface. It holds the menu's art as its root node and, inside
// `screenHolder`, the loaded doll screen. It hears every change in the tree and tells its
// observers (the renderer's caches, the desktop's redraw) that a redraw is due.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/scene/node.h"

namespace platform {

class Stage final : public ChangeListener {
  public:
    Stage(double width, double height);
    ~Stage() override;

    double width() const { return width_; }
    double height() const { return height_; }

    Node& root() { return *root_; }
    const Node& root() const { return *root_; }
    // Replaces the root node (the menu's art is installed once at launch).
    void set_root(std::shared_ptr<Node> root);

    // True from the first change after the last mark_drawn() until the next mark_drawn().
    bool dirty() const { return dirty_; }
    void mark_drawn() { dirty_ = false; }
    void mark_dirty() { dirty_ = true; }
    // Counts changes; caches keyed on it know whether anything moved since they were built.
    uint64_t revision() const { return revision_; }

    // Observers hear each change while the changed node is still in the tree.
    void add_observer(ChangeListener* o) { observers_.push_back(o); }
    void remove_observer(ChangeListener* o);

    void node_changed(const Node& node, Change what) override;

  private:
    double width_, height_;
    std::shared_ptr<Node> root_;
    bool dirty_ = true;
    uint64_t revision_ = 0;
    std::vector<ChangeListener*> observers_;
};

}  // namespace platform

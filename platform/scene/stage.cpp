/*
 * Listens at the root of the tree, turning each reported change into a dirty mark and a new
 * revision before passing it on to the observers.
 */
#include "platform/scene/stage.h"

#include <algorithm>

namespace platform {

Stage::Stage(double width, double height)
    : width_(width), height_(height), root_(std::make_shared<Node>()) {
    root_->set_change_listener(this);
}

Stage::~Stage() {
    // The root is shared and may outlive the stage.
    root_->set_change_listener(nullptr);
}

void Stage::set_root(std::shared_ptr<Node> root) {
    root_->set_change_listener(nullptr);
    root_ = std::move(root);
    root_->set_change_listener(this);
    node_changed(*root_, Change::Children);
}

void Stage::remove_observer(ChangeListener* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void Stage::node_changed(const Node& node, Change what) {
    dirty_ = true;
    ++revision_;
    // Adding or removing observers during this loop would invalidate its iterators.
    for (ChangeListener* o : observers_) o->node_changed(node, what);
}

}  // namespace platform

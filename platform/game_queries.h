#pragma once
// What a window asks the game besides taps. The controls the game marks for what they stand for
// now: the toolbar button of the open category, the palette thumbnails of what the doll wears and
// of the styles in force, the menu card of the doll on show. The game answers from the scene; the
// window draws each mark over the stage (never in a picture) where the control is drawn, and draws
// none for a control that is hidden.

#include <functional>
#include <vector>

namespace platform {

class Node;

enum class StateMark {
    open,     // a toolbar button whose category's palette is open: an underline
    chosen,   // a palette thumbnail worn or in force: a soft ring
    on_show,  // a menu card whose doll is on show: a ring
};

struct MarkedControl {
    const Node* control = nullptr;
    StateMark kind = StateMark::chosen;
    friend bool operator==(const MarkedControl&, const MarkedControl&) = default;
};

using MarkedControls = std::vector<MarkedControl>;

// A pinch or the mouse wheel zooms by tapping the zoom buttons: `zoom_control(+1)` is the one
// that zooms in, `zoom_control(-1)` the one that zooms out; nullptr while there is none (the
// menu alone, a doll still loading).
struct GameQueries {
    std::function<MarkedControls()> marks;
    std::function<Node*(int direction)> zoom_control;
};

}  // namespace platform

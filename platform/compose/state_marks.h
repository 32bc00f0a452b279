#pragma once
// Where the game's state marks lie in a frame and what they look like (platform/game_queries.h):
// both windows draw the same pictures over the stage, never into a picture of it.

#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/game_queries.h"
#include "platform/render/layers.h"

namespace platform {

struct MarkPlace {
    PixelRect around;  // the control's drawn layers, device pixels
    StateMark kind;
    friend bool operator==(const MarkPlace&, const MarkPlace&) = default;
};

// The marked controls drawn in a frame of these layers, in the order asked; one that is hidden
// (none of its layers drawn) gets no mark.
std::vector<MarkPlace> mark_places(const std::vector<Layer>& layers, const MarkedControls& marked);

// A picture to lay over the frame with its top left corner at device pixel (x, y).
struct MarkPicture {
    int x = 0, y = 0;
    std::shared_ptr<const Bitmap> picture;  // premultiplied ARGB
};

// The mark of that kind around a control, at the frame's device scale: a soft pink ring edged in
// white (a thumbnail worn or in force), a short pink bar under it (the open category's button),
// a gold ring (the doll on show).
MarkPicture mark_picture(const MarkPlace& place, double scale);

}  // namespace platform

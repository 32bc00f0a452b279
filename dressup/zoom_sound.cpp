// Zoom, the sound toggle and app focus. Zoom steps both axes by 0.1 from wherever they are and
// tests only the horizontal scale; nothing snaps it to a grid. Sound is the one global volume:
// nothing here starts or stops a track, so a silenced one carries on and is heard again.
#include "dressup/screen.h"

namespace dressup {

namespace {

constexpr double kZoomStep = 0.1;
constexpr double kZoomMin = 1;
constexpr double kZoomMax = 4;

}  // namespace

void DressUpScreen::minus(int) {
    if (body.scale_x() > kZoomMin) {
        body.set_scale(body.scale_x() - kZoomStep, body.scale_y() - kZoomStep);
    }
}

void DressUpScreen::plus(int) {
    if (body.scale_x() < kZoomMax) {
        body.set_scale(body.scale_x() + kZoomStep, body.scale_y() + kZoomStep);
    }
}

Node* DressUpScreen::zoom_control(int direction) const {
    return &at(direction > 0 ? "btns/plus" : "btns/minus");
}

void DressUpScreen::_on_(int) {
    myTransform.volume = 0;
    platform_.sound.apply(myTransform);
    _stop.set_visible(true);
    _on.set_visible(false);
}

void DressUpScreen::_stop_(int) {
    myTransform.volume = 1;
    platform_.sound.apply(myTransform);
    _stop.set_visible(false);
    _on.set_visible(true);
}

// In the background everything is silent whatever the toggle shows.
void DressUpScreen::Deactiv() {
    myTransform.volume = 0;
    platform_.sound.apply(myTransform);
}

// Back in the foreground the toggle decides.
void DressUpScreen::Activ() {
    myTransform.volume = _on.visible() ? 1 : 0;
    platform_.sound.apply(myTransform);
}

}  // namespace dressup

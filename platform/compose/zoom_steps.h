#pragma once
// A pinch or the wheel zooms in the zoom buttons' own steps: the distance it moves is counted,
// and each whole `per_step` of it is one tap on the zoom-in button (more) or the zoom-out one
// (less); what is left over waits for the next movement. Pinch: one step per 40 CSS pixels of
// change in the fingers' spread; wheel: one per 100 units of the browser's pixel delta, one per
// notch of a mouse wheel on the desktop.

namespace platform {

constexpr double kPinchStep = 40;      // CSS pixels of spread
constexpr double kWheelStep = 100;     // the browser's wheel delta, in pixels
constexpr double kWheelNotchStep = 1;  // the desktop's wheel, in notches

class ZoomSteps {
  public:
    explicit ZoomSteps(double per_step) : per_step_(per_step) {}
    // Adds a movement (positive: zoom in); returns the whole steps it completes, signed.
    int add(double amount);
    // A gesture ended: what was left over is dropped.
    void reset() { left_ = 0; }

  private:
    double per_step_;
    double left_ = 0;
};

}  // namespace platform

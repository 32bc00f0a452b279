// Start-up and wiring. (Placeholder until this area lands.)
#include "dressup/screen.h"

namespace dressup {

DressUpScreen::DressUpScreen(Node& root, const DollProfile& profile, platform::Platform& platform)
    : root_(root),
      profile_(profile),
      platform_(platform),
      body(*root.child("body")),
      brder(*root.child("brder")),
      btns(*root.child("btns")),
      backs(*root.child("backs")),
      _on(*root.child("_on")),
      _stop(*root.child("_stop")) {}

DressUpScreen::~DressUpScreen() = default;

}  // namespace dressup

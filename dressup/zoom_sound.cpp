// Zoom, the sound toggle and app focus. (Placeholder until this area lands.)
#include "dressup/screen.h"

namespace dressup {

void DressUpScreen::minus(int) {}
void DressUpScreen::plus(int) {}
void DressUpScreen::_on_(int) {}
void DressUpScreen::_stop_(int) {}
void DressUpScreen::Activ() {}
void DressUpScreen::Deactiv() {}

}  // namespace dressup

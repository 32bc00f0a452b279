// The random outfit. (Placeholder until this area lands.)
#include "dressup/screen.h"

namespace dressup {

void DressUpScreen::shuffle_(int) {}
void DressUpScreen::del_2() {}
void DressUpScreen::rando1() {}
void DressUpScreen::rando2() {}
void DressUpScreen::draw_colour() {}

}  // namespace dressup

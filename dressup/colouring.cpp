// Colour swatches and colouring. (Placeholder until this area lands.)
#include "dressup/screen.h"

namespace dressup {

void DressUpScreen::c_(int) {}
void DressUpScreen::game() {}

}  // namespace dressup

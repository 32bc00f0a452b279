// The photo view and the saved picture. (Placeholder until this area lands.)
#include "dressup/screen.h"

namespace dressup {

void DressUpScreen::forward(int) {}
void DressUpScreen::back(int) {}
void DressUpScreen::save(int) {}
void DressUpScreen::save_pic() {}

}  // namespace dressup

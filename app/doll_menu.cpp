// The start menu. (Placeholder until this area lands.)
#include "app/doll_menu.h"

namespace app {

DollMenu::DollMenu(platform::Platform& platform) : platform_(platform) {}
DollMenu::~DollMenu() = default;
void DollMenu::clickEvent(platform::Node&) {}

}  // namespace app

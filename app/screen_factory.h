#pragma once
// How the menu's loader turns a freshly read doll package into a dress-up screen.

#include "platform/loader.h"
#include "platform/platform.h"

namespace app {

// `check` refuses a package whose scene lacks any node its profile needs (or whose profile is
// unknown), so no handler ever runs on a half-present scene; `create` builds its DressUpScreen.
platform::ScreenFactory make_screen_factory(platform::Platform& platform);

}  // namespace app

/*
 * Compares SDL's platform name for the Android check, and gives each interstitial request a new
 * default-constructed object, never null.
 */
#include "platform/sdl/services.h"

#include <SDL.h>

#include <cstring>

namespace platform::sdl {

bool SdlOsQuery::is_android() const {
    return std::strcmp(SDL_GetPlatform(), "Android") == 0;
}

std::shared_ptr<AdvertRequest> NoAdverts::request_interstitial() {
    return std::make_shared<AdvertRequest>();
}

}  // namespace platform::sdl

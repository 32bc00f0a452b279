/*
 * Supplies the loader's two package callbacks, a scene check and a screen builder, both driven by
 * the profile number in the package's info.
 */
#include "app/screen_factory.h"

#include "dressup/profile.h"
#include "dressup/scene_contract.h"
#include "dressup/screen.h"

namespace app {

platform::ScreenFactory make_screen_factory(platform::Platform& platform) {
    platform::ScreenFactory factory;
    factory.check = [](const platform::Node& root, const platform::PackageInfo& info) {
        return dressup::check_scene(root, info.profile);
    };
    // Captures the platform by reference, so the platform must outlive the returned factory and
    // its copies.
    factory.create =
        [&platform](platform::Node& root,
                    const platform::PackageInfo& info) -> std::unique_ptr<platform::LoadedScreen> {
        // An unknown number gives null here, which must not reach the dereference below.
        const dressup::DollProfile* profile = dressup::profile_by_number(info.profile);
        if (!profile) return nullptr;  // check() has refused such a package already
        return std::make_unique<dressup::DressUpScreen>(root, *profile, platform);
    };
    return factory;
}

}  // namespace app

// Fuzz target: a screen package read from untrusted bytes. Parsing (and with it the package rule),
// the scene checks that the game runs before it accepts a package, the first rasters of every
// drawing, as a load makes them, and zoomed rasters of a few must neither crash nor hang nor leak,
// whatever the bytes are. scripts/fuzz bounds each input's time and memory.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dressup/scene_contract.h"
#include "platform/scene/node.h"
#include "platform/svg/parse.h"

namespace {

// Zoomed rasters cost the most: a few leaves reach that path without making every input slow.
constexpr size_t kLeavesToZoom = 6;

void collect_drawings(const platform::Node& node, std::vector<const platform::Drawing*>& out) {
    if (out.size() >= kLeavesToZoom) return;
    if (node.drawing()) out.push_back(node.drawing().get());
    for (const auto& child : node.children()) collect_drawings(*child, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::LoadResult result = platform::parse_package(bytes, "doll1");
    if (!result.ok()) return 0;
    (void)dressup::check_scene(*result.root, result.info.profile);
    (void)dressup::check_menu(*result.root);

    if (!platform::rasterise_package(*result.root, 1, 1)) return 0;  // refused as a load is

    std::vector<const platform::Drawing*> drawings;
    collect_drawings(*result.root, drawings);
    for (const platform::Drawing* drawing : drawings) {
        (void)drawing->bounds();
        (void)drawing->raster(2.5, 2.5);  // a zoomed raster is sized from the scale-1 one
    }
    return 0;
}

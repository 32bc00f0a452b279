// Fuzz target: a screen package read from untrusted bytes. Parsing, the scene checks that the
// game runs before it accepts a package, and the first rasters of a few drawings must neither
// crash nor hang nor leak, whatever the bytes are.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dressup/scene_contract.h"
#include "platform/scene/node.h"
#include "platform/svg/parse.h"

namespace {

// Enough leaves to reach librsvg through several drawing runs without making every input slow.
constexpr size_t kLeavesToDraw = 6;

void collect_drawings(const platform::Node& node, std::vector<const platform::Drawing*>& out) {
    if (out.size() >= kLeavesToDraw) return;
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

    std::vector<const platform::Drawing*> drawings;
    collect_drawings(*result.root, drawings);
    for (const platform::Drawing* drawing : drawings) {
        (void)drawing->bounds();
        (void)drawing->raster(1.0, 1.0);
        (void)drawing->raster(2.5, 2.5);  // a zoomed raster is sized from the scale-1 one
    }
    return 0;
}

// The desktop's drawings: every run of drawing gets a librsvg document of its own, read on all
// cores. A package librsvg refuses is refused whole, before any drawing is made.
#include <atomic>

#include "platform/svg/drawings.h"
#include "platform/svg/leaf_document.h"
#include "platform/svg/parallel.h"
#include "platform/svg/parse.h"
#include "platform/svg/rsvg_art.h"

namespace platform::svg {
namespace {

void drawings_below(const Node& node, std::vector<const Drawing*>& out) {
    if (node.drawing()) out.push_back(node.drawing().get());
    for (const auto& child : node.children()) drawings_below(*child, out);
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

std::string attach_drawings(const pugi::xml_document& doc, double width, double height,
                            std::vector<Leaf>& leaves,
                            const std::weak_ptr<Background>& background) {
    auto budget = std::make_shared<PixelBudget>();
    std::string why;
    if (leaves.empty()) {
        // Nothing to draw, but the art must still be something librsvg reads.
        StringWriter copy;
        doc.save(copy, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        if (!RsvgArt::load(copy.text, width, height, why)) return why;
        return {};
    }
    const LeafDocuments documents(doc);
    std::vector<std::shared_ptr<RsvgArt>> arts(leaves.size());
    std::vector<std::string> errors(leaves.size());
    // librsvg keeps the style sheets in the runs' documents at many times their size.
    std::atomic<size_t> document_bytes{0}, sheet_bytes{0};
    std::atomic<bool> over_budget{false};
    parallel_for(leaves.size(), [&](size_t i) {
        if (over_budget) return;
        size_t sheets = 0;
        const std::string text = documents.text_for(leaves[i].wrapper, &sheets);
        if ((document_bytes += text.size()) > kMaxDrawingBytes ||
            (sheet_bytes += sheets) > kMaxSheetCopyBytes) {
            over_budget = true;
            return;
        }
        arts[i] = RsvgArt::load(text, width, height, errors[i], budget);
    });
    if (over_budget) return over_drawing_budget();
    auto refresher = background.expired() ? nullptr : std::make_shared<Refresher>(background);
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (!arts[i]) return errors[i];
        leaves[i].node->set_drawing(std::make_shared<RsvgDrawing>(
            std::move(arts[i]), std::move(leaves[i].id), leaves[i].local_from_document, refresher));
    }
    return {};
}

}  // namespace platform::svg

namespace platform {

// The desktop's: librsvg's rasters, and the load's pixel budget (rsvg_art.h).
bool rasterise_package(const Node& root, double scale_x, double scale_y) {
    std::vector<const Drawing*> drawings;
    svg::drawings_below(root, drawings);
    svg::parallel_for(drawings.size(), [&](size_t i) { drawings[i]->raster(scale_x, scale_y); });
    for (const Drawing* d : drawings) {
        const auto* art = dynamic_cast<const svg::RsvgDrawing*>(d);
        if (art && art->art().budget()->load_exceeded) return false;
    }
    return true;
}

}  // namespace platform

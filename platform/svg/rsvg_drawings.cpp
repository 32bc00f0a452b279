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

// librsvg reads a document partly behind a global lock (its string interning): past about six
// threads they mostly wait for each other, and a first visit on fifteen cores took a fifth longer
// than on six (BM_DollSwitch, 85 against 65 ms).
constexpr size_t kReadingThreads = 6;

}  // namespace

bool folds_opacity() {
    return true;
}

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
    parallel_for(
        leaves.size(),
        [&](size_t i) {
            if (over_budget) return;
            size_t sheets = 0;
            const std::string text = documents.text_for(leaves[i].wrapper, &sheets);
            if ((document_bytes += text.size()) > kMaxDrawingBytes ||
                (sheet_bytes += sheets) > kMaxSheetCopyBytes) {
                over_budget = true;
                return;
            }
            arts[i] = RsvgArt::load(text, width, height, errors[i], budget);
        },
        kReadingThreads);
    if (over_budget) return over_drawing_budget();
    if (cancelled()) return "given up while read";  // some runs were never read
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

namespace {

const svg::RsvgDrawing* rsvg_of(const Drawing& drawing) {
    return dynamic_cast<const svg::RsvgDrawing*>(&drawing);
}

const svg::RsvgArt* art_of(const Drawing& drawing) {
    const auto* rsvg = rsvg_of(drawing);
    return rsvg ? &rsvg->art() : nullptr;
}

// A run's drawing work: each byte of its document can fill at most its whole raster once (a
// shape, a clip, a group's scratch surface), so its bytes times its raster's pixels bound the
// pixels librsvg writes. The dolls' loads come to 1.6 to 2.8 times 10^10 (the menu 2.2); past
// the limit, the costliest art the rule allows (docs/reliability.md) takes seconds to draw.
constexpr double kLoadDrawingWork = 4e10;

// The load's budget of scale-1 pixels, and of drawing work, counted for every drawing before any
// is drawn: what the rasters take before trimming, so no order of drawing them can pass it. The
// rasters of `drawn_next` are made at scale 1 right after; `later` are drawn afterwards or at
// another scale.
bool within_load_budget(const std::vector<const Drawing*>& drawn_next,
                        const std::vector<const Drawing*>& later = {}) {
    std::atomic<long> pixels{0};
    std::atomic<double> work{0};
    svg::parallel_for(drawn_next.size() + later.size(), [&](size_t i) {
        if (pixels > svg::kLoadPixelBudget || work > kLoadDrawingWork) return;
        const bool next = i < drawn_next.size();
        if (const auto* rsvg = rsvg_of(next ? *drawn_next[i] : *later[i - drawn_next.size()])) {
            const long p = rsvg->pixels_at_load_scale(next);
            pixels += p;
            const size_t bytes = rsvg->art().parsed_bytes() / svg::RsvgArt::kParsedBytesPerTextByte;
            for (double w = work; !work.compare_exchange_weak(w, w + double(p) * double(bytes));) {
            }
        }
    });
    return pixels <= svg::kLoadPixelBudget && work <= kLoadDrawingWork;
}

bool none_exceeded(const std::vector<const Drawing*>& drawings) {
    for (const Drawing* d : drawings) {
        const auto* art = art_of(*d);
        if (art && art->budget()->load_exceeded) return false;
    }
    return true;
}

void rasterise(const std::vector<const Drawing*>& drawings, double scale_x, double scale_y) {
    svg::parallel_for(drawings.size(), [&](size_t i) { drawings[i]->raster(scale_x, scale_y); });
}

// The drawings a first frame draws into `shown`, every other one into `rest`.
void split_drawings(const Node& node, bool drawn, std::vector<const Drawing*>& shown,
                    std::vector<std::shared_ptr<const Drawing>>& rest) {
    drawn = drawn && node.visible();
    if (node.drawing()) {
        if (drawn) {
            shown.push_back(node.drawing().get());
        } else {
            rest.push_back(node.drawing());
        }
    }
    for (const auto& child : node.children()) {
        split_drawings(*child, drawn && node.draws_child(*child), shown, rest);
    }
}

}  // namespace

// The desktop's: librsvg's rasters, and the load's pixel budget (rsvg_art.h).
bool rasterise_package(const Node& root, double scale_x, double scale_y) {
    std::vector<const Drawing*> drawings;
    svg::drawings_below(root, drawings);
    if (!(scale_x == 1 && scale_y == 1 ? within_load_budget(drawings)
                                       : within_load_budget({}, drawings))) {
        return false;
    }
    rasterise(drawings, scale_x, scale_y);
    return none_exceeded(drawings);
}

// Its rasters follow soon, at the window's scale, which is most often 1: recorded where it is, so
// that drawing them then walks the art no more.
bool fits_load_budget(const Node& root) {
    std::vector<const Drawing*> drawings;
    svg::drawings_below(root, drawings);
    return within_load_budget(drawings);
}

bool rasterise_first_frame(const Node& root, double scale, RestOfPackage& rest) {
    std::vector<const Drawing*> shown;
    rest = {{}, scale};
    split_drawings(root, true, shown, rest.drawings);
    std::vector<const Drawing*> later;
    for (const auto& drawing : rest.drawings) later.push_back(drawing.get());
    if (scale != 1) {
        later.insert(later.end(), shown.begin(), shown.end());
        if (!within_load_budget({}, later)) return false;
    } else if (!within_load_budget(shown, later)) {
        return false;
    }
    for (const auto& drawing : rest.drawings) {
        if (const auto* rsvg = rsvg_of(*drawing)) rsvg->leave_for_workers();
    }
    rasterise(shown, scale, scale);
    return none_exceeded(shown);
}

void rasterise_rest(const RestOfPackage& rest) {
    svg::parallel_for(rest.drawings.size(), [&](size_t i) {
        if (const auto* rsvg = rsvg_of(*rest.drawings[i])) {
            rsvg->draw_left(rest.scale);
        } else {
            rest.drawings[i]->raster(rest.scale, rest.scale);
        }
    });
}

void give_up_rest(const RestOfPackage& rest) {
    for (const auto& drawing : rest.drawings) {
        if (const auto* art = art_of(*drawing)) art->budget()->give_up();
    }
}

}  // namespace platform

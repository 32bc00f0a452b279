/*
 * Paints the focus ring and the notice with cairo, each into a small picture of its own, returned
 * with the frame position of its top left corner. Both scale their stage-unit sizes first, cut a
 * Canvas to fit, paint one rounded path in two passes, and flush the surface before handing the
 * picture out. The picture is shared, so it outlives the Canvas that drew it.
 */
#include "platform/render/overlays.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

constexpr double kRingGap = 3, kRingWidth = 3, kRingEdge = 1.5, kRingRadius = 9;
constexpr double kTextSize = 15, kPadX = 18, kPadY = 9, kNoticeBottom = 22;

void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Clamped to half the shorter side, so that the corner arcs never overlap; cairo joins each
    // arc to the next with a straight line.
    r = std::min({r, w / 2, h / 2});
    const double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -quarter, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
    cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
    cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// A transparent picture of that size and a cairo context drawing into it.
struct Canvas {
    std::shared_ptr<Bitmap> picture;
    cairo_surface_t* surface;
    cairo_t* cr;

    Canvas(int width, int height)
        : picture(std::make_shared<Bitmap>(std::max(width, 1), std::max(height, 1))) {
        // The surface draws straight into the picture's pixels and does not own them, so the
        // picture must outlive it.
        surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(picture->pixels.data()), CAIRO_FORMAT_ARGB32,
            picture->width, picture->height, picture->width * int(sizeof(uint32_t)));
        cr = cairo_create(surface);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

}  // namespace

Overlay focus_ring(const PixelRect& around, double scale) {
    const double gap = kRingGap * scale, edge = (kRingWidth + 2 * kRingEdge) * scale;
    // At scale 1 the gap is 3 and the edge 6, so the margin is 10 and the inset 4: the stroke
    // covers 1 to 7, leaving 3 pixels before `around` begins at 10.
    const int margin = int(std::ceil(gap + edge)) + 1;
    Canvas c(around.width + 2 * margin, around.height + 2 * margin);
    const double inset = margin - gap - edge / 2;
    rounded_rectangle(c.cr, inset, inset, c.picture->width - 2 * inset,
                      c.picture->height - 2 * inset, (kRingRadius + kRingGap) * scale);
    cairo_set_source_rgba(c.cr, 1, 1, 1, 0.95);
    cairo_set_line_width(c.cr, edge);
    // The path is kept for the narrower violet stroke, which leaves 1.5 units of white on either
    // side.
    cairo_stroke_preserve(c.cr);
    cairo_set_source_rgb(c.cr, 0.48, 0.2, 0.72);
    cairo_set_line_width(c.cr, kRingWidth * scale);
    cairo_stroke(c.cr);
    cairo_surface_flush(c.surface);
    return {around.x - margin, around.y - margin, c.picture};
}

Overlay notice(const std::string& text, int frame_width, int frame_height, double scale) {
    // Measured on a scratch context first: the picture is cut to the text's size.
    cairo_text_extents_t extents;
    {
        Canvas probe(1, 1);
        cairo_select_font_face(probe.cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(probe.cr, kTextSize * scale);
        cairo_text_extents(probe.cr, text.c_str(), &extents);
    }
    const double line = kTextSize * scale * 1.25;
    // At scale 1 a text advancing 100 pixels gives a pill 136 wide and 37 high, never wider than
    // the frame.
    const int width = std::min(int(std::ceil(extents.x_advance + 2 * kPadX * scale)), frame_width);
    const int height = int(std::ceil(line + 2 * kPadY * scale));
    Canvas c(width, height);
    // Half the outline's width, so that the stroke is not cut off at the picture's border.
    const double inset = std::max(1.0, scale) / 2;
    rounded_rectangle(c.cr, inset, inset, width - 2 * inset, height - 2 * inset, height / 2.0);
    cairo_set_source_rgba(c.cr, 0.16, 0.06, 0.22, 0.86);
    cairo_fill_preserve(c.cr);
    // A faint light edge keeps the pill apart from dark art behind it.
    cairo_set_source_rgba(c.cr, 1, 1, 1, 0.3);
    cairo_set_line_width(c.cr, std::max(1.0, scale));
    cairo_stroke(c.cr);
    cairo_select_font_face(c.cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(c.cr, kTextSize * scale);
    cairo_font_extents_t font;
    cairo_font_extents(c.cr, &font);
    const double baseline = (height - (font.ascent + font.descent)) / 2 + font.ascent;
    // Text too long for the pill starts at the left padding and loses its end, not its beginning.
    cairo_move_to(c.cr, std::max(kPadX * scale, (width - extents.x_advance) / 2), baseline);
    cairo_set_source_rgb(c.cr, 1, 1, 1);
    cairo_show_text(c.cr, text.c_str());
    cairo_surface_flush(c.surface);
    const int x = (frame_width - width) / 2;
    const int y = frame_height - height - int(std::lround(kNoticeBottom * scale));
    return {x, std::max(0, y), c.picture};
}

}  // namespace platform

#pragma once
// The calls the web back ends make into the page (library.js, which hands each to site/game.js).
// Every browser API the game uses sits behind one of these; nothing above platform/web/ sees them.
// Calls the page makes back into the game are the `dh_` functions that main.cpp exports.

#include <cstdint>

extern "C" {

// --- art: an SVG document per run of drawing, decoded when asked for (alone or joined) ---
// Keeps an SVG document whose viewport is width x height; returns its handle at once. Unless
// `alone`, its ids are its own (platform/web/joinable_run.h), so it may share an image with others.
// `shared` holds `shared_count` definitions (each of `shared_lengths` bytes) taken out of the
// document, which it shares with its package's other runs: an image holding many runs holds each
// once. `ink`, when not null, is the box (x0, y0, x1, y1, document units) its rasters cover,
// measured when the site was built (platform/web/ink_box.h); the page keeps it for the tests'
// checks.
int dh_image_create(const char* svg, int length, const char* const* shared,
                    const int* shared_lengths, int shared_count, double width, double height,
                    int alone, const double* ink);
void dh_image_release(int handle);
// Starts decoding the image; calls dh_image_decoded(handle, ok) once it is decoded (ok 1) or
// cannot be (ok 0).
void dh_image_decode(int handle);
// The same for many images at once, joined into as few decoded images as the page can: each image
// still gets its own dh_image_decoded call (one that cannot be decoded with the others is tried
// alone, so only it fails).
void dh_images_decode(const int* handles, int count);
// Calls dh_images_ready(request, ok) once every image of the list is decoded (ok 1) or one of
// them cannot be (ok 0); the images' own dh_image_decoded calls come first.
void dh_images_await(int request, const int* handles, int count);
// Draws each image's sketch, all into one canvas read back once, and finds its drawn pixels.
// `specs` holds seven numbers per image: its handle, then a, d, e, f (document point (x, y) lands
// on sketch pixel (a x + e, d y + f)) and the sketch's width and height. `boxes` gets four per
// image: left, top, right, bottom of the pixels with alpha above zero (right <= left: none).
void dh_images_ink(const double* specs, int count, int* boxes);

// --- rasters: canvases on the page, composed there ---
// Draws the image into a new width x height canvas, document point (x, y) landing on
// (a x + e, d y + f); returns its handle, 0 when the image is not decoded or cannot be drawn.
int dh_raster_make(int image, double a, double d, double e, double f, int width, int height);
// A new canvas holding width x height RGBA pixels (unpremultiplied); its handle.
int dh_raster_from_rgba(const uint8_t* rgba, int width, int height);
void dh_raster_release(int handle);
// A new width x height canvas for a tinted copy, filled a band of rows at a time
// (dh_raster_put_rows) before it is shown; its handle.
int dh_raster_blank(int width, int height);
// Rows [top, top + rows) of a raster as RGBA (unpremultiplied), and into one.
void dh_raster_read_rows(int handle, int top, int rows, uint8_t* rgba);
void dh_raster_put_rows(int handle, int top, int rows, const uint8_t* rgba);
// Reads the whole canvas back as RGBA (unpremultiplied), width x height as it was made; its alpha
// is kept for dh_raster_alpha.
void dh_raster_read(int handle, uint8_t* rgba);
// The alpha of one pixel (0..255), from the raster's alpha read back once, at the first need.
int dh_raster_alpha(int handle, int i, int j);
// The same alpha, rows [top, top + rows): width x rows bytes, row by row. Once every row is read,
// dh_raster_alpha reads it too.
void dh_raster_alpha_read(int handle, int top, int rows, uint8_t* alpha);
// Draws a frame's rectangles, each in turn, into a target (0 the game's canvas, 1 the picture
// canvas, which is made canvas_width x canvas_height first): one call per frame. `frame` holds,
// for each of the `areas` rectangles, its x, y, width, height, the count of layers drawn in it
// and 1 when it is filled first with the opaque colour fill (0xAARRGGBB; 0 when its bottom layer
// hides it whole), then six numbers per layer, bottom first: its raster's handle, the device
// rectangle (x, y, width, height) the raster fills, and 1 when that is on whole device pixels at
// the raster's own size (0 when scaled). Nothing is drawn outside a rectangle.
void dh_compose(int target, int canvas_width, int canvas_height, uint32_t fill, const double* frame,
                int length, int areas);
// Encodes the picture canvas as picture number `picture`, a JPEG at quality 0..1, off the page's
// thread (the browser's asynchronous encoder) for dh_picture_save.
void dh_picture_encode(int picture, double quality);

// --- packages ---
// Fetches "<name>.svg" and, beside it, "<name>.ink" (platform/web/ink_box.h); calls
// dh_package_arrived(request, bytes, length, ink, ink_length, why) later (ink null when the ink
// file did not arrive).
void dh_package_fetch(int request, const char* name);
// Once the package is read: calls dh_poster_arrived(request, handle, width, height, units_w,
// units_h) when "<name>.poster.jpg", fetched beside it (platform/web/poster.h), is decoded, handle
// a raster of its width x height pixels covering units_w x units_h document units; handle 0 when
// there is none, it does not decode, or it names another package than the one with `key` (16 hex
// digits, platform/web/ink_box.h's package_key).
void dh_poster_await(int request, const char* key);
// The request's poster is not wanted (its load ended first): let go once decoded.
void dh_poster_forget(int request);

// --- the screen ---
// Places the game's canvas: its backing store of width x height device pixels at device pixel
// (x, y) of the page, device_ratio device pixels per CSS pixel.
void dh_canvas_place(int x, int y, int width, int height, double device_ratio);
// Shows the game's marks over the canvas, on a canvas of their own (never in a picture), in
// place of those shown before: `count` pictures, each placed by four numbers of `places` (device
// pixels x, y of the game's canvas, width, height), their RGBA pixels one after another in `rgba`.
void dh_marks_show(const double* places, int count, const uint8_t* rgba);
// A frame was put on the canvas; complete 0 when art it shows is still being decoded; stand_in 1
// when a doll's poster stands in for her art in it.
void dh_frame_drawn(int complete, int stand_in);
// dh_frame() runs at the next animation frame; several requests before it make one call.
void dh_frame_request();
// Whether a frame may be drawn now, ahead of the next animation frame: 1 unless one was drawn
// ahead since the display last showed a frame (the page then counts this one as drawn ahead, and
// the next requested frame waits for the display frame after it).
int dh_frame_ahead();
// dh_idle() runs once the page has nothing more urgent to do.
void dh_idle_request();

// --- sound ---
void dh_sound_play(const char* name, double start_seconds, int loops);
void dh_sound_stop_all();
void dh_sound_volume(double volume);

// --- pictures and saving ---
// Offers the bytes to the user under the suggested name: a save picker or a download.
void dh_file_save(const uint8_t* bytes, int length, const char* suggested_name);
// The same for picture number `picture` once it is encoded (dh_picture_encode): the save picker
// is opened at once, within the tap, and the file written when the picture is ready.
void dh_picture_save(int picture, const char* suggested_name);

// --- the system ---
int dh_is_android();
// A real in [0, 1) from the browser's cryptographic random source.
double dh_random();
// One line for whoever looks at the browser's console.
void dh_report(const char* line);
// Why the game cannot start, on the page and in the console.
void dh_fail(const char* line);
}

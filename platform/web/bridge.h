#pragma once
// The calls the web back ends make into the page (library.js, which hands each to site/game.js).
// Every browser API the game uses sits behind one of these; nothing above platform/web/ sees them.
// Calls the page makes back into the game are the `dh_` functions that main.cpp exports.

#include <cstdint>

extern "C" {

// --- art: one decoded SVG image per run of drawing ---
// Starts decoding an SVG document whose viewport is width x height; returns its handle at once.
int dh_image_create(const char* svg, int length, double width, double height);
void dh_image_release(int handle);
// Draws the image into a width x height RGBA buffer (unpremultiplied, as canvases read back),
// document point (x, y) landing on (a x + e, d y + f). Returns 1 when drawn, 0 when the image
// is not decoded or the browser cannot draw it.
int dh_image_draw(int handle, double a, double d, double e, double f, int width, int height,
                  uint8_t* rgba);
// Calls dh_images_ready(request, ok) once every image of the list is decoded (ok 1) or one of
// them cannot be (ok 0).
void dh_images_await(int request, const int* handles, int count);

// --- packages ---
// Fetches "<name>.svg"; calls dh_package_arrived(request, bytes, length, why) later.
void dh_package_fetch(int request, const char* name);

// --- the screen ---
// Places the game's canvas: its backing store of width x height device pixels at device pixel
// (x, y) of the page, device_ratio device pixels per CSS pixel.
void dh_canvas_place(int x, int y, int width, int height, double device_ratio);
// Copies width x height RGBA pixels to the canvas at (x, y).
void dh_canvas_put(const uint8_t* rgba, int x, int y, int width, int height);
// dh_frame() runs at the next animation frame; several requests before it make one call.
void dh_frame_request();
// dh_idle() runs once the page has nothing more urgent to do.
void dh_idle_request();

// --- sound ---
void dh_sound_play(const char* name, double start_seconds, int loops);
void dh_sound_stop_all();
void dh_sound_volume(double volume);

// --- pictures and saving ---
// Encodes width x height RGBA pixels as JPEG at quality 0..1 into a buffer it allocates with
// malloc (*out; the caller frees it). Returns its length, 0 on failure.
int dh_jpeg_encode(const uint8_t* rgba, int width, int height, double quality, uint8_t** out);
// Offers the bytes to the user under the suggested name: a save picker or a download.
void dh_file_save(const uint8_t* bytes, int length, const char* suggested_name);

// --- the system ---
int dh_is_android();
// A real in [0, 1) from the browser's cryptographic random source.
double dh_random();
// One line for whoever looks at the browser's console.
void dh_report(const char* line);
// Why the game cannot start, on the page and in the console.
void dh_fail(const char* line);
}

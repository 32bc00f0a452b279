// The page's side of platform/web/bridge.h: each call is handed to the Dollhouse object that
// site/game.js sets up before the game starts. Copies between the game's memory and the page's
// objects are made here, where the memory views live. Plain `function`s: Emscripten 3.1.6 copies
// each entry as text into the generated code.
mergeInto(LibraryManager.library, {
  // Text of a known length: decoded at once, where UTF8ToString first looks for its end a byte
  // at a time in JavaScript (2 ms of a doll's documents).
  $dhText: function(at, length) {
    dhText.decoder = dhText.decoder || new TextDecoder();
    return dhText.decoder.decode(HEAPU8.subarray(at, at + length));
  },
  dh_image_create__deps: ['$dhText'],
  dh_image_create: function(svg, length, shared, sharedLengths, sharedCount, width, height, alone, ink) {
    const defs = [];
    for (let i = 0; i < sharedCount; ++i) {
      defs.push(dhText(HEAPU32[(shared >> 2) + i], HEAP32[(sharedLengths >> 2) + i]));
    }
    return Dollhouse.imageCreate(dhText(svg, length), width, height, alone !== 0,
      ink ? Array.from(HEAPF64.subarray(ink >> 3, (ink >> 3) + 4)) : null, defs);
  },
  dh_image_release: function(handle) {
    return Dollhouse.imageRelease(handle);
  },
  dh_image_decode: function(handle) {
    return Dollhouse.imageDecode(handle, (ok) => Module['_dh_image_decoded'](handle, ok ? 1 : 0));
  },
  dh_images_decode: function(handles, count) {
    return Dollhouse.imagesDecode(Array.from(HEAP32.subarray(handles >> 2, (handles >> 2) + count)),
      (handle, ok) => Module['_dh_image_decoded'](handle, ok ? 1 : 0));
  },
  dh_images_ink: function(specs, count, boxes) {
    const found = Dollhouse.imagesInk(HEAPF64.subarray(specs >> 3, (specs >> 3) + count * 7), count);
    HEAP32.set(found, boxes >> 2);
  },
  dh_raster_make: function(image, a, d, e, f, width, height) {
    return Dollhouse.rasterMake(image, a, d, e, f, width, height);
  },
  dh_raster_from_rgba: function(rgba, width, height) {
    return Dollhouse.rasterFromRgba(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  dh_raster_release: function(handle) {
    return Dollhouse.rasterRelease(handle);
  },
  dh_raster_blank: function(width, height) {
    return Dollhouse.rasterBlank(width, height);
  },
  dh_raster_read_rows: function(handle, top, rows, rgba) {
    const pixels = Dollhouse.rasterReadRows(handle, top, rows);
    if (pixels) HEAPU8.set(pixels, rgba);
  },
  dh_raster_put_rows: function(handle, top, rows, rgba) {
    return Dollhouse.rasterPutRows(handle, top, rows, (length) => HEAPU8.subarray(rgba, rgba + length));
  },
  dh_raster_read: function(handle, rgba) {
    const pixels = Dollhouse.rasterRead(handle);
    if (pixels) HEAPU8.set(pixels, rgba);
  },
  dh_raster_alpha: function(handle, i, j) {
    return Dollhouse.rasterAlpha(handle, i, j);
  },
  dh_raster_alpha_read: function(handle, top, rows, alpha) {
    const plane = Dollhouse.rasterAlphaRows(handle, top, rows);
    if (plane) HEAPU8.set(plane, alpha);
  },
  dh_compose: function(target, canvasWidth, canvasHeight, fill, frame, length, areas) {
    return Dollhouse.compose(target, canvasWidth, canvasHeight, fill >>> 0,
      HEAPF64.subarray(frame >> 3, (frame >> 3) + length), areas);
  },
  dh_picture_encode: function(picture, quality) {
    return Dollhouse.pictureEncode(picture, quality);
  },
  dh_frame_drawn: function(complete, standIn) {
    return Dollhouse.frameDrawn(complete !== 0, standIn !== 0);
  },
  dh_images_await: function(request, handles, count) {
    return Dollhouse.imagesAwait(Array.from(HEAP32.subarray(handles >> 2, (handles >> 2) + count)),
      (ok) => Module['_dh_images_ready'](request, ok ? 1 : 0));
  },
  dh_package_fetch__deps: ['malloc', 'free'],
  dh_package_fetch: function(request, name) {
    return Dollhouse.packageFetch(request, UTF8ToString(name), (bytes, ink, why) => {
      const copy = (b) => {
        const at = b ? _malloc(b.length || 1) : 0;
        if (at) HEAPU8.set(b, at);
        return at;
      };
      const data = copy(bytes), boxes = copy(ink);
      const text = why ? allocateUTF8(why) : 0;
      try {
        Module['_dh_package_arrived'](request, data, bytes ? bytes.length : 0, boxes,
          ink ? ink.length : 0, text);
      } finally {
        if (data) _free(data);
        if (boxes) _free(boxes);
        if (text) _free(text);
      }
    });
  },
  dh_poster_await: function(request, key) {
    return Dollhouse.posterAwait(request, UTF8ToString(key), (handle, width, height, unitsWidth,
      unitsHeight) => Module['_dh_poster_arrived'](request, handle, width, height, unitsWidth,
      unitsHeight));
  },
  dh_poster_forget: function(request) {
    return Dollhouse.posterForget(request);
  },
  dh_canvas_place: function(x, y, width, height, ratio) {
    return Dollhouse.canvasPlace(x, y, width, height, ratio);
  },
  dh_marks_show: function(places, count, rgba) {
    const where = HEAPF64.slice(places >> 3, (places >> 3) + count * 4);
    let bytes = 0;
    for (let i = 0; i < count; ++i) bytes += where[i * 4 + 2] * where[i * 4 + 3] * 4;
    return Dollhouse.marksShow(where, count, HEAPU8.slice(rgba, rgba + bytes));
  },
  dh_frame_request: function() {
    return Dollhouse.frameRequest(() => Module['_dh_frame']());
  },
  dh_frame_ahead: function() {
    return Dollhouse.frameAhead() ? 1 : 0;
  },
  dh_idle_request: function() {
    return Dollhouse.idleRequest(() => Module['_dh_idle']());
  },
  dh_sound_play: function(name, start, loops) {
    return Dollhouse.soundPlay(UTF8ToString(name), start, loops);
  },
  dh_sound_stop_all: function() {
    return Dollhouse.soundStopAll();
  },
  dh_sound_volume: function(volume) {
    return Dollhouse.soundVolume(volume);
  },
  dh_file_save: function(bytes, length, name) {
    return Dollhouse.fileSave(HEAPU8.slice(bytes, bytes + length), UTF8ToString(name));
  },
  dh_picture_save: function(picture, name) {
    return Dollhouse.pictureSave(picture, UTF8ToString(name));
  },
  dh_is_android: function() {
    return (Dollhouse.isAndroid() ? 1 : 0);
  },
  dh_random: function() {
    return Dollhouse.random();
  },
  dh_fail: function(line) {
    return Dollhouse.fail(UTF8ToString(line));
  },
  dh_report: function(line) {
    return Dollhouse.report(UTF8ToString(line));
  }
});

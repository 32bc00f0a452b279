// The page's side of the browser build: the canvas, pointer input, page visibility, Web Audio,
// the art's images and the canvases composed from them, fetching packages, pictures and saving. The game (dollhouse.wasm) calls in
// through library.js; the page calls the game's exported dh_ functions. Test hooks: the
// `calls`, `forget`, `uniform`, `sound`, `pendingLoads`, `idle`, `holdArt`, `artWaiting`,
// `holdPosters`, `inkOutside`, `rastersRedrawn`, `kept`, `marks` and `notice` members
// (docs/web.md).
'use strict';

const Dollhouse = (() => {
  const canvas = document.getElementById('stage');
  const screen = canvas.getContext('2d', { alpha: false });
  const overlay = document.getElementById('marks');  // the game's marks and the notices
  const overlayPen = overlay.getContext('2d');
  const scratch = document.createElement('canvas');
  const pen = scratch.getContext('2d', { willReadFrequently: true });
  const game = (name, ...args) => Module['_' + name](...args);

  // --- the first screen's packages are asked for before the game has even started ---
  const early = new Map();
  // This build's own files as its service worker keeps them for offline play (sw.js names its
  // cache the same): while a service worker runs, a file found there is read in the page,
  // sparing the service worker's round trip (6 to 13 ms a file on this machine, where the cache's
  // own lookup takes about 1). Any other file is fetched, through the service worker when one
  // runs; a first visit, before any, fetches at once. Another build's cache is never read.
  const kCache = 'dollhouse-@VERSION@';
  let siteCache = null;
  const ownCache = () => {
    if (siteCache || !window.caches || !navigator.serviceWorker?.controller) return Promise.resolve(siteCache);
    return caches.has(kCache).then((has) => has && caches.open(kCache))
      .then((c) => { siteCache = c || null; return siteCache; });
  };
  const cached = (file) => ownCache().then((c) => c && c.match(file)).catch(() => null);
  // On a phone's slow link what a tap waits for goes first: while a doll's files come from the
  // network (`wanted`), a download nobody waits for (a track, the service worker's offline copy)
  // holds off, as it would share the link's bandwidth with her.
  let wanted = 0;
  let registration = null;  // the service worker's, once registered (registerWorker)
  let noneWanted = [];  // resolvers waiting for `wanted` to drop to 0
  const whenNoneWanted = () => (wanted === 0 ? Promise.resolve() : new Promise((r) => noneWanted.push(r)));
  const wanting = (promise) => {
    if (wanted++ === 0) tellWorker('busy');
    const done = () => {
      if (--wanted > 0) return;
      tellWorker('free');
      noneWanted.splice(0).forEach((r) => r());
    };
    promise.then(done, done);
    return promise;
  };
  // `later`: a download nobody waits for, started once no doll's file is wanted, at a low
  // priority where the browser takes one.
  const fetchBytes = (file, later = false) => cached(file).then((hit) => {
    const got = hit ? Promise.resolve(hit)
      : later ? whenNoneWanted().then(() => fetch(file, { priority: 'low' })) : fetch(file);
    const bytes = got.then((r) => {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.arrayBuffer();
    });
    return hit || later ? bytes : wanting(bytes);
  });
  // How fast the network brings the page's files, in bytes a millisecond, from the resource
  // timing of those that came over it (none from a cache); null before any.
  const kRateSample = 8000;  // bytes: smaller files are mostly latency
  const linkRate = () => {
    let bytes = 0, time = 0;
    for (const e of performance.getEntriesByType('resource')) {
      if (e.transferSize < kRateSample || e.responseEnd <= e.responseStart) continue;
      bytes += e.transferSize;
      time += e.responseEnd - e.responseStart;
    }
    return time > 0 ? bytes / time : null;
  };
  // A doll's poster (platform/web/poster.h): her first frame as a JPEG made when the site was
  // built, with a comment segment ahead of its image naming her package: "dollhouse-poster 1 KEY
  // WIDTH HEIGHT" (KEY its hash, 16 hex digits; the document units it covers). It is decoded off
  // the page's thread while her package is read. Any failure gives none: her art is waited for.
  const posterHeader = (bytes) => {
    if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
    // The segments ahead of the image: a marker, then a length that counts itself.
    for (let at = 2; at + 4 <= bytes.length && bytes[at] === 0xff && bytes[at + 1] !== 0xda;) {
      const end = at + 2 + ((bytes[at + 2] << 8) | bytes[at + 3]);
      if (end > bytes.length) return null;
      if (bytes[at + 1] === 0xfe) {
        const text = new TextDecoder().decode(bytes.subarray(at + 4, end));
        const words = /^dollhouse-poster 1 ([0-9a-f]{16}) ([1-9][0-9]{0,4}) ([1-9][0-9]{0,4})$/.exec(text);
        if (words) return { key: words[1], width: Number(words[2]), height: Number(words[3]) };
      }
      at = end;
    }
    return null;
  };
  // A poster pays where it comes sooner than her art is decoded (about 0.65 s on a phone, a
  // tenth of that on a computer): from the offline copy, or over a link that brings its quarter
  // of a megabyte within about a quarter of a second. Over a phone's slow link (1.6 Mbit/s it
  // takes 1.3 s, and shares the link with her package, a tenth its size) she is decoded instead;
  // so at a first visit's start, before the link is known, and for doll 10 at launch.
  const kPosterRate = 1000;  // bytes a millisecond, 8 Mbit/s
  const decodePoster = (buffer) => {
    const header = posterHeader(new Uint8Array(buffer));
    return header && createImageBitmap(new Blob([buffer], { type: 'image/jpeg' }))
      .then((bitmap) => ({ bitmap, ...header }));
  };
  const fetchPoster = (name) => {
    const file = name + '.poster.jpg';
    const bytes = (linkRate() ?? 0) >= kPosterRate ? fetchBytes(file)
      : cached(file).then((hit) => hit && hit.arrayBuffer());
    return bytes.then((b) => b && decodePoster(b)).then((p) => p || null, () => null);
  };
  const posters = new Map();  // request -> promise of { bitmap, key, width, height } or null
  // A package, its ink file (platform/web/ink_box.h) and a doll's poster, fetched side by side:
  // without the ink file, or with one that does not match, the package's runs are sketched
  // instead.
  const fetchPackage = (name) => [fetchBytes(name + '.svg'), fetchBytes(name + '.ink').catch(() => null),
    name === 'menu' ? Promise.resolve(null) : fetchPoster(name)];
  for (const name of ['menu', 'doll10']) early.set(name, fetchPackage(name));

  // --- the art: one SVG document per run of drawing, decoded as an image when asked for ---
  // handle -> { text, defs, width, height, alone, img, at, join, ok, decoded, ink, box }: `defs` the
  // definitions taken out of `text` that it shares with its package's other runs; `at` is where
  // the run's document lies in `img` when it is joined with others (`join`), null when it has its
  // own; `box` the ink measured when the site was built, if any (for the tests' checks).
  const images = new Map();
  let nextImage = 1;
  const kAtlasSide = 4096;  // sketches are read back together from canvases at most this wide
  // The browser's cost of an SVG image is mostly its own set-up (a page, a document, a layout),
  // whatever its size: the runs a load shows are joined, this many to an image (fewer, larger
  // images were no faster to decode, and each cut from one replays all of it), each run's
  // document nested side by side a few units apart (platform/web/joinable_run.h).
  const kJoinedRuns = 25;
  // and at most this much text (a doll's 25 runs are about 35 KB): its data URL, up to three times
  // longer, stays well within what the browser takes for a URL (2 MB in Chromium).
  const kJoinedText = 256 * 1024;
  const kJoinedGap = 4;
  // The sketch of a joined image, an eighth of a pixel per document unit: a box found from it is a
  // few units wider than from a run's own sketch (a quarter), and it reads back a quarter of the
  // pixels, which halved the time its ink took.
  const kJoinedSketch = 0.125;

  // Only what a data URL cannot hold as it is: '%' (its escapes), '#' (a fragment would begin)
  // and tabs and line breaks (which the URL parser drops). The rest goes as it stands, the URL
  // parser escaping what it must, where encodeURIComponent tripled the text for the browser to
  // parse back.
  const kUrlEscapes = { '%': '%25', '#': '%23', '\t': '%09', '\n': '%0A', '\r': '%0D' };
  const svgImage = (text, width, height) => {
    const img = new Image(width, height);
    // A data URL, not an object URL: making and revoking object URLs each asks the browser's
    // own process, which cost more than the encoding.
    img.src = 'data:image/svg+xml;charset=utf-8,' + text.replace(/[%#\t\n\r]/g, (c) => kUrlEscapes[c]);
    return img;
  };
  // [handle, entry] pairs cut into groups of at most kJoinedRuns runs and kJoinedText of text.
  function joinedGroups(pairs) {
    const groups = [];
    let bytes = 0;
    for (const pair of pairs) {
      const last = groups[groups.length - 1];
      const size = pair[1].text.length;
      if (last && last.length < kJoinedRuns && bytes + size <= kJoinedText) {
        last.push(pair);
        bytes += size;
      } else {
        groups.push([pair]);
        bytes = size;
      }
    }
    return groups;
  }
  const svgOpen = (width, height) => `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">`;
  const defsOf = (entries) => {
    const defs = new Set(entries.flatMap((e) => e.defs));
    return defs.size ? `<defs>${[...defs].join('')}</defs>` : '';
  };
  // Resolves once the run's own document is decoded, or cannot be (entry.ok says which). A run
  // with shared definitions is nested below them, as in a joined image.
  function decodeAlone(entry) {
    const { width, height } = entry;
    const text = entry.defs.length ? svgOpen(width, height) + defsOf([entry]) + entry.text + '</svg>' : entry.text;
    entry.img = svgImage(text, width, height);
    entry.at = null;
    entry.join = null;
    entry.text = entry.defs = null;
    return entry.img.decode().then(() => { entry.ok = true; }, () => {});
  }
  // Decodes the runs as one image; if it cannot be decoded, each is tried alone, so that only
  // the runs the browser cannot draw fail.
  function decodeJoined(entries) {
    const stride = (v) => Math.ceil((v + kJoinedGap) * kJoinedSketch) / kJoinedSketch;
    const cellWidth = stride(Math.max(...entries.map((e) => e.width)));
    const cellHeight = stride(Math.max(...entries.map((e) => e.height)));
    const columns = Math.ceil(Math.sqrt(entries.length));
    const rows = Math.ceil(entries.length / columns);
    const join = { img: null, entries, cellWidth, cellHeight, columns, rows, measured: false };
    const parts = entries.map((e, k) => {
      e.at = [(k % columns) * cellWidth, Math.floor(k / columns) * cellHeight];
      e.join = join;
      const place = `<svg x="${e.at[0]}" y="${e.at[1]}"`;
      // The run's own root, which has its viewport's size and no x or y, placed where it lies (an
      // element less for the browser to build); any other root is nested in a viewport of its own.
      if (e.text.startsWith('<svg ')) return place + e.text.slice(4);
      return `${place} width="${e.width}" height="${e.height}">${e.text}</svg>`;
    });
    const width = columns * cellWidth, height = rows * cellHeight;
    join.img = svgImage(svgOpen(width, height) + defsOf(entries) + parts.join('') + '</svg>', width, height);
    return join.img.decode().then(() => {
      for (const e of entries) {
        e.img = join.img;
        e.ok = true;
        e.text = e.defs = null;
      }
    }, () => Promise.all(entries.map(decodeAlone)));
  }
  // Draws the run's document with its viewport at (0, 0) under the context's transform.
  function drawRun(context, entry) {
    const { width, height } = entry;
    if (entry.at) context.drawImage(entry.img, entry.at[0], entry.at[1], width, height, 0, 0, width, height);
    else context.drawImage(entry.img, 0, 0, width, height);
  }
  // The drawn pixels (alpha above zero) of a w x h area at (px, py) of read-back pixels, as
  // [left, top, right, bottom) from the area's corner; null when none is drawn.
  function inkIn(data, width, px, py, w, h) {
    const drawn = (i, j) => data[(j * width + i) * 4 + 3] !== 0;
    const rowDrawn = (j) => { for (let c = px; c < px + w; ++c) if (drawn(c, j)) return true; return false; };
    let top = py, bottom = py + h - 1;
    while (top <= bottom && !rowDrawn(top)) ++top;
    while (bottom > top && !rowDrawn(bottom)) --bottom;
    if (top > bottom) return null;
    let left = px + w, right = px - 1;
    for (let j = top; j <= bottom; ++j) {
      for (let c = px; c < left; ++c) if (drawn(c, j)) { left = c; break; }
      for (let c = px + w - 1; c > right; --c) if (drawn(c, j)) { right = c; break; }
    }
    return [left - px, top - py, right + 1 - px, bottom + 1 - py];
  }
  // Sketches a joined image whole, read back once, and keeps each run's ink in its document's
  // units (entry.ink: [x0, y0, x1, y1], or null).
  function measureJoined(join) {
    const cw = join.cellWidth * kJoinedSketch, ch = join.cellHeight * kJoinedSketch;
    scratch.width = join.columns * cw;
    scratch.height = join.rows * ch;
    pen.drawImage(join.img, 0, 0, scratch.width, scratch.height);
    const data = pen.getImageData(0, 0, scratch.width, scratch.height).data;
    join.entries.forEach((e, k) => {
      const px = (k % join.columns) * cw, py = Math.floor(k / join.columns) * ch;
      const box = inkIn(data, scratch.width, px, py, Math.ceil(e.width * kJoinedSketch),
        Math.ceil(e.height * kJoinedSketch));
      e.ink = box && box.map((v) => v / kJoinedSketch);
    });
    join.measured = true;
  }
  // A box in document units as pixels of a run's own sketch ([a, d, e, f, width, height], see
  // dh_images_ink), covering it whole; null when nothing of it is on the sketch.
  function sketchBox([x0, y0, x1, y1], [a, d, e, f, width, height]) {
    const xs = [a * x0 + e, a * x1 + e], ys = [d * y0 + f, d * y1 + f];
    const left = Math.max(0, Math.floor(Math.min(...xs))), right = Math.min(width, Math.ceil(Math.max(...xs)));
    const top = Math.max(0, Math.floor(Math.min(...ys))), bottom = Math.min(height, Math.ceil(Math.max(...ys)));
    return right > left && bottom > top ? [left, top, right, bottom] : null;
  }

  // --- rasters: canvases that frames are composed from, on the page ---
  // handle -> { canvas, width, height, alpha, alphaRead, copy, made }: the raster is the width x
  // height corner of its canvas, which may be larger (a canvas reused); alpha is read back at the
  // first need (alphaRead: the bands of it read so far, rasterAlphaRows); `made` is how it was
  // drawn (the tests redraw it into a canvas of its own).
  const rasters = new Map();
  let nextRaster = 1;
  const newCanvas = (width, height) => {
    if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
    return Object.assign(document.createElement('canvas'), { width, height });
  };
  const addRaster = (canvas, width, height, copy, made = null) => {
    rasters.set(nextRaster, { canvas, width, height, alpha: null, alphaRead: null, copy, made });
    return nextRaster++;
  };
  // The canvases of rasters drawn from images that were let go, for the next ones: a doll switch
  // lets go of about as many as her first frame makes, and her rasters drawn into canvases reused
  // took about half the time (no new surface, context or memory touched for the first time). One
  // is reused for a raster that fills at least half of it. They are kept until a frame is drawn
  // with no load pending (a doll's first, or the frame after a zoom's crisp rasters), then let go.
  // Each as { canvas, width, height }: its size read once, as asking a canvas costs a call into
  // the browser (a first frame's searches took 0.2 to 0.3 ms so, 0.4 to 1.1 ms asking each time).
  const reusable = [];
  const reuseCanvas = (width, height) => {
    let best = null;
    for (const c of reusable) {
      if (c.width < width || c.height < height || c.width * c.height > 2 * width * height) continue;
      if (!best || c.width * c.height < best.width * best.height) best = c;
    }
    if (!best) return null;
    const last = reusable.pop();
    if (last !== best) reusable[reusable.indexOf(best)] = last;
    return best.canvas;
  };
  // Draws an image's run into a raster: document point (x, y) on pixel (a x + e, d y + f).
  const drawRaster = (entry, a, d, e, f, width, height) => {
    const reused = reuseCanvas(width, height);
    const canvas = reused || newCanvas(width, height);
    const drawing = canvas.getContext('2d');
    if (reused) {
      // Its corner cleared, and a pixel beyond it (a scaled frame's filtering reads there); the
      // run drawn only inside the corner.
      drawing.setTransform(1, 0, 0, 1, 0, 0);
      drawing.clearRect(0, 0, Math.min(canvas.width, width + 1),
        Math.min(canvas.height, height + 1));
      drawing.save();
      drawing.beginPath();
      drawing.rect(0, 0, width, height);
      drawing.clip();
    }
    drawing.setTransform(a, 0, 0, d, e, f);
    drawRun(drawing, entry);
    if (reused) drawing.restore();
    return canvas;
  };
  const kSpareCanvases = 16;
  const spareCanvases = new Map();  // 'widthxheight' -> canvases of tinted copies let go
  const spareCount = () => [...spareCanvases.values()].reduce((n, list) => n + list.length, 0);
  // Rows [top, top + rows) of a raster's pixels, read back through the scratch canvas, which is
  // made for reading, so the raster's own canvas stays one made for drawing (on the GPU, where
  // the browser has one); their alpha goes into `plane` (the raster's whole plane) at row `top`.
  // A band read a turn at a time (`again`) of a raster drawn from an image is drawn from that
  // image again, shifted by whole pixels (the same pixels): reading its own canvas, drawn just
  // before, would have the browser draw all of it first, in this one task (after a zoom, a
  // phone's crisp raster took 40 to 110 ms at 4x). A raster read whole reads its canvas.
  const bandOf = (raster, top, rows, again) => {
    const { width } = raster;
    scratch.width = width;  // cleared, even at the same size
    scratch.height = rows;
    const entry = again && raster.made && images.get(raster.made[0]);
    if (entry && entry.ok) {
      const [, a, d, e, f] = raster.made;
      pen.setTransform(a, 0, 0, d, e, f - top);
      drawRun(pen, entry);
      pen.setTransform(1, 0, 0, 1, 0, 0);
    } else {
      pen.drawImage(raster.canvas, 0, top, width, rows, 0, 0, width, rows);
    }
    return pen.getImageData(0, 0, width, rows).data;
  };
  const readRows = (raster, top, rows, plane, again = false) => {
    const { width } = raster;
    const data = bandOf(raster, top, rows, again);
    // Each pixel's alpha is the top byte of its word, typed arrays being little-endian wherever
    // the game runs (its memory views need that too): one read a pixel, not a clamped array's.
    const words = new Uint32Array(data.buffer, data.byteOffset, width * rows);
    for (let i = 0, at = top * width; i < words.length; ++i) plane[at + i] = words[i] >>> 24;
    return data;
  };
  // A raster's pixels, read back once at most: its alpha is kept for hit testing.
  const readBack = (raster) => {
    raster.alpha = new Uint8Array(raster.width * raster.height);
    raster.alphaRead = null;
    return readRows(raster, 0, raster.height, raster.alpha);
  };
  let picture = null;  // the canvas a picture is composed on
  // How a marked control is drawn (platform/compose/emphasis.h): brighter under the mouse over a
  // violet shadow, darker held down.
  const kHoverBrightness = 1.07, kPressedBrightness = 0.84;
  const kShadowColour = 'rgba(74, 20, 94, 0.22)';
  let screenFill = null;  // the fill set on the game's canvas

  // --- frames and idle work: one request at a time, nothing while idle; idle work waits for a
  // frame that is asked for, or drawn ahead and not shown yet ---
  let frameAsked = false;
  let drawnAhead = false;  // a frame drawn ahead of the display and not shown yet
  let idleAsked = false;
  let idleRun = null;
  let idleAfterFrame = false;
  function idleTurn() {
    if (frameAsked || drawnAhead) {
      idleAfterFrame = true;
      return;
    }
    idleAsked = false;
    idleRun();
  }
  function idleAfterShown() {
    if (!idleAfterFrame) return;
    idleAfterFrame = false;
    setTimeout(idleTurn, 0);
  }

  // --- sound ---
  let audio = null;  // made at the first tap: browsers refuse to start it before one
  let gain = null;
  let volume = 1;
  let music = null;  // { name, start, loops, since, source }
  const tracks = new Map();  // name -> Promise of an AudioBuffer (or null: cannot decode)
  const trackBytes = new Map();

  function trackBuffer(name) {
    if (!audio) return null;
    if (!tracks.has(name)) {
      const bytes = trackBytes.get(name) || fetchBytes(name + '.ogg', true);
      tracks.set(name, bytes.then((b) => audio.decodeAudioData(b)).catch(() => null));
    }
    return tracks.get(name);
  }

  // Plays the current track from where it would be had it played since it was started.
  function startMusic() {
    const m = music;
    if (!m || m.source || !audio || audio.state !== 'running') return;
    trackBuffer(m.name).then((buffer) => {
      if (music !== m || m.source || !buffer || audio.state !== 'running') return;
      const total = m.loops * buffer.duration;
      const at = m.start + (performance.now() - m.since) / 1000;
      if (at >= total) return;
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.loop = true;
      source.connect(gain);
      source.start(0, at % buffer.duration);
      source.stop(audio.currentTime + (total - at));
      m.source = source;
    });
  }

  function stopMusic() {
    if (music && music.source) music.source.stop();
    music = null;
  }

  // The first audio context of a browser's life starts its audio output, which holds the page's
  // thread for tens of milliseconds (about 75 in Chromium here). So the first release makes it a
  // little after the tap's frame is on screen. A browser that leaves it suspended (no gesture
  // current any more) has it resumed by the next press or release.
  const kSoundAfterFrameMs = 20;
  let audioAsked = false;
  function makeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    audio = new Context();
    gain = audio.createGain();
    gain.gain.value = volume;
    gain.connect(audio.destination);
    audio.addEventListener('statechange', startMusic);
    unlockAudio();
  }
  function unlockAudio(released) {
    if (audio) {
      if (audio.state !== 'running') audio.resume().then(startMusic, () => {});
    } else if (released && !audioAsked) {
      audioAsked = true;  // on a release: a touch's press gives the page no gesture yet
      setTimeout(makeAudio, kSoundAfterFrameMs);
    }
  }

  // --- input: a tap is a press and a release on the same control ---
  // A finger or a pen forgives (the game reaches the nearest control); the mouse is exact and
  // lifts the control under it. Two fingers on the stage pinch: the press of the first is let go
  // (no tap), and the change in their spread zooms. The wheel zooms too (dh_zoom's steps).
  let down = null;
  const isTouch = (e) => e.pointerType !== 'mouse';
  const touches = new Map();  // pointerId -> [x, y] of the fingers on the page
  let spread = null;  // the pinch's last spread, CSS pixels, while two fingers are down
  const onStage = (x, y) => {
    const r = canvas.getBoundingClientRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  const spreadOf = () => {
    const [[ax, ay], [bx, by]] = touches.values();
    return Math.hypot(ax - bx, ay - by);
  };
  window.addEventListener('pointerdown', (e) => {
    if (!Module.calledRun) return;
    hideNotice();
    if (e.pointerType === 'touch') {
      touches.set(e.pointerId, [e.clientX, e.clientY]);
      if (touches.size === 2 && spread === null) {
        const [[ax, ay], [bx, by]] = touches.values();
        if (onStage((ax + bx) / 2, (ay + by) / 2)) {
          spread = spreadOf();
          if (down !== null) {
            down = null;
            game('dh_pointer', 0, -1e6, -1e6, 1);  // off the stage: no tap
          }
        }
      }
    }
    if (!e.isPrimary || spread !== null) return;
    unlockAudio();
    down = e.pointerId;
    game('dh_pointer', 1, e.clientX, e.clientY, isTouch(e) ? 1 : 0);
  });
  window.addEventListener('pointermove', (e) => {
    if (!Module.calledRun) return;
    if (touches.has(e.pointerId)) touches.set(e.pointerId, [e.clientX, e.clientY]);
    if (spread !== null && touches.size >= 2) {
      const now = spreadOf();
      game('dh_zoom', now - spread, 1);
      spread = now;
      return;
    }
    if (isTouch(e) && e.pointerId !== down) return;
    const over = game('dh_pointer_move', e.clientX, e.clientY, isTouch(e) ? 1 : 0);
    if (!isTouch(e)) canvas.style.cursor = over ? 'pointer' : '';
  });
  const fingerGone = (e) => {
    touches.delete(e.pointerId);
    if (spread !== null && touches.size < 2) {
      spread = null;
      game('dh_zoom', 0, 1);
    }
  };
  window.addEventListener('pointerup', (e) => {
    unlockAudio(true);
    fingerGone(e);
    if (e.pointerId !== down) return;
    down = null;
    const begun = performance.now();
    stats.lastRelease = e.timeStamp;
    stats.firstFrameAfterRelease = null;
    game('dh_pointer', 0, e.clientX, e.clientY, isTouch(e) ? 1 : 0);
    stats.releaseWork = performance.now() - begun;
  });
  window.addEventListener('pointercancel', (e) => {
    fingerGone(e);
    if (e.pointerId !== down) return;
    down = null;
    game('dh_pointer', 0, -1e6, -1e6, 1);  // off the stage: no tap
  });
  document.documentElement.addEventListener('pointerleave', (e) => {
    if (Module.calledRun && !isTouch(e)) game('dh_pointer_leave');
  });
  // A notch of a mouse wheel is 100 pixels of delta in Chromium, 3 lines in Firefox.
  const kWheelUnits = [1, 100 / 3, 300];
  window.addEventListener('wheel', (e) => {
    e.preventDefault();  // the page itself never scrolls nor zooms
    if (!Module.calledRun || !onStage(e.clientX, e.clientY)) return;
    game('dh_zoom', -e.deltaY * (kWheelUnits[e.deltaMode] || 1), 0);
  }, { passive: false });
  for (const type of ['contextmenu', 'dblclick', 'selectstart', 'gesturestart']) {
    window.addEventListener(type, (e) => e.preventDefault());
  }

  // --- the window's marks and notices, on a canvas of their own over the game's: never in a
  // picture. The marks come from the game (dh_marks_show), the notices from the save. ---
  let markPictures = [];  // [{ canvas, x, y }]
  let notice = null;  // { text, timer }
  const kNoticeText = 15, kNoticePadX = 18, kNoticePadY = 9, kNoticeBottom = 22;  // CSS pixels
  function drawOverlay() {
    overlayPen.setTransform(1, 0, 0, 1, 0, 0);
    overlayPen.clearRect(0, 0, overlay.width, overlay.height);
    for (const m of markPictures) overlayPen.drawImage(m.canvas, m.x, m.y);
    if (!notice) return;
    // One line on a dark pill near the bottom, as the desktop window's.
    const ratio = placedRatio;
    overlayPen.font = `bold ${kNoticeText * ratio}px sans-serif`;
    const textWidth = overlayPen.measureText(notice.text).width;
    const w = Math.min(overlay.width, Math.ceil(textWidth + 2 * kNoticePadX * ratio));
    const h = Math.ceil(kNoticeText * 1.25 * ratio + 2 * kNoticePadY * ratio);
    const x = Math.round((overlay.width - w) / 2), y = Math.max(0, overlay.height - h - Math.round(kNoticeBottom * ratio));
    overlayPen.beginPath();
    overlayPen.roundRect(x + 0.5, y + 0.5, w - 1, h - 1, h / 2);
    overlayPen.fillStyle = 'rgba(41, 15, 56, 0.86)';
    overlayPen.fill();
    overlayPen.strokeStyle = 'rgba(255, 255, 255, 0.3)';
    overlayPen.lineWidth = Math.max(1, ratio);
    overlayPen.stroke();
    overlayPen.fillStyle = '#fff';
    overlayPen.textAlign = 'center';
    overlayPen.textBaseline = 'middle';
    overlayPen.fillText(notice.text, x + w / 2, y + h / 2, w - 2 * kNoticePadX * ratio);
  }
  // A save that failed says why, on the stage and in the console.
  function notSaved(e) {
    console.error('dollhouse: the picture was not saved: ' + e.message);
    showNotice('Picture not saved: ' + (e.message || e.name), kFailedNoticeMs);
  }
  // Pictures asked for by number (dh_picture_save), each a promise of its JPEG: made once the
  // game has composed it (pictureEncode). A save picker is opened at once, within the tap that
  // asked (the browser opens one only then), and written once the picture is made.
  const picturesMade = new Map();  // number -> { blob, resolve, told }, until told both
  const pictureTold = (n) => {
    if (!picturesMade.has(n)) {
      let resolve;
      const blob = new Promise((r) => { resolve = r; });
      picturesMade.set(n, { blob, resolve, told: 0 });
    }
    const made = picturesMade.get(n);
    if (++made.told === 2) picturesMade.delete(n);
    return made;
  };
  async function saveFile(blob, name) {
    if (window.showSaveFilePicker) {
      let file;
      try {
        file = await window.showSaveFilePicker({
          suggestedName: name,
          types: [{ description: 'JPEG picture', accept: { 'image/jpeg': ['.jpg'] } }],
        });
      } catch (e) {
        if (e.name !== 'AbortError') notSaved(e);
        return;  // cancelled: nothing is written
      }
      let out = null;
      try {
        const bytes = await blob;
        out = await file.createWritable();  // written aside, in place only at close()
        await out.write(bytes);
        await out.close();
      } catch (e) {
        if (out) out.abort().catch(() => {});
        notSaved(e);
        return;
      }
      showNotice('Saved ' + (file.name || name), kSavedNoticeMs);
      return;
    }
    let bytes;
    try {
      bytes = await blob;
    } catch (e) {
      notSaved(e);
      return;
    }
    const url = URL.createObjectURL(bytes);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    showNotice('Saved ' + name, kSavedNoticeMs);
  }
  function showNotice(text, milliseconds) {
    if (notice) clearTimeout(notice.timer);
    notice = { text, timer: setTimeout(hideNotice, milliseconds) };
    drawOverlay();
  }
  function hideNotice() {
    if (!notice) return;
    clearTimeout(notice.timer);
    notice = null;
    drawOverlay();
  }
  const kSavedNoticeMs = 2500, kFailedNoticeMs = 6000;  // as long as the desktop's
  let placedRatio = 1;

  // --- the page's size, and being shown or hidden ---
  function viewport() {
    game('dh_viewport', window.innerWidth, window.innerHeight, window.devicePixelRatio || 1);
  }
  function focus(active) {
    game('dh_focus', active ? 1 : 0);
  }
  function listenToPage() {
    window.addEventListener('resize', viewport);
    let ratio = null;
    const watchRatio = () => {  // a move to a screen of another density
      ratio = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
      ratio.addEventListener('change', () => { viewport(); watchRatio(); }, { once: true });
    };
    watchRatio();
    document.addEventListener('visibilitychange', () => focus(document.visibilityState === 'visible'));
    window.addEventListener('pagehide', () => focus(false));
    window.addEventListener('pageshow', () => focus(document.visibilityState === 'visible'));
    viewport();
  }

  // The offline copy is made once the first screen plays, a few files at a time, and holds off
  // while a doll's files are wanted (sw.js): the page says so, 'busy' and then 'free'.
  let workerAsked = false;
  function registerWorker() {
    if (workerAsked || !('serviceWorker' in navigator) || !window.isSecureContext) return;
    workerAsked = true;
    navigator.serviceWorker.register('sw.js').then((r) => {
      registration = r;
      if (wanted > 0) tellWorker('busy');
    }, (e) => console.error('dollhouse: offline play is not available: ' + e.message));
  }
  function tellWorker(what) {
    const worker = registration && (registration.installing || registration.waiting || registration.active);
    if (worker) worker.postMessage(what);
  }

  let firstFrame = true;
  // For the benchmark (bench/web): when frames were put on the canvas and what the work cost.
  // firstFullFrame: the first whole frame after a load (her poster's, if she has one);
  // firstArtFrame: the first drawn from her own art; firstFrameAfterRelease: the first frame
  // drawn since the last release.
  const stats = { frames: 0, incompleteFrames: 0, posterFrames: 0, lastFrame: 0, firstFullFrame: null,
    firstArtFrame: null, lastRelease: 0, firstFrameAfterRelease: null, releaseWork: 0, frameWork: 0 };

  return {
    imageCreate(text, width, height, alone, box, defs = []) {
      const handle = nextImage++;
      images.set(handle, { text, defs, width, height, alone, img: null, at: null, ok: false, decoded: null, box });
      return handle;
    },
    imageRelease(handle) {
      images.delete(handle);
    },
    imageDecode(handle, done) {
      const entry = images.get(handle);
      if (!entry || entry.decoded) return;
      entry.decoded = decodeAlone(entry);
      entry.decoded.then(() => { if (images.get(handle) === entry) done(entry.ok); });
    },
    // Runs joined into images of up to kJoinedRuns each; those that must stay alone decode alone.
    imagesDecode(handles, done) {
      const asked = handles.map((h) => [h, images.get(h)]).filter(([, e]) => e && !e.decoded);
      const joined = [];
      for (const [handle, entry] of asked) {
        if (entry.alone) this.imageDecode(handle, (ok) => done(handle, ok));
        else joined.push([handle, entry]);
      }
      for (const group of joinedGroups(joined)) {
        const decoded = decodeJoined(group.map(([, e]) => e));
        for (const [handle, entry] of group) {
          entry.decoded = decoded;
          decoded.then(() => { if (images.get(handle) === entry) done(handle, entry.ok); });
        }
      }
    },
    imagesAwait(handles, done) {
      const entries = handles.map((h) => images.get(h)).filter(Boolean);
      Promise.all(entries.map((e) => e.decoded)).then(() => done(entries.every((e) => e.ok)));
    },
    // The sketches, shelf-packed a pixel apart into as few canvases as fit, each read back once.
    // A run joined with others takes its ink from the sketch of its whole image, found once.
    imagesInk(specs, count) {
      const boxes = new Int32Array(count * 4);
      const own = [];
      for (let i = 0; i < count; ++i) {
        const entry = images.get(specs[i * 7]);
        if (!entry || !entry.ok) continue;
        if (!entry.join) {
          own.push(i);
          continue;
        }
        if (!entry.join.measured) measureJoined(entry.join);
        const box = entry.ink && sketchBox(entry.ink, specs.subarray(i * 7 + 1, i * 7 + 7));
        if (box) boxes.set(box, i * 4);
      }
      let next = 0;
      while (next < own.length) {
        const placed = [];
        let x = 0, y = 0, row = 0, width = 1;
        for (; next < own.length; ++next) {
          const i = own[next];
          const w = specs[i * 7 + 5], h = specs[i * 7 + 6];
          if (x > 0 && x + w > kAtlasSide) { x = 0; y += row + 1; row = 0; }
          if (placed.length && y + h > kAtlasSide) break;
          placed.push([i, x, y, w, h]);
          x += w + 1;
          row = Math.max(row, h);
          width = Math.max(width, x);
        }
        const height = Math.max(y + row, 1);
        scratch.width = width;
        scratch.height = height;
        for (const [i, px, py, w, h] of placed) {
          const entry = images.get(specs[i * 7]);
          const [a, d, e, f] = specs.subarray(i * 7 + 1, i * 7 + 5);
          pen.save();
          pen.beginPath();
          pen.rect(px, py, w, h);
          pen.clip();
          pen.setTransform(a, 0, 0, d, e + px, f + py);
          drawRun(pen, entry);
          pen.restore();
        }
        const data = pen.getImageData(0, 0, width, height).data;
        for (const [i, px, py, w, h] of placed) {
          const box = inkIn(data, width, px, py, w, h);
          if (box) boxes.set(box, i * 4);
        }
      }
      return boxes;
    },
    rasterMake(image, a, d, e, f, width, height) {
      const entry = images.get(image);
      if (!entry || !entry.ok) return 0;
      return addRaster(drawRaster(entry, a, d, e, f, width, height), width, height, false,
        [image, a, d, e, f]);
    },
    // Tinted copies: a swatch replaces one copy by another of the same size, so the canvases of
    // copies let go are kept a moment for the next ones (making a canvas costs more than filling
    // it). putImageData replaces every pixel, and copies from the game's memory as it does.
    rasterFromRgba(rgba, width, height) {
      const key = width + 'x' + height;
      const spare = spareCanvases.get(key);
      const canvas = spare && spare.length ? spare.pop() : newCanvas(width, height);
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
      return addRaster(canvas, width, height, true);
    },
    // A tinted copy made a band at a time (after a zoom, its raster millions of pixels): a canvas
    // (a spare one of its size, if any), and rows read from a raster and put into one.
    rasterBlank(width, height) {
      const spare = spareCanvases.get(width + 'x' + height);
      return addRaster(spare && spare.length ? spare.pop() : newCanvas(width, height), width, height, true);
    },
    rasterReadRows(handle, top, rows) {
      const raster = rasters.get(handle);
      if (!raster) return null;
      const data = bandOf(raster, top, rows, true);
      if (top + rows >= raster.height) scratch.width = scratch.height = 1;
      return data;
    },
    rasterPutRows(handle, top, rows, bytes) {  // bytes(length): the band in the game's memory
      const raster = rasters.get(handle);
      if (!raster) return;
      const band = bytes(raster.width * rows * 4);
      const pixels = new Uint8ClampedArray(band.buffer, band.byteOffset, band.length);
      raster.canvas.getContext('2d').putImageData(new ImageData(pixels, raster.width, rows), 0, top);
    },
    rasterRelease(handle) {
      const raster = rasters.get(handle);
      rasters.delete(handle);
      if (!raster) return;
      if (raster.poster) return raster.canvas.close();
      if (!raster.copy) {
        const { width, height } = raster.canvas;
        reusable.push({ canvas: raster.canvas, width, height });
        return;
      }
      const { width, height } = raster;
      if (spareCount() >= kSpareCanvases) spareCanvases.clear();  // the oldest kept no longer
      const key = width + 'x' + height;
      if (!spareCanvases.has(key)) spareCanvases.set(key, []);
      spareCanvases.get(key).push(raster.canvas);
    },
    rasterRead(handle) {
      const raster = rasters.get(handle);
      return raster && readBack(raster);
    },
    rasterAlpha(handle, i, j) {
      const raster = rasters.get(handle);
      if (!raster) return 0;
      if (!raster.alpha) readBack(raster);
      return raster.alpha[j * raster.width + i];
    },
    // Asked of large rasters (a background) when the page is idle, a band of rows [top, top +
    // rows) a turn, so that a tap meanwhile waits for one band at most: a phone's background is
    // millions of pixels. The whole plane is kept once every band is read (hit tests read it),
    // and the scratch canvas is let go of their size then.
    rasterAlphaRows(handle, top, rows) {
      const raster = rasters.get(handle);
      if (!raster) return null;
      const { width, height } = raster;
      if (!raster.alpha) {
        const plane = raster.alphaRead ||= new Uint8Array(width * height);
        readRows(raster, top, rows, plane, true);
        if (top + rows >= height) {
          raster.alpha = plane;
          raster.alphaRead = null;
          scratch.width = scratch.height = 1;
        }
      }
      return (raster.alpha || raster.alphaRead).subarray(top * width, (top + rows) * width);
    },
    // A frame's rectangles, each filled unless its bottom layer hides it, then its layers drawn
    // bottom first (dh_compose). A layer on whole pixels at its raster's size draws just the part
    // inside the rectangle, so nothing needs a clip: the canvas's state is left alone. Only a
    // rectangle with a scaled layer (after a zoom or resize, until the crisp rasters are made) is
    // clipped, as filtering spreads it.
    compose(target, canvasWidth, canvasHeight, fill, frame, areas) {
      let out = screen;
      if (target !== 0) {
        if (!picture) picture = newCanvas(canvasWidth, canvasHeight);
        picture.width = canvasWidth;
        picture.height = canvasHeight;
        out = picture.getContext('2d');
      }
      // Only when it changes: the canvas parses the colour's text each time.
      if (target !== 0 || fill !== screenFill) {
        out.fillStyle = `rgba(${(fill >>> 16) & 255}, ${(fill >>> 8) & 255}, ${fill & 255}, ${(fill >>> 24) / 255})`;
        if (target === 0) screenFill = fill;
      }
      let k = 0;
      for (let a = 0; a < areas; ++a) {
        const x = frame[k], y = frame[k + 1], right = x + frame[k + 2], bottom = y + frame[k + 3];
        const filled = frame[k + 5] !== 0;
        const end = k + 6 + frame[k + 4] * 6;
        k += 6;
        // A layer's flag: 1 on whole pixels, + 2 x its mark (1 under the mouse, 2 held down), +
        // 8 x its shadow's drop in device pixels (a control under the mouse, lifted).
        let scaled = false;
        for (let i = k + 5; i < end; i += 6) if (frame[i] !== 1) scaled = true;
        if (scaled) {
          out.save();
          out.beginPath();
          out.rect(x, y, right - x, bottom - y);
          out.clip();
        }
        if (filled) out.fillRect(x, y, right - x, bottom - y);
        for (; k < end; k += 6) {
          const raster = rasters.get(frame[k]);
          if (!raster) continue;
          const dx = frame[k + 1], dy = frame[k + 2], flag = frame[k + 5];
          const mark = (flag >> 1) & 3, shadow = flag >> 3;
          if (mark) {
            out.save();
            out.filter = mark === 1 ? `brightness(${kHoverBrightness})` : `brightness(${kPressedBrightness})`;
            if (shadow) {
              out.shadowColor = kShadowColour;
              out.shadowOffsetY = shadow;
            }
          }
          if ((flag & 1) === 0 || mark) {
            out.drawImage(raster.canvas, 0, 0, raster.width, raster.height, dx, dy, frame[k + 3],
              frame[k + 4]);
          } else {
            const left = Math.max(x, dx), top = Math.max(y, dy);
            const w = Math.min(right, dx + frame[k + 3]) - left, h = Math.min(bottom, dy + frame[k + 4]) - top;
            if (w > 0 && h > 0) out.drawImage(raster.canvas, left - dx, top - dy, w, h, left, top, w, h);
          }
          if (mark) out.restore();
        }
        if (scaled) out.restore();
      }
    },
    // The picture canvas encoded as picture number n, off the page's thread where the browser
    // can (an OffscreenCanvas's convertToBlob, else a canvas's toBlob); the canvas is then free
    // for the next picture.
    pictureEncode(n, quality) {
      const encoded = typeof picture.convertToBlob === 'function'
        ? picture.convertToBlob({ type: 'image/jpeg', quality })
        : new Promise((resolve, reject) => picture.toBlob((b) => (b ? resolve(b)
          : reject(new Error('the browser could not encode the picture'))), 'image/jpeg', quality));
      pictureTold(n).resolve(encoded);
      picture = null;  // the encoder may still be reading it: the next picture takes a new one
    },
    pictureSave(n, name) {
      saveFile(pictureTold(n).blob, name);
    },
    packageFetch(request, name, done) {
      const [bytes, ink, poster] = early.get(name) || fetchPackage(name);
      early.delete(name);
      posters.set(request, poster);
      Promise.all([bytes, ink]).then(([b, i]) => done(new Uint8Array(b), i && new Uint8Array(i), null),
        (e) => done(null, null, e.message || 'cannot fetch'));
    },
    posterAwait(request, key, done) {
      const poster = posters.get(request) || Promise.resolve(null);
      posters.delete(request);
      poster.then((p) => {
        if (p && p.key === key) {
          const { width, height } = p.bitmap;
          const handle = addRaster(p.bitmap, width, height, false);
          rasters.get(handle).poster = true;
          return done(handle, width, height, p.width, p.height);
        }
        if (p) p.bitmap.close();
        return done(0, 0, 0, 0, 0);
      });
    },
    posterForget(request) {
      const poster = posters.get(request);
      posters.delete(request);
      if (poster) poster.then((p) => p && p.bitmap.close());
    },
    canvasPlace(x, y, width, height, ratio) {
      canvas.width = width;  // which resets the canvas's state, its fill among it
      canvas.height = height;
      screenFill = null;
      const place = {
        left: x / ratio + 'px', top: y / ratio + 'px',
        width: width / ratio + 'px', height: height / ratio + 'px',
      };
      Object.assign(canvas.style, place);
      overlay.width = width;
      overlay.height = height;
      Object.assign(overlay.style, place);
      placedRatio = ratio;
      markPictures = [];  // the game sends them again for the new size
      drawOverlay();
    },
    marksShow(where, count, rgba) {
      markPictures = [];
      let at = 0;
      for (let i = 0; i < count; ++i) {
        const [x, y, w, h] = where.subarray(i * 4, i * 4 + 4);
        const c = newCanvas(w, h);
        c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, at, w * h * 4), w, h), 0, 0);
        at += w * h * 4;
        markPictures.push({ canvas: c, x, y });
      }
      drawOverlay();
    },
    frameDrawn(complete, standIn) {
      stats.frames += 1;
      if (!complete) stats.incompleteFrames += 1;
      if (standIn) stats.posterFrames += 1;
      stats.lastFrame = performance.now();
      stats.firstFrameAfterRelease ??= stats.lastFrame;
      const settled = complete && game('dh_pending_loads') === 0;
      // A poster's frame is whole to the eye; her own art's rasters are still to be drawn, into
      // the canvases the doll before let go.
      if (settled && !standIn) reusable.length = 0;
      if (stats.firstFullFrame === null && settled) stats.firstFullFrame = stats.lastFrame;
      if (stats.firstArtFrame === null && settled && !standIn) {
        stats.firstArtFrame = stats.lastFrame;
        registerWorker();  // the first screen plays: its offline copy may start
      }
      if (firstFrame) {
        firstFrame = false;
        document.body.dataset.ready = 'true';
      }
    },
    // A frame drawn ahead of the display (a load's first) is shown at the next display frame; a
    // frame asked for meanwhile waits for the one after, so no display frame gets two, and idle
    // work waits until it is shown.
    frameAhead() {
      if (drawnAhead) return false;
      drawnAhead = true;
      requestAnimationFrame(() => setTimeout(() => {
        drawnAhead = false;
        idleAfterShown();
      }, 0));
      return true;
    },
    frameRequest(run) {
      if (frameAsked) return;
      frameAsked = true;
      requestAnimationFrame(function tick() {
        if (drawnAhead) {
          requestAnimationFrame(tick);
          return;
        }
        frameAsked = false;
        const begun = performance.now();
        run();
        stats.frameWork = performance.now() - begun;
        idleAfterShown();
      });
    },
    idleRequest(run) {
      idleRun = run;
      if (idleAsked) return;
      idleAsked = true;
      setTimeout(idleTurn, 0);
    },
    soundPlay(name, start, loops) {
      stopMusic();
      music = { name, start, loops, since: performance.now(), source: null };
      // Fetched ahead once sound can play (after the first tap); before it, nothing is heard.
      if (audio && !trackBytes.has(name)) trackBytes.set(name, fetchBytes(name + '.ogg', true));
      trackBytes.get(name)?.catch(() => {});
      startMusic();
    },
    soundStopAll: stopMusic,
    soundVolume(v) {
      volume = v;
      if (gain) gain.gain.value = v;
    },
    fileSave(bytes, name) {
      saveFile(Promise.resolve(new Blob([bytes], { type: 'image/jpeg' })), name);
    },
    isAndroid() {
      const platform = navigator.userAgentData && navigator.userAgentData.platform;
      return platform ? platform === 'Android' : /Android/i.test(navigator.userAgent);
    },
    random() {
      const words = crypto.getRandomValues(new Uint32Array(2));
      return ((words[0] >>> 5) * 67108864 + (words[1] >>> 6)) / 9007199254740992;  // 53 bits
    },
    report(line) {
      console.error(line);
    },
    fail(line) {  // the game cannot start: say so on the page too
      console.error(line);
      const note = document.createElement('p');
      note.id = 'trouble';
      note.textContent = line;
      document.body.appendChild(note);
    },
    started: listenToPage,
    couldNotStart: false,
    cannotStart(why) {
      if (this.couldNotStart) return;
      this.couldNotStart = true;
      console.error(`dollhouse: the game cannot start: ${why}`);
      const note = document.createElement('div');
      note.id = 'cannot-start';
      const say = document.createElement('p');
      say.textContent = 'The game could not start. Check the connection, then try again.';
      const again = document.createElement('button');
      again.textContent = 'Reload';
      again.addEventListener('click', () => location.reload());
      note.append(say, again);
      document.body.appendChild(note);
    },

    // --- test hooks ---
    calls: () => UTF8ToString(game('dh_calls')),
    forget: () => game('dh_forget'),
    uniform: (...values) => values.forEach((u) => game('dh_queue_uniform', u)),
    pendingLoads: () => game('dh_pending_loads'),
    stats,
    heapInUse: () => game('dh_heap_in_use'),
    // The dolls kept (the one on show among them) and the bytes their drawings count, against
    // the budget's bounds.
    kept: () => ({ dolls: game('dh_kept', 0), bytes: game('dh_kept', 1),
      budget: { dolls: game('dh_kept', 2), bytes: game('dh_kept', 3) } }),
    // Bytes of the canvases' pixels: the rasters, the game's canvas, the scratch canvases and the
    // spare ones.
    canvasBytes: () => [...rasters.values()].map((r) => r.canvas)
      .concat([canvas, scratch, picture], reusable.map((c) => c.canvas), ...spareCanvases.values())
      .reduce((sum, c) => sum + (c ? c.width * c.height * 4 : 0), 0),
    // Every raster drawn from an image, drawn again into a canvas of its own: how many were
    // checked, how many lie in a canvas larger than they are (one reused), and the handles of
    // those whose pixels differ from their fresh copy.
    rastersRedrawn() {
      let checked = 0, inLarger = 0;
      const differ = [];
      for (const [handle, r] of rasters) {
        const entry = r.made && images.get(r.made[0]);
        if (!entry || !entry.ok) continue;
        checked += 1;
        if (r.canvas.width !== r.width || r.canvas.height !== r.height) inLarger += 1;
        const fresh = newCanvas(r.width, r.height).getContext('2d', { willReadFrequently: true });
        const [, a, d, e, f] = r.made;
        fresh.setTransform(a, 0, 0, d, e, f);
        drawRun(fresh, entry);
        const want = fresh.getImageData(0, 0, r.width, r.height).data;
        const have = newCanvas(r.width, r.height).getContext('2d', { willReadFrequently: true });
        have.drawImage(r.canvas, 0, 0);
        const got = have.getImageData(0, 0, r.width, r.height).data;
        if (want.some((v, i) => v !== got[i])) differ.push(handle);
      }
      return { checked, inLarger, differ };
    },
    // Nothing left to do: no load, frame, art to decode or crisper raster on its way.
    idle: () => !!Module.calledRun && !frameAsked && !idleAsked && game('dh_pending_loads') === 0 &&
      game('dh_art_busy') === 0,
    // Holds decoding art when the page is idle (true) or lets it go on (false); how many runs
    // of art are not yet ready to draw.
    holdArt: (held) => game('dh_art_hold', held ? 1 : 0),
    artWaiting: (doll) => game('dh_art_waiting', doll || 0),  // all, or doll N's still to decode
    // Holds (true) decoding the art that dolls' posters stand in for, or lets it go on (false).
    holdPosters: (held) => game('dh_poster_hold', held ? 1 : 0),
    // The runs decoded with an ink box measured beforehand, each drawn whole at `scale` device
    // pixels per document unit with its box cut away, all into one canvas per size: the handles
    // of the runs that drew any pixel outside their box, how many runs were checked, and how many
    // decoded runs have no such box (their ink found from a sketch).
    inkOutside(scale) {
      const checked = [...images].filter(([, e]) => e.ok && e.box);
      const outside = (entries) => {
        const width = Math.max(...entries.map(([, e]) => e.width)), height = Math.max(...entries.map(([, e]) => e.height));
        const c = newCanvas(Math.ceil(width * scale), Math.ceil(height * scale));
        const pen2 = c.getContext('2d', { willReadFrequently: true });
        for (const [, e] of entries) {
          const [x0, y0, x1, y1] = e.box;
          pen2.save();
          pen2.setTransform(scale, 0, 0, scale, 0, 0);
          pen2.beginPath();
          pen2.rect(0, 0, e.width, e.height);
          if (x1 > x0 && y1 > y0) pen2.rect(x0, y0, x1 - x0, y1 - y0);
          pen2.clip('evenodd');
          drawRun(pen2, e);
          pen2.restore();
        }
        const data = pen2.getImageData(0, 0, c.width, c.height).data;
        for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true;
        return false;
      };
      // All at once; only when some pixel is outside, each run alone to name it.
      const leaks = checked.length && outside(checked) ? checked.filter((p) => outside([p])).map(([h]) => h) : [];
      const unboxed = [...images.values()].filter((e) => e.ok && !e.box).length;
      return { checked: checked.length, leaks, unboxed };
    },
    // The marks shown over the stage (device pixels of the game's canvas) and the notice's text.
    marks: () => markPictures.map(({ canvas: c, x, y }) => ({ x, y, width: c.width, height: c.height })),
    notice: () => (notice ? notice.text : null),
    sound: () => ({
      track: music ? music.name : null,
      playing: !!(music && music.source && audio && audio.state === 'running'),
      volume,
      context: audio ? audio.state : 'none',
    }),
  };
})();

// The game's code that cannot be fetched or compiled (a cut download, a browser without
// WebAssembly's exceptions) gives one console line and a short note with a reload button in the
// stage's place, never a page error: until the game runs, the loader's own lines are held, and
// said only if it does start.
const startLines = [];
let gameRunning = false;
var Module = {
  onRuntimeInitialized: () => {
    gameRunning = true;
    startLines.splice(0).forEach((line) => console.error(line));
    Dollhouse.started();
  },
  onAbort: (why) => { if (!gameRunning) Dollhouse.cannotStart(startLines[0] || String(why)); },
  print: (text) => console.log(text),
  printErr: (text) => (gameRunning ? console.error(text) : startLines.push(text)),
};
addEventListener('unhandledrejection', (e) => {
  if (!gameRunning && Dollhouse.couldNotStart) e.preventDefault();  // said once, above
});
(() => {  // the game's code, loaded here so that a script that does not arrive is seen too
  const code = document.createElement('script');
  code.src = 'dollhouse.js';
  code.onerror = () => Dollhouse.cannotStart('dollhouse.js did not load');
  document.body.appendChild(code);
})();

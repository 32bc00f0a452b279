// The page's side of the browser build: the canvas, pointer input, page visibility, Web Audio,
// the art's images, fetching packages, pictures and saving. The game (dollhouse.wasm) calls in
// through library.js; the page calls the game's exported dh_ functions. Test hooks: the
// `calls`, `forget`, `uniform`, `sound` and `pendingLoads` members (docs/web.md).
'use strict';

const Dollhouse = (() => {
  const canvas = document.getElementById('stage');
  const screen = canvas.getContext('2d', { alpha: false });
  const scratch = document.createElement('canvas');
  const pen = scratch.getContext('2d', { willReadFrequently: true });
  const game = (name, ...args) => Module['_' + name](...args);

  // --- the first screen's packages are asked for before the game has even started ---
  const early = new Map();
  const fetchBytes = (file) => fetch(file).then((r) => {
    if (!r.ok) throw new Error('HTTP ' + r.status);
    return r.arrayBuffer();
  });
  for (const name of ['menu', 'doll10']) early.set(name, fetchBytes(name + '.svg'));

  // --- the art: one decoded image per run of drawing ---
  const images = new Map();
  let nextImage = 1;

  // --- frames and idle work: one request at a time, nothing while idle ---
  let frameAsked = false;
  let idleAsked = false;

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
      const bytes = trackBytes.get(name) || fetchBytes(name + '.ogg');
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

  function unlockAudio() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio = new Context();
      gain = audio.createGain();
      gain.gain.value = volume;
      gain.connect(audio.destination);
      audio.addEventListener('statechange', startMusic);
    }
    if (audio.state !== 'running') audio.resume().then(startMusic, () => {});
  }

  // --- input: a tap is a press and a release on the same control ---
  let down = null;
  window.addEventListener('pointerdown', (e) => {
    if (!e.isPrimary || !Module.calledRun) return;
    unlockAudio();
    down = e.pointerId;
    game('dh_pointer', 1, e.clientX, e.clientY);
  });
  window.addEventListener('pointerup', (e) => {
    unlockAudio();
    if (e.pointerId !== down) return;
    down = null;
    const begun = performance.now();
    stats.lastRelease = e.timeStamp;
    game('dh_pointer', 0, e.clientX, e.clientY);
    stats.releaseWork = performance.now() - begun;
  });
  window.addEventListener('pointercancel', (e) => {
    if (e.pointerId !== down) return;
    down = null;
    game('dh_pointer', 0, -1e6, -1e6);  // off the stage: no tap
  });
  for (const type of ['contextmenu', 'dblclick', 'selectstart', 'gesturestart']) {
    window.addEventListener(type, (e) => e.preventDefault());
  }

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

  function registerWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch((e) =>
      console.error('dollhouse: offline play is not available: ' + e.message));
  }

  let firstFrame = true;
  // For the benchmark (bench/web): when frames were put on the canvas and what the work cost.
  const stats = { frames: 0, lastFrame: 0, firstFullFrame: null, lastRelease: 0, releaseWork: 0,
    frameWork: 0 };

  return {
    imageCreate(text, width, height) {
      const handle = nextImage++;
      const img = new Image(width, height);
      const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
      img.src = url;
      const entry = { img, width, height, ok: false };
      entry.decoded = img.decode().then(() => { entry.ok = true; }, () => {})
        .finally(() => URL.revokeObjectURL(url));
      images.set(handle, entry);
      return handle;
    },
    imageRelease(handle) {
      images.delete(handle);
    },
    imageDraw(handle, a, d, e, f, width, height) {
      const entry = images.get(handle);
      if (!entry || !entry.ok) return null;
      scratch.width = width;
      scratch.height = height;
      pen.setTransform(a, 0, 0, d, e, f);
      pen.drawImage(entry.img, 0, 0, entry.width, entry.height);
      return pen.getImageData(0, 0, width, height).data;
    },
    imagesAwait(handles, done) {
      const entries = handles.map((h) => images.get(h)).filter(Boolean);
      Promise.all(entries.map((e) => e.decoded)).then(() => done(entries.every((e) => e.ok)));
    },
    packageFetch(name, done) {
      const bytes = early.get(name) || fetchBytes(name + '.svg');
      early.delete(name);
      bytes.then((b) => done(new Uint8Array(b), null), (e) => done(null, e.message || 'cannot fetch'));
    },
    canvasPlace(x, y, width, height, ratio) {
      canvas.width = width;
      canvas.height = height;
      Object.assign(canvas.style, {
        left: x / ratio + 'px', top: y / ratio + 'px',
        width: width / ratio + 'px', height: height / ratio + 'px',
      });
    },
    canvasPut(rgba, x, y, width, height) {
      const pixels = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
        width, height);
      screen.putImageData(pixels, x, y);
      stats.frames += 1;
      stats.lastFrame = performance.now();
      if (stats.firstFullFrame === null && game('dh_pending_loads') === 0) {
        stats.firstFullFrame = stats.lastFrame;
      }
      if (firstFrame) {
        firstFrame = false;
        document.body.dataset.ready = 'true';
        registerWorker();
      }
    },
    frameRequest(run) {
      if (frameAsked) return;
      frameAsked = true;
      requestAnimationFrame(() => {
        frameAsked = false;
        const begun = performance.now();
        run();
        stats.frameWork = performance.now() - begun;
      });
    },
    idleRequest(run) {
      if (idleAsked) return;
      idleAsked = true;
      setTimeout(() => { idleAsked = false; run(); }, 0);
    },
    soundPlay(name, start, loops) {
      stopMusic();
      music = { name, start, loops, since: performance.now(), source: null };
      if (!trackBytes.has(name)) trackBytes.set(name, fetchBytes(name + '.ogg'));
      trackBytes.get(name).catch(() => {});
      startMusic();
    },
    soundStopAll: stopMusic,
    soundVolume(v) {
      volume = v;
      if (gain) gain.gain.value = v;
    },
    jpegEncode(rgba, width, height, quality) {
      const c = document.createElement('canvas');
      c.width = width;
      c.height = height;
      c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      const url = c.toDataURL('image/jpeg', quality);
      const text = atob(url.slice(url.indexOf(',') + 1));
      return Uint8Array.from(text, (ch) => ch.charCodeAt(0));
    },
    async fileSave(bytes, name) {
      const blob = new Blob([bytes], { type: 'image/jpeg' });
      if (window.showSaveFilePicker) {
        let file;
        try {
          file = await window.showSaveFilePicker({
            suggestedName: name,
            types: [{ description: 'JPEG picture', accept: { 'image/jpeg': ['.jpg'] } }],
          });
        } catch (e) {
          if (e.name !== 'AbortError') console.error('dollhouse: the picture was not saved: ' + e.message);
          return;  // cancelled: nothing is written
        }
        let out = null;
        try {
          out = await file.createWritable();  // written aside, in place only at close()
          await out.write(blob);
          await out.close();
        } catch (e) {
          if (out) out.abort().catch(() => {});
          console.error('dollhouse: the picture was not saved: ' + e.message);
        }
        return;
      }
      const url = URL.createObjectURL(blob);
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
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

    // --- test hooks ---
    calls: () => UTF8ToString(game('dh_calls')),
    forget: () => game('dh_forget'),
    uniform: (...values) => values.forEach((u) => game('dh_queue_uniform', u)),
    pendingLoads: () => game('dh_pending_loads'),
    stats,
    heapInUse: () => game('dh_heap_in_use'),
    // Nothing left to do: no load, frame or crisper raster on its way.
    idle: () => !!Module.calledRun && !frameAsked && !idleAsked && game('dh_pending_loads') === 0,
    sound: () => ({
      track: music ? music.name : null,
      playing: !!(music && music.source && audio && audio.state === 'running'),
      volume,
      context: audio ? audio.state : 'none',
    }),
  };
})();

var Module = {
  onRuntimeInitialized: () => Dollhouse.started(),
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};

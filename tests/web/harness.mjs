// What the browser build's tests and benchmark share: the site's own loopback server on a free
// port, Debian's Chromium driven by playwright-core in the two profiles, the script driver run on
// the same steps, and comparing the page's canvas with the driver's renders.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const repo = new URL('../..', import.meta.url).pathname;
export const site = process.env.DOLLHOUSE_SITE || join(repo, 'build-web/site');
export const driver = process.env.DOLLHOUSE_SCRIPT || join(repo, 'build/tools/script/dollhouse-script');
export const content = process.env.DOLLHOUSE_CONTENT || join(repo, 'build/content');

export const profiles = {
  phone: {
    viewport: { width: 915, height: 412 },
    deviceScaleFactor: 2.625,
    isMobile: true,
    hasTouch: true,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) ' +
      'Chrome/120.0.0.0 Mobile Safari/537.36',
    android: true,
  },
  desktop: {
    viewport: { width: 1280, height: 720 },
    deviceScaleFactor: 1,
    isMobile: false,
    hasTouch: false,
    android: false,
  },
};

// A folder of its own for a test, removed by the returned function.
export function scratchFolder(name) {
  const dir = mkdtempSync(join(tmpdir(), `dollhouse-web-${name}-`));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Starts tools/web/serve.py on a free loopback port; resolves to { url, stop }. `options` are the
// server's own (--no-isolation).
export function serve(folder = site, options = []) {
  const server = spawn('python3', [join(repo, 'tools/web/serve.py'), ...options, folder, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: server.stdout });
    lines.once('line', (url) => resolve({ url, stop: () => server.kill() }));
    server.once('exit', (code) => reject(new Error(`the site server stopped (${code})`)));
  });
}

// Hooks that start the site's server and Chromium before a test file's tests and stop both after
// them; the returned object holds them (`server`, `browser`) meanwhile.
export function serverAndBrowser(before, after) {
  const shared = {};
  before(async () => {
    shared.server = await serve();
    shared.browser = await launch();
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.stop();
  });
  return shared;
}

// Debian's Chromium (or DOLLHOUSE_CHROMIUM), never a downloaded browser. Without the network
// flags it keeps trying hosts that this machine cannot reach. Its sandbox stays on except as
// root, where Chromium cannot start with it. `more` are further switches (the benchmark's).
export function launch(more = []) {
  const executablePath = process.env.DOLLHOUSE_CHROMIUM ||
    execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  return chromium.launch({
    executablePath,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required',
      ...more],
  });
}

// Put into every test page: decoding pictures and measuring differences, in the browser.
function pageHelpers() {
  const decode = async (b64, type) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type }));
    const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    c.drawImage(bitmap, 0, 0);
    return c.getImageData(0, 0, bitmap.width, bitmap.height);
  };
  // What a player would see differ, with what two rasterisers' edges leave absorbed: both
  // pictures are lightly blurred (3 by 3), and a pixel's difference is the least over the other
  // picture's pixels within one pixel of it, taken both ways (an edge one pixel over is no
  // difference; a line drawn in one picture only still is). Then, per 16 by 16 cell: `cluster`,
  // the most pixels of a cell that differ by more than 48 with another such pixel beside them,
  // and `flat`, the largest difference of a cell's mean colour where the driver's cell is flat
  // (each channel spans at most 24 levels there), in levels.
  const kStrong = 48, kCell = 16, kFlatRange = 12;
  const blurred = (data, w, h) => {
    const out = new Float32Array(w * h * 3);
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        for (let c = 0; c < 3; ++c) {
          let sum = 0, n = 0;
          for (let dy = -1; dy <= 1; ++dy) {
            const yy = y + dy;
            if (yy < 0 || yy >= h) continue;
            for (let dx = -1; dx <= 1; ++dx) {
              const xx = x + dx;
              if (xx < 0 || xx >= w) continue;
              sum += data[(yy * w + xx) * 4 + c];
              ++n;
            }
          }
          out[(y * w + x) * 3 + c] = sum / n;
        }
      }
    }
    return out;
  };
  const nearest = (a, b, w, h, x, y) => {  // a's pixel against b's within one pixel
    let best = Infinity;
    const i = (y * w + x) * 3;
    for (let dy = -1; dy <= 1; ++dy) {
      const yy = y + dy;
      if (yy < 0 || yy >= h) continue;
      for (let dx = -1; dx <= 1; ++dx) {
        const xx = x + dx;
        if (xx < 0 || xx >= w) continue;
        const j = (yy * w + xx) * 3;
        const d = Math.max(Math.abs(a[i] - b[j]), Math.abs(a[i + 1] - b[j + 1]), Math.abs(a[i + 2] - b[j + 2]));
        if (d < best) best = d;
      }
    }
    return best;
  };
  const seen = (pixels, other, w, h) => {
    const a = blurred(pixels, w, h), b = blurred(other, w, h);
    const strong = new Uint8Array(w * h);
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        strong[y * w + x] = Math.max(nearest(a, b, w, h, x, y), nearest(b, a, w, h, x, y)) > kStrong ? 1 : 0;
      }
    }
    let cluster = 0, flat = 0, clusterAt = null, flatAt = null;
    for (let cy = 0; cy < h; cy += kCell) {
      for (let cx = 0; cx < w; cx += kCell) {
        let together = 0, n = 0;
        const sumA = [0, 0, 0], sumB = [0, 0, 0], low = [255, 255, 255], high = [0, 0, 0];
        for (let y = cy; y < Math.min(cy + kCell, h); ++y) {
          for (let x = cx; x < Math.min(cx + kCell, w); ++x) {
            const k = y * w + x;
            if (strong[k] && ((x > 0 && strong[k - 1]) || (x + 1 < w && strong[k + 1]) ||
                (y > 0 && strong[k - w]) || (y + 1 < h && strong[k + w]))) ++together;
            for (let c = 0; c < 3; ++c) {
              sumA[c] += a[k * 3 + c];
              sumB[c] += b[k * 3 + c];
              low[c] = Math.min(low[c], b[k * 3 + c]);
              high[c] = Math.max(high[c], b[k * 3 + c]);
            }
            ++n;
          }
        }
        if (together > cluster) [cluster, clusterAt] = [together, [cx, cy]];
        if ([0, 1, 2].every((c) => high[c] - low[c] <= 2 * kFlatRange)) {
          for (let c = 0; c < 3; ++c) {
            const d = Math.abs(sumA[c] - sumB[c]) / n;
            if (d > flat) [flat, flatAt] = [d, [cx, cy]];
          }
        }
      }
    }
    return { cluster, flat: Math.round(flat * 100) / 100, clusterAt, flatAt };
  };
  window.DollhouseTest = {
    decode,
    async difference(pixels, b64, type, width, height) {
      const other = await decode(b64, type);
      if (other.width !== width || other.height !== height) return { mean: 255, differing: 1, cluster: 256, flat: 255 };
      let sum = 0;
      let differing = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        let most = 0;
        for (let c = 0; c < 3; ++c) {
          const d = Math.abs(pixels[i + c] - other.data[i + c]);
          sum += d;
          most = Math.max(most, d);
        }
        if (most > 64) ++differing;
      }
      const count = pixels.length / 4;
      return { mean: sum / (3 * count), differing: differing / count, ...seen(pixels, other.data, width, height) };
    },
  };
}

// What Playwright writes to the console of a page opened with { serviceWorkers: 'block' }, once.
export const workerBlocked = 'warning: Service Worker registration blocked by Playwright';

// A page in a profile that records every console line, page error and request host.
export async function open(browser, profile, url, options = {}) {
  const { android, ...settings } = profiles[profile];
  const context = await browser.newContext({ ...settings, acceptDownloads: true, ...options });
  await context.addInitScript(pageHelpers);
  const page = await context.newPage();
  const seen = { console: [], errors: [], hosts: new Set() };
  page.on('console', (m) => seen.console.push(`${m.type()}: ${m.text()}`));
  // A service worker's lines come to the context, with no page (and, at times, to the page too).
  context.on('console', (m) => { if (!m.page()) seen.console.push(`${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => seen.errors.push(e.message));
  context.on('request', (r) => {
    const u = new URL(r.url());
    if (u.protocol.startsWith('http')) seen.hosts.add(u.hostname);
  });
  if (url) await start(page, url);
  return { context, page, seen, android };
}

export async function start(page, url) {
  await page.goto(url);
  await settle(page);
}

// Waits until the game has nothing left to do, then one more frame. The benchmark's throttled
// phone takes its time: DOLLHOUSE_SETTLE_MS.
const settleMs = Number(process.env.DOLLHOUSE_SETTLE_MS) || 30000;
export async function settle(page) {
  const wait = { timeout: settleMs, polling: 20 };
  await page.waitForFunction(() => typeof Dollhouse !== 'undefined' && Dollhouse.idle(), null, wait);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  await page.waitForFunction(() => Dollhouse.idle(), null, wait);
}

// A tap at a stage point, by touch or mouse as the profile has it, through the letterbox. The
// mouse is parked in the page's corner after it, as the desktop window's tests park it: the lift
// of the control under it is the window's own, no part of the stage.
export async function tapStage(page, x, y, touch) {
  const at = await page.evaluate(([sx, sy]) => {
    const r = document.getElementById('stage').getBoundingClientRect();
    return { x: r.left + sx * r.width / 1200, y: r.top + sy * r.height / 600 };
  }, [x, y]);
  if (touch) {
    await page.touchscreen.tap(at.x, at.y);
  } else {
    await page.mouse.click(at.x, at.y);
    await page.mouse.move(0, 0);
  }
}

// Runs the script driver; returns its output lines.
export function runDriver(script, out, android, from = content) {
  const args = ['--content', from, '--out', out, ...(android ? ['--android'] : [])];
  const text = execFileSync(driver, args, { input: script, encoding: 'utf8' });
  return text.replace(/\n$/, '').split('\n');
}

// How far the page's canvas, scaled to the stage's size, is from a PNG file: the mean absolute
// difference of the colour channels (0..255), and the fraction of pixels where some channel
// differs by more than 64.
export async function differenceFromCanvas(page, png) {
  return page.evaluate(async (b64) => {
    const w = 1200, h = 600;
    const shown = new OffscreenCanvas(w, h).getContext('2d');
    shown.imageSmoothingQuality = 'high';
    shown.drawImage(document.getElementById('stage'), 0, 0, w, h);
    return DollhouseTest.difference(shown.getImageData(0, 0, w, h).data, b64, 'image/png', w, h);
  }, readFileSync(png).toString('base64'));
}

// The same for two encoded pictures (a saved JPEG against the driver's).
export async function differenceOfPictures(page, a, b, type) {
  return page.evaluate(async ([x, y, t]) => {
    const pixels = await DollhouseTest.decode(x, t);
    return DollhouseTest.difference(pixels.data, y, t, pixels.width, pixels.height);
  }, [a.toString('base64'), b.toString('base64'), type]);
}

// Width and height from a JPEG's frame header, and whether the file ends as a JPEG must.
export function jpegFacts(bytes) {
  let i = 2;
  let size = null;
  while (i + 9 < bytes.length && bytes[0] === 0xff && bytes[1] === 0xd8) {
    if (bytes[i] !== 0xff) break;
    const marker = bytes[i + 1];
    const length = bytes.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xc3) {
      size = { height: bytes.readUInt16BE(i + 5), width: bytes.readUInt16BE(i + 7) };
      break;
    }
    i += 2 + length;
  }
  const complete = bytes[bytes.length - 2] === 0xff && bytes[bytes.length - 1] === 0xd9;
  return { ...size, complete };
}

// The browser build's speed and size, measured in Debian's Chromium through the test driver.
// Run by bench/web, which passes the desktop build's reference figures in DOLLHOUSE_DESKTOP_TAP_MS
// and DOLLHOUSE_DESKTOP_SWITCH_MS (bench/run's `tap` and `doll switch` rows). Prints one table
// row per figure: its reference and its target, as bench/run does.
import { statSync } from 'node:fs';
import { join } from 'node:path';

import * as h from '../tests/web/harness.mjs';
import { drive } from '../tests/web/steps.mjs';
import { slowLink } from './slow_link.mjs';

const rounds = Number(process.env.ROUNDS || 15);
// ONLY=network,save,zoom runs just those groups of rows (taps, network, save, zoom, cold).
const only = process.env.ONLY ? new Set(process.env.ONLY.split(',')) : null;
const runs = (group) => !only || only.has(group);
const desktopTap = Number(process.env.DOLLHOUSE_DESKTOP_TAP_MS) || null;
const desktopSwitch = Number(process.env.DOLLHOUSE_DESKTOP_SWITCH_MS) || null;

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

// Where each control's tap lands (with the tops open), from the script driver.
function locations(paths) {
  const scratch = h.scratchFolder('bench');
  const plan = [{ name: 'launch' }, { name: 'tops', tap: 'btns/dress_1' },
    ...paths.map((tap) => ({ name: tap, tap, times: 0 }))];
  const points = drive(plan, scratch.dir, false).slice(2).map((d) => d.point);
  scratch.remove();
  return Object.fromEntries(paths.map((p, i) => [p, points[i]]));
}

// One tap, settled; returns [the handler's and the frame's work, the time to the frame on
// screen], both from the release.
async function timedTap(page, point, touch) {
  const before = await page.evaluate(() => Dollhouse.stats.frames);
  await h.tapStage(page, point[0], point[1], touch);
  await h.settle(page);
  return page.evaluate((n) => {
    const s = Dollhouse.stats;
    if (s.frames === n) return null;
    return [s.releaseWork + s.frameWork, s.lastFrame - s.lastRelease];
  }, before);
}

async function measureTaps(page, at, touch) {
  // Each tap is undone by the next one of its pair, so every round is the same.
  const pairs = [['brder/dress_1_2', 'brder/dress_1_3'], ['brder/c_17', 'brder/c_5'],
    ['btns/eye_1', 'btns/dress_1']];
  await h.tapStage(page, ...at['btns/dress_1'], touch);
  await h.settle(page);
  const work = [];
  const shown = [];
  for (let r = 0; r < rounds; ++r) {
    for (const pair of pairs) {
      for (const control of pair) {
        const t = await timedTap(page, at[control], touch);
        if (t) {
          work.push(t[0]);
          shown.push(t[1]);
        }
      }
    }
  }
  return { work: median(work), shown: median(shown) };
}

// A doll switch to a doll this page has not shown yet, as the desktop's BM_DollSwitch times a
// first visit: to her first frame (her poster's), and to the first drawn from her own art; and a
// revisit of one it has just shown (the browser may keep her decoded art). Also the longest task
// of the page's thread from her first frame until the page is idle (her art decoded and read
// meanwhile), as the browser reports long tasks (50 ms or more; 0 when there is none; the
// longest of the five first visits): a tap landing then waits for the task under way to end.
async function switchTime(page, at, doll, touch) {
  await page.evaluate(() => {
    Dollhouse.stats.firstFullFrame = null;
    Dollhouse.stats.firstArtFrame = null;
    window.longTasks = [];
    window.longTaskWatch ||= new PerformanceObserver((list) => window.longTasks.push(...list.getEntries()));
    window.longTaskWatch.observe({ type: 'longtask' });
  });
  await h.tapStage(page, ...at[doll], touch);
  await h.settle(page);
  return page.evaluate(() => {
    const first = Dollhouse.stats.firstFullFrame;
    window.longTasks.push(...window.longTaskWatch.takeRecords());
    const after = window.longTasks.filter((t) => t.startTime >= first).map((t) => t.duration);
    return [first - Dollhouse.stats.lastRelease, Math.max(0, ...after),
      Dollhouse.stats.firstArtFrame - Dollhouse.stats.lastRelease];
  });
}

async function measureSwitch(page, at, touch) {
  const first = [];
  const art = [];
  const busy = [];
  for (const doll of ['/doll1', '/doll2', '/doll4', '/doll5', '/doll6']) {
    const [time, longest, own] = await switchTime(page, at, doll, touch);
    first.push(time);
    busy.push(longest);
    art.push(own);
  }
  const again = [];
  for (let r = 0; r < 4; ++r) again.push((await switchTime(page, at, r % 2 ? '/doll6' : '/doll5', touch))[0]);
  return { first: median(first), art: median(art), again: median(again), busy: Math.max(...busy) };
}

// The page's JavaScript heap, the game's heap in use, the pixels of the page's canvases (where
// the rasters live) and the page's DOM memory, the decoded SVG images' documents among it (the
// browser's own measure, `performance.measureUserAgentSpecificMemory`, which the page's isolation
// allows and which answers at once with the switch the browser is launched with).
async function memory(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const js = metrics.find((m) => m.name === 'JSHeapUsedSize').value;
  return js + await page.evaluate(async () => {
    const { breakdown } = await performance.measureUserAgentSpecificMemory();
    const dom = breakdown.filter((b) => b.types.includes('DOM')).reduce((sum, b) => sum + b.bytes, 0);
    return Dollhouse.heapInUse() + Dollhouse.canvasBytes() + dom;
  });
}

async function measureMemory(page, cdp, at, touch) {
  await cdp.send('Performance.enable');
  const dolls = ['/doll1', '/doll2', '/doll3', '/doll4', '/doll5', '/doll6', '/doll7', '/doll8',
    '/doll9', '/doll10', '/doll11', '/doll12'];
  await h.tapStage(page, ...at[dolls[0]], touch);
  await h.settle(page);
  const first = await memory(page, cdp);
  for (let i = 1; i <= 24; ++i) {
    await h.tapStage(page, ...at[dolls[i % 12]], touch);
    await h.settle(page);
  }
  const last = await memory(page, cdp);
  return { first, last };
}

// A tap that must land and change the screen (a category) made as soon as the page shows its
// first full frame; resolves to when the frame it changes is drawn, from the navigation's start.
// A tap on a doll's poster waits for the frame of her own art, and lands after it.
async function firstWorkingTap(page, point, touch) {
  await page.waitForFunction(() => typeof Dollhouse !== 'undefined' && Dollhouse.stats.firstFullFrame !== null,
    null, { timeout: 120000, polling: 'raf' });
  const [frames, artDrawn] = await page.evaluate(() => [Dollhouse.stats.frames, Dollhouse.stats.firstArtFrame !== null]);
  await h.tapStage(page, point[0], point[1], touch);
  const target = frames + (artDrawn ? 1 : 2);
  await page.waitForFunction((n) => Dollhouse.stats.frames >= n, target, { timeout: 120000, polling: 'raf' });
  return page.evaluate(() => Dollhouse.stats.lastFrame);
}

// A first launch over a phone's network (devtools network emulation) with the phone's CPU at 4x,
// nothing cached and no offline copy yet: the first full frame, the first tap that works, the
// bytes on the wire before the first frame (the page's own requests, as the resource timing
// reports them), and a first-visit doll switch on the same link before the offline copy.
// No service worker: on this link its offline copy would come at full speed (the emulation
// slows the page's requests only) and the switch be read from it; phoneSharedLink times that.
async function phoneNetwork(browser, server, at, link) {
  const { context, page } = await h.open(browser, 'phone', null, { serviceWorkers: 'block' });
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: link.ms,
      downloadThroughput: link.bits / 8, uploadThroughput: link.bits / 16 });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.goto(server.url, { waitUntil: 'commit' });
    const tap = await firstWorkingTap(page, at['btns/dress_1'], true);
    const { first, bytes } = await page.evaluate(() => {
      const first = Dollhouse.stats.firstFullFrame;
      const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
      return { first, bytes: entries.filter((e) => e.responseEnd <= first).reduce((sum, e) => sum + e.transferSize, 0) };
    });
    await h.settle(page);
    const [, , own] = await switchTime(page, at, '/doll3', true);
    return { first, tap, bytes, switched: own };
  } finally {
    await context.close();
  }
}

// The browser's long tasks (50 ms or more) from now on, for `longest` below.
async function watchLongTasks(page) {
  await page.evaluate(() => {
    window.longTasks = [];
    window.longTaskWatch ||= new PerformanceObserver((list) => window.longTasks.push(...list.getEntries()));
    window.longTaskWatch.observe({ type: 'longtask' });
  });
}
// The longest task that began at `since` or later (page time), 0 when none reached 50 ms.
function longest(page, since) {
  return page.evaluate((t0) => {
    window.longTasks.push(...window.longTaskWatch.takeRecords());
    return Math.max(0, ...window.longTasks.filter((t) => t.startTime >= t0).map((t) => t.duration));
  }, since);
}

// A save from the photo view on the phone at 4x, as a download (a phone's browser has no save
// picker): the longest task from the release until the page is idle again, and the time from the
// release to the download's start (the link's click). The median and the worst of `times`.
async function measureSave(browser, server, at, times) {
  const { context, page } = await h.open(browser, 'phone', null);
  try {
    await context.addInitScript(() => {
      delete window.showSaveFilePicker;
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () {
        if (this.download) window.downloadAt = performance.now();
        return click.call(this);
      };
    });
    await h.start(page, server.url);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await h.tapStage(page, ...at['btns/ok'], true);
    await h.settle(page);
    const tasks = [];
    const waits = [];
    for (let r = 0; r < times; ++r) {
      await page.evaluate(() => { window.downloadAt = null; });
      await watchLongTasks(page);
      const download = page.waitForEvent('download');
      await h.tapStage(page, ...at['btns/photo'], true);
      await (await download).path();
      await page.waitForFunction(() => window.downloadAt !== null);
      await h.settle(page);
      const release = await page.evaluate(() => Dollhouse.stats.lastRelease);
      tasks.push(await longest(page, release - 1));
      waits.push(await page.evaluate(() => window.downloadAt - Dollhouse.stats.lastRelease));
    }
    return { task: Math.max(...tasks), download: median(waits), worstDownload: Math.max(...waits) };
  } finally {
    await context.close();
  }
}

// Zoom from 3.9 to 4 on doll 10 on the phone at 4x (the 29 steps before it at full speed): the
// time from the release to the next frame drawn (the nearest rasters, scaled), to the frame of
// the crisp ones (the last drawn once the page is idle), and the longest task meanwhile.
async function measureZoom(browser, server, at, times) {
  const next = [];
  const crisp = [];
  const tasks = [];
  for (let r = 0; r < times; ++r) {
    const { context, page } = await h.open(browser, 'phone', server.url);
    try {
      for (let k = 0; k < 29; ++k) await h.tapStage(page, ...at['btns/plus'], true);
      await h.settle(page);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await watchLongTasks(page);
      const frames = await page.evaluate(() => Dollhouse.stats.frames);
      await h.tapStage(page, ...at['btns/plus'], true);
      await page.waitForFunction((n) => Dollhouse.stats.frames > n, frames, { polling: 'raf' });
      next.push(await page.evaluate(() => (Dollhouse.stats.firstFrameAfterRelease ?? Dollhouse.stats.lastFrame) - Dollhouse.stats.lastRelease));
      await h.settle(page);
      const release = await page.evaluate(() => Dollhouse.stats.lastRelease);
      crisp.push(await page.evaluate(() => Dollhouse.stats.lastFrame - Dollhouse.stats.lastRelease));
      tasks.push(await longest(page, release - 1));
    } finally {
      await context.close();
    }
  }
  return { next: median(next), crisp: median(crisp), task: Math.max(...tasks) };
}

// The same link shared by the page and its service worker (slow_link.mjs), the phone's CPU at
// 4x: a doll tapped as soon as the first screen plays, while the offline copy is being made,
// from the tap to her own art's frame.
async function phoneSharedLink(browser, server, at, link) {
  const slow = await slowLink(server.url, link);
  const { context, page } = await h.open(browser, 'phone', null);
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.goto(slow.url, { waitUntil: 'commit' });
    await firstWorkingTap(page, at['btns/dress_1'], true);
    const copying = await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => !!r && !r.active));
    const [, , own] = await switchTime(page, at, '/doll3', true);
    return { switched: own, copying };
  } finally {
    await context.close();
    slow.stop();
  }
}

async function coldStart(browser, server) {
  const times = [];
  let transfer = 0;
  for (let r = 0; r < 3; ++r) {
    // No service worker: it would fetch the whole site for offline play meanwhile.
    const { context, page } = await h.open(browser, 'desktop', null, { serviceWorkers: 'block' });
    const sizes = [];
    page.on('requestfinished', (q) => sizes.push(q.sizes().then((s) => s.responseBodySize + s.responseHeadersSize)));
    await h.start(page, server.url);
    times.push(await page.evaluate(() => Dollhouse.stats.firstFullFrame));
    transfer = (await Promise.all(sizes)).reduce((a, b) => a + b, 0);
    await context.close();
  }
  return { start: median(times), transfer };
}

const server = await h.serve();
const browser = await h.launch(['--enable-blink-features=ForceEagerMeasureMemory']);
const controls = ['brder/dress_1_2', 'brder/dress_1_3', 'brder/c_17', 'brder/c_5', 'btns/eye_1',
  'btns/dress_1', '/doll1', '/doll2', '/doll3', '/doll4', '/doll5', '/doll6', '/doll7', '/doll8',
  '/doll9', '/doll10', '/doll11', '/doll12'];
const at = locations(controls);
{  // the zoom and photo-view buttons, with no category open; the save's in the photo view
  const scratch = h.scratchFolder('bench');
  const plan = [{ name: 'launch' }, { tap: 'btns/plus', times: 0 }, { tap: 'btns/ok' }, { tap: 'btns/photo', times: 0 }];
  const points = drive(plan, scratch.dir, false).map((d) => d.point);
  scratch.remove();
  Object.assign(at, { 'btns/plus': points[1], 'btns/ok': points[2], 'btns/photo': points[3] });
}
const rows = [];
const fmt = (v, unit) => (v === null || v === undefined ? '-' : `${v < 100 ? v.toPrecision(3) : v.toFixed(0)} ${unit}`);
const row = (measure, figure, unit, refName, ref, ratioTarget, absTarget) => {
  const ratio = figure !== null && ref ? figure / ref : null;
  const targets = [];
  let met = figure !== null;
  if (ratioTarget) { targets.push(`<= ${ratioTarget}x`); met = met && ratio !== null && ratio <= ratioTarget; }
  if (absTarget) { targets.push(`<= ${fmt(absTarget, unit)}`); met = met && figure <= absTarget; }
  rows.push([measure, fmt(figure, unit), ref ? `${fmt(ref, unit)} (${refName})` : '-',
    ratio === null ? '-' : ratio.toPrecision(3), targets.join(', ') || '-',
    targets.length === 0 ? '-' : met ? 'yes' : 'NO']);
};

try {
  // The phone at a quarter of this machine's speed, the desktop profile at full speed.
  for (const [profile, rate] of runs('taps') ? [['phone', 4], ['desktop', 1]] : []) {
    const touch = profile === 'phone';
    const { context, page } = await h.open(browser, profile, server.url);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    const taps = await measureTaps(page, at, touch);
    const change = await measureSwitch(page, at, touch);
    const name = `${profile}, CPU ${rate}x`;
    row(`tap, handler + frame work (${name})`, taps.work, 'ms', rate === 1 ? 'desktop build' : '',
      rate === 1 ? desktopTap : null, rate === 1 ? 2.5 : null, rate === 4 ? 8 : null);
    row(`tap to the frame on screen (${name})`, taps.shown, 'ms', '', null, null, null);
    row(`doll switch, tap to first frame (${name})`, change.first, 'ms', rate === 1 ? 'desktop build' : '',
      rate === 1 ? desktopSwitch : null, rate === 1 ? 1.5 : null, null);
    row(`doll switch, tap to the first frame of her own art (${name})`, change.art, 'ms', '', null, null, null);
    row(`doll revisit, tap to first frame (${name})`, change.again, 'ms', '', null, null, null);
    row(`longest task after a first visit's first frame, 0 if none of 50 ms (${name})`, change.busy, 'ms', '', null, null, null);
    const m = await measureMemory(page, cdp, at, touch);
    const mib = (b) => b / 1048576;
    row(`tab memory after 24 doll switches (${profile}; JS heap + game heap + canvases + DOM)`,
      mib(m.last), 'MiB', 'after the first', mib(m.first), 1.1, null);
    await context.close();
  }
  for (const link of !runs('network') ? [] : [{ name: '1.6 Mbit/s, 150 ms', bits: 1.6e6, ms: 150, first: 3000, tap: 3500, switched: 2000 },
    { name: '9 Mbit/s, 40 ms', bits: 9e6, ms: 40 }]) {
    const n = await phoneNetwork(browser, server, at, link);
    const on = `phone, CPU 4x, ${link.name}, first visit`;
    row(`first launch, to the first full frame (${on})`, n.first, 'ms', '', null, null, link.first);
    row(`first launch, to the frame of the first tap that works (${on})`, n.tap, 'ms', '', null, null, link.tap);
    row(`first launch, bytes on the wire before the first frame (${on})`, n.bytes / 1000, 'KB', '', null, null, link.first ? 400 : null);
    row(`doll switch before the offline copy, tap to her own art's frame (${on})`, n.switched, 'ms', '', null, null, link.switched);
    const shared = await phoneSharedLink(browser, server, at, link);
    row(`doll switch while the offline copy is made, link shared with it (${on}${shared.copying ? '' : '; copy made first'})`,
      shared.switched, 'ms', '', null, null, link.switched);
  }
  if (runs('save')) {
    const s = await measureSave(browser, server, at, 5);
    row('a save, its longest task, 0 if none of 50 ms (phone, CPU 4x)', s.task, 'ms', '', null, null, 50);
    row('a save, tap to the download (phone, CPU 4x; median of 5)', s.download, 'ms', '', null, null, 250);
  }
  if (runs('zoom')) {
    const z = await measureZoom(browser, server, at, 3);
    row('zoom 3.9 to 4, tap to the next frame (phone, CPU 4x)', z.next, 'ms', '', null, null, 60);
    row('zoom 3.9 to 4, tap to the crisp frame (phone, CPU 4x)', z.crisp, 'ms', '', null, null, 250);
    row('zoom 3.9 to 4, its longest task, 0 if none of 50 ms (phone, CPU 4x)', z.task, 'ms', '', null, null, 50);
  }
  if (runs('cold')) {
    const cold = await coldStart(browser, server);
    row('cold start to the first full frame (desktop, 1x)', cold.start, 'ms', '', null, null, 1500);
    row('first screen transfer (code, menu and doll 10)', cold.transfer / 1048576, 'MiB', '', null, null, 3);
    row('dollhouse.wasm', statSync(join(h.site, 'dollhouse.wasm')).size / 1048576, 'MiB', '', null, null, 1.5);
  }
} finally {
  await browser.close();
  server.stop();
}

const header = ['measure', 'figure', 'reference', 'ratio', 'target', 'met'];
const widths = header.map((_, i) => Math.max(...[header, ...rows].map((r) => r[i].length)));
const line = (r) => `| ${r.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
console.log(line(header));
console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
rows.forEach((r) => console.log(line(r)));

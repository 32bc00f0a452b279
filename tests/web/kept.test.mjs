// A doll shown recently comes back from what her first visit kept (the page holds her decoded
// art and the rasters a fresh screen draws first): the revisit fetches nothing, draws exactly the
// pixels her first visit drew, even after she was left zoomed in (her kept rasters then are the
// zoom's, and the crisp ones are made again), and plays on like the driver; what is kept stays
// within the budget. A doll whose art the browser could not draw is not kept.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);
// No service worker: once installed it would answer a read again from its cache, past the page's
// routes and request counts. Playwright says so in the console, once.
const noWorker = { serviceWorkers: 'block' };
const blocked = h.workerBlocked;

const plan = [
  { name: 'launch' },
  { name: 'a first visit', tap: '/doll3' },
  { name: 'a category', tap: 'btns/dress_1' },
  { name: 'a wear', tap: 'brder/dress_1_2' },
  { name: 'zoom in', tap: 'btns/plus', times: 6 },
  { name: 'another doll', tap: '/doll7' },
  { name: 'the revisit', tap: '/doll3' },
  { name: 'zoom in after it', tap: 'btns/plus', times: 6 },
];
const firstVisit = 1;
const revisit = 6;

// The game's canvas, as device pixels, kept in the page under `name`; or, with `against`, how
// many of its pixels differ from the one kept under that name.
function canvasPixels([name, against]) {
  const stage = document.getElementById('stage');
  const c = new OffscreenCanvas(stage.width, stage.height).getContext('2d');
  c.drawImage(stage, 0, 0);
  const pixels = c.getImageData(0, 0, stage.width, stage.height).data;
  window.keptTestPixels ??= {};
  if (!against) {
    window.keptTestPixels[name] = pixels;
    return 0;
  }
  const before = window.keptTestPixels[against];
  if (before.length !== pixels.length) return -1;
  let differing = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i] !== before[i] || pixels[i + 1] !== before[i + 1] || pixels[i + 2] !== before[i + 2]) {
      ++differing;
    }
  }
  return differing;
}

for (const profile of ['desktop', 'phone']) {
  test(`${profile}: a revisit comes back from what was kept, as her first visit drew her`, async (t) => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(`kept-${profile}`);
    const driven = steps.drive(plan, scratch.dir, h.profiles[profile].android);
    const { context, page, seen } = await h.open(shared.browser, profile, shared.server.url, noWorker);
    const fetched = [];
    page.on('request', (r) => fetched.push(new URL(r.url()).pathname));
    try {
      await steps.expectLikeDriver(t, page, driven, scratch.dir, 0);
      for (let i = 1; i < plan.length; ++i) {
        await steps.play(page, plan[i], driven[i].point, touch);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
        // The budget is counted at each doll tap; the doll on show stays whatever she holds.
        const kept = await page.evaluate(() => Dollhouse.kept());
        const said = `${plan[i].name}: ${JSON.stringify(kept)}`;
        assert.ok(kept.dolls >= 1 && kept.dolls <= kept.budget.dolls, said);
        if (plan[i].tap.startsWith('/doll')) assert.ok(kept.dolls === 1 || kept.bytes <= kept.budget.bytes, said);
        if (i === firstVisit) await page.evaluate(canvasPixels, ['first']);
        if (i === revisit) {
          assert.equal(await page.evaluate(canvasPixels, ['revisit', 'first']), 0,
            'the revisit drew other pixels than her first visit');
        }
      }
      assert.equal(fetched.filter((p) => p === '/doll3.svg').length, 1, 'doll 3 fetched again');
    } finally {
      await context.close();
      scratch.remove();
    }
    steps.expectQuietAndLocal(seen, [blocked]);
  });
}

test('a doll whose art the browser could not draw is read again at her next visit', async () => {
  const bad = steps.dollWithHiddenItemsMarked();
  assert.ok(bad.marked > 0, 'no hidden item to mark');
  const scratch = h.scratchFolder('kept-undrawable');
  const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll2' },
    { name: 'another doll', tap: '/doll3' }, { name: 'back to her', tap: '/doll2' }];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen, fetches } = await steps.openRefusingMarked(shared.browser, shared.server.url,
    'doll2', bad.text, noWorker);
  try {
    for (let i = 1; i < plan.length; ++i) {
      await steps.play(page, plan[i], driven[i].point, false);
      assert.equal(await page.evaluate(() => Dollhouse.calls()), driven[i].calls);
      await page.evaluate(() => Dollhouse.forget());
    }
    assert.equal(fetches(), 2);
    const line = 'error: dollhouse: doll2: the browser cannot draw some of the art; it is left out';
    steps.expectQuietAndLocal(seen, [blocked, line, line]);
  } finally {
    await context.close();
    scratch.remove();
  }
});

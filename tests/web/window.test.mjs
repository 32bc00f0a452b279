// The browser build as the window around it changes: a phone turned to portrait and back (with
// its hint to turn it), a desktop window made larger, and a track the browser cannot decode.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

// The canvas's own pixels (device pixels, not scaled to the stage) and where it sits.
async function shown(page) {
  return page.evaluate(() => {
    const c = document.getElementById('stage');
    const r = c.getBoundingClientRect();
    return {
      png: c.toDataURL('image/png').split(',')[1],
      width: c.width,
      height: c.height,
      box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
      window: { width: innerWidth, height: innerHeight },
    };
  });
}

// The page after a resize against a page opened afresh at that size: the same letterbox, and
// pixels as crisp as a first frame at that size (the same rasteriser on both sides, so only the
// order in which rasters were made may differ: far below the limits against the driver).
async function expectLikeFreshPage(profile, viewport, page) {
  const now = await shown(page);
  const fresh = await h.open(shared.browser, profile, shared.server.url, { viewport });
  try {
    const then = await shown(fresh.page);
    assert.deepEqual([now.width, now.height, now.box], [then.width, then.height, then.box]);
    const d = await fresh.page.evaluate(async ([b64, w, hgt]) => {
      const c = document.getElementById('stage');
      const pixels = c.getContext('2d').getImageData(0, 0, w, hgt).data;
      return DollhouseTest.difference(pixels, b64, 'image/png', w, hgt);
    }, [now.png, now.width, now.height]);
    assert.ok(d.mean < 0.5 && d.differing < 0.001,
      `after the resize the canvas is not as crisp as a fresh page's: ${JSON.stringify(d)}`);
    steps.expectQuietAndLocal(fresh.seen);
  } finally {
    await fresh.context.close();
  }
}

// Where the hint to turn the phone shows, if it does: null when it is hidden.
function turnHint(page) {
  return page.evaluate(() => {
    const hint = document.getElementById('turn');
    if (getComputedStyle(hint).display === 'none') return null;
    const r = hint.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, through: getComputedStyle(hint).pointerEvents };
  });
}

// The hint to turn the phone: on a touch screen held upright, inside the bar below the stage,
// never taking a tap; hidden otherwise.
async function expectTurnHint(page, s, wanted) {
  const hint = await turnHint(page);
  if (!wanted) {
    assert.equal(hint, null, 'the hint to turn the phone shows');
    return;
  }
  assert.ok(hint, 'no hint to turn the phone');
  assert.ok(hint.top >= s.box.bottom && hint.bottom <= s.window.height && hint.right - hint.left >= 40,
    `the hint to turn the phone is not in the bar below the stage: ${JSON.stringify([hint, s.box])}`);
  assert.equal(hint.through, 'none', 'the hint to turn the phone takes taps');
}

// The stage inside the window, as large as it fits, centred.
function expectLetterboxed(s) {
  const { box, window: w } = s;
  const width = box.right - box.left;
  const height = box.bottom - box.top;
  assert.ok(box.left >= 0 && box.top >= 0 && box.right <= w.width + 0.5 && box.bottom <= w.height + 0.5,
    `the stage leaves the window: ${JSON.stringify(s.box)}`);
  assert.ok(Math.abs(width - w.width) < 1 || Math.abs(height - w.height) < 1,
    `the stage does not fill the window either way: ${JSON.stringify(s.box)}`);
  assert.ok(Math.abs(box.left - (w.width - box.right)) < 1 && Math.abs(box.top - (w.height - box.bottom)) < 1,
    `the stage is not centred: ${JSON.stringify(s.box)}`);
}

test('a phone turned to portrait and back: the stage fits, stays crisp, and taps still land',
  async (t) => {
    const scratch = h.scratchFolder('rotate');
    const plan = [{ name: 'launch' }, { name: 'a doll switch', tap: '/doll4' }];
    const driven = steps.drive(plan, scratch.dir, true);
    const { context, page, seen } = await h.open(shared.browser, 'phone', shared.server.url);
    const landscape = h.profiles.phone.viewport;
    const portrait = { width: landscape.height, height: landscape.width };
    try {
      await page.setViewportSize(portrait);
      await h.settle(page);
      const upright = await shown(page);
      expectLetterboxed(upright);
      await expectTurnHint(page, upright, true);
      await expectLikeFreshPage('phone', portrait, page);

      await page.setViewportSize(landscape);
      await h.settle(page);
      const turned = await shown(page);
      expectLetterboxed(turned);
      await expectTurnHint(page, turned, false);
      await expectLikeFreshPage('phone', landscape, page);

      // The launch's calls were checked elsewhere; a tap after the rotations still lands.
      await page.evaluate(() => Dollhouse.forget());
      await steps.play(page, plan[1], driven[1].point, true);
      await steps.expectLikeDriver(t, page, driven, scratch.dir, 1);
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
      scratch.remove();
    }
  });

test('a desktop window made larger draws its art crisp at the new size', async () => {
  const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
  const larger = { width: 1920, height: 1080 };
  try {
    // A window taller than wide, with a mouse: no hint to turn anything.
    await page.setViewportSize({ width: 600, height: 900 });
    await expectTurnHint(page, await shown(page), false);

    await page.setViewportSize(larger);
    await h.settle(page);
    const s = await shown(page);
    expectLetterboxed(s);
    assert.ok(s.width > 1280, `the canvas kept its old size: ${s.width}`);
    await expectLikeFreshPage('desktop', larger, page);
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
  }
});

test('a track the browser cannot decode plays nothing, and the game goes on', async (t) => {
  const scratch = h.scratchFolder('track');
  const plan = [{ name: 'launch' }, { name: 'the first tap', at: [4, 4] },
    { name: 'a doll with a good track', tap: '/doll2' }];
  const driven = steps.drive(plan, scratch.dir, false);
  // No service worker: it would refuse to keep a track that is not the build's.
  const { context, page, seen } = await h.open(shared.browser, 'desktop', null, { serviceWorkers: 'block' });
  await context.route('**/track10.ogg', (r) => r.fulfill({ status: 200, body: 'not a track' }));
  try {
    await h.start(page, shared.server.url);
    for (let i = 1; i < plan.length; ++i) {
      await steps.play(page, plan[i], driven[i].point, false);
      if (i === 1) {
        await page.evaluate(() => Dollhouse.forget());  // the launch's calls were checked elsewhere
        // Give the decoder its turn: it answers with an error, never with sound.
        await page.waitForTimeout(300);
        assert.deepEqual(await page.evaluate(() => Dollhouse.sound()),
          { track: 'track10', playing: false, volume: 1, context: 'running' });
        continue;
      }
      await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
    }
    await page.waitForFunction(() => Dollhouse.sound().playing);
    assert.equal((await page.evaluate(() => Dollhouse.sound())).track, 'track2');
    steps.expectQuietAndLocal(seen, [h.workerBlocked]);
  } finally {
    await context.close();
    scratch.remove();
  }
});

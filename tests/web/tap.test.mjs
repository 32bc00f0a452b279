// A tap's frame in the page: a wear that changes two places far apart redraws both, each as a
// rectangle of its own; the item it wears is read back while the page is idle, and the swatch
// tapped next tints those pixels by the colour rule without reading anything in its own tap. A
// rectangle is drawn from the topmost layer that hides it whole, and looks as it does when the
// whole stage is drawn anew.
/* global tapShown, tapBefore -- set on the page by this file */
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

const plan = [
  { name: 'launch' },
  { name: 'a category', tap: 'btns/dress_1' },
  { name: 'a wear', tap: 'brder/dress_1_2' },
  { name: 'a swatch on it', tap: 'brder/c_17' },
];

// Records, in the page, each rectangle composed on the game's canvas and each raster read back
// (its pixels) or made from the game's pixels (a tinted copy), with the step they came in.
function watch() {
  const log = { step: 0, areas: [], reads: [], copies: [] };
  const wrap = (name, record) => {
    const real = Dollhouse[name];
    Dollhouse[name] = (...args) => {
      const result = real(...args);
      record(args, result);
      return result;
    };
  };
  // A frame's rectangles, each its x, y, width, height, layer count and fill, then six numbers a
  // layer.
  wrap('compose', ([target, , , , frame, areas]) => {
    for (let a = 0, k = 0; target === 0 && a < areas; ++a, k += 6 + frame[k + 4] * 6) {
      log.areas.push({ step: log.step, rect: Array.from(frame.subarray(k, k + 4)), filled: frame[k + 5] });
    }
  });
  wrap('rasterRead', (a, pixels) => log.reads.push({ step: log.step, pixels: Array.from(pixels) }));
  wrap('rasterFromRgba', (a) => log.copies.push({ step: log.step, pixels: Array.from(a[0]) }));
  window.tapLog = log;
}

test('desktop: a wear redraws its far-apart changes, and the next swatch tints pixels read ahead', async (t) => {
  const scratch = h.scratchFolder('tap');
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
  try {
    await page.evaluate(watch);
    for (let i = 0; i < plan.length; ++i) {
      await page.evaluate((n) => { window.tapLog.step = n; }, i);
      await steps.play(page, plan[i], driven[i].point, false);
      await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
    }
    const log = await page.evaluate(() => window.tapLog);

    const wearAreas = log.areas.filter((a) => a.step === 2).map((a) => a.rect);
    assert.ok(wearAreas.length >= 2, `the wear redrew one rectangle: ${JSON.stringify(wearAreas)}`);

    // The swatch read nothing back: its item's pixels were read after the wear's frame.
    assert.deepEqual(log.reads.filter((r) => r.step === 3), []);
    const copies = log.copies.filter((c) => c.step === 3);
    assert.equal(copies.length, 1, 'the swatch made one tinted copy');
    const copy = copies[0].pixels;
    const source = log.reads.find((r) => r.step === 2 && r.pixels.length === copy.length);
    assert.ok(source, 'the worn item was not read ahead');

    // The colour rule: one offset per channel added to the unpremultiplied value, clamped; alpha
    // kept. The offsets are found from the pixels that no clamp touched; a channel clamped in
    // every pixel must hold the same end (0 or 255) in all.
    const src = source.pixels;
    const offsets = [0, 1, 2].map((c) => {
      for (let i = 0; i < src.length; i += 4) {
        if (src[i + 3] > 0 && copy[i + c] > 0 && copy[i + c] < 255) return copy[i + c] - src[i + c];
      }
      return null;
    });
    assert.ok(offsets.some((o) => o !== 0), `the swatch did not tint: ${offsets}`);
    offsets.forEach((o, c) => assert.ok(o !== null || copy[c] === 0 || copy[c] === 255));
    for (let i = 0; i < src.length; i += 4) {
      const want = [0, 1, 2].map((c) => (offsets[c] === null ? copy[c]
        : Math.min(255, Math.max(0, src[i + c] + offsets[c]))));
      assert.deepEqual([copy[i], copy[i + 1], copy[i + 2], copy[i + 3]], [...want, src[i + 3]],
        `pixel ${i / 4} against offsets ${offsets}`);
    }
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

// The canvas as the frames of the taps left it, against the whole stage drawn anew (a resize draws
// everything, over the fill): the pixels that differ. The phone's device scale puts layers on
// fractions of stage units.
async function differenceFromWholeRedraw(page) {
  await page.evaluate(() => {
    window.tapShown = () => {
      const c = document.getElementById('stage');
      const copy = new OffscreenCanvas(c.width, c.height).getContext('2d', { willReadFrequently: true });
      copy.drawImage(c, 0, 0);
      return copy.getImageData(0, 0, c.width, c.height).data;
    };
    window.tapBefore = tapShown();
    window.dispatchEvent(new Event('resize'));
  });
  await h.settle(page);
  return page.evaluate(() => {
    const now = tapShown();
    let differing = 0;
    for (let i = 0; i < now.length; i += 4) {
      if (now[i] !== tapBefore[i] || now[i + 1] !== tapBefore[i + 1] || now[i + 2] !== tapBefore[i + 2]) ++differing;
    }
    return { differing, pixels: now.length / 4 };
  });
}

test('phone: rectangles drawn from the layer that hides them look as the whole stage drawn anew', async () => {
  const scratch = h.scratchFolder('tap-hidden');
  const driven = steps.drive(plan, scratch.dir, true);
  const { context, page, seen } = await h.open(shared.browser, 'phone', shared.server.url);
  try {
    await page.evaluate(watch);
    for (let i = 1; i < plan.length; ++i) {
      await page.evaluate((n) => { window.tapLog.step = n; }, i);
      await steps.play(page, plan[i], driven[i].point, true);
      const unfilled = await page.evaluate((n) => window.tapLog.areas.filter((a) => a.step === n && !a.filled).length, i);
      assert.ok(unfilled > 0, `step ${i}: no rectangle was drawn from a layer hiding it`);
      const d = await differenceFromWholeRedraw(page);
      assert.equal(d.differing, 0, `step ${i}: ${d.differing} of ${d.pixels} pixels differ from the whole stage drawn anew`);
    }
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

// A doll's first frame is drawn as soon as her poster is decoded, and her art's as soon as that is
// ready, each without waiting for the display's next frame, and the last still looks like the
// script driver's; and no display frame goes out with two frames drawn (one asked for after a
// frame drawn ahead waits for the display frame after).
/* global FrameWatch -- set on the page by this file */
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

// Records, for every frame the game draws, the display frame it goes out with: the one whose
// animation-frame callbacks draw it, or for a frame drawn outside them, the next one. Right after
// a frame drawn ahead, the page is told of a resize, which asks for a frame of its own before the
// display has shown the first.
function watchFrames() {
  // Display frames are counted by their animation-frame callbacks, which run together with no
  // task between them (headless Chromium gives two frames the same timestamp at times), or by a
  // new timestamp (a late frame and the next can run back to back, with no task between).
  const request = window.requestAnimationFrame.bind(window);
  const watch = { shownWith: [], ahead: 0, waiting: 0, frame: null, frames: 0, open: false, time: null };
  window.requestAnimationFrame = (callback) => request((time) => {
    if (!watch.open || time !== watch.time) {
      watch.open = true;
      watch.time = time;
      watch.frames += 1;
      setTimeout(() => { watch.open = false; }, 0);
      for (; watch.waiting > 0; --watch.waiting) watch.shownWith.push(watch.frames);
    }
    watch.frame = watch.frames;
    try {
      callback(time);
    } finally {
      watch.frame = null;
    }
  });
  const drawn = Dollhouse.frameDrawn;
  Dollhouse.frameDrawn = (...args) => {
    if (watch.frame === null) {
      watch.ahead += 1;
      watch.waiting += 1;
      queueMicrotask(() => window.dispatchEvent(new Event('resize')));
    } else {
      watch.shownWith.push(watch.frame);
    }
    return drawn(...args);
  };
  window.FrameWatch = watch;
}

const plan = [
  { name: 'launch' },
  { name: 'a doll switch', tap: '/doll3' },
  { name: 'a category', tap: 'btns/dress_1' },
  { name: 'another doll', tap: '/doll7' },
];

for (const profile of ['desktop', 'phone']) {
  test(`${profile}: a doll's poster and then her art are drawn once ready, one frame per display frame`, async (t) => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(`frames-${profile}`);
    const driven = steps.drive(plan, scratch.dir, h.profiles[profile].android);
    const { context, page, seen } = await h.open(shared.browser, profile, shared.server.url);
    try {
      await page.evaluate(watchFrames);
      await steps.expectLikeDriver(t, page, driven, scratch.dir, 0);
      for (let i = 1; i < plan.length; ++i) {
        const before = await page.evaluate(() => FrameWatch.ahead);
        await steps.play(page, plan[i], driven[i].point, touch);
        const ahead = await page.evaluate(() => FrameWatch.ahead) - before;
        // A doll read: her poster's frame, then her own art's.
        assert.equal(ahead, plan[i].tap.startsWith('/doll') ? 2 : 0, `${plan[i].name}: frames drawn ahead`);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
      }
      const shownWith = await page.evaluate(() => FrameWatch.shownWith);
      assert.equal(new Set(shownWith).size, shownWith.length, 'a display frame went out with two frames');
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
      scratch.remove();
    }
  });
}

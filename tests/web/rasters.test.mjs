// A doll switch lets go of the rasters of the doll before, and her first frame draws its rasters
// into their canvases again: each must hold exactly the pixels of a raster drawn fresh, whatever
// the canvas held before and however much larger it is, at 1 and after a zoom (whose crisp
// rasters come from canvases let go as well). Frames, taps and tinting read those pixels.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

const plan = [
  { name: 'launch' },
  { name: 'a doll switch', tap: '/doll3' },
  { name: 'another doll', tap: '/doll7' },
  { name: 'a category', tap: 'btns/dress_1' },
  { name: 'a wear', tap: 'brder/dress_1_2' },
  { name: 'back to the first', tap: '/doll3' },
  { name: 'zoom in', tap: 'btns/plus', times: 12 },
];

for (const profile of ['desktop', 'phone']) {
  test(`${profile}: rasters drawn into canvases let go hold a fresh raster's pixels`, async (t) => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(`rasters-${profile}`);
    const driven = steps.drive(plan, scratch.dir, h.profiles[profile].android);
    const { context, page, seen } = await h.open(shared.browser, profile, shared.server.url);
    try {
      await steps.expectLikeDriver(t, page, driven, scratch.dir, 0);
      let inLarger = 0;
      for (let i = 1; i < plan.length; ++i) {
        await steps.play(page, plan[i], driven[i].point, touch);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
        const redrawn = await page.evaluate(() => Dollhouse.rastersRedrawn());
        assert.ok(redrawn.checked > 0, `${plan[i].name}: no raster checked`);
        assert.deepEqual(redrawn.differ, [], `${plan[i].name}: rasters unlike a fresh one`);
        inLarger += redrawn.inLarger;
      }
      assert.ok(inLarger > 0, 'no raster was drawn into a larger canvas let go');
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
      scratch.remove();
    }
  });
}

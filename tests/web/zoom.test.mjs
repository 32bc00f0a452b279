// Zoomed in, a run far larger than the screen is drawn only where it is on screen, and a tinted
// item's copy is made a band at a time while the one before stands in (docs/web.md, "Idle work,
// a piece at a time"): once the page is idle every step must look like the driver's and make its
// calls, also when the zoomed doll moves (the photo view shifts her), and every raster must be
// the pixels its run draws afresh.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

const plan = [
  { name: 'launch' },
  { name: 'a category', tap: 'btns/dress_1' },
  { name: 'a wear', tap: 'brder/dress_1_2' },
  { name: 'a swatch', tap: 'brder/c_17' },
  { name: 'zoom to 3.9', tap: 'btns/plus', times: 29 },
  { name: 'zoom to 4', tap: 'btns/plus' },
  { name: 'the photo view, zoomed in', tap: 'btns/ok' },
  { name: 'the edit view again', tap: 'btns/for_back' },
  { name: 'zoom out a step', tap: 'btns/minus' },
];

for (const profile of ['phone', 'desktop']) {
  describe(`zoomed in on the ${profile}`, () => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(`zoom-${profile}`);
    let driven;
    let session;
    before(async () => {
      driven = steps.drive(plan, scratch.dir, h.profiles[profile].android);
      session = await h.open(shared.browser, profile, shared.server.url);
    });
    after(async () => {
      await session?.context.close();
      scratch.remove();
    });
    plan.forEach((s, i) => {
      test(s.name, async (t) => {
        const { page } = session;
        await steps.play(page, s, driven[i].point, touch);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
        const redrawn = await page.evaluate(() => Dollhouse.rastersRedrawn());
        assert.deepEqual(redrawn.differ, [], 'rasters that differ from their run drawn afresh');
      });
    });
    test('no console line, no page error, no host but 127.0.0.1', () => {
      steps.expectQuietAndLocal(session.seen);
    });
  });
}

// The comparison of the page's canvas with the driver's render (steps.looksLike) must pass the
// states that match and fail the states a player would tell apart. Measured on the real art, in
// the phone and desktop profiles (mean and differing: the channel mean and the share of pixels
// off by more than 64, which alone let all four wrong states below through; cluster: the most
// pixels differing strongly together in one 16 by 16 cell, limit 12; flat: the worst mean colour
// difference of a flat cell, in levels, limit 4):
//
//   matching states, every browser test:        mean 1.3 to 3.2, differing under 1 %,
//                                               cluster 0, flat at most 1.4
//   another swatch (c_30 for c_17) on the dress: mean 2.3 / 3.2, differing 0.4 / 1 %, cluster 94 to 96
//   another dress (4 for 2):                     mean 2.5 / 3.4, differing 0.5 / 1.2 %, cluster 185
//   one zoom step more (2.1 against 2):          mean 10 / 11, cluster 253, flat 184
//   the category before the one opened:          mean 12 / 13, cluster 256, flat 226
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const played = [
  { name: 'launch' },
  { name: 'a category', tap: 'btns/dress_1' },
  { name: 'a wear', tap: 'brder/dress_1_2' },
  { name: 'a swatch', tap: 'brder/c_17' },
  { name: 'zoom to 2', tap: 'btns/plus', times: 10 },
];
// Each wrong state: the step it stands against, and the steps that make it instead.
const wrong = [
  { name: 'another swatch', at: 3, plan: [...played.slice(0, 3), { tap: 'brder/c_30' }] },
  { name: 'another item', at: 2, plan: [...played.slice(0, 2), { tap: 'brder/dress_1_4' }] },
  { name: 'one zoom step more', at: 4, plan: [...played.slice(0, 4), { tap: 'btns/plus', times: 11 }] },
  { name: 'the category not opened', at: 1, plan: played.slice(0, 1) },
];

for (const profile of ['phone', 'desktop']) {
  describe(`${profile}: the canvas against renders of the right and of wrong states`, () => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(`compare-${profile}`);
    const shared = h.serverAndBrowser(before, after);
    after(() => scratch.remove());

    test('each state looks like its own render and unlike each wrong one', async (t) => {
      const driven = steps.drive(played, scratch.dir, touch);
      const renders = wrong.map((w, k) => {
        const dir = `${scratch.dir}/wrong${k}`;
        mkdirSync(dir);
        h.runDriver(steps.driverScript(w.plan, dir), scratch.dir, touch);
        return `${dir}/step${w.plan.length - 1}.png`;
      });
      const { context, page } = await h.open(shared.browser, profile, shared.server.url);
      try {
        for (let i = 0; i < played.length; ++i) {
          await steps.play(page, played[i], driven[i].point, touch);
          const right = await h.differenceFromCanvas(page, `${scratch.dir}/step${i}.png`);
          t.diagnostic(`${played[i].name}: ${JSON.stringify(right)}`);
          assert.ok(steps.looksLike(right), `${played[i].name} against its own render: ${JSON.stringify(right)}`);
          for (const [k, w] of wrong.entries()) {
            if (w.at !== i) continue;
            const d = await h.differenceFromCanvas(page, renders[k]);
            t.diagnostic(`${played[i].name} against ${w.name}: ${JSON.stringify(d)}`);
            assert.ok(!steps.looksLike(d), `${w.name} passes for ${played[i].name}: ${JSON.stringify(d)}`);
          }
        }
      } finally {
        await context.close();
      }
    });
  });
}

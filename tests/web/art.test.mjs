// The art a doll's first frame does not draw is decoded later, when the page is idle. Here that
// idle-time decoding is held, so every item worn, palette opened or swatch tapped after the switch
// shows art that was not decoded when its tap came: each such step must still look like the
// script driver's, its taps must land on the same controls, and a tinted item must follow the
// colour rule.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

const plan = [
  { name: 'launch' },
  { name: 'a doll switch', tap: '/doll3' },
  { name: 'a category whose palette is not decoded', tap: 'btns/dress_1', decodes: true },
  { name: 'a wear of an item not decoded', tap: 'brder/dress_1_2', decodes: true },
  { name: 'a swatch on it', tap: 'brder/c_17' },
  { name: 'another category', tap: 'btns/eye_1', decodes: true },
  { name: 'a take-off', tap: 'body/tops/dress_2' },
];

for (const profile of ['desktop', 'phone']) {
  test(`${profile}: art worn before it is decoded shows up, and its taps land`, async (t) => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(`art-${profile}`);
    const driven = steps.drive(plan, scratch.dir, h.profiles[profile].android);
    const { context, page, seen } = await h.open(shared.browser, profile, shared.server.url);
    try {
      for (let i = 0; i < plan.length; ++i) {
        if (i === 1) await page.evaluate(() => Dollhouse.holdArt(true));
        const waiting = await page.evaluate(() => Dollhouse.artWaiting());
        await steps.play(page, plan[i], driven[i].point, touch);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
        if (plan[i].decodes) {
          // The step made art visible that was still waiting, and it was decoded for its frame.
          assert.ok(await page.evaluate(() => Dollhouse.artWaiting()) < waiting,
            'the step showed art that had been decoded before it');
        }
      }
      assert.ok(await page.evaluate(() => Dollhouse.artWaiting()) > 0, 'all art was decoded');
      await page.evaluate(() => Dollhouse.holdArt(false));
      await h.settle(page);
      assert.equal(await page.evaluate(() => Dollhouse.artWaiting()), 0);
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
      scratch.remove();
    }
  });
}

test('art that the browser cannot draw after its doll loaded is left out, with one line', async () => {
  // Hidden wardrobe items of doll 2 are marked, and the page is made to hand the browser a
  // document it cannot decode for their runs, as a browser short of memory or of some feature
  // would answer.
  const doll = readFileSync(join(h.content, 'doll2.svg'), 'utf8');
  let marked = 0;
  const bad = doll.replace(/<g inkscape:label="dress_\d" style="display:none">\s*<(path|rect|ellipse|circle|polygon)/g,
    (m) => { ++marked; return `${m} data-undrawable="1"`; });
  assert.ok(marked > 1, 'no hidden item to mark');
  const scratch = h.scratchFolder('undrawable');
  const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll2' },
    { name: 'a category', tap: 'btns/dress_1' }];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await h.open(shared.browser, 'desktop', null);
  await context.route('**/doll2.svg', (r) => r.fulfill({ status: 200, contentType: 'image/svg+xml', body: bad }));
  try {
    await h.start(page, shared.server.url);
    await page.evaluate(() => {
      const create = Dollhouse.imageCreate;
      Dollhouse.imageCreate = (text, width, height) =>
        create(text.includes('data-undrawable') ? '<svg' : text, width, height);
      Dollhouse.forget();
    });
    for (let i = 1; i < plan.length; ++i) {
      await steps.play(page, plan[i], driven[i].point, false);
      assert.equal(await page.evaluate(() => Dollhouse.calls()), driven[i].calls);
      await page.evaluate(() => Dollhouse.forget());
    }
    assert.equal(await page.evaluate(() => Dollhouse.artWaiting()), 0);
    steps.expectQuietAndLocal(seen,
      ['error: dollhouse: doll2: the browser cannot draw some of the art; it is left out']);
  } finally {
    await context.close();
    scratch.remove();
  }
});

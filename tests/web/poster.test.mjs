// A doll appears as her poster (her first frame as a picture made when the site was built) the
// moment her package is read, while the browser decodes her own art; then her art's frame takes its
// place. Here that decoding is held, so the poster's frame can be looked at and tapped: it must
// look like the script driver's render, a tap on it must wait and then land as on her art, and a
// poster that is not her package's must never be shown.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

const posterFrames = (page) => page.evaluate(() => Dollhouse.stats.posterFrames);

// Taps the doll's button and waits for her poster's frame.
async function showPoster(page, point, touch) {
  const before = await posterFrames(page);
  await h.tapStage(page, ...point, touch);
  await page.waitForFunction((n) => Dollhouse.stats.posterFrames > n, before, { polling: 5 });
  await h.settle(page);
}

for (const profile of ['desktop', 'phone']) {
  test(`${profile}: a doll shows at once as her poster, and a tap on it lands once her art is in`,
    async (t) => {
      const touch = profile === 'phone';
      const scratch = h.scratchFolder(`poster-${profile}`);
      const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll3' },
        { name: 'a category', tap: 'btns/dress_1' }];
      const driven = steps.drive(plan, scratch.dir, h.profiles[profile].android);
      const { context, page, seen } = await h.open(shared.browser, profile, shared.server.url);
      try {
        await steps.expectLikeDriver(t, page, driven, scratch.dir, 0);
        await page.evaluate(() => Dollhouse.holdPosters(true));
        await showPoster(page, driven[1].point, touch);
        // Her load is complete: the screen is hers, as the driver's is.
        await steps.expectLikeDriver(t, page, driven, scratch.dir, 1);
        await h.tapStage(page, ...driven[2].point, touch);
        await h.settle(page);
        const held = await h.differenceFromCanvas(page, join(scratch.dir, 'step1.png'));
        const opened = await h.differenceFromCanvas(page, join(scratch.dir, 'step2.png'));
        assert.ok(held.mean < opened.mean, `the tap on the poster did not wait: ${JSON.stringify(opened)}`);
        await page.evaluate(() => Dollhouse.holdPosters(false));
        await h.settle(page);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, 2);
        steps.expectQuietAndLocal(seen);
      } finally {
        await context.close();
        scratch.remove();
      }
    });
}

// Doll 4's poster served as doll 3's names doll 4's package; the rest are no poster at all.
const notHers = [
  { name: "another doll's poster", answer: () => ({ status: 200, contentType: 'image/jpeg',
    body: readFileSync(join(h.site, 'doll4.poster.jpg')) }) },
  { name: 'a poster that is no JPEG', answer: () => ({ status: 200, contentType: 'image/jpeg', body: 'not a picture' }) },
  { name: 'a poster naming her package whose picture does not decode',
    answer: () => ({ status: 200, contentType: 'image/jpeg',
      body: readFileSync(join(h.site, 'doll3.poster.jpg')).subarray(0, 400) }) },
  { name: 'no poster (HTTP 404)', answer: () => ({ status: 404, body: 'not found' }),
    line: 'error: Failed to load resource: the server responded with a status of 404 (Not Found)' },
];

test('a poster that is not the doll\'s own is never shown: her art is waited for', async (t) => {
  const scratch = h.scratchFolder('poster-not-hers');
  const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll3' }];
  const driven = steps.drive(plan, scratch.dir, false);
  try {
    for (const c of notHers) {
      // Files that are not the build's: the service worker, which would refuse them, is blocked.
      const { context, page, seen } = await h.open(shared.browser, 'desktop', null, { serviceWorkers: 'block' });
      try {
        await context.route('**/doll3.poster.jpg', (r) => r.fulfill(c.answer()));
        await h.start(page, shared.server.url);
        await page.evaluate(() => Dollhouse.forget());
        const launch = await posterFrames(page);  // doll 10's own
        await steps.play(page, plan[1], driven[1].point, false);
        assert.equal(await posterFrames(page), launch, `${c.name}: a poster was shown`);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, 1);
        steps.expectQuietAndLocal(seen, [h.workerBlocked, ...(c.line ? [c.line] : [])]);
      } finally {
        await context.close();
      }
    }
  } finally {
    scratch.remove();
  }
});

// Flipping through the dolls: one left while her poster stands in has her art decoded with the
// rest, and comes back whole.
test('a doll left while her poster stands in comes back whole', async (t) => {
  const scratch = h.scratchFolder('poster-left');
  const plan = [{ name: 'launch' }, { name: 'doll 3', tap: '/doll3' }, { name: 'doll 5', tap: '/doll5' },
    { name: 'doll 3 again', tap: '/doll3' }];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
  try {
    await page.evaluate(() => Dollhouse.holdPosters(true));
    await showPoster(page, driven[1].point, false);
    await page.evaluate(() => Dollhouse.forget());
    await showPoster(page, driven[2].point, false);  // the menu's buttons answer at once
    await steps.expectLikeDriver(t, page, driven, scratch.dir, 2);
    await page.evaluate(() => Dollhouse.holdPosters(false));
    await steps.play(page, plan[3], driven[3].point, false);
    await steps.expectLikeDriver(t, page, driven, scratch.dir, 3);
    assert.equal(await page.evaluate(() => Dollhouse.artWaiting()), 0);
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

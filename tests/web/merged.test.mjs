// The browser's copy of the art draws neighbouring shapes of one paint as one path
// (platform/web/merged_shapes.h): a doll read that way must look as she does with every shape
// kept as the art has it, on two pages side by side, at 1 and at the phone's scale zoomed to 4.
// What merging may change is only how the browser smooths an outline.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

// The largest difference of a channel (0..255) the comparisons with the driver allow a pixel, and
// a mean far below theirs (steps.kMeanLimit): merged, doll 5's rectangles have their horizontal
// edges and her smallest circles smoothed by up to 45 at a few hundred pixels (the browser
// smooths a path's edges in steps, a rectangle's and a circle's exactly), a mean of 0.003 to 0.025.
// A gradient stretched over a merged set's box gave up to 0.12, a shape lost far more.
const kEdge = 64;
const kMean = steps.kMeanLimit / 60;

// The canvas's own pixels, as a base64 PNG.
const canvasPng = (page) => page.evaluate(async () => {
  const stage = document.getElementById('stage');
  const copy = new OffscreenCanvas(stage.width, stage.height);
  copy.getContext('2d').drawImage(stage, 0, 0);
  const bytes = new Uint8Array(await (await copy.convertToBlob({ type: 'image/png' })).arrayBuffer());
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
});

const cases = [
  { profile: 'desktop', plan: [{ name: 'doll 5', tap: '/doll5' }, { name: 'doll 2', tap: '/doll2' },
    { name: 'doll 9', tap: '/doll9' }] },
  { profile: 'phone', plan: [{ name: 'doll 5', tap: '/doll5' }, { name: 'zoom in', tap: 'btns/plus', times: 12 }] },
];

for (const { profile, plan } of cases) {
  test(`${profile}: dolls drawn from merged shapes look as with every shape kept`, async (t) => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(`merged-${profile}`);
    const driven = steps.drive([{ name: 'launch' }, ...plan], scratch.dir, h.profiles[profile].android).slice(1);
    const pages = [await h.open(shared.browser, profile, shared.server.url),
      await h.open(shared.browser, profile, shared.server.url)];
    try {
      await pages[1].page.evaluate(() => Dollhouse.mergeShapes(false));
      for (let i = 0; i < plan.length; ++i) {
        for (const { page } of pages) await steps.play(page, plan[i], driven[i].point, touch);
        const [merged, kept] = await Promise.all(pages.map(({ page }) => canvasPng(page)));
        const { width, height } = await pages[0].page.evaluate(() => {
          const stage = document.getElementById('stage');
          return { width: stage.width, height: stage.height };
        });
        const difference = await pages[0].page.evaluate(async ([a, b]) => {
          const [x, y] = [await DollhouseTest.decode(a, 'image/png'), await DollhouseTest.decode(b, 'image/png')];
          let most = 0, sum = 0;
          for (let i = 0; i < x.data.length; i += 4) {
            let m = 0;
            for (let c = 0; c < 4; ++c) m = Math.max(m, Math.abs(x.data[i + c] - y.data[i + c]));
            sum += m;
            most = Math.max(most, m);
          }
          return { most, mean: sum / (x.data.length / 4) };
        }, [merged, kept]);
        t.diagnostic(`${plan[i].name}, merged against kept (${width} by ${height}): ${JSON.stringify(difference)}`);
        assert.ok(difference.most <= kEdge && difference.mean < kMean,
          `${plan[i].name}: the merged shapes draw otherwise: ${JSON.stringify(difference)}`);
      }
      for (const { seen } of pages) steps.expectQuietAndLocal(seen);
    } finally {
      for (const { context } of pages) await context.close();
      scratch.remove();
    }
  });
}

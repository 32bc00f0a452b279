// A save's picture is composed and encoded over the page's idle turns after its tap (docs/web.md,
// "Saving"): it must still be the stage as it was at the tap, and an encoder that fails must say
// so once and save nothing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

const plan = [{ name: 'launch' }, { name: 'the photo view', tap: 'btns/ok' },
  { name: 'a save', driver: 'permission granted', tap: 'btns/photo' },
  { name: 'the edit view', tap: 'btns/for_back' }];

// A phone page (downloads: no save picker) with its CPU at 4x, so that a save takes a while.
async function phone(before) {
  const session = await h.open(shared.browser, 'phone', null);
  await session.context.addInitScript(() => delete window.showSaveFilePicker);
  if (before) await session.context.addInitScript(before);
  await h.start(session.page, shared.server.url);
  await session.page.evaluate(() => Dollhouse.forget());  // the launch's calls
  const cdp = await session.context.newCDPSession(session.page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  return session;
}

test('a save tapped just before the edit view saves the photo view as it was at the tap', async (t) => {
  const scratch = h.scratchFolder('save');
  const driven = steps.drive(plan, scratch.dir, true);
  const { context, page, seen } = await phone(() => {
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (this.download) window.downloadAt = performance.now();
      return click.call(this);
    };
  });
  try {
    await steps.play(page, plan[1], driven[1].point, true);
    await page.evaluate(() => Dollhouse.forget());  // the photo view's
    const download = page.waitForEvent('download');
    await h.tapStage(page, ...driven[2].point, true);
    await h.tapStage(page, ...driven[3].point, true);  // before the picture is made
    const tappedBack = await page.evaluate(() => Dollhouse.stats.lastRelease);
    const file = await download;
    const bytes = readFileSync(await file.path());
    assert.ok(await page.evaluate((t0) => window.downloadAt > t0, tappedBack),
      'the picture was made before the edit view came back: this test shows nothing');
    assert.deepEqual(h.jpegFacts(bytes), { width: 900, height: 600, complete: true });
    const d = await h.differenceOfPictures(page, bytes, readFileSync(join(scratch.dir, 'ph.jpg')), 'image/jpeg');
    t.diagnostic(`saved picture against the driver's: ${JSON.stringify(d)}`);
    assert.ok(steps.looksLike(d), `the saved picture is not the photo view's: ${JSON.stringify(d)}`);
    await h.settle(page);
    assert.equal(await page.evaluate(() => Dollhouse.calls()), [driven[2].calls, driven[3].calls].filter(Boolean).join(' '));
    const render = join(scratch.dir, 'step3.png');
    assert.ok(steps.looksLike(await h.differenceFromCanvas(page, render)), 'the edit view is back');
    assert.equal(await page.evaluate(() => Dollhouse.notice()), 'Saved ph.jpg');
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

test('an encoder that fails: one line, its notice, no file, and the game goes on', async (t) => {
  const scratch = h.scratchFolder('save-fails');
  const driven = steps.drive(plan, scratch.dir, true);
  const { context, page, seen } = await phone(() => {
    const refuse = () => Promise.reject(new Error('the encoder ran out of memory'));
    if (self.OffscreenCanvas) OffscreenCanvas.prototype.convertToBlob = refuse;
    HTMLCanvasElement.prototype.toBlob = (done) => setTimeout(() => done(null), 0);
  });
  let downloads = 0;
  page.on('download', () => ++downloads);
  try {
    for (let i = 1; i < plan.length; ++i) {
      await steps.play(page, plan[i], driven[i].point, true);
      if (i === 2) {
        await page.waitForFunction(() => Dollhouse.notice() !== null);
        assert.equal(await page.evaluate(() => Dollhouse.notice()),
          'Picture not saved: the encoder ran out of memory');
      }
      await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
    }
    assert.equal(downloads, 0);
    steps.expectQuietAndLocal(seen, ['error: dollhouse: the picture was not saved: the encoder ran out of memory']);
  } finally {
    await context.close();
    scratch.remove();
  }
});

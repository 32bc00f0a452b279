// The browser build played in Debian's Chromium, a phone and a desktop profile, step by step
// beside the script driver: after each step the page's canvas must look like the driver's render
// of the same steps, and the page must have made the same platform calls.
//
// What the two rasterisers leave: Chromium's SVG renderer and librsvg anti-alias edges
// differently, and the page's canvas (at 1.2 or 1.8 device pixels per stage unit) is scaled down to
// the stage's size for the comparison. Measured on the launch screen that leaves a mean channel
// difference under 2 (of 255) and under 1% of pixels differing by more than 64, all along edges.
// A wrong item, colour, doll or zoom changes whole areas: the limits below sit well above the
// edges' share and well below any such change.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const kMeanLimit = 6;
const kDifferingLimit = 0.03;

// Some randomness for the shuffle, fed to both builds.
const shuffleDraws = Array.from({ length: 120 }, (_, i) => ((i * 0.618034) % 1).toFixed(6));

const steps = [
  { name: 'launch' },
  { name: 'the first tap', at: [4, 4], music: 'track10' },
  { name: 'a doll switch', tap: '/doll3', music: 'track3' },
  { name: 'a category', tap: 'btns/dress_1' },
  { name: 'a wear', tap: 'brder/dress_1_2' },
  { name: 'a swatch', tap: 'brder/c_17' },
  { name: 'a take-off', tap: 'body/tops/dress_2' },
  { name: 'a shuffle', uniform: shuffleDraws, tap: 'btns/shuffle' },
  { name: 'zoom to 4', tap: 'btns/plus', times: 30 },
  { name: 'zoom back to 1', tap: 'btns/minus', times: 30 },
  { name: 'the photo view', tap: 'btns/ok' },
  // A browser has no storage permission to ask for: the status reads granted (docs/web.md).
  { name: 'a save', driver: 'permission granted', tap: 'btns/photo', save: true },
  { name: 'hiding the page', page: 'hidden', volume: 0 },
  { name: 'showing it again', page: 'visible', volume: 1 },
];

// The driver's script for the steps: where each tap lands, a render and the calls after each.
function driverScript(out) {
  const lines = [];
  steps.forEach((s, i) => {
    if (s.driver) lines.push(s.driver);
    if (s.uniform) lines.push(`uniform ${s.uniform.join(' ')}`);
    if (s.at) lines.push(`click ${s.at.join(' ')}`);
    if (s.tap) {
      lines.push(`locate ${s.tap}`);
      for (let n = 0; n < (s.times || 1); ++n) lines.push(`tap ${s.tap}`);
    }
    if (s.page) lines.push(s.page === 'hidden' ? 'deactivate' : 'activate');
    lines.push('settle', `render ${join(out, `step${i}.png`)}`, 'show calls', 'forget');
  });
  return lines.join('\n') + '\n';
}

// Makes the page look hidden or shown, as switching apps or tabs does.
async function setVisibility(page, state) {
  await page.evaluate((s) => {
    Object.defineProperty(document, 'visibilityState', { value: s, configurable: true });
    Object.defineProperty(document, 'hidden', { value: s === 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

// The desktop profile saves through a save picker; this one hands the file back to the test.
function fakeSavePicker() {
  window.showSaveFilePicker = async ({ suggestedName }) => ({
    async createWritable() {
      const parts = [];
      return {
        write: async (blob) => parts.push(blob),
        close: async () => {
          const bytes = new Uint8Array(await new Blob(parts).arrayBuffer());
          window.savedPicture = { name: suggestedName, bytes: Array.from(bytes) };
        },
        abort: async () => {},
      };
    },
  });
}

let server;
let browser;
before(async () => {
  server = await h.serve();
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

for (const profile of ['phone', 'desktop']) {
  describe(`a play-through on the ${profile}`, () => {
    const scratch = h.scratchFolder(profile);
    let driven;
    let session;
    let locations;
    before(async () => {
      const output = h.runDriver(driverScript(scratch.dir), scratch.dir, h.profiles[profile].android);
      // The driver prints a location for each tap step, then the calls of every step.
      locations = [];
      const calls = [];
      let line = 0;
      for (const s of steps) {
        if (s.tap) locations.push(output[line++].split(' ').map(Number));
        else locations.push(null);
        calls.push(output[line++] ?? '');
      }
      driven = calls;
      const touch = profile === 'phone';
      session = await h.open(browser, profile, null);
      // Phones' browsers have no save picker (the phone profile's Chromium still does): there
      // the picture is downloaded.
      await session.context.addInitScript(touch ? () => delete window.showSaveFilePicker : fakeSavePicker);
      session.touch = touch;
      await h.start(session.page, server.url);
    });
    after(async () => {
      await session?.context.close();
      scratch.remove();
    });

    steps.forEach((s, i) => {
      test(s.name, async (t) => {
        const { page, touch } = session;
        if (s.uniform) await page.evaluate((u) => Dollhouse.uniform(...u.map(Number)), s.uniform);
        const download = s.save && touch ? page.waitForEvent('download') : null;
        const point = s.at || locations[i];
        if (point) {
          for (let n = 0; n < (s.times || 1); ++n) await h.tapStage(page, point[0], point[1], touch);
        }
        if (s.page) await setVisibility(page, s.page);
        await h.settle(page);

        const calls = await page.evaluate(() => Dollhouse.calls());
        await page.evaluate(() => Dollhouse.forget());
        assert.equal(calls, driven[i]);
        const difference = await h.differenceFromCanvas(page, join(scratch.dir, `step${i}.png`));
        t.diagnostic(`canvas against the driver's render: ${JSON.stringify(difference)}`);
        assert.ok(difference.mean < kMeanLimit && difference.differing < kDifferingLimit,
          `the canvas differs from the driver's render: ${JSON.stringify(difference)}`);
        // A small change (a swatch on a sock) moves few pixels: the canvas must be nearer the
        // render of this step than that of the step before, whenever the two differ.
        const previous = join(scratch.dir, `step${i - 1}.png`);
        if (i > 0 && !readFileSync(previous).equals(readFileSync(join(scratch.dir, `step${i}.png`)))) {
          const before = await h.differenceFromCanvas(page, previous);
          assert.ok(difference.mean < before.mean,
            `the canvas looks more like the step before: ${JSON.stringify(before)}`);
        }

        if (s.music) {
          const sound = await page.evaluate(() => Dollhouse.sound());
          assert.equal(sound.track, s.music);
          assert.equal(sound.context, 'running', 'sound starts with the first tap');
        }
        if (s.volume !== undefined) {
          assert.equal((await page.evaluate(() => Dollhouse.sound())).volume, s.volume);
        }
        if (s.save) {
          let bytes;
          if (download) {
            const file = await download;
            assert.equal(file.suggestedFilename(), 'ph.jpg');
            bytes = readFileSync(await file.path());
          } else {
            await page.waitForFunction(() => window.savedPicture);
            const saved = await page.evaluate(() => window.savedPicture);
            assert.equal(saved.name, 'ph.jpg');
            bytes = Buffer.from(saved.bytes);
          }
          assert.deepEqual(h.jpegFacts(bytes), { width: 900, height: 600, complete: true });
          writeFileSync(join(scratch.dir, 'page.jpg'), bytes);
          const driverPicture = readFileSync(join(scratch.dir, 'ph.jpg'));
          const d = await h.differenceOfPictures(page, bytes, driverPicture, 'image/jpeg');
          t.diagnostic(`saved picture against the driver's: ${JSON.stringify(d)}`);
          assert.ok(d.mean < kMeanLimit && d.differing < kDifferingLimit,
            `the saved picture differs from the driver's: ${JSON.stringify(d)}`);
        }
      });
    });

    test('no console line, no page error, no host but 127.0.0.1', () => {
      assert.deepEqual(session.seen.console.filter((l) => /^(error|warning)/.test(l)), []);
      assert.deepEqual(session.seen.errors, []);
      assert.deepEqual([...session.seen.hosts], ['127.0.0.1']);
    });
  });
}

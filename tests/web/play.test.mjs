// The browser build played in Debian's Chromium, a phone and a desktop profile, step by step
// beside the script driver (steps.mjs says what is compared and how closely).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

// Some randomness for the shuffle, fed to both builds.
const shuffleDraws = Array.from({ length: 120 }, (_, i) => ((i * 0.618034) % 1).toFixed(6));

const playThrough = [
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

// The picture the step saved: a download on the phone, the save picker's file on the desktop.
async function savedPicture(page, download) {
  if (download) {
    const file = await download;
    assert.equal(file.suggestedFilename(), 'ph.jpg');
    return readFileSync(await file.path());
  }
  await page.waitForFunction(() => window.savedPicture);
  const saved = await page.evaluate(() => window.savedPicture);
  assert.equal(saved.name, 'ph.jpg');
  return Buffer.from(saved.bytes);
}

const shared = h.serverAndBrowser(before, after);

for (const profile of ['phone', 'desktop']) {
  describe(`a play-through on the ${profile}`, () => {
    const touch = profile === 'phone';
    const scratch = h.scratchFolder(profile);
    let driven;
    let session;
    before(async () => {
      driven = steps.drive(playThrough, scratch.dir, h.profiles[profile].android);
      session = await h.open(shared.browser, profile, null);
      // Phones' browsers have no save picker (the phone profile's Chromium still has one): there
      // the picture is downloaded.
      await session.context.addInitScript(touch ? () => delete window.showSaveFilePicker
        : fakeSavePicker);
      await h.start(session.page, shared.server.url);
    });
    after(async () => {
      await session?.context.close();
      scratch.remove();
    });

    playThrough.forEach((s, i) => {
      test(s.name, async (t) => {
        const { page } = session;
        const download = s.save && touch ? page.waitForEvent('download') : null;
        await steps.play(page, s, driven[i].point, touch);
        await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
        const sound = await page.evaluate(() => Dollhouse.sound());
        if (s.music) {
          assert.equal(sound.track, s.music);
          assert.equal(sound.context, 'running', 'sound starts with the first tap');
        }
        if (s.volume !== undefined) assert.equal(sound.volume, s.volume);
        if (s.save) {
          const bytes = await savedPicture(page, download);
          assert.deepEqual(h.jpegFacts(bytes), { width: 900, height: 600, complete: true });
          const theirs = readFileSync(join(scratch.dir, 'ph.jpg'));
          const d = await h.differenceOfPictures(page, bytes, theirs, 'image/jpeg');
          t.diagnostic(`saved picture against the driver's: ${JSON.stringify(d)}`);
          assert.ok(steps.looksLike(d), `the saved picture differs from the driver's: ${JSON.stringify(d)}`);
        }
      });
    });

    test('no console line, no page error, no host but 127.0.0.1', () => {
      steps.expectQuietAndLocal(session.seen);
    });
  });
}

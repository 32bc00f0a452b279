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

// Once the page is idle every run is decoded, and nothing was said.
async function expectAllDecoded(page, seen) {
  await h.settle(page);
  assert.equal(await page.evaluate(() => Dollhouse.artWaiting()), 0);
  steps.expectQuietAndLocal(seen);
}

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
      await expectAllDecoded(page, seen);
    } finally {
      await context.close();
      scratch.remove();
    }
  });
}

// A doll left before her idle-time art is decoded is kept for a revisit, the rest of her art still
// to decode; the doll shown next has hers decoded first, so her taps do not wait behind it.
test('the doll just shown has her art decoded before the rest of the doll left', async () => {
  const scratch = h.scratchFolder('art-order');
  const plan = [{ name: 'launch' }, { name: 'doll 1', tap: '/doll1' }, { name: 'doll 2', tap: '/doll2' }];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
  try {
    await page.evaluate(() => Dollhouse.holdArt(true));
    for (const i of [1, 2]) await steps.play(page, plan[i], driven[i].point, false);
    const [first, second] = await page.evaluate(() => [Dollhouse.artWaiting(1), Dollhouse.artWaiting(2)]);
    assert.ok(first > 0 && second > 0, `no art left to decode: doll 1 ${first}, doll 2 ${second}`);
    await page.evaluate(() => Dollhouse.holdArt(false));
    await page.waitForFunction(() => Dollhouse.artWaiting(2) === 0, null, { polling: 5 });
    const left = await page.evaluate(() => Dollhouse.artWaiting(1));
    assert.ok(left > first / 2, `doll 1's art was decoded first: ${left} of her ${first} runs wait`);
    await expectAllDecoded(page, seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

// The rest of a doll's art is decoded drawn-last first: the palettes, above her scene, before the
// items on her and the backdrops behind her. So a category opened soon after she appears finds
// its palette decoded, while most of her art still waits.
test('a doll just shown has her palettes decoded before the rest of her art', async (t) => {
  const scratch = h.scratchFolder('art-palettes');
  const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll3' }, { name: 'a palette', tap: 'btns/accs' }];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
  try {
    await page.evaluate(() => Dollhouse.holdArt(true));
    await steps.play(page, plan[1], driven[1].point, false);
    const all = await page.evaluate(() => Dollhouse.artWaiting(3));
    // A quarter of her art left for idle time, then held again, from the page's own turns.
    await page.evaluate((n) => new Promise((resolve) => {
      Dollhouse.holdArt(false);
      (function poll() {
        if (Dollhouse.artWaiting(3) > n) return setTimeout(poll, 0);
        Dollhouse.holdArt(true);
        resolve();
      })();
    }), all - Math.ceil(all / 4));
    await h.settle(page);
    const before = await page.evaluate(() => [Dollhouse.artWaiting(), Dollhouse.stats.incompleteFrames]);
    await page.evaluate(() => Dollhouse.forget());
    await steps.play(page, plan[2], driven[2].point, false);
    await steps.expectLikeDriver(t, page, driven, scratch.dir, 2);
    const after = await page.evaluate(() => [Dollhouse.artWaiting(), Dollhouse.stats.incompleteFrames]);
    t.diagnostic(`runs waiting: ${before[0]} of ${all}`);
    assert.ok(before[0] > all / 2, `most of her art was decoded already: ${before[0]} of ${all} runs wait`);
    assert.deepEqual(after, before, 'the palette had art still to decode');
    await page.evaluate(() => Dollhouse.holdArt(false));
    await expectAllDecoded(page, seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

test('art that the browser cannot draw after its doll loaded is left out, with one line', async () => {
  // Hidden wardrobe items of doll 2 are marked, and the page is made to hand the browser a
  // document it cannot decode for their runs.
  const bad = steps.dollWithHiddenItemsMarked();
  assert.ok(bad.marked > 1, 'no hidden item to mark');
  const scratch = h.scratchFolder('undrawable');
  const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll2' },
    { name: 'a category', tap: 'btns/dress_1' }];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await steps.openRefusingMarked(shared.browser, shared.server.url, 'doll2', bad.text);
  try {
    for (let i = 1; i < plan.length; ++i) {
      await steps.play(page, plan[i], driven[i].point, false);
      assert.equal(await page.evaluate(() => Dollhouse.calls()), driven[i].calls);
      await page.evaluate(() => Dollhouse.forget());
    }
    assert.equal(await page.evaluate(() => Dollhouse.artWaiting()), 0);
    steps.expectQuietAndLocal(seen,
      [h.workerBlocked, 'error: dollhouse: doll2: the browser cannot draw some of the art; it is left out']);
  } finally {
    await context.close();
    scratch.remove();
  }
});

test('runs decoded as one image draw as each draws alone at any scale; one that fails fails alone',
  async () => {
    const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
    try {
      const result = await page.evaluate(async () => {
        // Runs whose clip paths sit at the same place of their documents, ids made their own as
        // the game makes them, the second and third painted by a gradient shared with their
        // package (taken out of both, as the game takes it); and a document the browser cannot
        // decode.
        const run = (id, fill, clip) => '<svg xmlns="http://www.w3.org/2000/svg" width="900" height="600">' +
          `<defs><clipPath id="${id}-c">${clip}</clipPath></defs>` +
          `<g id="${id}-dh-run-1" clip-path="url(#${id}-c)"><rect x="95" y="95" width="130" height="130" fill="${fill}"/>` +
          '<path d="M100 220 L220 100" stroke="#000" stroke-width="1.3"/></g></svg>';
        const circle = '<circle cx="160" cy="160" r="60"/>';
        const texts = [run('r1', '#c03', circle), run('r2', 'url(#p1-g)', '<rect x="120" y="120" width="70" height="50"/>'),
          run('r3', 'url(#p1-g)', circle)];
        const gradient = '<linearGradient id="p1-g"><stop offset="0" stop-color="#03c"/><stop offset="1" stop-color="#0c3"/></linearGradient>';
        const defsOf = (t) => (t === texts[0] ? [] : [gradient]);
        const decode = (list, together) => new Promise((resolve) => {
          const handles = list.map((t) => Dollhouse.imageCreate(t, 900, 600, false, null, defsOf(t)));
          const answers = new Map();
          const done = (h, ok) => {
            answers.set(h, ok);
            if (answers.size === handles.length) resolve(handles.map((x) => [x, answers.get(x)]));
          };
          if (together) Dollhouse.imagesDecode(handles, done);
          else handles.forEach((x) => Dollhouse.imageDecode(x, (ok) => done(x, ok)));
        });
        const joined = await decode(texts, true);
        const alone = await decode(texts, false);
        const pixels = (image, scale) => {
          const raster = Dollhouse.rasterMake(image, scale, scale, -90 * scale, -90 * scale, 140 * scale, 140 * scale);
          const data = Dollhouse.rasterRead(raster);
          Dollhouse.rasterRelease(raster);
          return data;
        };
        const differences = [];
        for (const scale of [1, 4.8]) {
          for (let k = 0; k < texts.length; ++k) {
            const a = pixels(joined[k][0], scale), b = pixels(alone[k][0], scale);
            let most = 0, inked = 0;
            for (let i = 0; i < a.length; ++i) most = Math.max(most, Math.abs(a[i] - b[i]));
            for (let i = 3; i < a.length; i += 4) inked += a[i] > 0;
            differences.push({ scale, most, inked: inked / (a.length / 4) });
          }
        }
        const mixed = await decode([texts[0], '<svg', texts[1], texts[2]], true);
        return { joined: joined.map((x) => x[1]), differences, mixed: mixed.map((x) => x[1]) };
      });
      assert.deepEqual(result.joined, [true, true, true]);
      for (const d of result.differences) {
        assert.ok(d.inked > 0.05, `nothing drawn at scale ${d.scale}`);
        assert.ok(d.most <= 2, `a joined run drew unlike its own image at scale ${d.scale}: ${d.most}`);
      }
      assert.deepEqual(result.mixed, [true, false, true, true]);
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
    }
  });

test('a run a doll shows first that the browser cannot draw fails her load alone, with one line',
  async () => {
    const scratch = h.scratchFolder('unshowable');
    const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll2' },
      { name: 'another doll', tap: '/doll3' }];
    const driven = steps.drive(plan, scratch.dir, false);
    // The first shape of doll 2's border, which her first frame draws, is marked, and the page
    // hands the browser a document it cannot decode for its run.
    const doll = readFileSync(join(h.content, 'doll2.svg'), 'utf8');
    const bad = doll.replace(/<g inkscape:label="brder">\s*<(path|rect|ellipse|circle|polygon)/, (m) => `${m} data-undrawable="1"`);
    assert.notEqual(bad, doll, 'no border to mark');
    const { context, page, seen } = await steps.openRefusingMarked(shared.browser, shared.server.url, 'doll2', bad);
    try {
      await steps.play(page, plan[1], driven[1].point, false);
      const calls = await page.evaluate(() => Dollhouse.calls());
      assert.match(calls, /load-failed:doll2/);
      assert.doesNotMatch(calls, /loaded:doll2/);
      await page.evaluate(() => Dollhouse.forget());
      await steps.play(page, plan[2], driven[2].point, false);
      assert.match(await page.evaluate(() => Dollhouse.calls()), /loaded:doll3/);
      steps.expectQuietAndLocal(seen,
        [h.workerBlocked, 'error: dollhouse: cannot show doll2: the browser cannot draw the art']);
    } finally {
      await context.close();
      scratch.remove();
    }
  });

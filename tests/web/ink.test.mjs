// Each run's ink, measured when the site is built and shipped beside its package (`<name>.ink`,
// platform/web/ink_box.h), stands in for the sketch a doll switch would otherwise draw and read
// back: it must hold every pixel the browser draws for the run, or the run's rasters would cut its
// art. A package whose ink file is missing, does not read or belongs to another package has its
// runs sketched, and looks as it does with its own file.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

// The scale of the stage and of a zoom to 4, in device pixels per document unit.
const kScales = [1, 4];

test('every shipped doll: the measured boxes hold every pixel the browser draws, at 1 and zoomed', async () => {
  const scratch = h.scratchFolder('ink-dolls');
  const dolls = Array.from({ length: 12 }, (_, i) => `/doll${i + 1}`);
  const plan = [{ name: 'launch' }, ...dolls.map((tap) => ({ name: tap, tap }))];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
  try {
    for (let i = 1; i < plan.length; ++i) {
      await steps.play(page, plan[i], driven[i].point, false);  // settled: all her art decoded
      for (const scale of kScales) {
        const found = await page.evaluate((s) => Dollhouse.inkOutside(s), scale);
        assert.ok(found.checked > 200, `${plan[i].name}: only ${found.checked} runs had a box`);
        assert.equal(found.unboxed, 0, `${plan[i].name}: runs without a box`);
        assert.deepEqual(found.leaks, [], `${plan[i].name} at scale ${scale}: art outside its box`);
      }
    }
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

test('an ink file that is missing, garbage or another package\'s: the runs are sketched, the doll whole',
  async (t) => {
    const other = readFileSync(join(h.site, 'doll5.ink'), 'utf8');
    const own = readFileSync(join(h.site, 'doll3.ink'), 'utf8');
    const lines = own.split('\n');
    const answers = [
      ['missing', { status: 404, body: 'not found' }],
      ['garbage', { status: 200, body: 'dollhouse-ink 1 but not really\n1 2 3\n' }],
      ['another package\'s', { status: 200, body: other }],
      ['a run short', { status: 200, body: lines.slice(0, -2).join('\n') + '\n' }],
      ['a box that is not a number', { status: 200, body: own.replace(/\n[^\n]+\n/, '\nNaN 0 900 600\n') }],
    ];
    const scratch = h.scratchFolder('ink-fallback');
    const plan = [{ name: 'launch' }, { name: 'the doll', tap: '/doll3' }];
    const driven = steps.drive(plan, scratch.dir, false);
    try {
      for (const [what, answer] of answers) {
        // No service worker: it would refuse to keep an ink file that is not the build's.
        const { context, page, seen } = await h.open(shared.browser, 'desktop', null, { serviceWorkers: 'block' });
        await context.route('**/doll3.ink', (r) => r.fulfill(answer));
        try {
          await h.start(page, shared.server.url);
          await page.evaluate(() => Dollhouse.forget());
          await steps.play(page, plan[1], driven[1].point, false);
          await steps.expectLikeDriver(t, page, driven, scratch.dir, 1);
          const found = await page.evaluate(() => Dollhouse.inkOutside(1));
          assert.ok(found.unboxed > 200, `${what}: the doll's runs were not sketched`);
          assert.deepEqual(found.leaks, []);
          // Only the browser's own lines: for a file that is not there, and for the worker blocked.
          steps.expectQuietAndLocal({ ...seen, console: seen.console.filter((l) => !/404/.test(l)) }, [h.workerBlocked]);
        } finally {
          await context.close();
        }
      }
    } finally {
      scratch.remove();
    }
  });

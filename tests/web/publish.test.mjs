// The site as `scripts/web --publish` writes it, served as a static host would: from a sub-path,
// and by a host that sends no cross-origin isolation headers. Both must play, install their
// service worker in the sub-path's scope and play offline, with a quiet console.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser?.close(); });

const publish = (dir) => execFileSync(join(h.repo, 'tools/web/publish.sh'), [h.site, dir],
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

for (const [name, serverArgs] of [['with cross-origin isolation', []], ['without it', ['--no-isolation']]]) {
  test(`published, from a sub-path, ${name}: plays, then plays offline`, async (t) => {
    const scratch = h.scratchFolder('published');
    const published = join(scratch.dir, 'games', 'dollhouse');
    publish(published);
    const server = await h.serve(scratch.dir, serverArgs);
    const url = `${server.url}games/dollhouse/`;
    const plan = [{ name: 'launch' }, { name: 'an unseen doll', tap: '/doll7' }];
    const driven = steps.drive(plan, scratch.dir, false);
    const { context, page, seen } = await h.open(browser, 'desktop', url);
    try {
      assert.equal(await page.evaluate(() => window.crossOriginIsolated), serverArgs.length === 0);
      const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
      assert.equal(scope, url);
      // Asked and waited for in one go: the worker may take control between two evaluations.
      await page.evaluate(() => new Promise((r) => {
        if (navigator.serviceWorker.controller) r();
        else navigator.serviceWorker.addEventListener('controllerchange', r);
      }));
      await context.setOffline(true);
      await page.reload();
      await h.settle(page);
      await page.evaluate(() => Dollhouse.forget());
      await steps.play(page, plan[1], driven[1].point, false);
      await steps.expectLikeDriver(t, page, driven, scratch.dir, 1);
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
      server.stop();
      scratch.remove();
    }
  });
}

test('publishing replaces a site published before, and never a folder holding something else', () => {
  const scratch = h.scratchFolder('publish-into');
  try {
    const into = join(scratch.dir, 'site');
    publish(into);
    writeFileSync(join(into, 'left-from-before.txt'), 'old');
    publish(into);
    assert.ok(existsSync(join(into, 'dollhouse.wasm')));
    assert.ok(!existsSync(join(into, 'left-from-before.txt')));

    const someone = join(scratch.dir, 'someone');
    mkdirSync(someone);
    writeFileSync(join(someone, 'notes.txt'), 'mine');
    assert.throws(() => publish(someone), (e) => /not empty and holds no site published before/.test(e.stderr));
    assert.ok(existsSync(join(someone, 'notes.txt')));
  } finally {
    scratch.remove();
  }
});

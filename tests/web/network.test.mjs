// The first visit on a phone's network: the first screen fetches only what it shows (no poster
// over a slow link, no track before the first tap), the offline copy starts once it plays, a few
// files at a time, and holds off while a doll's files are on their way.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

// Every request's start, in the page's clock's terms (ms since its time origin), and who made it.
function recordRequests(context) {
  const requests = [];
  context.on('request', (q) => requests.push({
    file: new URL(q.url()).pathname.slice(1), worker: !!q.serviceWorker(), at: Date.now(),
  }));
  return requests;
}
const pageClock = (page) => page.evaluate(() => performance.timeOrigin);

test('over a slow link: no poster and no track before the first tap; the offline copy once it plays',
  async () => {
    const plan = [{ name: 'launch' }, { name: 'the first tap', at: [4, 4] }, { name: 'a doll switch', tap: '/doll3' }];
    const scratch = h.scratchFolder('slow');
    const driven = steps.drive(plan, scratch.dir, true);
    const { context, page, seen } = await h.open(shared.browser, 'phone', null);
    try {
      const requests = recordRequests(context);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
        downloadThroughput: 4e6 / 8, uploadThroughput: 2e6 / 8 });
      await h.start(page, shared.server.url);
      const origin = await pageClock(page);
      const firstFrame = origin + await page.evaluate(() => Dollhouse.stats.firstFullFrame);
      const byPage = () => requests.filter((r) => !r.worker).map((r) => r.file);
      assert.deepEqual(byPage().filter((f) => /\.(jpg|ogg)$/.test(f)), [], 'fetched before the first tap');
      const worker = requests.filter((r) => r.file === 'sw.js');
      assert.ok(worker.length && worker[0].at >= firstFrame, 'the offline copy began before the first frame');
      for (let i = 1; i < plan.length; ++i) await steps.play(page, plan[i], driven[i].point, true);
      const later = byPage();
      assert.ok(later.includes('track10.ogg'), 'the first tap fetches its track');
      assert.ok(later.includes('doll3.svg') && !later.includes('doll3.poster.jpg'),
        'over a slow link a doll is decoded, not shown by a poster');
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
      scratch.remove();
    }
  });

test('the offline copy is made a few files at a time, and holds off while a doll\'s files come', async () => {
  const scratch = h.scratchFolder('yield');
  const { context, page, seen } = await h.open(shared.browser, 'phone', null);
  const kWorkerDelayMs = 100, kDollDelayMs = 1500;
  const held = { from: null, until: null };
  try {
    const requests = recordRequests(context);
    // The worker's files take a while each, as on a slow link; the doll's package longer.
    await context.route('**/*', async (r) => {
      const q = r.request();
      if (q.serviceWorker()) await new Promise((s) => setTimeout(s, kWorkerDelayMs));
      if (!q.serviceWorker() && q.url().endsWith('/doll3.svg')) {
        held.from = Date.now();
        await new Promise((s) => setTimeout(s, kDollDelayMs));
        held.until = Date.now();
      }
      return r.continue().catch(() => {});  // a fetch the worker cut meanwhile
    });
    await h.start(page, shared.server.url);
    const at = h.runDriver('settle\nlocate /doll3\n', scratch.dir, true)[0].split(' ').map(Number);
    await h.tapStage(page, at[0], at[1], true);
    await h.settle(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const copy = requests.filter((r) => r.worker && r.file !== 'sw.js');
    const during = copy.filter((r) => r.at > held.from + 50 && r.at < held.until);
    assert.deepEqual(during.map((r) => r.file), [], 'the offline copy fetched while the doll\'s package came');
    assert.ok(copy.some((r) => r.at >= held.until), 'the offline copy was all asked for at once');
    assert.deepEqual(await page.evaluate(async () => (await caches.keys()).filter((n) => n.startsWith('dollhouse-')).length), 1);
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

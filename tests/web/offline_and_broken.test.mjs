// The browser build installed, and when the network or the content fails: installable to a home
// screen, played offline from the service worker's cache, with packages that do not arrive or do
// not read, and with a cancelled save.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

const waitFor = async (condition, what) => {
  for (const end = Date.now() + 30000; !condition();) {
    if (Date.now() > end) throw new Error(`still waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 20));
  }
};

// The page reads this build's files from its worker's cache itself: a cache of another build
// (one installing, say) holding a broken doll 7 must not be read.
test('offline: after the first visit the game starts and an unseen doll loads from the cache',
  async (t) => {
    const scratch = h.scratchFolder('offline');
    const reload = [{ name: 'launch' }, { name: 'an unseen doll', tap: '/doll7' }];
    const driven = steps.drive(reload, scratch.dir, false);
    const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
    try {
      await page.evaluate(async () => {
        const worker = await navigator.serviceWorker.ready;  // installed: every file cached
        if (!navigator.serviceWorker.controller) {
          await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r));
        }
        const other = await caches.open('dollhouse-0000000000000000');
        await other.put('doll7.svg', new Response('not <svg at all'));
        await other.put('doll7.ink', new Response('not an ink file'));
        return worker.active.state;
      });
      await context.setOffline(true);
      await page.reload();
      await h.settle(page);
      await page.evaluate(() => Dollhouse.forget());  // what launch did was checked online
      await steps.play(page, reload[1], driven[1].point, false);
      await steps.expectLikeDriver(t, page, driven, scratch.dir, 1);
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
      scratch.remove();
    }
  });

// A server halfway through putting up a new build: one file is not this build's. The offline copy
// must then not be made at all (a copy mixing two builds' code and art could not even start
// offline), while the game plays on from the network; once the server holds the build whole, the
// next visit makes it.
test('offline copy: a file not of this build fails it and leaves no cache; the next visit makes it',
  async () => {
    const scratch = h.scratchFolder('halfway');
    // Copies, not links (the server follows no link out of its folder), and doll7.svg's
    // compressed copies left out, as a host would hold them halfway.
    for (const f of readdirSync(h.site)) {
      if (!f.startsWith('doll7.svg')) copyFileSync(join(h.site, f), join(scratch.dir, f));
    }
    const ours = readFileSync(join(h.site, 'doll7.svg'));
    writeFileSync(join(scratch.dir, 'doll7.svg'), Buffer.concat([ours, Buffer.from('<!-- the next build -->\n')]));
    const server = await h.serve(scratch.dir);
    const { context, page, seen } = await h.open(shared.browser, 'desktop', server.url);
    const ownCaches = () => page.evaluate(async () => (await caches.keys()).filter((n) => n.startsWith('dollhouse-')));
    try {
      const failed = 'error: dollhouse: no offline copy of this build yet: doll7.svg is not this build\'s';
      await waitFor(() => seen.console.includes(failed), 'the worker to give up');
      assert.deepEqual(await ownCaches(), []);
      assert.equal(await page.evaluate(() => navigator.serviceWorker.controller), null);
      writeFileSync(join(scratch.dir, 'doll7.svg'), ours);  // the server now holds the build whole
      await page.reload();
      await h.settle(page);
      await page.evaluate(() => navigator.serviceWorker.ready);
      const kept = await page.evaluate(async (name) => {
        const hit = await (await caches.open(name)).match('doll7.svg');
        return hit && (await hit.arrayBuffer()).byteLength;
      }, (await ownCaches())[0]);
      assert.equal(kept, ours.length);
      // The worker's line may reach both the page and the context: said, and nothing else.
      steps.expectQuietAndLocal({ ...seen, console: seen.console.filter((l) => l !== failed) });
    } finally {
      await context.close();
      server.stop();
      scratch.remove();
    }
  });

test('installable: once the service worker runs, Chromium finds nothing against installing',
  async () => {
    const { context, page, seen } = await h.open(shared.browser, 'phone', shared.server.url);
    try {
      await page.evaluate(() => navigator.serviceWorker.ready);
      const cdp = await context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      // A test's browser context is a private window, which never installs; every other check
      // (manifest, icons, service worker, secure origin) still runs and must pass.
      assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);
      steps.expectQuietAndLocal(seen);
    } finally {
      await context.close();
    }
  });

// A package holding an inline PNG whose header declares 65536 by 65536 pixels: 2^32, which a
// 32-bit count (WebAssembly's long) wraps to 0.
function withHugeImage(doll) {
  const png = Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), Buffer.from([0, 0, 0, 13]),
    Buffer.from('IHDR'), Buffer.from([0, 1, 0, 0, 0, 1, 0, 0, 8, 6, 0, 0, 0])]);
  const image = `<image width="9" height="9" href="data:image/png;base64,${png.toString('base64')}"/>`;
  return doll.replace(/<\/svg>\s*$/, `${image}</svg>\n`);
}

// Garbage is refused by the XML parser; a document the reader refuses (an SVG root with no size)
// is refused by a C++ exception, which the browser build must catch as the desktop does; so is
// an inline image past the limit, counted as on the desktop whatever the width of a number.
test('broken: a package that is missing, garbage or refused leaves the holder empty, with one line each',
  async (t) => {
    const scratch = h.scratchFolder('broken');
    // The driver reads a content folder with the same two packages broken.
    const content = join(scratch.dir, 'content');
    const out = join(scratch.dir, 'out');
    for (const dir of [content, out]) mkdirSync(dir);
    for (const f of readdirSync(h.content)) {
      if (!['doll5.svg', 'doll6.svg', 'doll7.svg', 'doll8.svg'].includes(f)) symlinkSync(join(h.content, f), join(content, f));
    }
    const refused = '<svg xmlns="http://www.w3.org/2000/svg"/>';
    const huge = withHugeImage(readFileSync(join(h.content, 'doll8.svg'), 'utf8'));
    writeFileSync(join(content, 'doll6.svg'), 'not <svg at all');
    writeFileSync(join(content, 'doll7.svg'), refused);
    writeFileSync(join(content, 'doll8.svg'), huge);
    const plan = [
      { name: 'launch' },
      { name: 'a doll whose package is missing', tap: '/doll5' },
      { name: 'a doll whose package is garbage', tap: '/doll6' },
      { name: 'a doll whose package is refused', tap: '/doll7' },
      { name: 'a doll whose package holds an image past the limit', tap: '/doll8' },
      { name: 'a doll that reads', tap: '/doll2' },
    ];
    const driven = steps.drive(plan, out, false, content);
    // No service worker: its offline copy of the site would fail, as it should, on the same files
    // (the test before). Playwright says so, once.
    const { context, page, seen } = await h.open(shared.browser, 'desktop', null, { serviceWorkers: 'block' });
    await context.route('**/doll5.svg', (r) => r.fulfill({ status: 404, body: 'not found' }));
    await context.route('**/doll6.svg', (r) => r.fulfill({ status: 200, body: 'not <svg at all' }));
    await context.route('**/doll7.svg', (r) => r.fulfill({ status: 200, body: refused }));
    await context.route('**/doll8.svg', (r) => r.fulfill({ status: 200, body: huge }));
    try {
      await h.start(page, shared.server.url);
      for (let i = 0; i < plan.length; ++i) {
        await steps.play(page, plan[i], driven[i].point, false);
        await steps.expectLikeDriver(t, page, driven, out, i);
      }
      steps.expectQuietAndLocal(seen, [
        h.workerBlocked,
        'error: Failed to load resource: the server responded with a status of 404 (Not Found)',
        'error: dollhouse: cannot show doll5: HTTP 404',
        'error: dollhouse: cannot show doll6: malformed SVG: line 1: Error parsing element attribute',
        'error: dollhouse: cannot show doll7: the root <svg> needs a positive width and height in px, or a viewBox',
        'error: dollhouse: cannot show doll8: <image> of 65536 x 65536 pixels: the limit is 4194304 pixels',
      ]);
    } finally {
      await context.close();
      scratch.remove();
    }
  });

test('a cancelled save picker saves nothing, says nothing, and the game goes on', async (t) => {
  // Headless Chromium's own picker answers every request as cancelled by the user.
  const scratch = h.scratchFolder('cancel');
  const plan = [{ name: 'launch' }, { name: 'the photo view', tap: 'btns/ok' },
    { name: 'a save, cancelled', driver: 'permission granted', tap: 'btns/photo' },
    { name: 'the edit view', tap: 'btns/for_back' }];
  const driven = steps.drive(plan, scratch.dir, false);
  const { context, page, seen } = await h.open(shared.browser, 'desktop', shared.server.url);
  try {
    assert.equal(await page.evaluate(() => typeof window.showSaveFilePicker), 'function');
    for (let i = 0; i < plan.length; ++i) {
      await steps.play(page, plan[i], driven[i].point, false);
      await steps.expectLikeDriver(t, page, driven, scratch.dir, i);
    }
    steps.expectQuietAndLocal(seen);
  } finally {
    await context.close();
    scratch.remove();
  }
});

test('a menu that does not read: the page says why, in one line', async () => {
  const { context, page, seen } = await h.open(shared.browser, 'phone', null);
  await context.route('**/menu.svg', (r) => r.fulfill({ status: 200, body: '<svg' }));
  try {
    await page.goto(shared.server.url);
    const why = 'dollhouse: cannot read the menu: malformed SVG: line 1: Error parsing start element tag';
    await page.waitForSelector('#trouble');
    assert.equal(await page.textContent('#trouble'), why);
    steps.expectQuietAndLocal(seen, [`error: ${why}`]);
  } finally {
    await context.close();
  }
});

// The game's code that does not arrive whole: a short note with a reload button where the stage
// would be, one console line, and no page error.
for (const [what, route] of [
  ['a cut dollhouse.wasm', ['**/dollhouse.wasm', (r) => r.fetch().then(async (answer) =>
    r.fulfill({ response: answer, body: (await answer.body()).subarray(0, 4000) }))]],
  ['no dollhouse.js', ['**/dollhouse.js', (r) => r.fulfill({ status: 404, body: 'not here' })]],
]) {
  test(`${what}: the page says the game cannot start, once, with a way to reload`, async () => {
    const { context, page, seen } = await h.open(shared.browser, 'phone', null, { serviceWorkers: 'block' });
    await context.route(...route);
    try {
      await page.goto(shared.server.url);
      await page.waitForSelector('#cannot-start button');
      assert.match(await page.textContent('#cannot-start p'), /^The game could not start\./);
      const lines = seen.console.filter((l) => /^(error|warning)/.test(l) && l !== h.workerBlocked);
      // Chromium's own line for the 404 cannot be silenced by a page.
      const ours = lines.filter((l) => !l.startsWith('error: Failed to load resource'));
      assert.equal(ours.length, 1, JSON.stringify(lines));
      assert.match(ours[0], /^error: dollhouse: the game cannot start: /);
      assert.deepEqual(seen.errors, []);
      await page.click('#cannot-start button');  // reloads: the note comes again, as nothing changed
      await page.waitForSelector('#cannot-start button');
    } finally {
      await context.close();
    }
  });
}

// Steps of play, run by the script driver and in the page alike, and the check that the two
// builds agree after each: the same platform calls, and a canvas that looks like the driver's
// render of the same steps.
//
// What the two rasterisers leave: Chromium's SVG renderer and librsvg anti-alias edges
// differently, and the page's canvas (at 1.2 or 1.8 device pixels per stage unit in the two
// profiles) is scaled down to the stage's size for the comparison. On the real art that leaves a
// mean channel difference under 3 (of 255) and under 1% of pixels differing by more than 64, all
// along edges. The limits sit at twice and three times that. Those two alone let a wrong swatch or
// a wrong item through, so the canvas must also show no cluster of strongly differing pixels and
// no flat area of another colour (`looksLike`, with compare.test.mjs's figures); and since a small
// change (a swatch on a sock) moves fewer pixels than the edges do, the canvas must also be nearer
// the render of its own step than that of the step before, whenever those two differ.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import * as h from './harness.mjs';

export const kMeanLimit = 6;
export const kDifferingLimit = 0.03;
// What a player would see (harness.mjs, `seen`; compare.test.mjs has the figures): no 16 by 16
// cell with more than a dozen pixels differing strongly beside each other, and no flat cell whose
// mean colour is more than a few levels off.
export const kClusterLimit = 12;
export const kFlatLimit = 4;

export function looksLike(d) {
  return d.mean < kMeanLimit && d.differing < kDifferingLimit && d.cluster <= kClusterLimit &&
    d.flat <= kFlatLimit;
}

// Each step: a tap on a node (`tap`, `times` over), a click at a stage point (`at`), queued random
// draws (`uniform`), the page hidden or shown (`page`), a line for the driver alone (`driver`).
export function driverScript(steps, out) {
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

// Runs the steps in the driver: for each, the stage point of its tap and the calls it made.
export function drive(steps, out, android, content) {
  const output = h.runDriver(driverScript(steps, out), out, android, content);
  let line = 0;
  return steps.map((s) => ({
    point: s.at || (s.tap ? output[line++].split(' ').map(Number) : null),
    calls: output[line++] ?? '',
  }));
}

// Makes the page look hidden or shown, as switching apps or tabs does.
export async function setVisibility(page, state) {
  await page.evaluate((s) => {
    Object.defineProperty(document, 'visibilityState', { value: s, configurable: true });
    Object.defineProperty(document, 'hidden', { value: s === 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

// Plays one step in the page and waits until it has settled.
export async function play(page, step, point, touch) {
  if (step.uniform) await page.evaluate((u) => Dollhouse.uniform(...u.map(Number)), step.uniform);
  if (point) {
    for (let n = 0; n < (step.times || 1); ++n) await h.tapStage(page, point[0], point[1], touch);
  }
  if (step.page) await setVisibility(page, step.page);
  await h.settle(page);
}

// The page after step i against the driver's: its calls (then forgotten) and its canvas.
export async function expectLikeDriver(t, page, driven, out, i) {
  const calls = await page.evaluate(() => Dollhouse.calls());
  await page.evaluate(() => Dollhouse.forget());
  assert.equal(calls, driven[i].calls);
  const render = join(out, `step${i}.png`);
  const difference = await h.differenceFromCanvas(page, render);
  t.diagnostic(`canvas against the driver's render: ${JSON.stringify(difference)}`);
  assert.ok(looksLike(difference), `the canvas differs from the driver's render: ${JSON.stringify(difference)}`);
  const previous = join(out, `step${i - 1}.png`);
  if (i > 0 && !readFileSync(previous).equals(readFileSync(render))) {
    const before = await h.differenceFromCanvas(page, previous);
    assert.ok(difference.mean < before.mean,
      `the canvas looks more like the step before: ${JSON.stringify(before)}`);
  }
}

export function expectQuietAndLocal(seen, allowed = []) {
  assert.deepEqual(seen.console.filter((l) => /^(error|warning)/.test(l)), allowed);
  assert.deepEqual(seen.errors, []);
  assert.deepEqual([...seen.hosts], ['127.0.0.1']);
}

// Doll 2's package with the first shape of each hidden wardrobe item marked, for
// openRefusingMarked.
export function dollWithHiddenItemsMarked() {
  const doll = readFileSync(join(h.content, 'doll2.svg'), 'utf8');
  let marked = 0;
  const text = doll.replace(/<g inkscape:label="dress_\d" style="display:none">\s*<(path|rect|ellipse|circle|polygon)/g,
    (m) => { ++marked; return `${m} data-undrawable="1"`; });
  return { text, marked };
}

// A desktop page started on which package `name` answers `body`, and every run whose document
// holds a mark `data-undrawable` is handed to the browser as a document it cannot decode, as a
// browser short of memory or of some feature would answer; the call log is then forgotten.
// `fetches()` counts the package's fetches; `options` go to the page's context.
// The package served is not the build's, which the service worker would rightly refuse to keep
// (one line of its own in the console): it is blocked.
export async function openRefusingMarked(browser, url, name, body, options = { serviceWorkers: 'block' }) {
  const { context, page, seen } = await h.open(browser, 'desktop', null, options);
  let fetches = 0;
  await context.route(`**/${name}.svg`, (r) => {
    ++fetches;
    return r.fulfill({ status: 200, contentType: 'image/svg+xml', body });
  });
  try {
    await h.start(page, url);
    await page.evaluate(() => {
      const create = Dollhouse.imageCreate;
      Dollhouse.imageCreate = (text, ...rest) => create(text.includes('data-undrawable') ? '<svg' : text, ...rest);
      Dollhouse.forget();
    });
  } catch (e) {
    await context.close();
    throw e;
  }
  return { context, page, seen, fetches: () => fetches };
}

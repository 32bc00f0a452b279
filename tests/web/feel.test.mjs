// What the page adds for fingers and the mouse, beside the script driver: marks of what is open,
// worn and on show over the stage (never in the game's canvas, so never in a picture); a touch
// that forgives where the mouse is exact; a control held down or under the mouse marked; a pinch
// and the wheel zooming by the zoom buttons' own taps; the save's notice.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';
import * as steps from './steps.mjs';

const shared = h.serverAndBrowser(before, after);

// Close to the driver's render as the other tests have it (steps.mjs), and nearer it than to
// `others` (renders of a step more or less), when given.
async function expectLike(page, render, others = []) {
  const d = await h.differenceFromCanvas(page, render);
  assert.ok(d.mean < steps.kMeanLimit && d.differing < steps.kDifferingLimit,
    `the canvas differs from ${render}: ${JSON.stringify(d)}`);
  for (const other of others) {
    const o = await h.differenceFromCanvas(page, other);
    assert.ok(d.mean < o.mean, `the canvas looks more like ${other}: ${JSON.stringify([d, o])}`);
  }
}

// A stage point (1200 x 600 units) as a page point in CSS pixels and as a pixel of the canvas
// (perUnit of them to a unit).
async function pointOf(page, [x, y]) {
  return page.evaluate(([sx, sy]) => {
    const c = document.getElementById('stage');
    const r = c.getBoundingClientRect();
    return { x: r.left + sx * r.width / 1200, y: r.top + sy * r.height / 600,
      px: sx * c.width / 1200, py: sy * c.height / 600, perUnit: c.width / 1200 };
  }, [x, y]);
}

// The drawn pixels (alpha above zero) of the marks' canvas in a box of canvas pixels.
const overlayInk = (page, box) => page.evaluate(([x, y, w, hgt]) => {
  const data = document.getElementById('marks').getContext('2d')
    .getImageData(Math.round(x), Math.round(y), Math.round(w), Math.round(hgt)).data;
  let n = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ++n;
  return n;
}, box);

// The share of a box of canvas pixels where the game's canvas, scaled to the stage's size,
// differs strongly (by more than 64 in a channel) from a render of the stage.
const differingIn = (page, png, [x, y, w, hgt]) => page.evaluate(async ([b64, box]) => {
  const stage = document.getElementById('stage');
  const k = 1200 / stage.width;
  const [bx, by, bw, bh] = box.map((v) => Math.round(v * k));
  const shown = new OffscreenCanvas(1200, 600).getContext('2d');
  shown.imageSmoothingQuality = 'high';
  shown.drawImage(stage, 0, 0, 1200, 600);
  const a = shown.getImageData(bx, by, bw, bh).data;
  const render = await DollhouseTest.decode(b64, 'image/png');
  const r = new OffscreenCanvas(1200, 600).getContext('2d');
  r.putImageData(render, 0, 0);
  const b = r.getImageData(bx, by, bw, bh).data;
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.max(...[0, 1, 2].map((c) => Math.abs(a[i + c] - b[i + c]))) > 64) ++n;
  }
  return n / (bw * bh);
}, [readFileSync(png).toString('base64'), [x, y, w, hgt]]);

describe('marks of what is open, worn and on show (phone)', () => {
  const plan = [
    { name: 'launch' },
    { name: 'tops open', tap: 'btns/dress_1' },
    { name: 'a top worn', tap: 'brder/dress_1_3' },
    { name: 'the photo view', tap: 'btns/ok' },
    { name: 'a save', driver: 'permission granted', tap: 'btns/photo' },
  ];
  // Where each kind shows: the control it marks, and when.
  const kinds = [
    { kind: 'the open category: its toolbar button', path: 'btns/dress_1', after: 1 },
    { kind: 'a worn item: its thumbnail', path: 'brder/dress_1_3', after: 2 },
    { kind: 'the doll on show: her menu card', path: '/doll10', after: 2 },
  ];
  const scratch = h.scratchFolder('marks');
  let driven, located, session;
  before(async () => {
    driven = steps.drive(plan, scratch.dir, true);
    const card = h.runDriver('settle\nlocate /doll10\n', scratch.dir, true)[0].split(' ').map(Number);
    located = [driven[1].point, driven[2].point, card];
    session = await h.open(shared.browser, 'phone', null);
    await session.context.addInitScript(() => delete window.showSaveFilePicker);
    await h.start(session.page, shared.server.url);
    for (let i = 1; i <= 2; ++i) await steps.play(session.page, plan[i], driven[i].point, true);
  });
  after(async () => {
    await session?.context.close();
    scratch.remove();
  });

  kinds.forEach((k, i) => {
    test(`${k.kind} is marked over the stage, not in the game's canvas`, async () => {
      const { page } = session;
      const at = await pointOf(page, located[i]);
      const marks = await page.evaluate(() => Dollhouse.marks());
      // Around the control's middle, or (an underline) a little under it.
      const around = marks.find((m) => m.x <= at.px && at.px < m.x + m.width &&
        m.y - 30 * at.perUnit <= at.py && at.py < m.y + m.height);
      assert.ok(around, `no mark at ${JSON.stringify(at)} among ${JSON.stringify(marks)}`);
      const box = [around.x, around.y, around.width, around.height];
      assert.ok(await overlayInk(page, box) > 50, 'the mark is drawn');
      const render = `${scratch.dir}/step${k.after}.png`;
      await expectLike(page, render);
      const inBox = await differingIn(page, render, box);
      assert.ok(inBox < 0.02, `the game's canvas holds the mark: ${inBox} of its box differs`);
    });
  });

  test('a picture saved while they show holds none of them', async (t) => {
    const { page } = session;
    await steps.play(page, plan[3], driven[3].point, true);
    const download = page.waitForEvent('download');
    await steps.play(page, plan[4], driven[4].point, true);
    const bytes = readFileSync(await (await download).path());
    const theirs = readFileSync(`${scratch.dir}/ph.jpg`);
    const d = await h.differenceOfPictures(page, bytes, theirs, 'image/jpeg');
    t.diagnostic(`saved picture against the driver's: ${JSON.stringify(d)}`);
    assert.ok(d.mean < steps.kMeanLimit && d.differing < steps.kDifferingLimit);
    assert.equal(await page.evaluate(() => Dollhouse.notice()), 'Saved ph.jpg');
  });
});

test('a touch between two swatches taps the nearer; a click there taps nothing', async () => {
  const scratch = h.scratchFolder('reach');
  const plan = [{ name: 'launch' }, { name: 'the swatch', tap: 'brder/c_5' }, { tap: 'brder/c_6' }];
  const driven = steps.drive(plan, scratch.dir, false);
  try {
    for (const profile of ['phone', 'desktop']) {
      const { context, page } = await h.open(shared.browser, profile, shared.server.url);
      const [a, b] = [driven[1].point, driven[2].point];
      // In the gap between them (4 units wide), nearer the first.
      const at = await pointOf(page, [a[0] + 0.485 * (b[0] - a[0]), a[1] + 1]);
      if (profile === 'phone') await page.touchscreen.tap(at.x, at.y);
      else await page.mouse.click(at.x, at.y);
      await page.mouse.move(0, 0);
      await h.settle(page);
      await expectLike(page, `${scratch.dir}/step${profile === 'phone' ? 1 : 0}.png`,
        [`${scratch.dir}/step${profile === 'phone' ? 0 : 1}.png`]);
      await context.close();
    }
  } finally {
    scratch.remove();
  }
});

test('a control held down sinks, one under the mouse lifts; neither once the pointer goes', async () => {
  const scratch = h.scratchFolder('press');
  const driven = steps.drive([{ name: 'launch' }, { tap: 'btns/dress_2' }], scratch.dir, false);
  try {
    for (const profile of ['phone', 'desktop']) {
      const { context, page } = await h.open(shared.browser, profile, shared.server.url);
      const at = await pointOf(page, driven[1].point);
      // How much of the canvas differs from how it looked before any pointer came.
      const plain = `${scratch.dir}/${profile}-plain.png`;
      writeFileSync(plain, Buffer.from(await page.evaluate(async () => {
        const c = new OffscreenCanvas(1200, 600);
        const pen = c.getContext('2d');
        pen.imageSmoothingQuality = 'high';
        pen.drawImage(document.getElementById('stage'), 0, 0, 1200, 600);
        const bytes = new Uint8Array(await (await c.convertToBlob({ type: 'image/png' })).arrayBuffer());
        return Array.from(bytes);
      })));
      const changedNear = async () => {
        await h.settle(page);
        return h.differenceFromCanvas(page, plain);
      };
      const cdp = await context.newCDPSession(page);
      if (profile === 'phone') {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y }] });
      } else {
        await page.mouse.move(at.x, at.y);
        const hovered = await changedNear();
        assert.ok(hovered.differing > 0.0002 && hovered.differing < 0.01,
          `no lift under the mouse alone: ${JSON.stringify(hovered)}`);
        await page.mouse.down();
      }
      const pressed = await changedNear();
      assert.ok(pressed.differing > 0.0002 && pressed.differing < 0.01,
        `the control held down is not marked alone: ${JSON.stringify(pressed)}`);
      // Slid off before the release: no mark, and no tap.
      if (profile === 'phone') {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: 5, y: at.y + 150 }] });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      } else {
        await page.mouse.move(0, 0);
        await page.mouse.up();
      }
      await h.settle(page);
      await expectLike(page, `${scratch.dir}/step0.png`, [`${scratch.dir}/step1.png`]);
      const left = await changedNear();
      assert.ok(left.mean < 0.05 && left.differing < 0.00005, `a mark was left behind: ${JSON.stringify(left)}`);
      await context.close();
    }
  } finally {
    scratch.remove();
  }
});

test('a pinch on the phone and the wheel on the desktop zoom by the zoom buttons\' taps', async () => {
  const scratch = h.scratchFolder('zoom');
  // The driver's renders after 0 to 4 taps on zoom in, then back down one and two.
  const plan = [{ name: 'launch' }, ...[1, 2, 3, 4].map(() => ({ tap: 'btns/plus' })),
    { tap: 'btns/minus' }, { tap: 'btns/minus' }];
  steps.drive(plan, scratch.dir, false);
  const render = (n) => `${scratch.dir}/step${n}.png`;
  try {
    // Phone: two fingers on the doll spread by 3 steps of 40 CSS pixels and a half, then pinched
    // back by one; the page itself neither zooms nor scrolls.
    const phone = await h.open(shared.browser, 'phone', shared.server.url);
    const mid = await pointOf(phone.page, [250, 300]);
    const cdp = await phone.context.newCDPSession(phone.page);
    const fingers = (spread) => [{ x: mid.x - spread / 2, y: mid.y, id: 1 }, { x: mid.x + spread / 2, y: mid.y, id: 2 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(60) });
    for (let spread = 70; spread <= 200; spread += 10) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(spread) });
    }
    await h.settle(phone.page);
    await expectLike(phone.page, render(3), [render(2), render(4)]);
    for (let spread = 190; spread >= 150; spread -= 10) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(spread) });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await h.settle(phone.page);
    await expectLike(phone.page, render(5), [render(4), render(2)]);
    assert.deepEqual(await phone.page.evaluate(() => [visualViewport.scale, scrollX, scrollY]), [1, 0, 0]);
    await phone.context.close();

    // Desktop: four notches up over the stage (100 units of delta each), two down.
    const desk = await h.open(shared.browser, 'desktop', shared.server.url);
    const over = await pointOf(desk.page, [250, 550]);
    await desk.page.mouse.move(over.x, over.y);
    for (let n = 0; n < 4; ++n) await desk.page.mouse.wheel(0, -100);
    await desk.page.mouse.move(0, 0);
    await h.settle(desk.page);
    await expectLike(desk.page, render(4), [render(3)]);
    await desk.page.mouse.move(over.x, over.y);
    await desk.page.mouse.wheel(0, 200);
    await desk.page.mouse.move(0, 0);
    await h.settle(desk.page);
    await expectLike(desk.page, render(6), [render(5), render(4)]);
    assert.deepEqual(await desk.page.evaluate(() => [scrollX, scrollY]), [0, 0]);
    await desk.context.close();
  } finally {
    scratch.remove();
  }
});

test('a save says it is saved, or why not, over the stage and not in the game\'s canvas', async () => {
  const scratch = h.scratchFolder('notice');
  const plan = [{ name: 'launch' }, { tap: 'btns/ok' }, { driver: 'permission granted', tap: 'btns/photo' }];
  const driven = steps.drive(plan, scratch.dir, false);
  try {
    for (const failing of [false, true]) {
      const { context, page } = await h.open(shared.browser, 'desktop', null);
      await context.addInitScript((fail) => {
        window.showSaveFilePicker = async () => ({
          name: 'ph.jpg',
          async createWritable() {
            if (fail) throw new Error('the disk is full');
            return { write: async () => {}, close: async () => {}, abort: async () => {} };
          },
        });
      }, failing);
      await h.start(page, shared.server.url);
      for (let i = 1; i < plan.length; ++i) await steps.play(page, plan[i], driven[i].point, false);
      await page.waitForFunction(() => Dollhouse.notice() !== null);
      assert.equal(await page.evaluate(() => Dollhouse.notice()),
        failing ? 'Picture not saved: the disk is full' : 'Saved ph.jpg');
      const size = await page.evaluate(() => [document.getElementById('marks').width, document.getElementById('marks').height]);
      assert.ok(await overlayInk(page, [size[0] * 0.3, size[1] * 0.8, size[0] * 0.4, size[1] * 0.2]) > 500,
        'the notice is drawn low over the stage');
      await expectLike(page, `${scratch.dir}/step2.png`);
      // The next press puts it away.
      await page.mouse.click(2, 2);
      assert.equal(await page.evaluate(() => Dollhouse.notice()), null);
      await context.close();
    }
  } finally {
    scratch.remove();
  }
});

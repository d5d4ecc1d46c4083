// The program's page in headless Chromium, served by a plain static server: its first frame pixel
// for pixel as on X11, Up and Down stepping and wrapping, the key queue's capacity and drop rule,
// Escape and q ending it with the page's last line, the wake lock, the keyboard focus, and crisp
// pixels at device scale factors 1, 1.25, 1.5 and 2.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  decodePng, differences, expectedFrames, firstFrame, fontShown, frameHeight, frameWidth, inkOf, lastFrame,
  launchBrowser, openPage, pressKey, readCanvas, serveFolder, waitForPresents, webBuild,
} from './session.mjs';

let server;
let browser;
let frames;

before(async () => {
  frames = expectedFrames();
  server = await serveFolder(webBuild());
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const up = {code: 'ArrowUp', key: 'ArrowUp'};
const down = {code: 'ArrowDown', key: 'ArrowDown'};

async function openProgram() {
  const page = await openPage(browser, server.origin, 'bitmap-hello.html');
  await page.waitForFunction(() => window.bitmapHelloWatch.presents > 0, {timeout: 10000});
  return page;
}

// A key pressed during a pass's pause enters the queue at the next present and is drawn by the
// pass after: three presents later its frame is on the canvas.
async function fontAfterKey(page, cdp, key) {
  await pressKey(cdp, key);
  await waitForPresents(page, 3);
  return fontShown(inkOf(await readCanvas(page)), frames);
}

test('the fonts draw the greeting differently, so that frames tell them apart', () => {
  for (let a = 0; a < 6; ++a)
    for (let b = a + 1; b < 6; ++b) assert.notEqual(differences(frames[a], frames[b]).count, 0, `fonts ${a}, ${b}`);
});

test('the wasm answers the GL calls itself: it imports no gl function from the page', () => {
  const module = new WebAssembly.Module(readFileSync(join(webBuild(), 'bitmap-hello.wasm')));
  const imported = WebAssembly.Module.imports(module).map((entry) => entry.name);
  assert.ok(imported.length > 0);
  assert.deepEqual(imported.filter((name) => /^_?gl[A-Z]/.test(name)), []);
});

test('the first frame is the X11 frame of font 0, pixel for pixel, in a titled page that has the keyboard',
     async () => {
       const page = await openProgram();
       const {count, sample} = differences(inkOf(await firstFrame(page)), frames[0]);
       assert.equal(count, 0, `first frame differs in ${count} pixels: ${sample}`);
       const state = await page.evaluate(() => {
         const canvas = document.querySelector('canvas');
         const box = canvas.getBoundingClientRect();
         return {
           title: document.title, canvases: document.querySelectorAll('canvas').length, width: canvas.width,
           height: canvas.height, focused: document.hasFocus() && document.activeElement === canvas,
           centre: [box.left + box.width / 2, box.top + box.height / 2],
           background: getComputedStyle(document.body).backgroundColor,
         };
       });
       assert.deepEqual(state, {
         title: 'bitmap-hello', canvases: 1, width: frameWidth, height: frameHeight, focused: true,
         centre: [400, 300], background: 'rgb(0, 0, 0)',
       });
       assert.deepEqual(page.problems, []);
       await page.close();
     });

test('Up steps through the six fonts and wraps to 0; Down from 0 wraps to 5; held Up steps once a repeat',
     async () => {
       const page = await openProgram();
       const cdp = await page.createCDPSession();
       const seen = [];
       for (let i = 0; i < 6; ++i) seen.push(await fontAfterKey(page, cdp, up));
       assert.deepEqual(seen, [1, 2, 3, 4, 5, 0]);
       assert.equal(await fontAfterKey(page, cdp, down), 5);
       assert.equal(await fontAfterKey(page, cdp, down), 4);
       assert.equal(await fontAfterKey(page, cdp, {...up, repeat: true}), 5);
       assert.equal(await fontAfterKey(page, cdp, {...up, shift: true}), 0);
       // Ctrl, Alt, Left, Right and Q change nothing.
       for (const key of [{...up, ctrl: true}, {...down, alt: true}, {code: 'ArrowLeft', key: 'ArrowLeft'},
                          {code: 'ArrowRight', key: 'ArrowRight'}, {code: 'KeyQ', key: 'Q', shift: true}])
         assert.equal(await fontAfterKey(page, cdp, key), 0, JSON.stringify(key));
       await page.close();
     });

test('the queue keeps the newest 15 keys that arrived between two presents, oldest first', async () => {
  const page = await openProgram();
  // One task of the page's: all nineteen keydowns arrive during one pause, before one present.
  await page.evaluate(() => {
    const press = (code, key) => window.dispatchEvent(new KeyboardEvent('keydown', {code, key}));
    for (let i = 0; i < 5; ++i) press('ArrowDown', 'ArrowDown');
    for (let i = 0; i < 9; ++i) press('ArrowUp', 'ArrowUp');
    press('KeyQ', 'q');
    for (let i = 0; i < 4; ++i) press('ArrowUp', 'ArrowUp');
  });
  await page.waitForFunction(() => !document.getElementById('ended').hidden, {timeout: 10000});
  // The four oldest Downs lost, then one Down, nine Ups and q in that order: the last frame shows
  // font 8 mod 6. Keeping every key, or the oldest 15, would show 4; taken newest first, the four
  // Ups after q would leave 4 as well.
  assert.equal(fontShown(inkOf(await lastFrame(page)), frames), 2);
  await page.close();
});

for (const key of [{code: 'Escape', key: 'Escape'}, {code: 'KeyQ', key: 'q'}]) {
  test(`${key.key} ends the program after one more frame; the page says so with status 0`, async () => {
    const page = await openProgram();
    const cdp = await page.createCDPSession();
    await pressKey(cdp, key);
    await page.waitForFunction(() => !document.getElementById('ended').hidden, {timeout: 10000});
    const ending = await page.evaluate(() => ({
      text: document.body.innerText.trim(),
      canvases: document.querySelectorAll('canvas').length,
      presentsAfterKey: window.bitmapHelloWatch.presents - window.bitmapHelloWatch.keyPresents.at(-1)[1],
      locks: window.bitmapHelloWatch.wakeLocks,
    }));
    // The present that queues the key, then the pass that reads it still draws and presents.
    assert.deepEqual(ending, {
      text: 'bitmap-hello has ended (status 0).', canvases: 0, presentsAfterKey: 2,
      locks: [{type: 'screen', released: true}],
    });
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('without a 2D canvas the program runs on, reading the page\'s keys, and Escape still ends it', async () => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    HTMLCanvasElement.prototype.getContext = () => null;
    window.keydowns = 0;
    window.addEventListener('keydown', () => { window.keydowns += 1; });
  });
  await page.goto(`${server.origin}/bitmap-hello.html`);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun, {timeout: 10000});
  const cdp = await page.createCDPSession();
  await pressKey(cdp, {code: 'KeyQ', key: 'Q', shift: true});
  await new Promise((done) => setTimeout(done, 100));
  assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), true, 'Q ended it');
  await pressKey(cdp, {code: 'Escape', key: 'Escape'});
  await page.waitForFunction(() => !document.getElementById('ended').hidden, {timeout: 10000});
  assert.deepEqual(await page.evaluate(() => [document.body.innerText.trim(), document.querySelectorAll('canvas').length,
                                              window.keydowns]),
                   ['bitmap-hello has ended (status 0).', 0, 2]);
  await page.close();
});

test('the page keeps the keys the program takes and leaves the browser its own', async () => {
  const page = await openProgram();
  await page.evaluate(() => {
    window.prevented = [];
    window.addEventListener('keydown', (event) => window.prevented.push([event.key, event.defaultPrevented]));
  });
  const cdp = await page.createCDPSession();
  const keys = [
    [up, true], [down, true], [{code: 'Space', key: ' '}, true], [{code: 'PageDown', key: 'PageDown'}, true],
    [{code: 'Tab', key: 'Tab'}, true], [{code: 'Slash', key: '/'}, true], [{code: 'KeyA', key: 'a'}, true],
    [{code: 'F1', key: 'F1'}, false], [{...up, ctrl: true}, false], [{code: 'KeyL', key: 'l', ctrl: true}, false],
    [{code: 'KeyL', key: 'l', meta: true}, false], [{code: 'KeyF', key: 'f', alt: true}, false],
    [{code: 'ShiftLeft', key: 'Shift', shift: true}, false],
  ];
  for (const [key] of keys) await pressKey(cdp, key);
  const prevented = await page.evaluate(() => window.prevented);
  assert.deepEqual(prevented, keys.map(([key, kept]) => [key.key, kept]));
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'CANVAS');
  await page.close();
});

test('the wake lock is held while the program runs, taken again when the page is shown again', async () => {
  const page = await openProgram();
  const locks = () => page.evaluate(() => window.bitmapHelloWatch.wakeLocks);
  await page.waitForFunction(() => window.bitmapHelloWatch.wakeLocks.length === 1, {timeout: 10000});
  assert.deepEqual(await locks(), [{type: 'screen', released: false}]);
  // Another tab in front hides the page, and the browser lets its lock go.
  const other = await browser.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden' && window.bitmapHelloWatch.wakeLocks[0].released,
                             {timeout: 10000});
  await page.bringToFront();
  await page.waitForFunction(() => window.bitmapHelloWatch.wakeLocks.length === 2, {timeout: 10000});
  assert.deepEqual(await locks(), [{type: 'screen', released: true}, {type: 'screen', released: false}]);
  await other.close();
  await page.close();
});

test('the canvas is placed again when the window or devicePixelRatio changes', async () => {
  const page = await openProgram();
  const placed = () => page.evaluate(() => {
    const rect = document.querySelector('canvas').getBoundingClientRect();
    return [window.devicePixelRatio, rect.left, rect.top, rect.width, rect.height].map((v) => Math.round(v * 100) / 100);
  });
  assert.deepEqual(await placed(), [1, 160, 165, 480, 270]);
  // 1.5: one device pixel a frame pixel; 2.5: two; each centred on whole device pixels.
  await page.setViewport({width: 800, height: 600, deviceScaleFactor: 1.5});
  await page.waitForFunction(() => window.devicePixelRatio === 1.5);
  await waitForPresents(page, 2);
  assert.deepEqual(await placed(), [1.5, 240, 210, 320, 180]);
  await page.setViewport({width: 700, height: 500, deviceScaleFactor: 2.5});
  await page.waitForFunction(() => window.devicePixelRatio === 2.5);
  await waitForPresents(page, 2);
  assert.deepEqual(await placed(), [2.5, 158, 142, 384, 216]);
  await page.close();
});

// Every device pixel of the screenshot inside the canvas is the frame pixel it belongs to, each
// frame pixel a square of `factor` device pixels, and the rest of the page black. Windows of odd
// sizes, where centring falls between device pixels unless it is rounded to one.
for (const [deviceScaleFactor, factor] of [[1, 1], [1.5, 1], [2, 2], [1.25, 1]]) {
  test(`crisp pixels at device scale factor ${deviceScaleFactor}: each frame pixel ${factor} x ${factor} device pixels`,
       async () => {
         const screen = await launchBrowser({deviceScaleFactor, width: 803, height: 607});
         try {
           const page = await openPage(screen, server.origin, 'bitmap-hello.html');
           await page.waitForFunction(() => window.bitmapHelloWatch.presents > 0, {timeout: 10000});
           const cdp = await page.createCDPSession();
           await fontAfterKey(page, cdp, up);  // font 1: its doubled pixels show any blur at their edges
           const frame = await readCanvas(page);
           // In device pixels. Layout keeps CSS pixels in 64ths: a whole device pixel may read a hair off.
           const {ratio, viewport, exactBox} = await page.evaluate(() => {
             const rect = document.querySelector('canvas').getBoundingClientRect();
             const ratio = window.devicePixelRatio;
             return {ratio, viewport: [window.innerWidth * ratio, window.innerHeight * ratio],
                     exactBox: [rect.left, rect.top, rect.width, rect.height].map((v) => v * ratio)};
           });
           assert.equal(ratio, deviceScaleFactor);
           const box = exactBox.map(Math.round);
           assert.ok(exactBox.every((v, i) => Math.abs(v - box[i]) < 0.05), `canvas at ${exactBox}`);
           assert.deepEqual(box, [Math.floor((viewport[0] - frameWidth * factor) / 2),
                                  Math.floor((viewport[1] - frameHeight * factor) / 2), frameWidth * factor,
                                  frameHeight * factor]);
           const shot = decodePng(Buffer.from(await page.screenshot({type: 'png'})));
           // A window of whole CSS pixels may hold a fraction of a device pixel more than the shot.
           assert.ok(Math.abs(shot.width - viewport[0]) < 1 && Math.abs(shot.height - viewport[1]) < 1,
                     `shot ${shot.width} x ${shot.height} of a viewport of ${viewport}`);
           const [left, top] = box;
           let wrong = 0;
           let sample = '';
           for (let y = 0; y < shot.height; ++y) {
             for (let x = 0; x < shot.width; ++x) {
               const fx = Math.floor((x - left) / factor);
               const fy = Math.floor((y - top) / factor);
               const inside = x >= left && fx < frameWidth && y >= top && fy < frameHeight;
               const at = (y * shot.width + x) * 4;
               const from = (fy * frameWidth + fx) * 4;
               const want = inside ? frame.subarray(from, from + 3) : [0, 0, 0];
               const got = shot.rgba.subarray(at, at + 3);
               if (got[0] === want[0] && got[1] === want[1] && got[2] === want[2]) continue;
               if (++wrong <= 5) sample += ` (${x},${y}) ${Array.from(got)} for ${Array.from(want)}`;
             }
           }
           assert.equal(wrong, 0, `${wrong} device pixels differ:${sample}`);
           assert.equal(fontShown(inkOf(frame), frames), 1);
         } finally {
           await screen.close();
         }
       });
}

// The browser tests' machinery: the web build served by a plain static server on a free loopback
// port, headless Chromium kept off the network, the page watched from its first script on (every
// frame it presents, the wake locks it takes), its canvas read back, screenshots decoded, keys
// sent as CDP key events, and the frames the program must show.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the CTest registration sets it)`);
  return value;
}

export const webBuild = () => required('BITMAP_HELLO_WEB_BUILD');
export const frameWidth = 480;
export const frameHeight = 270;

// Serves `folder` as it is, the way a user would: python3 -m http.server on 127.0.0.1, port 0
// letting the system choose a free one, which the server prints (unbuffered: into a pipe, Python
// would hold the line back).
export async function serveFolder(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  const port = await new Promise((resolve, reject) => {
    let printed = '';
    const timer = setTimeout(() => reject(new Error(`no port from the server: ${printed}`)), 10000);
    server.stdout.on('data', (data) => {
      printed += data;
      const found = printed.match(/port (\d+)/);
      if (found) {
        clearTimeout(timer);
        resolve(Number(found[1]));
      }
    });
    server.on('exit', (code) => reject(new Error(`server ended with ${code}: ${printed}`)));
  });
  // Not left behind should the tests end early.
  process.on('exit', () => server.kill());
  return {origin: `http://127.0.0.1:${port}`, close: () => server.kill()};
}

// Chromium: BITMAP_HELLO_CHROMIUM where set, else the first chromium on PATH.
function chromiumPath() {
  if (process.env.BITMAP_HELLO_CHROMIUM) return process.env.BITMAP_HELLO_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    if (folder && existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (the Debian package chromium) and BITMAP_HELLO_CHROMIUM not set');
}

// Headless Chromium with a profile of its own. It makes no connection of its own accord; the
// sandbox is left out only where Chromium refuses to start with it, as root. With `screen`
// ({deviceScaleFactor, width, height}) it runs as on a screen of that density, its window that
// many CSS pixels: unlike the protocol's emulated factor, which rounds boxes to whole CSS pixels,
// it lays pages out on device pixels as a browser on such a screen does.
export async function launchBrowser(screen = null) {
  const profile = mkdtempSync(join(tmpdir(), 'bitmap-hello-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  if (screen)
    args.push(`--force-device-scale-factor=${screen.deviceScaleFactor}`, `--window-size=${screen.width},${screen.height}`);
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    userDataDir: profile,
    defaultViewport: screen ? null : {width: 800, height: 600},
    args,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// Installed before the page's own scripts: counts the frames the page presents and keeps the
// first and the last, notes the presents seen when each keydown arrives, and follows each screen
// wake lock that the page takes, with its release.
function watchPage() {
  const watched = window.bitmapHelloWatch =
      {presents: 0, firstFrame: null, lastFrame: null, keyPresents: [], wakeLocks: []};
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    watched.lastFrame = new Uint8Array(image.data);
    if (watched.presents === 0) watched.firstFrame = watched.lastFrame;
    watched.presents += 1;
    return putImageData.call(this, image, ...rest);
  };
  window.addEventListener('keydown', (event) => watched.keyPresents.push([event.key, watched.presents]), true);
  if (navigator.wakeLock) {
    const request = navigator.wakeLock.request.bind(navigator.wakeLock);
    navigator.wakeLock.request = async (type) => {
      const sentinel = await request(type);
      const lock = {type, released: false};
      watched.wakeLocks.push(lock);
      sentinel.addEventListener('release', () => { lock.released = true; });
      return sentinel;
    };
  }
}

// A page of the web build, watched from its first script on; `path` is relative to the build.
export async function openPage(browser, origin, path) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.evaluateOnNewDocument(watchPage);
  await page.goto(`${origin}/${path}`);
  page.problems = problems;
  return page;
}

export const presents = (page) => page.evaluate(() => window.bitmapHelloWatch.presents);

// Waits until the page has presented `count` more frames than it had when called.
export async function waitForPresents(page, count) {
  const start = await presents(page);
  await page.waitForFunction((target) => window.bitmapHelloWatch.presents >= target, {timeout: 10000}, start + count);
}

// Bytes made in the page, brought over as base64.
async function bytesFromPage(page, make) {
  const encoded = await page.evaluate(`(() => {
    const data = (${make})();
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(text);
  })()`);
  return new Uint8Array(Buffer.from(encoded, 'base64'));
}

// The canvas's pixels as RGBA bytes, top row first.
export const readCanvas = (page) => bytesFromPage(page, () => {
  const canvas = document.querySelector('canvas');
  return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
});

// The first or the last frame the page presented, as readCanvas gives the canvas.
export const firstFrame = (page) => bytesFromPage(page, () => window.bitmapHelloWatch.firstFrame);
export const lastFrame = (page) => bytesFromPage(page, () => window.bitmapHelloWatch.lastFrame);

// One byte a pixel, as the expected frames have it: 0 black, 1 white, 2 any other colour.
export function inkOf(rgba) {
  const ink = new Uint8Array(rgba.length / 4);
  for (let i = 0; i < ink.length; ++i) {
    const [r, g, b] = [rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]];
    ink[i] = r === 0 && g === 0 && b === 0 ? 0 : r === 255 && g === 255 && b === 255 ? 1 : 2;
  }
  return ink;
}

// The six fonts' frames, from the native tool that writes tests/expected_frame's.
export function expectedFrames() {
  const bytes = execFileSync(required('BITMAP_HELLO_EXPECTED_FRAMES'), {maxBuffer: 16 << 20});
  const size = frameWidth * frameHeight;
  if (bytes.length !== 6 * size) throw new Error(`expected frames: ${bytes.length} bytes`);
  return Array.from({length: 6}, (_, font) => new Uint8Array(bytes.subarray(font * size, (font + 1) * size)));
}

// Where `ink` differs from `expected`: the count and the first few places.
export function differences(ink, expected) {
  let count = 0;
  const sample = [];
  for (let i = 0; i < expected.length; ++i) {
    if (ink[i] === expected[i]) continue;
    if (++count <= 5) sample.push(`(${i % frameWidth},${Math.floor(i / frameWidth)}) ${ink[i]} for ${expected[i]}`);
  }
  return {count, sample: sample.join(' ')};
}

// The font whose greeting `ink` shows exactly, or -1.
export function fontShown(ink, frames) {
  return frames.findIndex((expected) => differences(ink, expected).count === 0);
}

// One key press through the DevTools protocol, as a keyboard gives it to the page: keydown with
// the key's code and value, then keyup. Modifiers: alt, ctrl, meta, shift.
export async function pressKey(cdp, {code, key, alt = false, ctrl = false, meta = false, shift = false, repeat = false}) {
  const modifiers = (alt ? 1 : 0) | (ctrl ? 2 : 0) | (meta ? 4 : 0) | (shift ? 8 : 0);
  await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', code, key, modifiers, autoRepeat: repeat});
  await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', code, key, modifiers});
}

// A PNG as RGBA bytes: 8 bits a sample, RGB or RGBA, not interlaced (what Chromium writes).
export function decodePng(png) {
  let at = 8;
  let width = 0, height = 0, colourType = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9];
      if (body[8] !== 8 || (colourType !== 2 && colourType !== 6) || body[12] !== 0)
        throw new Error('PNG format not read here');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = colourType === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + x] = (line[x] + predicted) & 0xFF;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba.set(rows.subarray(i * channels, i * channels + 3), i * 4);
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return {width, height, rgba};
}

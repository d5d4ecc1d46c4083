// The web build's figures for scripts/bench, as a Markdown section on standard output: the page
// in headless Chromium beside a bare page (bench/web_bare.html: the same size of frame put into a
// canvas every 10 ms, nothing computed), each in a fresh browser, the two taking turns run by
// run. Page load to first ink, browser launch to first ink, passes per second and the renderer's
// and GPU process's CPU while idle, and the sizes of what the page loads. Figures only.
// Usage: node web_bench.mjs WEB_BUILD BARE_PAGE [RUNS]
import { mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchBrowser, serveFolder } from './session.mjs';

const [webBuild, barePage, runsText = '7'] = process.argv.slice(2);
const runs = Number(runsText);
const idleMs = 3000;

// Counts presents and notes when the first one with ink came, in the page's own clock (from the
// start of its navigation); nothing else, so that the CPU figures are the page's.
function countPresents() {
  const watched = window.benchWatch = {presents: 0, firstInk: null};
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = putImageData.call(this, image, ...rest);
    watched.presents += 1;
    if (watched.firstInk === null && image.data.some((byte, i) => i % 4 !== 3 && byte !== 0))
      watched.firstInk = performance.now();
    return result;
  };
}

async function cpuSeconds(browser) {
  const session = await browser.target().createCDPSession();
  const {processInfo} = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  const sum = (type) => processInfo.filter((p) => p.type === type).reduce((total, p) => total + p.cpuTime, 0);
  return {renderer: sum('renderer'), gpu: sum('GPU')};
}

async function measure(origin, path) {
  const launched = Date.now();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(countPresents);
    await page.goto(`${origin}/${path}`);
    await page.waitForFunction(() => window.benchWatch.firstInk !== null, {timeout: 10000});
    const {firstInk, origin: pageOrigin} =
        await page.evaluate(() => ({firstInk: window.benchWatch.firstInk, origin: performance.timeOrigin}));
    await new Promise((done) => setTimeout(done, 1000));
    const start = {presents: await page.evaluate(() => window.benchWatch.presents), cpu: await cpuSeconds(browser),
                   time: Date.now()};
    await new Promise((done) => setTimeout(done, idleMs));
    const end = {presents: await page.evaluate(() => window.benchWatch.presents), cpu: await cpuSeconds(browser),
                 time: Date.now()};
    const seconds = (end.time - start.time) / 1000;
    return {
      loadToInk: firstInk,
      launchToInk: pageOrigin + firstInk - launched,
      passes: (end.presents - start.presents) / seconds,
      renderer: (end.cpu.renderer - start.cpu.renderer) / seconds,
      gpu: (end.cpu.gpu - start.cpu.gpu) / seconds,
    };
  } finally {
    await browser.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function row(name, values, unit, digits) {
  const f = (v) => v.toFixed(digits);
  return `| ${name} | ${f(median(values))} | ${f(Math.min(...values))} | ${f(Math.max(...values))} | ${unit} |`;
}

// The page and the bare page side by side in one folder, as a static server serves them.
const folder = mkdtempSync(join(tmpdir(), 'bitmap-hello-web-bench-'));
for (const name of ['bitmap-hello.html', 'bitmap-hello.js', 'bitmap-hello.wasm'])
  symlinkSync(resolve(webBuild, name), join(folder, name));
symlinkSync(resolve(barePage), join(folder, 'bare.html'));
const server = await serveFolder(folder);
const program = [];
const bare = [];
try {
  for (let run = 0; run < runs; ++run) {
    program.push(await measure(server.origin, 'bitmap-hello.html'));
    bare.push(await measure(server.origin, 'bare.html'));
  }
} finally {
  server.close();
  rmSync(folder, {recursive: true, force: true});
}

const of = (list, key) => list.map((entry) => entry[key]);
const ratios = (key) => program.map((entry, i) => entry[key] / bare[i][key]);
const lines = [
  `${runs} runs, each in a new headless Chromium, the page and the bare page taking turns; ${idleMs} ms idle`,
  'after a second\'s warm-up. CPU is the renderer processes\' and the GPU process\'s, from the browser\'s own',
  'accounts (10 ms steps); ratios are run by run, the page over the bare page of the same run.',
  '',
  '| figure | median | min | max | unit |',
  '|---|---:|---:|---:|---|',
  row('page load (navigation start) to first inked frame', of(program, 'loadToInk'), 'ms', 1),
  row('browser launch to first inked frame', of(program, 'launchToInk'), 'ms', 0),
  row('passes per second, idle', of(program, 'passes'), '/s', 1),
  row('renderer CPU seconds per second, idle', of(program, 'renderer'), 's/s', 3),
  row('GPU process CPU seconds per second, idle', of(program, 'gpu'), 's/s', 3),
  row('bare page: page load to first inked frame', of(bare, 'loadToInk'), 'ms', 1),
  row('bare page: passes per second, idle', of(bare, 'passes'), '/s', 1),
  row('bare page: renderer CPU seconds per second, idle', of(bare, 'renderer'), 's/s', 3),
  row('passes per second, page over bare page', ratios('passes'), '×', 2),
  row('renderer CPU, page over bare page', ratios('renderer'), '×', 2),
  '',
  '| file the page loads | bytes | gzipped |',
  '|---|---:|---:|',
];
for (const name of ['bitmap-hello.html', 'bitmap-hello.js', 'bitmap-hello.wasm']) {
  const bytes = readFileSync(join(webBuild, name));
  lines.push(`| ${name} | ${bytes.length} | ${gzipSync(bytes, {level: 9}).length} |`);
}
console.log(lines.join('\n'));

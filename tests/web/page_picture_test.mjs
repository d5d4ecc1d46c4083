// The README's picture of the page: the program's page in headless Chromium, 640 x 360 CSS pixels,
// once it shows its greeting, written to BITMAP_HELLO_PAGE_PICTURE; the frame must sit in its
// middle exactly as the canvas holds it.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import {
  decodePng, frameHeight, frameWidth, launchBrowser, openPage, readCanvas, serveFolder, waitForPresents, webBuild,
} from './session.mjs';

test('the picture of the page shows the frame centred on black', async () => {
  const server = await serveFolder(webBuild());
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, server.origin, 'bitmap-hello.html');
    await page.setViewport({width: 640, height: 360});
    await waitForPresents(page, 3);
    assert.deepEqual(await page.evaluate(() => [window.innerWidth, window.innerHeight]), [640, 360]);
    const frame = await readCanvas(page);
    const png = Buffer.from(await page.screenshot({type: 'png'}));
    const shot = decodePng(png);
    const [left, top] = [(shot.width - frameWidth) >> 1, (shot.height - frameHeight) >> 1];
    let wrong = 0;
    for (let y = 0; y < shot.height; ++y) {
      for (let x = 0; x < shot.width; ++x) {
        const inside = x >= left && x < left + frameWidth && y >= top && y < top + frameHeight;
        const from = ((y - top) * frameWidth + (x - left)) * 4;
        for (let c = 0; c < 3; ++c) {
          if (shot.rgba[(y * shot.width + x) * 4 + c] !== (inside ? frame[from + c] : 0)) ++wrong;
        }
      }
    }
    assert.equal(wrong, 0);
    writeFileSync(process.env.BITMAP_HELLO_PAGE_PICTURE, png);
    console.log(`${process.env.BITMAP_HELLO_PAGE_PICTURE}: ${shot.width} x ${shot.height}`);
  } finally {
    await browser.close();
    server.close();
  }
});

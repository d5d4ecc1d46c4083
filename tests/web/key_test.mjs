// The web layer's key codes, read back through the key log (tests/key_log.cpp) built as a page:
// each press goes in as a CDP key event with the code and key a keyboard gives, and the key
// strings that ReadKey returns come back on the page's console. Code 0 (Ctrl+Space, Ctrl+2) reads
// as "" and so cannot be told from nothing here.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, pressKey, serveFolder, webBuild } from './session.mjs';

let server;
let browser;

before(async () => {
  server = await serveFolder(webBuild());
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const key = (code, value, modifiers = {}) => ({code, key: value, ...modifiers});
const shift = {shift: true};
const ctrl = {ctrl: true};
const alt = {alt: true};
const altGr = {ctrl: true, alt: true};  // as Windows reports AltGr

// Each press and the key strings it must give, in hex; [] for none. The BIOS codes are FF then B.
const KeyCases = [
  // Characters, in code page 437, whatever the physical key.
  [key('KeyQ', 'q'), ['71']],
  [key('KeyQ', 'Q', shift), ['51']],
  [key('KeyA', 'q'), ['71']],
  [key('Digit1', '!', shift), ['21']],
  [key('Space', ' '), ['20']],
  [key('IntlBackslash', '<'), ['3C']],
  [key('NumpadMultiply', '*'), ['2A']],
  [key('KeyE', 'é'), ['82']],
  [key('KeyU', 'Ü', shift), ['9A']],
  [key('Minus', 'ß'), ['E1']],
  [key('KeyE', '€', altGr), ['3F']],
  [key('Digit2', '@', altGr), ['40']],
  [key('KeyQ', 'q', {meta: true}), ['71']],
  // A dead key types nothing; the character it composes comes with the next press.
  [key('BracketLeft', 'Dead'), []],
  [key('BracketLeft', 'Dead', altGr), []],
  // Ctrl makes control characters as a PC does; Alt without Ctrl gives nothing.
  [key('KeyQ', 'q', ctrl), ['11']],
  [key('KeyQ', 'Q', {ctrl: true, shift: true}), ['11']],
  [key('BracketLeft', '[', ctrl), ['1B']],
  [key('Digit6', '6', ctrl), ['1E']],
  [key('Digit3', '3', ctrl), []],
  [key('KeyQ', 'q', alt), []],
  [key('ArrowUp', 'ArrowUp', alt), []],
  // Keys that type a control character on a PC.
  [key('Escape', 'Escape'), ['1B']],
  [key('Escape', 'Escape', shift), ['1B']],
  [key('Enter', 'Enter'), ['0D']],
  [key('NumpadEnter', 'Enter'), ['0D']],
  [key('Enter', 'Enter', ctrl), ['0A']],
  [key('Backspace', 'Backspace'), ['08']],
  [key('Backspace', 'Backspace', ctrl), ['7F']],
  [key('Tab', 'Tab'), ['09']],
  [key('Tab', 'Tab', shift), ['FF 0F']],
  // Extended codes by physical key, in the column of Alt, Ctrl or Shift.
  [key('ArrowUp', 'ArrowUp'), ['FF 48']],
  [key('ArrowUp', 'ArrowUp', shift), ['FF 48']],
  [key('ArrowUp', 'ArrowUp', ctrl), ['FF 8D']],
  [key('ArrowDown', 'ArrowDown'), ['FF 50']],
  [key('ArrowDown', 'ArrowDown', ctrl), ['FF 91']],
  [key('ArrowDown', 'ArrowDown', altGr), ['FF A0']],
  [key('ArrowLeft', 'ArrowLeft'), ['FF 4B']],
  [key('ArrowRight', 'ArrowRight'), ['FF 4D']],
  [key('Home', 'Home'), ['FF 47']],
  [key('End', 'End'), ['FF 4F']],
  [key('PageUp', 'PageUp'), ['FF 49']],
  [key('PageDown', 'PageDown'), ['FF 51']],
  [key('Insert', 'Insert'), ['FF 52']],
  [key('Delete', 'Delete'), ['FF 53']],
  [key('F1', 'F1'), ['FF 3B']],
  [key('F1', 'F1', shift), ['FF 54']],
  [key('F1', 'F1', ctrl), ['FF 5E']],
  [key('F12', 'F12'), ['FF 86']],
  [key('F10', 'F10'), []],
  [key('PrintScreen', 'PrintScreen', ctrl), ['FF 72']],
  // The keypad: digits with Num Lock on, a cursor pad with it off and under Ctrl, nothing with
  // Shift (which, with Num Lock off, makes some systems type the digit).
  [key('Numpad8', '8'), ['38']],
  [key('Numpad8', 'ArrowUp'), ['FF 48']],
  [key('Numpad8', '8', ctrl), ['FF 8D']],
  [key('Numpad8', 'ArrowUp', ctrl), ['FF 8D']],
  [key('Numpad8', '8', shift), []],
  [key('Numpad2', 'ArrowDown'), ['FF 50']],
  [key('Numpad2', 'ArrowDown', ctrl), ['FF 91']],
  [key('NumpadDecimal', '.'), ['2E']],
  [key('NumpadDecimal', 'Delete'), ['FF 53']],
  [key('NumpadAdd', '+'), ['2B']],
  // Keys with no code at all.
  [key('ShiftLeft', 'Shift', shift), []],
  [key('ControlRight', 'Control', ctrl), []],
  [key('CapsLock', 'CapsLock'), []],
  [key('MetaLeft', 'Meta', {meta: true}), []],
  [key('Pause', 'Pause'), []],
  [key('', 'Unidentified'), []],
];

// Between cases: a key whose string no case gives, so that each case's lines can be told apart.
const separator = key('F9', 'F9');
const separatorLine = 'key FF 43';

async function openKeyLog() {
  const page = await browser.newPage();
  const lines = [];
  let waiting = null;
  let opened = null;
  const open = new Promise((resolve) => { opened = resolve; });
  page.on('console', (message) => {
    lines.push(message.text());
    if (message.text().startsWith('open ')) opened();
    if (waiting && message.text() === separatorLine) waiting();
  });
  await page.goto(`${server.origin}/tests/web/key_log.html`);
  await page.waitForFunction(() => document.querySelector('canvas') !== null, {timeout: 10000});
  // The log's first line may come after the canvas: a case must not take it for one of its own.
  await Promise.race([open, new Promise((resolve) => setTimeout(resolve, 10000))]);
  const cdp = await page.createCDPSession();
  // Sends what `lead` sends, then `press` and the separator; resolves with the key strings logged
  // for them alone. The page logs a key some time after taking it, so the case's first line counts
  // from before `lead`, not from its return.
  const codesOf = async (press, lead = async () => {}) => {
    const start = lines.length;
    const separated = new Promise((resolve) => { waiting = resolve; });
    await lead();
    await pressKey(cdp, press);
    await pressKey(cdp, separator);
    await Promise.race([separated, new Promise((resolve) => setTimeout(resolve, 5000))]);
    const logged = lines.slice(start);
    const end = logged.indexOf(separatorLine);
    return end < 0 ? ['(no separator)', ...logged] : logged.slice(0, end).map((line) => line.replace(/^key /, ''));
  };
  return {page, lines, codesOf};
}

test('each press gives the codes of the desktop\'s tables', async () => {
  const {page, lines, codesOf} = await openKeyLog();
  assert.equal(lines[0], 'open 0');
  const wrong = [];
  for (const [press, expected] of KeyCases) {
    const got = await codesOf(press);
    if (JSON.stringify(got) !== JSON.stringify(expected))
      wrong.push(`${JSON.stringify(press)}: ${JSON.stringify(got)}, expected ${JSON.stringify(expected)}`);
  }
  assert.deepEqual(wrong, []);
  await page.close();
});

test('a held key repeats: each reported repetition gives its code again', async () => {
  const {page, codesOf} = await openKeyLog();
  const press = key('KeyA', 'a');
  const cdp = await page.createCDPSession();
  const downs = async () => {
    await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', code: 'KeyA', key: 'a'});
    await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', code: 'KeyA', key: 'a', autoRepeat: true});
  };
  assert.deepEqual(await codesOf({...press, repeat: true}, downs), ['61', '61', '61']);
  await page.close();
});

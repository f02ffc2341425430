// The page in headless Chromium: its canvas against the native raster of the same screen after
// the same keys, a ZIP archive through the file input, reqgen's download against the file the
// native program writes.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

const root = path.resolve(__dirname, '../..');
const site = process.env.SD_BUILD_WEB || path.join(root, 'build-web');
const reference = process.env.SD_WEB_REFERENCE || path.join(root, 'build/tests/web_reference');
const chromium = process.env.SD_CHROMIUM || '/usr/bin/chromium';
const demo = path.join(root, 'demo');

let server, browser, base, scratch;

before(async () => {
  server = await serve(site);
  base = `http://127.0.0.1:${server.address().port}/index.html`;
  browser = await puppeteer.launch({ executablePath: chromium,
                                     args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'sd-web-'));
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// Key names as web_reference takes them, as the page's keyboard gets them.
const pageKeys = { Enter: 'Enter', Esc: 'Escape', Backspace: 'Backspace', Tab: 'Tab', Space: ' ',
                   Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
                   Home: 'Home', End: 'End', PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert',
                   Del: 'Delete', F1: 'F1', F2: 'F2', F3: 'F3', F4: 'F4', F5: 'F5', F10: 'F10' };

async function open(query = '', settle = idle) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  page.errors = errors;
  await page.goto(base + query);
  await page.waitForFunction(() => sdTest.frames > 0);
  if (settle) await settle(page);
  return page;
}

// Until the program waits for a key with its screen drawn (or has ended).
async function idle(page, timeout = 20000) {
  await page.waitForFunction(
    () => sdTest.ended || (sdTest.keyWaitSince !== null && performance.now() - sdTest.keyWaitSince > 150),
    { timeout, polling: 50 });
}

async function press(page, keys, settle = idle) {
  await page.focus('#screen');
  for (const key of keys) {
    if (key.startsWith('text:')) await page.keyboard.type(key.slice(5));
    else if (key.startsWith('wait:')) await new Promise(r => setTimeout(r, Number(key.slice(5))));
    else await page.keyboard.press(pageKeys[key]);
    if (settle) await settle(page);
  }
}

async function canvas(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode(...d.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, data: btoa(text) };
  });
  return { width, height, pixels: Buffer.from(data, 'base64') };
}

function native(program, place, keys) {
  const out = path.join(scratch, 'frame.rgba');
  const run = spawnSync(reference, [program, place, out, ...keys], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const [width, height] = run.stdout.trim().split(' ').map(Number);
  return { width, height, pixels: fs.readFileSync(out) };
}

function assertSamePicture(got, want, what) {
  assert.deepEqual([got.width, got.height], [want.width, want.height], what + ': frame size');
  if (got.pixels.equals(want.pixels)) return;
  let first = -1, count = 0;
  for (let i = 0; i < want.pixels.length; i += 4)
    if (got.pixels.readUInt32BE(i) !== want.pixels.readUInt32BE(i)) { if (first < 0) first = i / 4; count++; }
  assert.fail(`${what}: ${count} pixels differ, the first at x=${first % want.width}, ` +
              `y=${Math.floor(first / want.width)}`);
}

// A ZIP archive of `files` ([name, bytes]), deflated, as an archiver writes one.
function zipOf(files) {
  const local = [], central = [];
  let offset = 0;
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = b => { let c = 0xFFFFFFFF; for (const x of b) c = crcTable[(c ^ x) & 0xFF] ^ (c >>> 8); return (c ^ 0xFFFFFFFF) >>> 0; };
  for (const [name, bytes] of files) {
    const packed = zlib.deflateRawSync(bytes);
    const n = Buffer.from(name, 'latin1');
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0); head.writeUInt16LE(20, 4); head.writeUInt16LE(8, 8);
    head.writeUInt16LE(0x6000, 10); head.writeUInt16LE(0x2a21, 12);
    head.writeUInt32LE(crc32(bytes), 14); head.writeUInt32LE(packed.length, 18);
    head.writeUInt32LE(bytes.length, 22); head.writeUInt16LE(n.length, 26);
    const dir = Buffer.alloc(46);
    dir.writeUInt32LE(0x02014b50, 0); dir.writeUInt16LE(20, 4); dir.writeUInt16LE(20, 6);
    head.copy(dir, 8, 6, 30); dir.writeUInt32LE(offset, 42);
    local.push(head, n, packed);
    central.push(dir, n);
    offset += head.length + n.length + packed.length;
  }
  const dirBytes = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(files.length, 8);
  end.writeUInt16LE(files.length, 10); end.writeUInt32LE(dirBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...local, dirBytes, end]);
}

// What each walk through the viewer ends on, on the canvas and on the native raster alike.
const viewerWalks = [
  ['the main screen at the start', []],
  ['the menu moved to LOGO', ['Right']],
  ['the list of ANSI screens, one down', ['Enter', 'Down']],
  ['the help screen', ['F1']],
  ['the speed and 80x50 chosen', ['F2', 'F3']],
  ['an ANSI screen played to its end at Speed 10', ['Enter', 'text:2']],
  ['a long ANSI screen played to its end in 80x50', ['F3', 'Enter', 'text:4']],
  ['the INFO file in the reader, a page on', ['Right', 'Right', 'Right', 'Right', 'Right', 'Enter',
                                              'text:1', 'PgDn']],
];

for (const [what, keys] of viewerWalks) {
  test(`artshow on the demo pack: ${what}`, async () => {
    const page = await open('?steady=1');
    await press(page, keys);
    assertSamePicture(await canvas(page), native('artshow', demo, keys), what);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('artshow: a ZIP archive given to the file input lists and plays', async () => {
  const names = fs.readdirSync(demo).sort();
  const archive = path.join(scratch, 'DEMOPACK.ZIP');
  fs.writeFileSync(archive, zipOf(names.map(n => [n, fs.readFileSync(path.join(demo, n))])));
  const page = await open('?steady=1');
  const input = await page.$('#zip');
  await input.uploadFile(archive);
  await page.waitForFunction(() => sdTest.keyWaitSince === null, { polling: 20 }).catch(() => {});
  await idle(page);
  await press(page, ['Enter']);
  assertSamePicture(await canvas(page), native('artshow', archive, ['Enter']),
                    'the archive\'s ANSI screens listed');
  await press(page, ['text:2']);
  assertSamePicture(await canvas(page), native('artshow', archive, ['Enter', 'text:2']),
                    'an ANSI screen of the archive played');
  await page.close();
});

test('reqgen: a whole request gives a download byte for byte as the native program writes it', async () => {
  // Blank answers and trailing blanks too; the title is let run.
  const answers = ['Nightcrawler', 'John Q. Sysop', '555-0147 after 6pm', '', '3',
                   '(555) 010-2001 node 1', 'Ends with blanks   '];
  while (answers.length < 24) answers.push(answers.length % 3 ? `answer ${answers.length}` : '');
  const notes = ['Please use blues and greys.', '', 'The last line.'];
  while (notes.length < 10) notes.splice(2, 0, '');
  const typed = [...answers, ...notes].flatMap(a => (a ? ['text:' + a] : []).concat(['Enter']));
  const all = ['wait:9000', 'Space', 'wait:1500', 'Enter', 'wait:1000', 'text:XY', 'Enter', 'wait:1000',
               ...typed];
  const folder = fs.mkdtempSync(path.join(scratch, 'reqgen-'));
  native('reqgen', folder, all);
  const written = fs.readdirSync(folder).filter(n => n.endsWith('.REQ'));
  assert.equal(written.length, 1, 'the native program wrote one request');
  const want = fs.readFileSync(path.join(folder, written[0]));

  const page = await open('?program=reqgen', null);
  await press(page, all, p => new Promise(r => setTimeout(r, 30)));
  const link = await page.waitForSelector(`a.download-request[download="${written[0]}"]`, { timeout: 20000 });
  const got = await link.evaluate(async a => {
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  });
  assert.ok(Buffer.from(got, 'base64').equals(want), 'the download differs from the native file');
  const kept = await page.evaluate(n => sessionStorage.getItem('request:' + n), written[0]);
  assert.equal(Buffer.from(kept, 'latin1').toString('base64'), want.toString('base64'));
  await page.close();
});

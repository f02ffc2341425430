// The page in headless Chromium: its canvas against the native raster of the same screen after
// the same keys, a ZIP archive through the file input and dropped on the page, the speaker's
// beep through Web Audio, reqgen's download against the file the native program writes; the
// page's controls, the picture's size in the page, and packs linked by ?pack= and &file=.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');
const { zipOf } = require('./zip.js');

const root = path.resolve(__dirname, '../..');
const site = process.env.SD_BUILD_WEB || path.join(root, 'build-web');
const reference = process.env.SD_WEB_REFERENCE || path.join(root, 'build/tests/web_reference');
const chromium = process.env.SD_CHROMIUM || '/usr/bin/chromium';
const demo = path.join(root, 'demo');

let server, browser, base, scratch;

// The demo pack as a ZIP archive on the page's own site, and an endless archive.
const demoZip = () => zipOf(fs.readdirSync(demo).sort().map(n => [n, fs.readFileSync(path.join(demo, n))]));
const siteRoutes = {
  '/packs/DEMOPACK.ZIP': (req, res) => res.writeHead(200, { 'Content-Type': 'application/zip' }).end(demoZip()),
  // A name that, less its .zip, would be a folder's parent.
  '/packs/...zip': (req, res) => res.writeHead(200, { 'Content-Type': 'application/zip' }).end(demoZip()),
  '/packs/ENDLESS.ZIP': (req, res) => {
    // No Content-Length: only counting what arrives stops it.
    res.writeHead(200, { 'Content-Type': 'application/zip' });
    const chunk = Buffer.alloc(1 << 20);
    let sent = 0;
    const more = () => {
      while (sent < 200 && !res.destroyed) {
        sent++;
        if (!res.write(chunk)) { res.once('drain', more); return; }
      }
      res.end();
    };
    more();
  },
};

before(async () => {
  server = await serve(site, 0, siteRoutes);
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

function native(program, place, keys, env = {}) {
  const out = path.join(scratch, 'frame.rgba');
  const run = spawnSync(reference, [program, place, out, ...keys],
                        { encoding: 'utf8', env: { ...process.env, ...env } });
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

// With the page's "show VGA and RIP files": the picture and the scene in their graphics modes,
// and the list again after a key, as the native machine shows them.
const pictureWalks = [
  ['the GIF picture in 320x200', ['Right', 'Right', 'Enter', 'text:1']],
  ['the RIPscrip scene in 640x350', ['Right', 'Right', 'Right', 'Enter', 'text:1']],
  ['the list again after the scene', ['Right', 'Right', 'Right', 'Enter', 'text:1', 'Space']],
];

for (const [what, keys] of pictureWalks) {
  test(`artshow on the demo pack with pictures: ${what}`, async () => {
    const page = await open('?steady=1&pictures=1');
    await press(page, keys);
    assertSamePicture(await canvas(page), native('artshow', demo, keys, { SD_PICTURES: '1' }), what);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('the page: "show VGA and RIP files" is off by default and starts the viewer again with it', async () => {
  const page = await open('?steady=1');
  const choice = await page.$('#pictures');
  assert.ok(await choice.isIntersectingViewport(), 'the choice is visible');
  const label = await page.evaluate(() => document.getElementById('pictures').parentElement.textContent);
  assert.match(label, /show VGA and RIP files/);
  assert.equal(await page.evaluate(() => document.getElementById('pictures').checked), false);
  const keys = ['Right', 'Right', 'Enter', 'text:1'];
  await press(page, keys);
  assertSamePicture(await canvas(page), native('artshow', demo, keys), 'without pictures: a beep');
  const starts = await page.evaluate(() => sdTest.starts);
  await choice.click();
  await page.waitForFunction(n => sdTest.starts > n && sdTest.frames > 0, {}, starts);
  await idle(page);
  await press(page, keys);
  assertSamePicture(await canvas(page), native('artshow', demo, keys, { SD_PICTURES: '1' }),
                    'with pictures: the picture');
  assert.deepEqual(page.errors, []);
  await page.close();
});

async function download(link) {
  const bytes = await link.evaluate(async a => {
    const b = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < b.length; i += 0x8000) text += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(bytes, 'base64');
}

test('artshow: printing from the reader offers the printed text, as the native printer writes it', async () => {
  const keys = ['Right', 'Right', 'Right', 'Right', 'Enter', 'text:1', 'F1'];
  const printed = path.join(scratch, 'LPT1.TXT');
  native('artshow', demo, keys, { PC_LPT1: printed });
  const page = await open('?steady=1');
  await press(page, keys);
  const link = await page.waitForSelector('a.download-print[download="LPT1.TXT"]');
  const got = await download(link);
  assert.ok(got.length > 0);
  assert.ok(got.equals(fs.readFileSync(printed)), 'the printed text differs from the native');
  await page.close();
});

test('artshow: a ZIP archive given to the file input lists and plays', async () => {
  const names = fs.readdirSync(demo).sort();
  const archive = path.join(scratch, 'DEMOPACK.ZIP');
  fs.writeFileSync(archive, zipOf(names.map(n => [n, fs.readFileSync(path.join(demo, n))])));
  const page = await open('?steady=1');
  const input = await page.$('#zip');
  await input.uploadFile(archive);
  await page.waitForFunction(() => sdTest.starts === 2);
  await idle(page);
  await press(page, ['Enter']);
  assertSamePicture(await canvas(page), native('artshow', archive, ['Enter']),
                    'the archive\'s ANSI screens listed');
  await press(page, ['text:2']);
  assertSamePicture(await canvas(page), native('artshow', archive, ['Enter', 'text:2']),
                    'an ANSI screen of the archive played');
  await page.close();
});

test('artshow: a ZIP archive dropped on the page lists and plays', async () => {
  const names = fs.readdirSync(demo).sort();
  const archive = path.join(scratch, 'DROPPED.ZIP');
  const bytes = zipOf(names.map(n => [n, fs.readFileSync(path.join(demo, n))]));
  fs.writeFileSync(archive, bytes);
  const page = await open('?steady=1');
  await page.evaluate((data, name) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name,
                                { type: 'application/zip' }));
    const target = document.getElementById('screen');
    for (const type of ['dragenter', 'dragover', 'drop'])
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes.toString('base64'), path.basename(archive));
  await page.waitForFunction(() => sdTest.starts === 2);
  assert.equal(await page.$eval('#stage', s => s.classList.contains('dropping')), false);
  await idle(page);
  await press(page, ['Enter']);
  assertSamePicture(await canvas(page), native('artshow', archive, ['Enter']),
                    'the dropped archive\'s ANSI screens listed');
  await press(page, ['text:2']);
  assertSamePicture(await canvas(page), native('artshow', archive, ['Enter', 'text:2']),
                    'an ANSI screen of the dropped archive played');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('artshow: the speaker\'s beep is a square wave of its pitch and length', async () => {
  const page = await browser.newPage();
  // Web Audio stood in for by a recorder, its clock still, so that times are exact.
  await page.evaluateOnNewDocument(() => {
    window.sdTones = [];
    const node = () => ({ connect: next => next });
    window.AudioContext = class {
      constructor() { this.state = 'running'; this.currentTime = 10; this.destination = node(); }
      resume() { return Promise.resolve(); }
      createGain() { return { ...node(), gain: { value: 1 } }; }
      createOscillator() {
        const tone = {};
        return { ...node(), type: 'sine', frequency: { value: 440 },
                 start(t) { tone.start = t; },
                 stop(t) { Object.assign(tone, { type: this.type, hz: this.frequency.value, stop: t });
                           sdTones.push(tone); } };
      }
    };
  });
  await page.goto(base + '?steady=1');
  await page.waitForFunction(() => sdTest.frames > 0);
  await idle(page);
  await press(page, ['Enter', 'Up']);
  await page.waitForFunction(() => sdTones.length > 0);
  const tones = await page.evaluate(() => sdTones);
  assert.equal(tones.length, 1);
  const [beep] = tones;
  assert.equal(beep.type, 'square');
  assert.ok(Math.abs(beep.hz - 1500) < 1, `pitch ${beep.hz} Hz`);
  assert.ok(beep.start >= 10 && beep.start < 10.06, `starts at ${beep.start}`);
  assert.ok(Math.abs((beep.stop - beep.start) * 1000 - 54.925) < 0.01,
            `lasts ${(beep.stop - beep.start) * 1000} ms`);
  await page.close();
});

test('artshow: a folder given to the folder picker lists and plays', async () => {
  const folder = path.join(scratch, 'MYPACK');
  fs.mkdirSync(folder);
  for (const n of ['NEONCITY.ANS', 'TUNNEL.ANS', 'SD-DEMO.NFO'])
    fs.copyFileSync(path.join(demo, n), path.join(folder, n));
  const page = await open('?steady=1');
  await (await page.$('#folder')).uploadFile(folder);
  await page.waitForFunction(() => sdTest.starts === 2);
  await idle(page);
  await press(page, ['Enter', 'text:1']);
  assertSamePicture(await canvas(page), native('artshow', folder, ['Enter', 'text:1']),
                    'the folder\'s first ANSI screen played');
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
  assert.ok((await download(link)).equals(want), 'the download differs from the native file');
  const kept = await page.evaluate(n => sessionStorage.getItem('request:' + n), written[0]);
  assert.equal(Buffer.from(kept, 'latin1').toString('base64'), want.toString('base64'));
  await page.close();
});

test('the page: the pack controls and the drop hint show for the viewer only', async () => {
  for (const [query, shown] of [['', true], ['?program=reqgen', false]]) {
    const page = await open(query, null);
    assert.equal(await page.$eval('#pack', e => !e.hidden && e.offsetParent !== null), shown, query);
    assert.equal(await page.$eval('#drop-hint', e => !e.hidden), shown, query);
    await page.close();
  }
});

test('the page: the hint to click the screen shows only while the screen lacks the focus', async () => {
  const page = await open('', null);
  const status = () => page.$eval('#status', e => e.textContent);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('running'));
  assert.equal(await status(), 'artshow is running.');
  await page.focus('#program');
  assert.match(await status(), /Click the screen/);
  await page.click('#screen');
  assert.equal(await status(), 'artshow is running.');
  await page.close();
});

test('reqgen: leaving a request being typed asks first; declining keeps it, an untouched one goes', async () => {
  const page = await open('?program=reqgen', null);
  const dialogs = [];
  let answer = false;
  page.on('dialog', d => { dialogs.push(d.message()); answer ? d.accept() : d.dismiss(); });
  // Untouched: the viewer starts at once, no question.
  await page.select('#program', 'artshow');
  await page.waitForFunction(() => sdTest.starts === 2);
  assert.deepEqual(dialogs, []);
  await page.select('#program', 'reqgen');
  await page.waitForFunction(() => sdTest.starts === 3 && sdTest.frames > 0);
  await press(page, ['Space'], null);
  await page.select('#program', 'artshow');
  assert.equal(dialogs.length, 1);
  assert.match(dialogs[0], /request/);
  assert.equal(await page.evaluate(() => sdTest.starts), 3, 'declined, reqgen goes on');
  assert.equal(await page.$eval('#program', e => e.value), 'reqgen');
  answer = true;
  await page.select('#program', 'artshow');
  await page.waitForFunction(() => sdTest.starts === 4);
  assert.equal(dialogs.length, 2);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the page: the picture takes the room the page has, sharp at a whole scale, else smooth', async () => {
  // viewport width, 4:3 chosen | the picture's width, sharp
  const cases = [
    [1600, 1200, false, 1440, true],   // room for twice 720x400
    [1400, 1000, false, 'fills', false],  // short of twice: the room, smoothed
    [780, 900, false, 720, true],
    [500, 900, false, 'fills', false],  // less than 720: shrunk to fit
    [1600, 1200, true, 'fills', false],
  ];
  for (const [width, height, fourThree, want, sharp] of cases) {
    const page = await browser.newPage();
    await page.setViewport({ width, height });
    await page.goto(base + '?steady=1');
    await page.waitForFunction(() => sdTest.frames > 0);
    if (fourThree) await page.select('#aspect', '4:3');
    const got = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const r = c.getBoundingClientRect();
      return { w: r.width, h: r.height, bottom: r.bottom, room: c.parentElement.parentElement.clientWidth,
               smooth: c.classList.contains('smooth'), keys: document.getElementById('fkeys').getBoundingClientRect().bottom };
    });
    const what = `${width}x${height}${fourThree ? ' at 4:3' : ''}`;
    if (want === 'fills') assert.ok(got.w > got.room - 2 || got.keys > height - 40, `${what}: ${JSON.stringify(got)}`);
    else assert.equal(got.w, want, what);
    assert.ok(got.w <= got.room && got.keys <= height, `${what} fits the page: ${JSON.stringify(got)}`);
    assert.equal(Math.round(got.h), Math.round(fourThree ? got.w * 3 / 4 : got.w * 400 / 720), what);
    assert.equal(got.smooth, !sharp, what);
    await page.close();
  }
});

test('the page: ?pack= opens a pack\'s ZIP from the same site, &file= one piece or text of it', async () => {
  const archive = path.join(scratch, 'DEMOPACK.ZIP');
  fs.writeFileSync(archive, demoZip());
  let page = await open('?steady=1&pack=packs/DEMOPACK.ZIP');
  await press(page, ['Enter']);
  assertSamePicture(await canvas(page), native('artshow', archive, ['Enter']), 'the linked pack listed');
  await page.close();
  // The file alone in a pack, chosen from its list: as the native viewer shows the same.
  for (const [pack, file, keys] of [
    ['/packs/DEMOPACK.ZIP', 'NEONCITY.ANS', ['Enter', 'text:1']],
    ['/packs/DEMOPACK.ZIP', 'sd-demo.nfo', ['Right', 'Right', 'Right', 'Right', 'Right', 'Enter', 'text:1']],
    ['packs/...zip', 'TUNNEL.ANS', ['Enter', 'text:1']],
  ]) {
    const alone = fs.mkdtempSync(path.join(scratch, 'alone-'));
    fs.copyFileSync(path.join(demo, file.toUpperCase()), path.join(alone, file.toUpperCase()));
    page = await open(`?steady=1&pack=${pack}&file=${file}`, null);
    await page.waitForFunction(n => sdTest.keysTyped === n, { timeout: 20000 }, keys.length);
    await idle(page);
    assertSamePicture(await canvas(page), native('artshow', alone, keys), `${pack}&file=${file}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('the page: a ?pack= that cannot be opened says why and starts nothing', async () => {
  const cases = [
    ['pack=http://example.invalid/PACK.ZIP', /only a pack on this site/],
    ['pack=packs/MISSING.ZIP', /server answered 404/],
    ['pack=packs/ENDLESS.ZIP', /larger than 64 MB/],
    ['pack=packs/DEMOPACK.ZIP&file=NOSUCH.ANS', /holds no file NOSUCH.ANS/],
    ['pack=packs/DEMOPACK.ZIP&file=README.TXT', /no piece or text the viewer lists/],
  ];
  for (const [query, why] of cases) {
    const page = await browser.newPage();
    await page.goto(base + '?' + query);
    await page.waitForFunction(() => sdTest.packError !== undefined, { timeout: 20000 });
    assert.match(await page.$eval('#status', e => e.textContent), why, query);
    assert.equal(await page.evaluate(() => sdTest.starts), 0, query);
    await page.close();
  }
});

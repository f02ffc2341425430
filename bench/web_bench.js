// The page's figures: the size of what it loads, load to first frame in headless Chromium, and
// Speed 10 playback of 1 MiB of ANSI art beside the native program in its window (on a private
// Xvfb), and the main thread's busy time while the viewer waits. Targets: WebAssembly and
// JavaScript under 2 MB; first frame within a second; playback no slower than twice the window's.
//
// usage: node bench/web_bench.js [RUNS]   (after make web and make release)
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const root = path.resolve(__dirname, '..');
const site = path.join(root, 'build-web');
const tests = path.join(root, 'web/tests');
const puppeteer = createRequire(path.join(tests, 'package.json'))('puppeteer-core');
const { serve } = require(path.join(tests, 'serve.js'));
const { zipOf } = require(path.join(tests, 'zip.js'));
const artshow = path.join(root, 'build-release/bin/artshow');
const runs = Number(process.argv[2] || 5);

// The VGA turns the cursor every 8 of its 70 frames a second.
const cursorPhaseMs = 8 * 1000 / 70;

const sleep = ms => new Promise(r => setTimeout(r, ms));
const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// 1 MiB of colourful ANSI art, the same bytes every time.
function bigArt() {
  const lines = [];
  let size = 0, seed = 1;
  while (size < 1 << 20) {
    let line = '';
    for (let col = 0; col < 16; col++) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      line += `\x1b[${30 + (seed % 8)};${40 + ((seed >> 3) % 8)}m` +
              String.fromCharCode(0xb0 + ((seed >> 6) % 4)).repeat(5);
    }
    line += '\x1b[0m\r\n';
    lines.push(line);
    size += line.length;
  }
  return Buffer.from(lines.join(''), 'latin1').subarray(0, 1 << 20);
}

function sizes() {
  let total = 0;
  const rows = [];
  for (const name of fs.readdirSync(site).sort()) {
    const bytes = fs.statSync(path.join(site, name)).size;
    rows.push(`  ${name.padEnd(14)} ${String(bytes).padStart(9)} bytes`);
    if (/\.(js|wasm)$/.test(name)) total += bytes;
  }
  rows.push(`  WebAssembly and JavaScript: ${(total / 1e6).toFixed(3)} MB (target < 2 MB)`);
  return rows.join('\n');
}

async function browserFigures(archive) {
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium',
                                           args: ['--no-sandbox'] });
  const first = [], play = [], idle = [], blink = [];
  try {
    for (let i = 0; i < runs; i++) {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(() => sdTest.frames > 0, { polling: 5 });
      // performance.now() counts from the navigation's start.
      first.push(await page.evaluate(() => sdTest.firstFrameMs));
      await page.waitForFunction(() => sdTest.keyWaitSince !== null, { polling: 10 });
      await (await page.$('#zip')).uploadFile(archive);
      await page.waitForFunction(() => sdTest.starts === 2 && sdTest.keyWaitSince !== null,
                                 { polling: 10 });
      await sleep(300);
      await page.focus('#screen');
      await page.keyboard.press('Enter');
      await sleep(300);
      const start = await page.evaluate(() => performance.now());
      await page.keyboard.type('1');
      await page.waitForFunction(t => sdTest.keyWaitSince !== null && sdTest.keyWaitSince > t,
                                 { polling: 10, timeout: 120000 }, start);
      play.push(await page.evaluate(t => sdTest.keyWaitSince - t, start));
      await page.close();
    }
    for (let i = 0; i < runs; i++) {
      // The main thread's busy time while the viewer waits at its menu, the cursor blinking.
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(() => sdTest.keyWaitSince !== null, { polling: 10 });
      await sleep(500);  // what the load left behind settles
      idle.push(await busyPercent(page));
      const size = await page.evaluate(() => {
        const c = document.getElementById('screen');
        return { w: c.width, h: c.height, cssW: c.style.width, cssH: c.style.height };
      });
      await page.close();
      blink.push(await blinkYardstick(browser, size));
    }
  } finally {
    await browser.close();
    server.close();
  }
  return { first, play, idle, blink };
}

// Busy time of a page's main thread over 3 s, in percent.
async function busyPercent(page) {
  const before = (await page.metrics()).TaskDuration;
  await sleep(3000);
  return ((await page.metrics()).TaskDuration - before) / 3 * 100;
}

// The least a blinking cursor can cost in this browser: a page with nothing but a canvas of the
// same size and scale, on which a timer draws a cursor's 9x2 dots at each of its phases.
async function blinkYardstick(browser, size) {
  const page = await browser.newPage();
  await page.setContent(`<canvas id="c" width="${size.w}" height="${size.h}"
      style="display:block;image-rendering:pixelated;width:${size.cssW};height:${size.cssH}">
    </canvas><script>
      const context = document.getElementById('c').getContext('2d');
      const on = new ImageData(new Uint8ClampedArray(9 * 2 * 4).fill(170), 9, 2);
      const off = new ImageData(new Uint8ClampedArray(9 * 2 * 4), 9, 2);
      let phase = 0;
      const turn = () => {
        phase ^= 1;
        context.putImageData(phase ? on : off, 72, 14);
        setTimeout(turn, ${cursorPhaseMs} - performance.now() % ${cursorPhaseMs});
      };
      turn();
    </script>`);
  await sleep(500);
  const busy = await busyPercent(page);
  await page.close();
  return busy;
}

// The native program in its window: from the key that starts playback until it stops using the
// CPU (it waits for a key at the end).
async function windowPlayback(archive) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sd-webbench-'));
  const display = path.join(work, 'display');
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', fs.openSync(display, 'w'), 'ignore'] });
  try {
    for (let i = 0; i < 50 && !fs.readFileSync(display, 'utf8').trim(); i++) await sleep(100);
    const env = { ...process.env, DISPLAY: ':' + fs.readFileSync(display, 'utf8').trim(),
                  SDL_VIDEODRIVER: 'x11', SDL_AUDIODRIVER: 'dummy' };
    const times = [];
    for (let i = 0; i < runs; i++) {
      const program = spawn(artshow, ['--window', archive], { env, stdio: 'ignore' });
      try {
        let id = '';
        for (let k = 0; k < 100 && !id; k++) {
          await sleep(100);
          try {
            id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^artshow$'],
                              { env }).toString().trim().split('\n')[0];
          } catch { /* not yet */ }
        }
        execFileSync('xdotool', ['windowfocus', '--sync', id], { env });
        await sleep(500);
        execFileSync('xdotool', ['key', '--window', id, 'Return'], { env });
        await sleep(500);
        // CPU time in nanoseconds; the blink's redraws at rest cost far less than 0.2 ms a 5 ms.
        const cpu = () => Number(fs.readFileSync(`/proc/${program.pid}/schedstat`, 'utf8').split(' ')[0]);
        const start = performance.now();
        execFileSync('xdotool', ['key', '--window', id, '1'], { env });
        let last = cpu(), lastChange = performance.now();
        while (performance.now() - lastChange < 400) {
          await sleep(5);
          const t = cpu();
          if (t - last > 200000) lastChange = performance.now();
          last = t;
        }
        times.push(lastChange - start);
      } finally {
        program.kill();
      }
    }
    return times;
  } finally {
    xvfb.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sd-webbench-'));
  const archive = path.join(work, 'BIGPACK.ZIP');
  fs.writeFileSync(archive, zipOf([['BIG.ANS', bigArt()]]));
  try {
    console.log('Files of the page (build-web/):\n' + sizes());
    const { first, play, idle, blink } = await browserFigures(archive);
    console.log(`Load to first frame: median ${median(first).toFixed(0)} ms over ${runs} loads ` +
                `(${first.map(x => x.toFixed(0)).join(', ')}; target < 1000 ms)`);
    console.log(`Waiting at the menu: the page's main thread busy ${median(idle).toFixed(2)}% ` +
                `of the time (median of ${runs} runs of 3 s); a bare canvas whose cursor ` +
                `blinks alike: ${median(blink).toFixed(2)}%`);
    const native = await windowPlayback(archive);
    const ratio = median(play) / median(native);
    console.log(`Speed 10 playback of 1 MiB: page ${median(play).toFixed(0)} ms, window ` +
                `${median(native).toFixed(0)} ms (medians of ${runs}); page/window ${ratio.toFixed(2)} ` +
                `(target <= 2)`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
})();

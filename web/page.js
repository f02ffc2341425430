// The page around the two programs: starts a program's module with a pack, draws its frames,
// passes keys, sounds the speaker, and offers the files the programs write as downloads.
'use strict';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { willReadFrequently: true });
const statusLine = document.getElementById('status');
const stage = document.getElementById('stage');

// For tests and benchmarks: what has happened so far.
const sdTest = window.sdTest = { starts: 0, frames: 0, firstFrameMs: null, ended: false,
                                 exitCode: null, keyWaitSince: null };

let run = null;  // the running program: { alive, wake }
let audio = null;
const loaded = {};

function say(text) { statusLine.textContent = text; }

// The picture as large as the page has room for, its pixels square or stretched to the 4:3
// screen a VGA monitor showed 720x400 on; the user's choice outweighs the file's wish, square
// when neither says. Where a whole-number scale comes within a tenth of the largest size, that
// scale is taken and every dot stays sharp; otherwise (and at 4:3, whose rows are never a
// whole number) the picture takes the room and is smoothed.
const aspectChoice = document.getElementById('aspect');
let fileAspect = 0;  // 0 none, 1 4:3, 2 square
function fourThree() {
  if (aspectChoice.value !== 'file') return aspectChoice.value === '4:3';
  return fileAspect === 1;
}
function pictureSize(roomWidth, roomHeight) {
  const unitHeight = fourThree() ? canvas.width * 3 / 4 : canvas.height;
  const largest = Math.min(roomWidth / canvas.width, roomHeight / unitHeight);
  const whole = Math.floor(largest);
  const sharp = !fourThree() && whole >= 1 && whole >= largest * 0.9;
  const scale = sharp ? whole : largest;
  return { width: Math.floor(canvas.width * scale), height: Math.floor(unitHeight * scale),
           sharp };
}
function fit() {
  const full = document.fullscreenElement === stage;
  const roomWidth = full ? window.innerWidth : stage.parentElement.clientWidth;
  // Below the picture stay the drop hint and the keys: what lies between its foot and theirs.
  const foot = canvas.getBoundingClientRect();
  const roomHeight = full ? window.innerHeight :
    window.innerHeight - foot.top - (below.getBoundingClientRect().bottom - foot.bottom) - 8;
  const size = pictureSize(Math.max(roomWidth, 160), Math.max(roomHeight, 100));
  canvas.style.width = size.width + 'px';
  canvas.style.height = size.height + 'px';
  canvas.classList.toggle('smooth', !size.sharp);
}
// The keys the browser keeps for itself, which stay in view under the picture.
const below = document.getElementById('fkeys');
aspectChoice.addEventListener('change', () => { fit(); canvas.focus(); });
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);

function loadScript(name) {
  if (!loaded[name]) {
    loaded[name] = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name + '.js';
      script.onload = resolve;
      script.onerror = () => reject(new Error('cannot load ' + name + '.js'));
      document.head.appendChild(script);
    });
  }
  return loaded[name];
}

// A file a program wrote, offered as a download; requests are kept for the session too.
function offer(name, bytes, kind) {
  const list = document.getElementById('downloads');
  const id = 'download-' + kind + '-' + name;
  let item = document.getElementById(id);
  if (!item) {
    item = document.createElement('li');
    item.id = id;
    list.appendChild(item);
  }
  const link = document.createElement('a');
  const old = item.querySelector('a');
  if (old) URL.revokeObjectURL(old.href);
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
  link.download = name;
  link.textContent = name;
  link.className = 'download-' + kind;
  item.replaceChildren(link, document.createTextNode(' (' + bytes.length + ' bytes, ' +
    (kind === 'print' ? 'the printed pages' : 'a request') + ')'));
  if (kind === 'request') {
    if (run) run.typed = false;
    try {
      sessionStorage.setItem('request:' + name, String.fromCharCode(...bytes));
    } catch (e) { /* storage full or off: the download is still there */ }
  }
}

function restoreSessionRequests() {
  for (let i = 0; i < sessionStorage.length; ++i) {
    const key = sessionStorage.key(i);
    if (!key.startsWith('request:')) continue;
    const text = sessionStorage.getItem(key);
    offer(key.slice(8), Uint8Array.from(text, c => c.charCodeAt(0)), 'request');
  }
}

function tone(hz, delayMs, lengthMs) {
  if (!audio) return;  // no sound until the user has touched the page
  const start = audio.currentTime + delayMs / 1000;
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = hz;
  gain.gain.value = 0.06;
  oscillator.connect(gain).connect(audio.destination);
  oscillator.start(start);
  oscillator.stop(start + lengthMs / 1000);
}

function wakeAudio() {
  if (!audio && window.AudioContext) audio = new AudioContext();
  if (audio && audio.state === 'suspended') audio.resume();
}

// A turn for the page that no timer's clamping slows.
const yieldChannel = new MessageChannel();
const yieldQueue = [];
yieldChannel.port1.onmessage = () => { const r = yieldQueue.shift(); if (r) r(); };

function makePage(self, program) {
  return {
    // `rgba` is the rectangle (x, y, w, h) of the frame that changed; a new size or aspect
    // comes with the whole frame.
    present(rgba, width, height, aspect, x, y, w, h) {
      if (!self.alive) return;
      if (canvas.width !== width || canvas.height !== height || aspect !== fileAspect) {
        canvas.width = width;
        canvas.height = height;
        fileAspect = aspect;
        fit();
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), w, h), x, y);
      sdTest.frames++;
      if (sdTest.firstFrameMs === null) sdTest.firstFrameMs = performance.now();
      sdTest.lastFrameMs = performance.now();
    },
    tone,
    wait(ms, wakeOnKey, idle) {
      if (!self.alive) return new Promise(() => {});  // a replaced program sleeps for good
      // Since when the program has waited for a key with no deadline near, across the waits
      // that a blink cuts it into.
      if (!idle) sdTest.keyWaitSince = null;
      else if (sdTest.keyWaitSince === null) sdTest.keyWaitSince = performance.now();
      // setTimeout takes at most 2^31-1 ms; more would fire at once.
      ms = Math.min(ms, 0x7fffffff);
      return new Promise(resolve => {
        let timer = null;
        let finished = false;
        const done = () => {
          if (finished) return;  // a key and the timer may both come
          finished = true;
          if (timer !== null) clearTimeout(timer);
          if (self.wake === done) self.wake = null;
          resolve();
        };
        if (wakeOnKey) self.wake = done;
        // The program goes on in a message task rather than in the timer's own, so that the
        // browser does not stretch its next short timer to 4 ms as it does for nested timers.
        const resume = () => {
          yieldQueue.push(done);
          yieldChannel.port2.postMessage(0);
        };
        if (ms <= 0) resume();
        else timer = setTimeout(() => { timer = null; resume(); }, ms);
      });
    },
    exited(code, message) {
      if (!self.alive) return;
      sdTest.ended = true;
      sdTest.exitCode = code;
      say(message || program + ' ended' + (code ? ' (exit code ' + code + ')' : '') +
          '. Choose a program or a pack to start again.');
    },
  };
}

function sendKey(code, typed, mods) {
  if (!run || !run.alive || !run.module) return;
  const m = run.module;
  const size = m.lengthBytesUTF8(code) + 1;
  const text = m._malloc(size);
  m.stringToUTF8(code, text, size);
  run.typed = true;
  const fullScreen = m._sd_web_key(text, typed, mods);
  m._free(text);
  if (fullScreen) toggleFullScreen();
  if (run.wake) run.wake();
}

// What the viewer opens: the demo pack, a ZIP archive, or a folder's files.
const packControls = document.getElementById('pack');
const dropHint = document.getElementById('drop-hint');

// The running program's line under the screen; the hint to click goes once the screen has the
// focus, and comes back when it loses it.
function sayRunning() {
  if (!run || !run.alive || !run.module || sdTest.ended) return;
  say(run.program + ' is running.' +
      (document.activeElement === canvas ? '' : ' Click the screen (or Tab to it) to type.'));
}
canvas.addEventListener('focus', sayRunning);
canvas.addEventListener('blur', sayRunning);

// Ending reqgen with a request typed into it loses the request: the user is asked first.
function mayEnd() {
  if (!run || !run.alive || run.program !== 'reqgen' || sdTest.ended || !run.typed) return true;
  return window.confirm('End reqgen? The request being typed is not written yet and would be lost.');
}

// The viewer's --pictures: off unless chosen (or asked for by the address, ?pictures=1).
const picturesChoice = document.getElementById('pictures');
picturesChoice.checked = params.get('pictures') === '1';

async function start(program, pack) {
  if (run) run.alive = false;
  packControls.hidden = program !== 'artshow';
  dropHint.hidden = program !== 'artshow';
  sdTest.ended = false;
  sdTest.exitCode = null;
  sdTest.keyWaitSince = null;
  sdTest.starts++;
  const self = { alive: true, wake: null, module: null, program, pack, typed: false };
  run = self;
  say('Starting ' + program + '…');
  await loadScript(program);
  if (!self.alive) return;
  const args = [];
  const files = [];
  if (program === 'artshow') {
    if (picturesChoice.checked) args.push('--pictures');
    if (!pack || pack.kind === 'demo') {
      args.push('/demo');
    } else if (pack.kind === 'zip') {
      const path = '/packs/' + pack.name.replace(/[\/\\]/g, '_');
      files.push([path, pack.bytes]);
      args.push(path);
    } else {
      for (const [rel, bytes] of pack.files) files.push(['/packs/' + rel, bytes]);
      args.push('/packs/' + pack.root);
    }
  }
  const factory = window['create_' + program];
  self.module = await factory({
    arguments: args,
    sdPage: makePage(self, program),
    print: text => console.log(text),
    printErr: text => console.warn(text),
    preRun: [m => {
      m.ENV.SD_STEADY_PHASE = params.get('steady') === '1' ? '1' : '0';
      m.ENV.PC_LPT1 = '/print/LPT1.TXT';
      m.FS.mkdir('/print');
      for (const [path, bytes] of files) {
        const parts = path.split('/').filter(Boolean);
        let dir = '';
        for (const part of parts.slice(0, -1)) {
          dir += '/' + part;
          try { m.FS.mkdir(dir); } catch (e) { /* there already */ }
        }
        m.FS.writeFile(path, bytes);
      }
      if (program === 'reqgen') {
        m.FS.mkdir('/requests');
        m.FS.chdir('/requests');
      }
      // A request is put in place by a rename, or written over where a rename would lose the
      // old file's links; the printer appends each job and closes.
      const request = to => {
        const full = m.FS.lookupPath(to).path;
        const name = full.slice(10);
        if (self.alive && full.startsWith('/requests/') && !name.includes('/') &&
            !name.startsWith('.'))
          offer(name, m.FS.readFile(full), 'request');
      };
      const { rename, close } = m.FS;
      m.FS.rename = (from, to) => {
        rename(from, to);
        request(to);
      };
      m.FS.close = stream => {
        const path = stream.path;
        const written = (stream.flags & 3) !== 0;  // O_WRONLY or O_RDWR
        close(stream);
        if (!written) return;
        if (path === '/print/LPT1.TXT') {
          if (self.alive) offer('LPT1.TXT', m.FS.readFile(path), 'print');
        } else {
          request(path);
        }
      };
    }],
  });
  if (!self.alive) return;
  canvas.focus();
  sayRunning();
  if (pack && pack.keys) typeWhenWaiting(self, pack.keys);
}

// Keys for a program once it waits for each: how the page opens one file of a pack.
async function typeWhenWaiting(self, keys) {
  for (const [code, typed] of keys) {
    while (self.alive && !(sdTest.keyWaitSince !== null && performance.now() - sdTest.keyWaitSince > 50))
      await new Promise(r => setTimeout(r, 20));
    if (!self.alive) return;
    sendKey(code, typed, 0);
    sdTest.keysTyped = (sdTest.keysTyped || 0) + 1;
    await new Promise(r => setTimeout(r, 60));
  }
}

// Keys while the canvas has the focus are the program's, F1, F5, F10 and Ctrl keys too.
const modifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
                               'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight', 'CapsLock']);
canvas.addEventListener('keydown', e => {
  wakeAudio();
  if (modifierCodes.has(e.code) || e.metaKey) return;
  e.preventDefault();
  const chars = [...e.key];
  const typed = chars.length === 1 ? e.key.codePointAt(0) : 0;
  if (e.repeat && e.altKey && e.code.endsWith('Enter')) return;
  sendKey(e.code, typed, (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                         (e.getModifierState('CapsLock') ? 8 : 0) |
                         (e.getModifierState('NumLock') ? 16 : 0));
});
canvas.addEventListener('mousedown', () => { wakeAudio(); canvas.focus(); });

for (const button of document.querySelectorAll('#fkeys button')) {
  button.addEventListener('click', () => {
    wakeAudio();
    const typed = button.dataset.typed ? button.dataset.typed.codePointAt(0) : 0;
    sendKey(button.dataset.code, typed, button.dataset.ctrl ? 2 : 0);
    canvas.focus();
  });
}

const programChoice = document.getElementById('program');
function chosenProgram() { return programChoice.value; }
let shownProgram = programChoice.value;
programChoice.addEventListener('change', () => {
  if (!mayEnd()) {
    programChoice.value = shownProgram;
    return;
  }
  shownProgram = chosenProgram();
  const url = new URL(location.href);
  if (chosenProgram() === 'artshow') url.searchParams.delete('program');
  else url.searchParams.set('program', chosenProgram());
  history.replaceState(null, '', url);
  start(chosenProgram(), { kind: 'demo' });
});

// The viewer starts again on the pack it shows, with pictures or without.
picturesChoice.addEventListener('change', () => {
  if (run && run.program === 'artshow') start('artshow', run.pack && { ...run.pack, keys: undefined });
});

function viewPack(pack) {
  if (!mayEnd()) return false;
  programChoice.value = shownProgram = 'artshow';
  start('artshow', pack);
  return true;
}

async function openZip(file) {
  viewPack({ kind: 'zip', name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
}

document.getElementById('demo').addEventListener('click', () => viewPack({ kind: 'demo' }));
document.getElementById('zip').addEventListener('change', e => {
  if (e.target.files.length) openZip(e.target.files[0]);
});
document.getElementById('folder').addEventListener('change', async e => {
  const list = [...e.target.files];
  if (!list.length) return;
  const files = [];
  for (const f of list) {
    const rel = (f.webkitRelativePath || f.name).replace(/\\/g, '/');
    if (rel.split('/').some(p => p === '..' || p === '.' || p === '')) continue;
    files.push([rel, new Uint8Array(await f.arrayBuffer())]);
  }
  const root = (list[0].webkitRelativePath || '').split('/')[0] || 'folder';
  viewPack({ kind: 'folder', root, files });
});

stage.addEventListener('dragover', e => { e.preventDefault(); stage.classList.add('dropping'); });
stage.addEventListener('dragleave', () => stage.classList.remove('dropping'));
stage.addEventListener('drop', e => {
  e.preventDefault();
  stage.classList.remove('dropping');
  const file = e.dataTransfer.files[0];
  if (file) openZip(file);
});

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen().then(() => canvas.focus(), () => {});
}
document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);

// ?pack=PATH.zip opens a pack's archive from this site, &file=NAME one piece or text of it: a
// folder of packs on any static server links each pack to its own viewer.
const packLimit = 64 * 1024 * 1024;

class PackError extends Error {}

async function fetchPack(address) {
  let url;
  try {
    url = new URL(address, location.href);
  } catch (e) {
    throw new PackError('it is not an address');
  }
  if (url.origin !== location.origin || !/^https?:$/.test(url.protocol))
    throw new PackError('only a pack on this site can be opened');
  let response;
  try {
    // A redirect to another site fails here as well.
    response = await fetch(url, { mode: 'same-origin', credentials: 'same-origin' });
  } catch (e) {
    throw new PackError('it could not be fetched');
  }
  if (!response.ok)
    throw new PackError(`the server answered ${response.status} ${response.statusText}`.trim());
  const tooLarge = `it is larger than ${packLimit / 1024 / 1024} MB`;
  if (Number(response.headers.get('Content-Length')) > packLimit) throw new PackError(tooLarge);
  const reader = response.body.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    let chunk;
    try {
      chunk = await reader.read();
    } catch (e) {
      throw new PackError('it could not be fetched whole');
    }
    if (chunk.done) break;
    size += chunk.value.length;
    if (size > packLimit) {
      reader.cancel();
      throw new PackError(tooLarge);
    }
    parts.push(chunk.value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  let name = url.pathname.split('/').pop();
  try {
    name = decodeURIComponent(name);
  } catch (e) { /* kept as it was written */ }
  return { name: name || 'pack.zip', bytes };
}

// One member of a ZIP archive by its name (any case, any folder), from its central directory.
async function zipMember(bytes, wanted) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 0xFFFF); --i) {
    if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
  }
  if (end < 0) throw new PackError('it is not a ZIP archive');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const decoder = new TextDecoder('latin1');
  for (let n = 0; n < count && at + 46 <= bytes.length; ++n) {
    if (view.getUint32(at, true) !== 0x02014b50) break;
    const method = view.getUint16(at + 10, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const next = at + 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at = next;
    if (name.split('/').pop().toUpperCase() !== wanted.toUpperCase() || name.includes('\0')) continue;
    if (size > packLimit) throw new PackError(`${wanted} is larger than ${packLimit / 1024 / 1024} MB`);
    if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50)
      throw new PackError(`${wanted} cannot be read from it`);
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const data = bytes.subarray(start, start + packed);
    if (data.length !== packed) throw new PackError(`${wanted} cannot be read from it`);
    if (method === 0) return { name: name.split('/').pop(), bytes: data.slice() };
    if (method !== 8) throw new PackError(`${wanted} is packed in a way the page cannot read`);
    try {
      const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
      const out = new Uint8Array(await new Response(stream).arrayBuffer());
      if (out.length !== size) throw new Error('size');
      return { name: name.split('/').pop(), bytes: out };
    } catch (e) {
      throw new PackError(`${wanted} cannot be read from it`);
    }
  }
  throw new PackError(`it holds no file ${wanted}`);
}

// The menu items the viewer lists a file under, by its name: how many steps right of ANSi.
const categorySteps = { SDA: 0, ANS: 0, SDF: 1, LGO: 1, GIF: 2, RIP: 3, SDL: 4, LIT: 4, NFO: 5 };

async function openLinkedPack(address, file) {
  programChoice.value = shownProgram = 'artshow';
  packControls.hidden = false;
  say('Fetching the pack ' + address + '…');
  try {
    const zip = await fetchPack(address);
    if (!file) {
      start('artshow', { kind: 'zip', name: zip.name, bytes: zip.bytes });
      return;
    }
    const steps = categorySteps[file.split('.').pop().toUpperCase()];
    if (!file.includes('.') || steps === undefined)
      throw new PackError(`${file} is no piece or text the viewer lists`);
    const member = await zipMember(zip.bytes, file);
    // The file alone in a pack of its own, chosen in its list as a user would.
    let root = zip.name.replace(/\.zip$/i, '').replace(/[\/\\\0]/g, '_');
    if (/^\.*$/.test(root)) root = 'pack';
    const keys = [...Array(steps)].map(() => ['ArrowRight', 0]);
    keys.push(['Enter', 0], ['Digit1', '1'.codePointAt(0)]);
    start('artshow', { kind: 'folder', root, files: [[root + '/' + member.name, member.bytes]], keys });
  } catch (e) {
    if (!(e instanceof PackError)) throw e;
    sdTest.ended = true;
    sdTest.packError = e.message;
    say(`Cannot open the pack ${address}${file ? ' (' + file + ')' : ''}: ${e.message}. ` +
        'Choose a program or a pack to start.');
  }
}

restoreSessionRequests();
fit();
if (params.get('program') === 'reqgen') programChoice.value = 'reqgen';
else programChoice.value = 'artshow';
shownProgram = chosenProgram();
if (params.get('pack') && chosenProgram() === 'artshow')
  openLinkedPack(params.get('pack'), params.get('file'));
else
  start(chosenProgram(), { kind: 'demo' });

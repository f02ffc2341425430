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

// As the window shows it: the picture at the largest whole-number scale that fits, its pixels
// square, or stretched to the 4:3 screen a VGA monitor showed 720x400 on. The user's choice
// outweighs the file's wish; square when neither says.
const aspectChoice = document.getElementById('aspect');
let fileAspect = 0;  // 0 none, 1 4:3, 2 square
function fourThree() {
  if (aspectChoice.value !== 'file') return aspectChoice.value === '4:3';
  return fileAspect === 1;
}
function fit() {
  const full = document.fullscreenElement === stage;
  const roomWidth = full ? window.innerWidth : Math.max(canvas.width, stage.parentElement.clientWidth);
  const roomHeight = full ? window.innerHeight : Math.max(canvas.height, window.innerHeight * 0.8);
  const height = k => fourThree() ? canvas.width * k * 3 / 4 : canvas.height * k;
  let k = 1;
  while (canvas.width * (k + 1) <= roomWidth && height(k + 1) <= roomHeight) k++;
  canvas.style.width = (canvas.width * k) + 'px';
  canvas.style.height = height(k) + 'px';
}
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
  const fullScreen = m._sd_web_key(text, typed, mods);
  m._free(text);
  if (fullScreen) toggleFullScreen();
  if (run.wake) run.wake();
}

// What the viewer opens: the demo pack, a ZIP archive, or a folder's files.
async function start(program, pack) {
  if (run) run.alive = false;
  sdTest.ended = false;
  sdTest.exitCode = null;
  sdTest.keyWaitSince = null;
  sdTest.starts++;
  const self = { alive: true, wake: null, module: null };
  run = self;
  say('Starting ' + program + '…');
  await loadScript(program);
  if (!self.alive) return;
  const args = [];
  const files = [];
  if (program === 'artshow') {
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
  say(program + ' is running. Click the screen (or Tab to it) to type.');
  canvas.focus();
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
programChoice.addEventListener('change', () => {
  const url = new URL(location.href);
  if (chosenProgram() === 'artshow') url.searchParams.delete('program');
  else url.searchParams.set('program', chosenProgram());
  history.replaceState(null, '', url);
  start(chosenProgram(), { kind: 'demo' });
});

function viewPack(pack) {
  programChoice.value = 'artshow';
  start('artshow', pack);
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

restoreSessionRequests();
fit();
if (params.get('program') === 'reqgen') programChoice.value = 'reqgen';
else programChoice.value = 'artshow';
start(chosenProgram(), { kind: 'demo' });

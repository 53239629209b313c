// Pages of the web build in headless Chromium: a static server on 127.0.0.1 for a build folder,
// and Chromium driven over the DevTools protocol through a pipe (no port, no extra package):
// keys held and released, screenshots, expressions evaluated in the page.
//
// As a program:
//   node browser.mjs serve DIR PAGE          serves DIR and prints the page's address until stopped
//   node browser.mjs show DIR PAGE OUT_DIR   runs the viewer's page headless: saves
//       OUT_DIR/web-first-frame.png, holds the right and down arrows, saves
//       OUT_DIR/web-scrolled.png, presses q and ends with the program's exit code
// The test scripts import it (openPage).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

export const VIEWPORT = { width: 1024, height: 768 };

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.bmp': 'image/bmp',
};

// Serves the files under root on 127.0.0.1 at a free port; resolves to the server.
export function serve(root) {
  const base = resolve(root);
  const server = createServer((request, response) => {
    let path = null;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      path = null; // a malformed address names no file
    }
    const file = path === null ? base : normalize(join(base, path === '/' ? '/index.html' : path));
    let body = null;
    if (file.startsWith(base + sep)) {
      try {
        if (statSync(file).isFile()) {
          body = readFileSync(file);
        }
      } catch {
        body = null;
      }
    }
    if (body === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
      return;
    }
    response.writeHead(200, {
      'Content-Type': CONTENT_TYPES[extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    });
    response.end(body);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => done(server));
  });
}

export function serverUrl(server, page = '') {
  return `http://127.0.0.1:${server.address().port}/${page}`;
}

// Chromium without a display, as root, without reaching out to any network: WebGL through
// SwiftShader, the window the size of the viewer's screen.
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-quic',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-extensions',
  '--disable-features=Translate,MediaRouter,OptimizationHints',
  '--disable-renderer-backgrounding',
  '--disable-background-timer-throttling',
  '--disable-backgrounding-occluded-windows',
  '--mute-audio',
  `--window-size=${VIEWPORT.width},${VIEWPORT.height}`,
  '--remote-debugging-pipe',
];

// One browser and the DevTools protocol over its pipe (fd 3 to it, fd 4 from it; messages end
// with a zero byte).
class Browser {
  constructor(executable) {
    this.profile = mkdtempSync(join(tmpdir(), 'tileview-chromium-'));
    this.process = spawn(executable, [...CHROMIUM_FLAGS, `--user-data-dir=${this.profile}`, 'about:blank'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
    });
    this.log = '';
    this.process.stdio[2].on('data', (chunk) => {
      this.log = (this.log + chunk).slice(-20000);
    });
    this.input = this.process.stdio[3];
    this.pending = new Map();
    this.listeners = [];
    this.nextId = 1;
    this.buffer = Buffer.alloc(0);
    this.exited = new Promise((done) => this.process.once('exit', done));
    this.exited.then(() => {
      for (const { fail } of this.pending.values()) {
        fail(new Error('the browser ended'));
      }
      this.pending.clear();
    });
    this.input.on('error', () => {});
    this.process.stdio[4].on('data', (chunk) => this.receive(chunk));
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    let end;
    while ((end = this.buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id !== undefined && this.pending.has(message.id)) {
        const { done, fail } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) {
          fail(new Error(`${message.error.message} (${message.error.code})`));
        } else {
          done(message.result);
        }
      } else if (message.method) {
        for (const listener of this.listeners) {
          listener(message);
        }
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) {
      message.sessionId = sessionId;
    }
    return new Promise((done, fail) => {
      this.pending.set(id, { done, fail });
      this.input.write(JSON.stringify(message) + '\0');
    });
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), sleep(3000)]);
    } catch {
      // the browser has gone already
    }
    const ended = await Promise.race([this.exited.then(() => true), sleep(5000).then(() => false)]);
    if (!ended) {
      this.process.kill('SIGKILL');
      await this.exited;
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// The keys the scripts press, as the browser describes them.
const KEYS = {
  ArrowLeft: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
  ArrowUp: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
  ArrowRight: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
  ArrowDown: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
  Enter: { key: 'Enter', code: 'Enter', keyCode: 13, text: '\r' },
  Escape: { key: 'Escape', code: 'Escape', keyCode: 27 },
  Shift: { key: 'Shift', code: 'ShiftLeft', keyCode: 16 },
};
function keyOf(name) {
  if (KEYS[name]) {
    return KEYS[name];
  }
  if (/^[a-z]$/.test(name)) {
    return { key: name, code: `Key${name.toUpperCase()}`, keyCode: name.toUpperCase().charCodeAt(0), text: name };
  }
  if (/^[A-Z]$/.test(name)) {
    return { key: name, code: `Key${name}`, keyCode: name.charCodeAt(0), text: name, modifiers: 8 };
  }
  if (/^[0-9]$/.test(name)) {
    return { key: name, code: `Digit${name}`, keyCode: name.charCodeAt(0), text: name };
  }
  throw new Error(`no such key: ${name}`);
}

// Opens url in a new headless Chromium: resolves to the page's controls. Messages of the page's
// console go to onConsole (text, type); initScript, when given, runs in the page before its own.
export async function openPage(url, { onConsole = () => {}, initScript = null } = {}) {
  const browser = new Browser(process.env.CHROMIUM || '/usr/bin/chromium');
  let sessionId;
  try {
    const { targetInfos } = await withTimeout(browser.send('Target.getTargets'), 30000, 'the browser did not start');
    const first = targetInfos.find((target) => target.type === 'page');
    const targetId = first ? first.targetId : (await browser.send('Target.createTarget', { url: 'about:blank' })).targetId;
    ({ sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true }));
  } catch (error) {
    const log = browser.log;
    await browser.close();
    throw new Error(`${error.message}\n${log}`);
  }
  const call = (method, params) => browser.send(method, params, sessionId);
  browser.listeners.push((message) => {
    if (message.sessionId !== sessionId) {
      return;
    }
    if (message.method === 'Runtime.consoleAPICalled') {
      const text = message.params.args.map((arg) => (arg.value !== undefined ? arg.value : arg.description)).join(' ');
      onConsole(text, message.params.type);
    } else if (message.method === 'Runtime.exceptionThrown') {
      const details = message.params.exceptionDetails;
      onConsole(details.exception ? details.exception.description : details.text, 'exception');
    }
  });
  await call('Runtime.enable');
  await call('Page.enable');
  await call('Emulation.setDeviceMetricsOverride', { ...VIEWPORT, deviceScaleFactor: 1, mobile: false });
  // The page keeps the keyboard focus, as the window in front does on a desktop.
  await call('Emulation.setFocusEmulationEnabled', { enabled: true });
  const loaded = new Promise((done) =>
    browser.listeners.push((message) => {
      if (message.sessionId === sessionId && message.method === 'Page.loadEventFired') {
        done();
      }
    }),
  );
  if (initScript) {
    await call('Page.addScriptToEvaluateOnNewDocument', { source: initScript });
  }
  await call('Page.navigate', { url });
  await withTimeout(loaded, 60000, `${url} did not load`);

  const page = {
    browser,
    async evaluate(expression) {
      const { result, exceptionDetails } = await call('Runtime.evaluate', { expression, returnByValue: true });
      if (exceptionDetails) {
        throw new Error(`${expression}: ${exceptionDetails.text}`);
      }
      return result.value;
    },
    // Polls expression until it is truthy; resolves to its value, or to undefined after timeoutMs.
    async waitFor(expression, timeoutMs, intervalMs = 100) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await page.evaluate(expression);
        if (value) {
          return value;
        }
        if (Date.now() >= end) {
          return undefined;
        }
        await sleep(intervalMs);
      }
    },
    async keyDown(name) {
      const k = keyOf(name);
      await call('Input.dispatchKeyEvent', {
        type: k.text ? 'keyDown' : 'rawKeyDown',
        key: k.key,
        code: k.code,
        windowsVirtualKeyCode: k.keyCode,
        nativeVirtualKeyCode: k.keyCode,
        text: k.text,
        unmodifiedText: k.text,
        modifiers: k.modifiers || 0,
      });
    },
    async keyUp(name) {
      const k = keyOf(name);
      await call('Input.dispatchKeyEvent', {
        type: 'keyUp',
        key: k.key,
        code: k.code,
        windowsVirtualKeyCode: k.keyCode,
        nativeVirtualKeyCode: k.keyCode,
        modifiers: k.modifiers || 0,
      });
    },
    async press(name) {
      await page.keyDown(name);
      await sleep(50);
      await page.keyUp(name);
    },
    // The page's picture as it is shown, the viewport's size, into a PNG file.
    async screenshot(path) {
      const { data } = await call('Page.captureScreenshot', {
        format: 'png',
        clip: { x: 0, y: 0, ...VIEWPORT, scale: 1 },
        captureBeyondViewport: false,
      });
      writeFileSync(path, Buffer.from(data, 'base64'));
    },
    // Waits for the program's end: its exit code, or undefined after timeoutMs. Throws when the
    // program was aborted.
    async exitCode(timeoutMs) {
      const state = await page.waitFor(
        '(window.programExitCode !== undefined || window.programError !== undefined) && ' +
          '({ code: window.programExitCode, error: window.programError })',
        timeoutMs,
      );
      if (state && state.error !== undefined && state.code === undefined) {
        throw new Error(`the program stopped: ${state.error}`);
      }
      return state ? state.code : undefined;
    },
    close: () => browser.close(),
  };
  return page;
}

function withTimeout(promise, ms, text) {
  return Promise.race([promise, sleep(ms).then(() => Promise.reject(new Error(text)))]);
}

// Waits until the middle of the page shows something other than black: the program's first
// frame. Resolves to true, or false after timeoutMs.
export async function waitDrawn(page, timeoutMs) {
  const end = Date.now() + timeoutMs;
  const shot = join(tmpdir(), `tileview-probe-${process.pid}.png`);
  try {
    while (Date.now() < end) {
      await page.screenshot(shot);
      if (meanLevel(readFileSync(shot)) > 0.05) {
        return true;
      }
      await sleep(200);
    }
    return false;
  } finally {
    rmSync(shot, { force: true });
  }
}

// The mean brightness (0..1) of a PNG that Chromium wrote, read through ImageMagick's convert:
// the 128 x 128 block in the middle of the viewport.
export function meanLevel(png) {
  const out = execFileSync('convert', ['png:-', '-crop', '128x128+448+320', '+repage', '-format', '%[fx:mean]', 'info:'], {
    input: png,
  });
  return Number.parseFloat(out.toString());
}

async function main(argv) {
  const [command, dir, pageName, outDir] = argv;
  if (command === 'serve' && dir && pageName) {
    const server = await serve(dir);
    console.log(`Open ${serverUrl(server, pageName)} in a browser (served from ${resolve(dir)}; Ctrl+C ends it).`);
    await new Promise(() => {});
  }
  if (command === 'show' && dir && pageName && outDir) {
    const server = await serve(dir);
    const page = await openPage(serverUrl(server, pageName), {
      onConsole: (text) => console.log(`page: ${text}`),
    });
    try {
      if (!(await waitDrawn(page, 60000))) {
        console.error('The viewer did not show a frame.');
        return 1;
      }
      await sleep(500);
      await page.screenshot(join(outDir, 'web-first-frame.png'));
      await page.keyDown('ArrowRight');
      await page.keyDown('ArrowDown');
      await sleep(1500);
      await page.keyUp('ArrowRight');
      await page.keyUp('ArrowDown');
      await sleep(500);
      await page.screenshot(join(outDir, 'web-scrolled.png'));
      await page.press('q');
      const code = await page.exitCode(30000);
      if (code === undefined) {
        console.error('The viewer did not end after q.');
        return 1;
      }
      console.log(`${pageName} ended with exit code ${code}.`);
      return code;
    } finally {
      await page.close();
      server.close();
    }
  }
  console.error('usage: node browser.mjs serve DIR PAGE | show DIR PAGE OUT_DIR');
  return 2;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  main(process.argv.slice(2)).then(
    (code) => process.exit(code),
    (error) => {
      console.error(error.message);
      process.exit(1);
    },
  );
}

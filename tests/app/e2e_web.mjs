// End-to-end test of the viewer's page: the same checks as e2e.sh makes of the other builds'
// viewers, on the web build in headless Chromium. Keys go to the page over the DevTools protocol;
// screenshots of the page are judged by the native e2e_check (frame, shift).
//
// Usage: node e2e_web.mjs PAGE_DIR OUT_DIR E2E_CHECK TEXTURE_DIR
//   PAGE_DIR     the folder of tileview.html and tileview_no_textures.html (the same viewer
//                without its texture files)
//   OUT_DIR      where the screenshots stay for inspection
//   E2E_CHECK    the native build's e2e_check
//   TEXTURE_DIR  the folder of texture1.bmp and texture2.bmp that the checker compares with
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { openPage, serve, serverUrl, sleep, waitDrawn } from '../../cmake/browser.mjs';

const [pageDir, outArgument, checker, textureDir] = process.argv.slice(2);
if (!pageDir || !outArgument || !checker || !textureDir) {
  console.error('usage: node e2e_web.mjs PAGE_DIR OUT_DIR E2E_CHECK TEXTURE_DIR');
  process.exit(2);
}
const out = resolve(outArgument, 'e2e-web');
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

let failures = 0;
const fail = (text) => {
  console.log(`FAIL: ${text}`);
  failures++;
};
const pass = (text) => console.log(`ok: ${text}`);

// The checker, run in the folder of the textures; its output goes to ours.
function check(...args) {
  const run = spawnSync(checker, args, { cwd: textureDir, encoding: 'utf8' });
  process.stdout.write(run.stdout || '');
  process.stdout.write(run.stderr || '');
  return { status: run.status, stdout: run.stdout || '' };
}

let page;
// A screenshot of the page as NAME.png and as NAME.ppm for the checker.
async function shot(name) {
  const png = join(out, `${name}.png`);
  await page.screenshot(png);
  execFileSync('convert', [png, '-depth', '8', join(out, `${name}.ppm`)]);
}

async function hold(key, seconds) {
  await page.keyDown(key);
  await sleep(seconds * 1000);
  await page.keyUp(key);
  await sleep(400); // the last frames of the scroll
}

// The shift of shot b against shot a must be along axis (x or y): zero, or a positive multiple
// of 4. Returns [dx, dy] when it matches at some offset.
function expectShift(a, b, axis) {
  const { status, stdout } = check('shift', join(out, `${a}.ppm`), join(out, `${b}.ppm`));
  const [dx, dy] = stdout.trim().split(/\s+/).map(Number);
  console.log(`${b} shows the scene of ${a} moved by (${dx}, ${dy})`);
  if (status !== 0) {
    fail(`${b} does not match ${a} at any offset`);
    return undefined;
  }
  const ok =
    axis === 'none'
      ? dx === 0 && dy === 0
      : axis === 'x'
        ? dy === 0 && dx > 0 && dx % 4 === 0
        : dx === 0 && dy > 0 && dy % 4 === 0;
  if (!ok) {
    fail(`${b}: scroll (${dx}, ${dy}) is not what the keys asked for (${axis})`);
    return undefined;
  }
  pass(`${b}: scroll by (${dx}, ${dy})`);
  return [dx, dy];
}

function frameIs(name, x, y, text) {
  if (check('frame', join(out, `${name}.ppm`), String(x), String(y)).status === 0) {
    pass(text);
  } else {
    fail(text);
  }
}

// Presses q: the program must end with exit code 0 within 30 s.
async function quitsWithZero(text) {
  await page.press('q');
  const code = await page.exitCode(30000).catch((error) => error.message);
  if (code === 0) {
    pass(text);
  } else {
    fail(`${text}: exit code '${code === undefined ? 'still running' : code}'`);
  }
}

const pageErrors = [];
// Opens the page; resolves to true once it shows its first frame (drawn: something in the middle
// of the screen; otherwise: the canvas has the mode's size, and a moment has passed).
async function start(server, name, drawn) {
  page = await openPage(serverUrl(server, name), {
    onConsole: (text, type) => {
      if (type === 'exception' || /abort|exception|RuntimeError/i.test(text)) {
        pageErrors.push(text);
      }
    },
  });
  if (drawn) {
    return waitDrawn(page, 60000);
  }
  const sized = await page.waitFor("document.getElementById('canvas').width === 1024", 60000);
  await sleep(1000);
  return Boolean(sized) && (await page.exitCode(0)) === undefined;
}

const server = await serve(pageDir);
try {
  // --- With the textures ---------------------------------------------------------------------
  if (!(await start(server, 'tileview.html', true))) {
    fail('no drawn frame in the page');
  } else {
    await sleep(300); // a few more frames
    await shot('first');
    frameIs('first', 0, 0, 'first frame shows the map at scroll (0, 0)');

    await hold('ArrowLeft', 0.6);
    await shot('left');
    expectShift('first', 'left', 'none');
    await hold('ArrowUp', 0.6);
    await shot('up');
    expectShift('first', 'up', 'none');

    await hold('ArrowRight', 1.0);
    await shot('right');
    const right = expectShift('first', 'right', 'x');
    if (right) {
      frameIs('right', right[0], 0, `right: the map at (${right[0]}, 0)`);
    }
    await hold('ArrowDown', 0.8);
    await shot('down');
    const down = expectShift('right', 'down', 'y');
    if (down && right) {
      frameIs('down', right[0], down[1], `down: the map at (${right[0]}, ${down[1]})`);
    }

    await page.press('Q');
    if ((await page.exitCode(1000)) === undefined) {
      pass('Q (with Shift) does not end the viewer');
    } else {
      fail('Q ended the viewer');
    }

    // Holding right and down takes the view to the map's bottom-right corner, where it stops:
    // two shots a moment apart are then the same.
    await page.keyDown('ArrowRight');
    await page.keyDown('ArrowDown');
    let atLimit = false;
    let previous = null;
    for (let step = 1; step <= 60 && !atLimit; step++) {
      await sleep(1500);
      await shot(`limit-${step}`);
      const current = readFileSync(join(out, `limit-${step}.ppm`));
      atLimit = previous !== null && current.equals(previous);
      previous = current;
    }
    await page.keyUp('ArrowRight');
    await page.keyUp('ArrowDown');
    await sleep(400);
    await shot('limit');
    if (atLimit) {
      frameIs('limit', 1852, 2112, 'held right and down: the view stops with the map at (1852, 2112)');
    } else {
      fail('the view did not stop at the map\'s bottom-right corner');
    }

    await quitsWithZero('q ends the viewer with exit code 0');
  }
  await page.close();

  // --- Without the textures ------------------------------------------------------------------
  // Textures without an image sample as black in WebGL: the frame is black here.
  if (await start(server, 'tileview_no_textures.html', false)) {
    await shot('no-textures');
    pass('runs without the texture files');
  } else {
    fail('no drawn frame without the texture files');
  }
  await quitsWithZero('q ends the viewer without textures with exit code 0');
  await page.close();

  if (pageErrors.length > 0) {
    fail(`the page reported errors: ${pageErrors.join(' | ')}`);
  }
} catch (error) {
  fail(error.message);
  if (page) {
    await page.close();
  }
} finally {
  server.close();
}
console.log(`screenshots in ${out}`);
if (failures !== 0) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}

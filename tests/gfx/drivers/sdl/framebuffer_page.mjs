// The framebuffer-mode program's page (framebuffer_page.cpp) in headless Chromium: at each of its
// steps the canvas must come to hold exactly the picture the program hands the page (its visible
// page through its palette), while the program waits in that step's way; the step's key must
// reach the program, and its exit code 3 the page.
//
// Usage: node framebuffer_page.mjs PAGE_DIR    (the folder of framebuffer_page.html)
import { openPage, serve, serverUrl, sleep } from '../../../../cmake/browser.mjs';

const [pageDir] = process.argv.slice(2);
if (!pageDir) {
  console.error('usage: node framebuffer_page.mjs PAGE_DIR');
  process.exit(2);
}

// What each step shows, how the program waits there, and the key that ends the wait. Shift is
// held until the next step appears: the program reads it as a key state (it posts no key code).
const STEPS = [
  { step: 1, what: 'text, a box and a bitmap in mode 13', wait: 'key wait', key: 'a' },
  { step: 2, what: 'a palette change alone', wait: 'key polls without a sleep', key: 'b' },
  { step: 3, what: 'page 0 while page 1 is drawn', wait: 'retrace waits, Shift read as held', hold: 'Shift' },
  { step: 4, what: 'page 1 after the flip', wait: 'retrace waits and key polls', key: 'c' },
  { step: 5, what: 'a bitmap file in a 32-bit mode of another size', wait: 'key wait', key: 'd' },
];
const EXIT_CODE = 3;

// Compares the canvas with window.expectedFrame in the page: the canvas size, and the number of
// pixels whose RGBA differs (with the first of them).
const COMPARE = `(() => {
  const f = window.expectedFrame;
  const canvas = document.getElementById('canvas');
  if (canvas.width !== f.width || canvas.height !== f.height) {
    return { size: [canvas.width, canvas.height], wrong: -1 };
  }
  const data = canvas.getContext('2d').getImageData(0, 0, f.width, f.height).data;
  let wrong = 0;
  let first = null;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] !== f.rgba[i] || data[i + 1] !== f.rgba[i + 1] || data[i + 2] !== f.rgba[i + 2] || data[i + 3] !== f.rgba[i + 3]) {
      if (first === null) {
        const p = i / 4;
        first = { x: p % f.width, y: Math.floor(p / f.width), shown: Array.from(data.slice(i, i + 4)),
          expected: Array.from(f.rgba.slice(i, i + 4)) };
      }
      wrong++;
    }
  }
  return { size: [canvas.width, canvas.height], wrong, first };
})()`;

let failures = 0;
const fail = (text) => {
  console.log(`FAIL: ${text}`);
  failures++;
};
const pass = (text) => console.log(`ok: ${text}`);

const pageErrors = [];
const server = await serve(pageDir);
const page = await openPage(serverUrl(server, 'framebuffer_page.html'), {
  onConsole: (text, type) => {
    console.log(`page: ${text}`);
    if (type === 'exception' || type === 'error' || /abort|RuntimeError/i.test(text)) {
      pageErrors.push(text);
    }
  },
});
// A program that never yields freezes the page, and the page then answers no question: the test
// ends on its own.
const watchdog = setTimeout(() => {
  console.log('FAIL: the page stopped answering (the program no longer yields to the browser)');
  page.close().finally(() => process.exit(1));
}, 120000);
try {
  for (const { step, what, wait, key, hold } of STEPS) {
    if (!(await page.waitFor(`window.expectedFrame && window.expectedFrame.step === ${step}`, 30000))) {
      fail(`step ${step} (${what}) never came`);
      break;
    }
    // The picture reaches the canvas at the program's next frame.
    let result = null;
    const end = Date.now() + 10000;
    do {
      result = await page.evaluate(COMPARE);
      if (result.wrong === 0) {
        break;
      }
      await sleep(100);
    } while (Date.now() < end);
    if (result.wrong === 0) {
      pass(`step ${step}: the ${result.size.join(' x ')} canvas shows ${what} (${wait})`);
    } else {
      fail(`step ${step}: the canvas (${result.size.join(' x ')}) does not show ${what} (${wait}): ` +
        `${result.wrong} pixels differ, the first ${JSON.stringify(result.first)}`);
    }
    if (hold) {
      await page.keyDown(hold);
      const next = await page.waitFor(`window.expectedFrame.step === ${step + 1}`, 10000);
      await page.keyUp(hold);
      if (!next) {
        fail(`step ${step}: ${hold} held was not seen (${wait})`);
        break;
      }
    } else {
      await page.press(key);
    }
  }
  const code = await page.exitCode(30000).catch((error) => error.message);
  if (code === EXIT_CODE) {
    pass(`the program's exit code ${EXIT_CODE} reached the page`);
  } else {
    fail(`exit code '${code === undefined ? 'still running' : code}', not ${EXIT_CODE}`);
  }
} finally {
  clearTimeout(watchdog);
  await page.close();
  server.close();
}
if (pageErrors.length > 0) {
  fail(`the page reported errors: ${pageErrors.join(' | ')}`);
}
console.log(failures === 0 ? 'All checks passed.' : `${failures} check(s) failed.`);
process.exit(failures === 0 ? 0 : 1);

// Frame rates and key latency of the web build's pages in headless Chromium (not a test; the
// figures of docs/benchmarks.md): the viewer's page (frames per second with the view still and
// while scrolling) and the framebuffer-mode page web_frames.html (bench/web_frames.cpp: frames
// drawn and presented per second, paced by the retrace wait and busy, and the time from a key's
// event in the page to the program's reading of it). Several runs each; prints each run and the
// range.
//
// Usage: node bench/web_frames.mjs WEB_BUILD_DIR [RUNS]    (e.g. build/web 3)
// The page's picture updates are counted by wrapping the canvas's drawing calls before the page
// runs: putImageData of a 2D canvas (the framebuffer driver), clear of a WebGL one (the viewer
// clears once per frame).
import { join } from 'node:path';

import { openPage, serve, serverUrl, sleep } from '../cmake/browser.mjs';

const [buildDir, runsArgument] = process.argv.slice(2);
if (!buildDir) {
  console.error('usage: node bench/web_frames.mjs WEB_BUILD_DIR [RUNS]');
  process.exit(2);
}
const RUNS = Number(runsArgument || 3);
const KEY_COUNT = 20;

const COUNTER = `
  window.presentedFrames = 0;
  window.keysSent = [];
  for (const type of ['CanvasRenderingContext2D', 'WebGLRenderingContext', 'WebGL2RenderingContext']) {
    const proto = window[type] && window[type].prototype;
    const name = type === 'CanvasRenderingContext2D' ? 'putImageData' : 'clear';
    if (proto && proto[name]) {
      const original = proto[name];
      proto[name] = function (...args) {
        window.presentedFrames++;
        return original.apply(this, args);
      };
    }
  }
  window.addEventListener('keydown', () => window.keysSent.push(performance.now()), true);
`;

const range = (values, digits = 1) =>
  values.length === 0
    ? 'n/a'
    : `${Math.min(...values).toFixed(digits)} to ${Math.max(...values).toFixed(digits)}`;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// The viewer: frames per second over 5 s still, then over 5 s with Right held.
async function viewerRun(server) {
  const page = await openPage(serverUrl(server, 'tileview.html'), { initScript: COUNTER });
  try {
    await page.waitFor('window.presentedFrames > 10', 60000);
    await sleep(1000);
    const measure = async () => {
      const a = await page.evaluate('[window.presentedFrames, performance.now()]');
      await sleep(5000);
      const b = await page.evaluate('[window.presentedFrames, performance.now()]');
      return ((b[0] - a[0]) * 1000) / (b[1] - a[1]);
    };
    const still = await measure();
    await page.keyDown('ArrowRight');
    const scrolling = await measure();
    await page.keyUp('ArrowRight');
    await page.press('q');
    await page.exitCode(30000);
    return { still, scrolling };
  } finally {
    await page.close();
  }
}

// The framebuffer page: its phases' lines, and the keys typed during the key phases.
async function framebufferRun(server) {
  const lines = [];
  const page = await openPage(serverUrl(server, 'web_frames.html'), {
    initScript: COUNTER,
    onConsole: (text) => lines.push(text),
  });
  const waitLine = async (pattern, timeoutMs) => {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      const found = lines.find((line) => pattern.test(line));
      if (found) {
        return found;
      }
      await sleep(20);
    }
    throw new Error(`no line ${pattern} in ${timeoutMs} ms`);
  };
  try {
    const result = {};
    for (const phase of ['paced', 'busy']) {
      const line = await waitLine(new RegExp(`^phase ${phase} end`), 60000);
      const [, drawn, presented, seconds] = line.match(/(\d+) frames drawn, (\d+) presented in ([\d.]+) s/);
      result[phase] = { drawn: drawn / seconds, presented: presented / seconds };
    }
    for (const phase of ['keys_paced', 'keys_busy']) {
      await waitLine(new RegExp(`^phase ${phase} start`), 60000);
      const before = await page.evaluate('window.keysSent.length');
      for (let i = 0; i < KEY_COUNT; i++) {
        await page.press('k');
        await sleep(100 + Math.random() * 150);
      }
      await waitLine(new RegExp(`^phase ${phase} end`), 30000);
      const latencies = await page.evaluate(
        `window.keysSeen.slice(${before}, ${before + KEY_COUNT}).map((t, i) => t - window.keysSent[${before} + i])`,
      );
      result[phase] = { median: median(latencies), max: Math.max(...latencies) };
    }
    result.exitCode = await page.exitCode(30000);
    return result;
  } finally {
    await page.close();
  }
}

const viewerServer = await serve(join(buildDir, 'app'));
const viewer = [];
for (let run = 1; run <= RUNS; run++) {
  const r = await viewerRun(viewerServer);
  console.log(`viewer run ${run}: ${r.still.toFixed(1)} frames/s still, ${r.scrolling.toFixed(1)} scrolling`);
  viewer.push(r);
}
viewerServer.close();

const framebufferServer = await serve(join(buildDir, 'bench'));
const framebuffer = [];
for (let run = 1; run <= RUNS; run++) {
  const r = await framebufferRun(framebufferServer);
  console.log(
    `framebuffer run ${run}: paced ${r.paced.drawn.toFixed(1)} drawn / ${r.paced.presented.toFixed(1)} presented ` +
      `per s; busy ${r.busy.drawn.toFixed(1)} / ${r.busy.presented.toFixed(1)}; key latency paced ` +
      `${r.keys_paced.median.toFixed(1)} ms median (${r.keys_paced.max.toFixed(1)} max), busy ` +
      `${r.keys_busy.median.toFixed(1)} (${r.keys_busy.max.toFixed(1)}); exit code ${r.exitCode}`,
  );
  framebuffer.push(r);
}
framebufferServer.close();

console.log('\nRanges over the runs:');
console.log(`viewer: ${range(viewer.map((r) => r.still))} frames/s still, ${range(viewer.map((r) => r.scrolling))} scrolling`);
console.log(
  `framebuffer, paced: ${range(framebuffer.map((r) => r.paced.drawn))} frames/s drawn, ` +
    `${range(framebuffer.map((r) => r.paced.presented))} presented`,
);
console.log(
  `framebuffer, busy: ${range(framebuffer.map((r) => r.busy.drawn))} frames/s drawn, ` +
    `${range(framebuffer.map((r) => r.busy.presented))} presented`,
);
console.log(
  `key latency, paced: median ${range(framebuffer.map((r) => r.keys_paced.median))} ms, ` +
    `max ${range(framebuffer.map((r) => r.keys_paced.max))} ms`,
);
console.log(
  `key latency, busy: median ${range(framebuffer.map((r) => r.keys_busy.median))} ms, ` +
    `max ${range(framebuffer.map((r) => r.keys_busy.max))} ms`,
);

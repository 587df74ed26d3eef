// The player in headless chromium: processor time of the renderer and GPU processes while a print
// types, the pauses between typed bytes, the time from page load to the first picture (with the
// demo and with a 50 MB script), and the gzipped size of the program. Not a test; see bench/README.md.
// Usage: node bench/web.js [SITE]   (default build-web/site; run scripts/web.sh test once first,
// which installs the driver's packages in tests/web/node_modules)
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { launchBrowser, serveSite, Player, encodeCp932 } = require('../tests/web/web_support');

const site = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build-web', 'site'));
const ticksPerSecond = 100;  // USER_HZ on Linux

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Every present's time, from the start of the page's navigation.
async function watchPresents(page) {
  await page.evaluateOnNewDocument(() => {
    window.kirunePresents = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
      let white = false;
      for (let i = 0; i < image.data.length && !white; i += 4) white = image.data[i] === 255;
      window.kirunePresents.push({ time: performance.now(), white });
      return put.call(this, image, ...rest);
    };
  });
}

// user + system ticks of the browser's processes of a kind ('renderer', 'gpu-process', or '' for
// the browser itself), by reading /proc.
function processTicks(browserPid) {
  const totals = { renderer: 0, 'gpu-process': 0, browser: 0, other: 0 };
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    let cmdline;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
    } catch (error) {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const ppid = Number(fields[1]);
    const ticks = Number(fields[11]) + Number(fields[12]);
    const pid = Number(entry);
    if (pid === browserPid) totals.browser += ticks;
    else if (ppid === browserPid || cmdline.includes(`--user-data-dir`) && cmdline.includes('kirune-chromium-')) {
      const type = (cmdline.match(/--type=([a-z-]+)/) || [])[1];
      if (type === 'renderer' || type === 'gpu-process') totals[type] += ticks;
      else totals.other += ticks;
    }
  }
  return totals;
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kirune-web-bench-'));
  // A print of 600 bytes: 30 s of typing, more than any one measurement needs.
  fs.writeFileSync(path.join(scratch, 'long.txt'), encodeCp932('!' + 'あいうえお abcde '.repeat(40) + '\r\n(x)\r\n'));
  const server = await serveSite(site, scratch);
  const browser = await launchBrowser();
  const browserPid = browser.process().pid;
  const results = {};

  const wasm = fs.readFileSync(path.join(site, 'kirune.wasm'));
  const js = fs.readFileSync(path.join(site, 'kirune.js'));
  const page = fs.readFileSync(path.join(site, 'player.js'));
  const gz = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;
  results.size = { wasm: wasm.length, js: js.length, wasmGzip: gz(wasm), jsGzip: gz(js), pageScriptGzip: gz(page) };

  // Load to first picture: a fresh page each time, nothing cached.
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const player = await Player.open(browser, 'about:blank');
    await player.page.setCacheEnabled(false);
    await watchPresents(player.page);
    await player.page.goto(server.url + '/');
    await player.waitFor(() => player.page.evaluate(() => window.kirunePresents.some((p) => p.white)), 'text');
    const presents = await player.page.evaluate(() => window.kirunePresents);
    loads.push({ window: presents[0].time, text: presents.find((p) => p.white).time });
    await player.close();
  }
  results.loadMs = { firstPresent: median(loads.map((l) => l.window)), firstText: median(loads.map((l) => l.text)), runs: loads };

  // A 50 MB script (gen_script.py --size 50, "$END" first): load to first picture, against the
  // demo's in the same turns, with the script's fetch on its own and the program's memory after.
  childProcess.execFileSync('python3', [path.join(__dirname, 'gen_script.py'), '--size', '50'],
    { stdio: ['ignore', fs.openSync(path.join(scratch, 'large.txt'), 'w'), 'inherit'] });
  const large = { bytes: fs.statSync(path.join(scratch, 'large.txt')).size, runs: [] };
  for (let i = 0; i < 5; ++i) {
    for (const [name, url] of [['demo', '/'], ['large', '/?script=t/large.txt']]) {
      const player = await Player.open(browser, 'about:blank');
      await player.page.setCacheEnabled(false);
      await watchPresents(player.page);
      await player.page.goto(server.url + url);
      await player.waitFor(() => player.page.evaluate(() => window.kirunePresents.length > 0), 'a picture');
      const run = await player.page.evaluate(() => {
        const fetched = performance.getEntriesByType('resource').find((r) => /[.]txt$/.test(r.name));
        const memory = performance.memory;
        return { firstPresent: window.kirunePresents[0].time, fetchMs: fetched ? fetched.responseEnd - fetched.startTime : null,
                 fetchEnd: fetched ? fetched.responseEnd : null, jsHeapMB: memory ? Math.round(memory.usedJSHeapSize / 1e5) / 10 : null };
      });
      large.runs.push({ name, ...run });
      await player.close();
    }
  }
  const of = (name, key) => median(large.runs.filter((r) => r.name === name).map((r) => r[key]));
  large.demoFirstPresent = of('demo', 'firstPresent');
  large.largeFirstPresent = of('large', 'firstPresent');
  large.largeFetchEnd = of('large', 'fetchEnd');
  large.largeFetchMs = of('large', 'fetchMs');
  large.largeAfterFetchToPicture = large.largeFirstPresent - large.largeFetchEnd;
  results.largeScriptMs = large;

  for (const viewport of [{ width: 800, height: 640, scale: 1 }, { width: 1400, height: 1100, scale: 2 }]) {
    const player = await Player.open(browser, 'about:blank');
    await player.page.setViewport({ width: viewport.width, height: viewport.height });
    await watchPresents(player.page);
    await player.page.goto(server.url + '/?script=t/long.txt');
    await player.waitFor(() => player.page.evaluate(() => window.kirunePresents.length > 20), 'typing');
    await player.sleep(1000);
    const before = processTicks(browserPid);
    const started = Date.now();
    await player.sleep(10000);
    const after = processTicks(browserPid);
    const seconds = (Date.now() - started) / 1000;
    const share = (kind) => Math.round(((after[kind] - before[kind]) / ticksPerSecond / seconds) * 1000) / 10;
    const presents = await player.page.evaluate(() => window.kirunePresents.map((p) => p.time));
    const gaps = [];
    // A line break presents on its own, right after the byte that filled the row: only the gaps
    // between typed bytes count.
    for (let i = 11; i < presents.length; ++i) if (presents[i] - presents[i - 1] > 10) gaps.push(presents[i] - presents[i - 1]);
    results[`scale${viewport.scale}`] = {
      cpuPercentOfACore: { renderer: share('renderer'), gpu: share('gpu-process'), rendererPlusGpu: share('renderer') + share('gpu-process'), browser: share('browser') },
      pauseMs: { median: Math.round(median(gaps) * 10) / 10, min: Math.round(Math.min(...gaps) * 10) / 10, max: Math.round(Math.max(...gaps) * 10) / 10, count: gaps.length },
    };
    await player.close();
  }

  await browser.close();
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
  console.log(JSON.stringify(results, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

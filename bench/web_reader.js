// The page's log for screen readers: how long after a row's last byte, and after its line break,
// the row joins the log, over the demo's first rows. Not a test; see bench/README.md.
// Usage: node bench/web_reader.js [SITE]   (default build-web/site; run scripts/web.sh test once
// first, which installs the driver's packages in tests/web/node_modules)
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const path = require('node:path');
const { launchBrowser, serveSite, Player } = require('../tests/web/web_support');

const site = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build-web', 'site'));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const server = await serveSite(site, site);
  const browser = await launchBrowser();
  const player = await Player.open(browser, 'about:blank');
  // Every present and every row joining the log, timed from the page's start.
  await player.page.evaluateOnNewDocument(() => {
    window.kirunePresents = [];
    window.kiruneRows = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      window.kirunePresents.push(performance.now());
      return put.apply(this, args);
    };
    document.addEventListener('DOMContentLoaded', () => {
      new MutationObserver((records) => {
        const now = performance.now();
        for (const record of records) for (const node of record.addedNodes) window.kiruneRows.push({ time: now, text: node.textContent });
      }).observe(document.getElementById('story'), { childList: true });
    });
  });
  await player.page.goto(server.url + '/');
  await player.waitForField(true);
  const { presents, rows } = await player.page.evaluate(() => ({ presents: window.kirunePresents, rows: window.kiruneRows }));
  await player.close();
  await browser.close();
  server.close();

  // A row's line break presents once, right before the row is sent; the present before it is
  // the row's last byte.
  const afterByte = [];
  const afterBreak = [];
  for (const row of rows) {
    const before = presents.filter((time) => time <= row.time);
    if (before.length < 2) continue;
    afterBreak.push(row.time - before[before.length - 1]);
    afterByte.push(row.time - before[before.length - 2]);
  }
  const round = (ms) => Math.round(ms * 100) / 100;
  console.log(JSON.stringify({
    rows: rows.length,
    fromLastByteMs: { median: round(median(afterByte)), max: round(Math.max(...afterByte)) },
    fromLineBreakMs: { median: round(median(afterBreak)), max: round(Math.max(...afterBreak)) },
  }, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

// How the page fits the picture to pages of several sizes, phones among them (with touch
// emulation): the scale used, where the picture lies, the room the controls take, and whether a
// tap on the picture gives the field the focus. Not a test; see bench/README.md.
// Usage: node bench/web_sizes.js [SITE]   (default build-web/site; run scripts/web.sh test once
// first, which installs the driver's packages in tests/web/node_modules)
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const path = require('node:path');
const { launchBrowser, serveSite, Player } = require('../tests/web/web_support');

const site = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build-web', 'site'));
const kSizes = [[390, 844, true], [844, 390, true], [360, 640, true], [800, 640, false], [1920, 1080, false]];

async function main() {
  const server = await serveSite(site, site);
  const browser = await launchBrowser();
  console.log('| Page | Touch | Scale | Picture (CSS px) | Controls | Tap focuses the field |');
  console.log('|---|---|---|---|---|---|');
  try {
    for (const [width, height, touch] of kSizes) {
      const player = await Player.open(browser, server.url + '/', async (page) => page.emulate({
        viewport: { width, height, deviceScaleFactor: 1, isMobile: touch, hasTouch: touch },
        userAgent: await browser.userAgent(),
      }));
      await player.waitForField(true);
      const view = await player.page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return { scale: document.body.dataset.scale, box: [box.left, box.top, box.width, box.height], controls: document.getElementById('controls').offsetHeight };
      });
      let tapped = '-';
      if (touch) {
        await player.page.evaluate(() => document.activeElement.blur());
        await player.page.tap('#screen');
        tapped = (await player.page.evaluate(() => document.activeElement.id)) === 'typing' ? 'yes' : 'no';
      }
      const [left, top, w, h] = view.box.map((v) => Math.round(v * 10) / 10);
      console.log(`| ${width} × ${height} | ${touch ? 'yes' : 'no'} | ${view.scale} | ${w} × ${h} at ${left}, ${top} | ${view.controls} px | ${tapped} |`);
      await player.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

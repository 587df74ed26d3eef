// What the browser tests and the browser benchmark share: Debian's chromium started headless and
// clean, a static server on 127.0.0.1, reading the runner's PNG, and a handle on the page.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const puppeteer = require('puppeteer-core');

const kWidth = 640;
const kHeight = 480;

// Debian's chromium, never a downloaded one, with a profile of its own that is thrown away.
async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kirune-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KIRUNE_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--window-size=800,700'],
    defaultViewport: { width: 800, height: 640 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// Serves the site, and `extra` under /t/, on a free port of 127.0.0.1.
function serveSite(site, extra) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = decodeURIComponent(url.pathname);
    let root = site;
    if (file.startsWith('/t/')) {
      root = extra;
      file = file.slice(2);
    }
    if (file.endsWith('/')) file += 'index.html';
    const full = path.join(root, path.normalize(file));
    if (!full.startsWith(root) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(full)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    response.end(fs.readFileSync(full));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}`;
      resolve(server);
    });
  });
}

// A PNG as the runner writes it (1 bit grey, or 8-bit grey, RGB or RGBA; not interlaced): one
// character a pixel, '1' for white and '0' for anything else.
function readPngBits(png) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let depth = 8;
  let channels = 3;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[body[9]];
      const known = (depth === 8 && channels !== undefined) || (depth === 1 && channels === 1);
      if (!known || body[12] !== 0) throw new Error('an unexpected PNG layout');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  // The filters work on whole bytes: a pixel's left neighbour is a byte back when pixels are bits.
  const step = depth === 8 ? channels : 1;
  const stride = Math.ceil((width * channels * depth) / 8);
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= step ? rows[y * stride + x - step] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= step && y > 0 ? rows[(y - 1) * stride + x - step] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = (line[x] + predictor) & 0xFF;
    }
  }
  let bits = '';
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const white = depth === 1 ? (rows[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1 : rows[y * stride + x * channels] === 0xFF;
      bits += white ? '1' : '0';
    }
  }
  return bits;
}

// UTF-8 text as code page 932 bytes, through the system's converter.
function encodeCp932(text) {
  return execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: text });
}

class Player {
  // `setUp`, when given, prepares the page (its viewport, say) before it loads.
  static async open(browser, url, setUp) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    if (setUp) await setUp(page);
    await page.goto(url);
    const player = new Player(page);
    player.errors = errors;
    return player;
  }

  constructor(page) {
    this.page = page;
  }

  async close() {
    const errors = this.errors;
    await this.page.close();
    if (errors.length > 0) throw errors[0];
  }

  sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  async waitFor(condition, what, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    while (!(await condition())) {
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await this.sleep(20);
    }
  }

  title() {
    return this.page.title();
  }

  state() {
    return this.page.evaluate(() => document.body.dataset.state);
  }

  fieldOpen() {
    return this.page.evaluate(() => !document.getElementById('typing').readOnly);
  }

  waitForField(open) {
    return this.waitFor(async () => (await this.fieldOpen()) === open, open ? 'the field to open' : 'the field to close');
  }

  // Lets queued events reach the program and its picture settle.
  settle() {
    return this.sleep(200);
  }

  // The canvas once it has not changed for a while (longer than a print's pause).
  async stillPicture() {
    let last = await this.canvasBits();
    for (;;) {
      await this.sleep(250);
      const now = await this.canvasBits();
      if (now === last) return now;
      last = now;
    }
  }

  // What screen readers get, from Chromium's accessibility tree: the texts of the log's rows in
  // order, the log's live setting, and the text box's name and value.
  async readerView() {
    const client = await this.page.createCDPSession();
    try {
      await client.send('Accessibility.enable');
      const { nodes } = await client.send('Accessibility.getFullAXTree');
      const byId = new Map(nodes.map((node) => [node.nodeId, node]));
      const property = (node, name) => ((node.properties || []).find((p) => p.name === name) || { value: {} }).value.value;
      const log = nodes.find((node) => node.role && node.role.value === 'log');
      const rows = [];
      const roles = [];
      const walk = (node) => {
        if (!node) return;
        if (node.role) roles.push(node.role.value);
        if (node.role && node.role.value === 'StaticText') rows.push(node.name.value);
        for (const child of node.childIds || []) walk(byId.get(child));
      };
      if (log) for (const child of log.childIds || []) walk(byId.get(child));
      const box = nodes.find((node) => node.role && node.role.value === 'textbox');
      return {
        log: Boolean(log),
        live: log ? property(log, 'live') : undefined,
        rows,
        roles: [...new Set(roles)],
        fieldName: box ? box.name.value : undefined,
        fieldValue: box && box.value ? box.value.value : '',
        fieldFocused: box ? property(box, 'focused') === true : false,
      };
    } finally {
      await client.detach();
    }
  }

  // A paste into the field, as the browser delivers it.
  paste(text) {
    return this.page.evaluate((pasted) => {
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      document.getElementById('typing').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
  }

  // The canvas, one character a pixel as readPngBits gives it.
  canvasBits() {
    return this.page.evaluate((width, height) => {
      const pixels = document.getElementById('screen').getContext('2d').getImageData(0, 0, width, height).data;
      const bits = new Array(width * height);
      for (let i = 0; i < width * height; ++i) bits[i] = pixels[i * 4] === 255 ? '1' : '0';
      return bits.join('');
    }, kWidth, kHeight);
  }
}

module.exports = { launchBrowser, serveSite, readPngBits, encodeCp932, Player };

// Drives the player's page in Debian's headless chromium: the demo plays, typing and the input
// method reach the field, the canvas matches the headless runner's picture pixel for pixel, the
// Close control waits for a print, the caption becomes the title, a missing script is reported;
// the reader's keys, resuming from the page's storage, and phone-sized touch screens.
// Environment: KIRUNE_SITE (the built site), KIRUNE_RUN (a native kirune-run).
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launchBrowser, serveSite, readPngBits, Player, encodeCp932 } = require('./web_support');

const site = process.env.KIRUNE_SITE;
const runner = process.env.KIRUNE_RUN;
assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'KIRUNE_SITE names no built site');
assert.ok(runner && fs.existsSync(runner), 'KIRUNE_RUN names no kirune-run');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kirune-web-test-'));
let server;
let browser;

// Test scripts, written in code page 932 beside the site (under /t/).
function writeScript(name, lines) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, encodeCp932(lines.join('\r\n') + '\r\n'));
  return file;
}

// The headless runner's picture for the script and answers, one character a pixel.
function runnerPicture(script, inputs, options = []) {
  const png = path.join(scratch, 'runner.png');
  const args = ['--png', png, ...options];
  for (const input of inputs) args.push('--input', input);
  args.push(script);
  try {
    execFileSync(runner, args, { stdio: ['ignore', 'ignore', 'ignore'] });
  } catch (error) {
    // 3: the run waits for more input than was given, which is where the page is too.
    if (error.status !== 3) throw error;
  }
  return readPngBits(fs.readFileSync(png));
}

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) ++count;
  return count;
}

before(async () => {
  server = await serveSite(site, scratch);
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('the demo plays, its $GAMENAME becomes the title, and a typed name is greeted as the runner shows it', async () => {
  const player = await Player.open(browser, server.url + '/');
  try {
    await player.waitForField(true);
    assert.equal(await player.title(), 'Kirune デモ - Demo');
    await player.page.keyboard.type('Taro');
    await player.page.keyboard.press('Enter');
    await player.waitForField(false);
    await player.waitForField(true);
    const expected = runnerPicture(path.join(site, 'demo.txt'), ['Taro']);
    assert.equal(differingPixels(await player.canvasBits(), expected), 0);
  } finally {
    await player.close();
  }
});

test('editing keys and paste go to the field; the picture equals the runner\'s with the same answer', async () => {
  const script = writeScript('edit.txt', ['(a)', '!<%a%>', '(b)']);
  const player = await Player.open(browser, server.url + '/?script=t/edit.txt');
  try {
    await player.waitForField(true);
    const keyboard = player.page.keyboard;
    await keyboard.type('abXc');
    await keyboard.press('ArrowLeft');
    await keyboard.press('Backspace');
    await keyboard.press('End');
    await player.paste('de\nnot this');
    await keyboard.press('Home');
    await keyboard.press('Delete');
    await keyboard.press('Enter');
    await player.waitForField(false);
    await player.waitForField(true);
    assert.equal(differingPixels(await player.canvasBits(), runnerPicture(script, ['bcde'])), 0);
  } finally {
    await player.close();
  }
});

test('a composition is shown, its confirming Enter does not complete the input, and the composed text is stored', async () => {
  const script = writeScript('ime.txt', ['!名前？', '(name)', '!こんにちは %name%', '(next)']);
  const player = await Player.open(browser, server.url + '/?script=t/ime.txt');
  try {
    await player.waitForField(true);
    const before = await player.canvasBits();
    const cdp = await player.page.createCDPSession();
    await cdp.send('Input.imeSetComposition', { text: 'かんじ', selectionStart: 3, selectionEnd: 3 });
    await player.waitFor(async () => differingPixels(await player.canvasBits(), before) > 0, 'the composition to be drawn');
    // An input method's confirming Enter: its press is taken by the composition (229), the
    // commit inserts the text, then the key is released.
    await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Enter', code: 'Enter' });
    await cdp.send('Input.insertText', { text: '漢字' });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 13, key: 'Enter', code: 'Enter' });
    await player.settle();
    assert.equal(await player.fieldOpen(), true, 'the confirming Enter completed the input');
    await player.page.keyboard.press('Enter');
    await player.waitForField(false);
    await player.waitForField(true);
    assert.equal(differingPixels(await player.canvasBits(), runnerPicture(script, ['漢字'])), 0);
  } finally {
    await player.close();
  }
});

test('Close during a print waits for the print to end, then the page says the scenario has ended', async () => {
  const line = 'abcdefghijklmnopqrstuvwxyz0123456789';  // 36 bytes: 1.8 s of typing
  writeScript('close.txt', ['!' + line, '!' + line]);
  const player = await Player.open(browser, server.url + '/?script=t/close.txt');
  try {
    await player.waitFor(() => player.page.evaluate(() => document.title === 'Kirune Version 0.01'), 'the window');
    await player.sleep(300);
    await player.page.click('#close');
    await player.sleep(300);
    assert.equal(await player.state(), 'running', 'closed during the print');
    await player.waitFor(async () => (await player.state()) === 'ended', 'the end');
    assert.equal(await player.page.$eval('#ended', (note) => note.hidden), false);
    // The first line was typed out whole and the second never started.
    const expected = runnerPicture(writeScript('close-first.txt', ['!' + line]), []);
    assert.equal(differingPixels(await player.canvasBits(), expected), 0);
  } finally {
    await player.close();
  }
});

test('a script that cannot be fetched gets the player\'s own error box for a file it cannot open', async () => {
  const player = await Player.open(browser, server.url + '/?script=t/missing.txt');
  try {
    await player.waitFor(() => player.page.$eval('#error-box', (box) => box.open), 'the error box');
    assert.equal(await player.page.$eval('#error-caption', (e) => e.textContent), 'Kirune');
    assert.equal(await player.page.$eval('#error-message', (e) => e.textContent), 'ファイル missing.txt は開けません.');
    await player.page.click('#error-ok');
    await player.waitFor(() => player.page.$eval('#error-box', (box) => !box.open), 'the box to close');
  } finally {
    await player.close();
  }
});

test('a chosen file, then a dropped one, restarts the player with that script', async () => {
  const script = writeScript('chosen.txt', ['$GAMENAME "選んだ台本"', '!chosen', '(x)']);
  const dropped = writeScript('dropped.txt', ['$GAMENAME "dropped"', '!dropped', '(x)']);
  const player = await Player.open(browser, server.url + '/');
  try {
    await player.waitFor(async () => (await player.title()) === 'Kirune デモ - Demo', 'the demo');
    const picker = await player.page.$('#file');
    await picker.uploadFile(script);
    await player.waitFor(async () => (await player.title()) === '選んだ台本', 'the chosen script');
    await player.waitForField(true);
    assert.equal(differingPixels(await player.canvasBits(), runnerPicture(script, [])), 0);
    await player.page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'dropped.txt'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [...fs.readFileSync(dropped)]);
    await player.waitFor(async () => (await player.title()) === 'dropped', 'the dropped script');
    await player.waitForField(true);
    assert.equal(differingPixels(await player.stillPicture(), runnerPicture(dropped, [])), 0);
  } finally {
    await player.close();
  }
});

test('a packed folder plays its own script and nothing else', async () => {
  const script = writeScript('own.txt', ['$GAMENAME "Own"', '!own', '(x)']);
  execFileSync(path.join(__dirname, '..', '..', 'scripts', 'web.sh'), ['pack', script, path.join(scratch, 'packed')], { stdio: 'ignore' });
  const player = await Player.open(browser, server.url + '/t/packed/?script=../edit.txt');
  try {
    await player.waitForField(true);
    assert.equal(await player.title(), 'Own');
    assert.equal(await player.page.$eval('#open-file', (label) => getComputedStyle(label).display), 'none');
    assert.equal(differingPixels(await player.canvasBits(), runnerPicture(script, [])), 0);
  } finally {
    await player.close();
  }
});

test('a packed zip holds index.html at its root and, unpacked anywhere, plays its script from there', async () => {
  const script = writeScript('zipped.txt', ['$GAMENAME "Zipped"', '!from the zip', '(x)']);
  execFileSync(path.join(__dirname, '..', '..', 'scripts', 'web.sh'), ['pack', script, path.join(scratch, 'for-host'), '--zip'], { stdio: 'ignore' });
  const archive = path.join(scratch, 'for-host.zip');
  const names = execFileSync('unzip', ['-Z1', archive], { encoding: 'utf8' }).split('\n').filter((name) => name !== '');
  assert.ok(names.includes('index.html'), `no index.html at the zip's root: ${names.join(' ')}`);
  assert.ok(names.includes('zipped.txt'), `the script is not in the zip: ${names.join(' ')}`);
  const unpacked = path.join(scratch, 'unpacked', 'deeper');
  fs.mkdirSync(unpacked, { recursive: true });
  execFileSync('unzip', ['-q', archive, '-d', unpacked]);
  const player = await Player.open(browser, server.url + '/t/unpacked/deeper/index.html');
  try {
    await player.waitForField(true);
    assert.equal(await player.title(), 'Zipped');
    assert.equal(differingPixels(await player.canvasBits(), runnerPicture(script, [])), 0);
  } finally {
    await player.close();
  }
});

test('Enter during a print echoes there and the following lines run inside its pauses, as in the runner', async () => {
  // The conditional input leaves the field open while the long line prints; Enter then echoes
  // inside that print, and each later line runs inside one of its pauses. Where everything lands
  // depends on the pause Enter comes in, so the page must match the runner with Enter at one of
  // those moments.
  const script = writeScript('nested.txt', ['?a=b (ans)', '!abcdefghijklmnop', '!one', '!two', '!three', '$GAMENAME "done"']);
  const player = await Player.open(browser, server.url + '/?script=t/nested.txt');
  try {
    await player.waitForField(true);
    await player.sleep(150);
    await player.page.keyboard.type('X');
    await player.page.keyboard.press('Enter');
    await player.waitFor(async () => (await player.title()) === 'done', 'the last line');
    const canvas = await player.stillPicture();
    let matched = false;
    for (let time = 0; time < 1200 && !matched; time += 25) matched = differingPixels(canvas, runnerPicture(script, [], ['--at', `${time}`, 'type:X'])) === 0;
    assert.ok(matched, 'no moment of Enter in the runner gives the page\'s picture');
  } finally {
    await player.close();
  }
});

test('screen readers find the demo\'s rows in the log in order, the field named by its question, the answer not read back', async () => {
  const player = await Player.open(browser, server.url + '/');
  try {
    await player.waitForField(true);
    let view = await player.readerView();
    assert.equal(view.live, 'polite');
    // An accessible name has its runs of blanks made one.
    assert.equal(view.fieldName, 'お名前は？ What is your name?');
    assert.ok(view.fieldFocused, 'the open field has focus');
    await player.page.keyboard.sendCharacter('太郎');
    await player.page.keyboard.press('Enter');
    await player.waitForField(false);
    await player.waitForField(true);
    view = await player.readerView();
    assert.deepEqual(view.rows, [
      'ようこそ、Kirune の世界へ。',
      'Welcome to Kirune, a player for text scenarios.',
      'お名前は？  What is your name?',
      // The prompt's row with the answer is not there: the reader heard it while typing.
      'こんにちは、太郎 さん！  Hello, 太郎!',
      '数を三つ数えましょうか？  Shall I count to three? (yes/no)',
    ]);
    assert.equal(view.fieldName, '数を三つ数えましょうか？ Shall I count to three? (yes/no)');
    assert.equal(view.fieldValue, '');
    assert.ok(view.fieldFocused, 'the field took focus again');
  } finally {
    await player.close();
  }
});

test('markup in a script is text in the log; clears in a row are announced once, in the page\'s language', async () => {
  writeScript('markup.txt', ['!<b>bold</b> &amp; <img src=x onerror="document.title=1">', '$CLS', '$CLS', '!After the clear', '(q)']);
  const player = await Player.open(browser, server.url + '/?script=t/markup.txt');
  try {
    await player.waitForField(true);
    const view = await player.readerView();
    assert.deepEqual(view.rows, ['<b>bold</b> &amp; <img src=x onerror="document.title=1">', '画面が消去されました。', 'After the clear']);
    assert.deepEqual(view.roles.filter((role) => !['paragraph', 'StaticText', 'InlineTextBox'].includes(role)), []);
    assert.equal(view.fieldName, 'After the clear');
    assert.notEqual(await player.title(), '1');
  } finally {
    await player.close();
  }
});

// A phone held upright and on its side, with a touch screen.
for (const [width, height] of [[390, 844], [844, 390]]) {
  test(`at ${width}x${height} on a touch screen the whole picture shows, and a tap on it opens the field to a name that is greeted`, async (t) => {
    const script = writeScript('greet.txt', ['!Name?', '(name)', '!Hello, %name%!', '(next)']);
    const player = await Player.open(browser, server.url + '/?script=t/greet.txt', async (page) => page.emulate({
      viewport: { width, height, deviceScaleFactor: 1, isMobile: true, hasTouch: true },
      userAgent: await browser.userAgent(),
    }));
    try {
      await player.waitForField(true);
      const view = await player.page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: innerWidth, height: innerHeight, scale: document.body.dataset.scale };
      });
      t.diagnostic(`scale ${view.scale}: the picture at ${view.left},${view.top} to ${view.right},${view.bottom} of ${view.width}x${view.height}`);
      assert.equal(view.width, width);
      assert.ok(view.left >= 0 && view.top >= 0 && view.right <= view.width && view.bottom <= view.height, `the picture is cut off: ${JSON.stringify(view)}`);
      assert.ok(view.right - view.left > width * 0.45, 'the picture is needlessly small');
      // The field has focus from the start; the tap must give it again.
      await player.page.evaluate(() => document.activeElement.blur());
      await player.page.tap('#screen');
      assert.equal(await player.page.evaluate(() => document.activeElement.id), 'typing');
      // The on-screen keyboard takes the lower half of the page: the field stays in sight.
      await player.page.setViewport({ width, height: Math.round(height / 2), deviceScaleFactor: 1, isMobile: true, hasTouch: true });
      await player.settle();
      const field = await player.page.evaluate(() => {
        const box = document.getElementById('typing').getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, height: innerHeight };
      });
      assert.ok(field.top >= 0 && field.bottom <= field.height, `the field is out of sight: ${JSON.stringify(field)}`);
      await player.page.setViewport({ width, height, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
      await player.page.keyboard.type('Taro');
      await player.page.keyboard.press('Enter');
      await player.waitForField(false);
      await player.waitForField(true);
      assert.equal(differingPixels(await player.canvasBits(), runnerPicture(script, ['Taro'])), 0);
    } finally {
      await player.close();
    }
  });
}

test('the reader\'s keys in the page: Ctrl hurries; F1 and ? show the keys, Page Up and the wheel read back, and all return', async () => {
  const long = 'abcdefghijklmnopqrstuvwxyz'.repeat(4);  // 104 bytes: 5.2 s of typing
  const script = writeScript('reader.txt', ['!cleared away', '$CLS', '!' + long, '!' + long, '(x)']);
  const player = await Player.open(browser, server.url + '/?script=t/reader.txt');
  try {
    await player.waitFor(() => player.page.evaluate(() => document.title === 'Kirune Version 0.01'), 'the window');
    const keyboard = player.page.keyboard;
    const start = Date.now();
    await keyboard.down('Control');
    await player.waitForField(true);
    await keyboard.up('Control');
    assert.ok(Date.now() - start < 4000, `hurrying took ${Date.now() - start} ms`);
    const story = await player.stillPicture();
    assert.equal(differingPixels(story, runnerPicture(script, [])), 0);
    const shows = async (what, open, close) => {
      await open();
      await player.waitFor(async () => (await player.canvasBits()) !== story, what);
      await close();
      await player.waitFor(async () => (await player.canvasBits()) === story, `the story back after ${what}`);
    };
    await shows('F1', () => keyboard.press('F1'), () => keyboard.press('Escape'));
    await shows('the ? button', () => player.page.click('#help'), () => keyboard.press('Escape'));
    await shows('Page Up', () => keyboard.press('PageUp'), () => keyboard.press('Escape'));
    await shows('Page Up', () => keyboard.press('PageUp'), () => keyboard.press('End'));
    await player.page.mouse.move(320, 240);
    await shows('the wheel turned up', () => player.page.mouse.wheel({ deltaY: -100 }), () => player.page.mouse.wheel({ deltaY: 100 }));
    // Nothing of it reached the field.
    await keyboard.press('Enter');
    await player.waitForField(false);
  } finally {
    await player.close();
  }
});

test('resuming: a save kept at a prompt and when the page is hidden, resumed on the next load; a changed script starts afresh; full storage is said', async () => {
  const script = writeScript('resume.txt', ['$GAMENAME "resume"', '!Name?', '(name)', '!Hello %name%']);
  const player = await Player.open(browser, server.url + '/?script=t/resume.txt');
  const page = player.page;
  const saveKey = server.url + '/t/resume.txt';
  const storedSave = () => page.evaluate((key) => localStorage.getItem('kirune.save ' + key), saveKey);
  const hide = () => page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const notice = () => page.$eval('#notice', (line) => (line.hidden ? '' : line.textContent));
  try {
    await player.waitForField(true);
    assert.equal(await storedSave(), null, 'saved while switched off');
    await page.click('#resume');
    await player.waitFor(async () => (await storedSave()) !== null, 'the save at the prompt');
    const asked = await player.canvasBits();
    await page.keyboard.type('Taro');
    await page.keyboard.press('Enter');
    await player.waitForField(false);
    const greeted = await player.stillPicture();
    // The script ended with no prompt after the greeting: only hiding the page saves it.
    const atPrompt = await storedSave();
    await hide();
    await player.waitFor(async () => (await storedSave()) !== atPrompt, 'the save when hidden');
    await page.reload();
    await player.waitFor(async () => (await notice()) !== '', 'the notice of the resume');
    assert.match(await notice(), /resumed/);
    assert.equal(await page.$eval('#resume', (box) => box.checked), true);
    assert.ok(differingPixels(greeted, asked) > 0);
    assert.equal(differingPixels(greeted, runnerPicture(script, ['Taro'])), 0);
    await player.waitFor(async () => differingPixels(await player.canvasBits(), greeted) === 0, 'the picture at saving');

    const changed = writeScript('resume.txt', ['$GAMENAME "resume"', '!Your name?', '(name)', '!Hello %name%']);
    await page.reload();
    await player.waitForField(true);
    assert.match(await notice(), /changed.*afresh/);
    assert.equal(differingPixels(await player.canvasBits(), runnerPicture(changed, [])), 0);

    await page.evaluate(() => {
      Storage.prototype.setItem = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
    });
    await page.keyboard.type('Jiro');
    await page.keyboard.press('Enter');
    await player.waitForField(false);
    await hide();
    await player.waitFor(async () => /full/.test(await notice()), 'the notice of full storage');
    assert.equal(await player.state(), 'running');
    assert.equal(differingPixels(await player.stillPicture(), runnerPicture(changed, ['Jiro'])), 0);
  } finally {
    await page.evaluate(() => localStorage.clear());
    await player.close();
  }
});

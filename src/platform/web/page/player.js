// The page around the player: fetches the script, starts one instance of the program a run, and
// turns the page's events (keys, typed and composed text, paste, the Close control) into a queue
// the program reads when it pumps. Handlers only queue; the program runs when a wait of its own
// is resumed, from a message posted to the page, never inside a handler.
// With "Play, resuming where I left off" ticked, the saves the program writes (at prompts, on
// close, and at rest once the page is hidden) are kept in the page's storage, one per script,
// and the next run of that script is handed its save to resume from.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

(function () {
  // Event kinds and key flags as the backend (web_backend.cpp) numbers them.
  const Kind = {
    Close: 2, KeyDown: 3, KeyUp: 4, Text: 5, Composition: 6, Paste: 7, FocusLost: 8, Wheel: 9,
    Save: 10, SavingOn: 11, SavingOff: 12,
  };
  const Flag = { Repeat: 1, Composing: 2, Numpad: 4 };
  // The keys the program edits the field with: kept from the hidden text box, whose own editing
  // would only disagree with the field's.
  const kFieldKeys = new Set(['Backspace', 'Delete', 'ArrowLeft', 'ArrowRight', 'Home', 'End']);
  const kTextHeight = 16;
  // Keys the browser has uses of its own for (help, scrolling) that are the reader's here.
  const kReaderKeys = new Set(['F1', 'PageUp', 'PageDown']);
  const kF1 = 112;
  // Where the program finds the save it resumes from (web_main.cpp).
  const kSavePath = '/saves/play.save';
  // The page's storage: whether to resume (kept only once the reader ticks it), and a save a script.
  const kResumeChoiceKey = 'kirune.resume';
  const kSaveKeyPrefix = 'kirune.save ';

  const body = document.body;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  // Desynchronized: a present goes to the screen without a full frame of the page's own, which
  // halves the renderer's work while a print types.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const typing = document.getElementById('typing');
  const story = document.getElementById('story');
  const endedNote = document.getElementById('ended');
  const closeButton = document.getElementById('close');
  const fileInput = document.getElementById('file');
  const errorBox = document.getElementById('error-box');
  const helpButton = document.getElementById('help');
  const resumeBox = document.getElementById('resume');
  const noticeLine = document.getElementById('notice');
  const fixed = body.dataset.fixed === 'yes';

  // What the page says to screen readers, in the page's own language.
  const kMessages = {
    ja: { story: '本文', input: '入力', cleared: '画面が消去されました。' },
    en: { story: 'Story', input: 'Input', cleared: 'The screen was cleared.' },
  };
  const kStorageFull = 'The browser\'s storage for this page is full: this playthrough is not saved. Play goes on.';
  const kNoStorage = 'This browser keeps no storage for the page: this playthrough is not saved. Play goes on.';
  const messages = kMessages[(document.documentElement.lang || 'en').toLowerCase().split('-')[0]] || kMessages.en;
  story.setAttribute('aria-label', messages.story);
  typing.setAttribute('aria-label', messages.input);
  // The log keeps this many rows; older ones go, unannounced.
  const kStoryRows = 1000;

  // A row for the log, always as text: markup in a script is shown as written.
  function addToStory(text) {
    const row = document.createElement('p');
    row.textContent = text;
    story.appendChild(row);
    while (story.childElementCount > kStoryRows) story.firstElementChild.remove();
  }

  let wasmModule = null;  // compiled once, instantiated for every run
  let run = null;         // the run that the page's events go to
  let scale = 1;

  // One line for the reader beside the picture; the picture is fitted again around it.
  function showNotice(text) {
    noticeLine.textContent = text;
    noticeLine.hidden = !text;
    fit();
  }

  // The page's storage, which a browser may refuse altogether.
  function stored(key) {
    try { return localStorage.getItem(key); } catch (error) { return null; }
  }

  function base64Of(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function bytesOf(base64) {
    try {
      const text = atob(base64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      return bytes;
    } catch (error) {
      return new Uint8Array(0);  // the program says the save is broken and starts afresh
    }
  }

  // Resumes a suspended program from a task of its own, so that no page handler runs it and
  // the browser's clamping of nested timers never applies to its waits.
  const resumeChannel = new MessageChannel();
  const resumeQueue = [];
  resumeChannel.port1.onmessage = function () {
    const wakeUp = resumeQueue.shift();
    if (wakeUp) wakeUp();
  };
  function resumeSoon(wakeUp) {
    resumeQueue.push(wakeUp);
    resumeChannel.port2.postMessage(0);
  }

  // One run of the program, from its start to its end or until another script replaces it.
  class Run {
    constructor(saveKey) {
      this.saveKey = saveKey;  // where this script's save is kept
      this.storageFailed = false;
      this.queue = [];
      this.wakeUp = null;
      this.timer = 0;
      this.stopped = false;
      this.fieldOpen = false;
      this.asking = false;  // the field has opened and waits for its question
      this.composing = false;
    }

    push(event) {
      if (this.stopped) return;
      this.queue.push(event);
      this.resume();
    }

    // Called by the program.
    nextEvent() {
      return this.queue.length > 0 ? this.queue.shift() : null;
    }

    wait(delayMs, wakeUp) {
      if (this.stopped) return;  // a replaced run is never resumed
      this.wakeUp = wakeUp;
      if (this.queue.length > 0) this.resume();
      else if (delayMs >= 0) this.arm(performance.now() + delayMs);
    }

    arm(deadline) {
      // Timers count whole milliseconds and fire a little late: ask for the whole ones, then, if
      // the deadline is still ahead, for the part of a millisecond that is left.
      this.timer = setTimeout(() => {
        this.timer = 0;
        if (performance.now() < deadline) this.arm(deadline);
        else this.resume();
      }, Math.max(0, Math.floor(deadline - performance.now())));
    }

    resume() {
      if (!this.wakeUp) return;
      const wakeUp = this.wakeUp;
      this.wakeUp = null;
      if (this.timer) clearTimeout(this.timer);
      this.timer = 0;
      resumeSoon(() => { if (!this.stopped) wakeUp(); });
    }

    stop() {
      this.stopped = true;
      this.wakeUp = null;
      if (this.timer) clearTimeout(this.timer);
    }

    openWindow(width, height, caption) {
      canvas.width = width;
      canvas.height = height;
      context.fillStyle = '#000';
      context.fillRect(0, 0, width, height);
      fit();
      this.setCaption(caption);
    }

    setCaption(caption) {
      if (!this.stopped) document.title = caption;
    }

    present(pixels, x, y, width, height) {
      if (this.stopped) return;
      context.putImageData(new ImageData(pixels, width, height), x, y);
    }

    field(open, left, top, width, height, caretX) {
      if (this.stopped) return;
      const wasOpen = this.fieldOpen;
      this.fieldOpen = open;
      if (!open) {
        this.asking = false;
        this.composing = false;
        typing.classList.remove('composing');
        typing.readOnly = true;
        typing.value = '';
        return;
      }
      this.fieldBox = { left, top, width, height, caretX };
      placeTyping(this.fieldBox);
      typing.readOnly = false;
      if (!wasOpen) {
        // Just opened: the question follows at once, and the field takes focus with it as its
        // name; without one it takes focus all the same.
        this.asking = true;
        queueMicrotask(() => { if (this.asking) this.ask(null); });
        return;
      }
      if (document.activeElement !== typing && !errorBox.open) typing.focus({ preventScroll: true });
    }

    // The field takes focus named by its question, so that it is announced once, with it; an
    // empty field that keeps its focus is never announced again.
    ask(question) {
      this.asking = false;
      if (this.stopped || !this.fieldOpen) return;
      typing.setAttribute('aria-label', question || messages.input);
      if (errorBox.open) return;
      if (document.activeElement === typing) typing.blur();
      typing.focus({ preventScroll: true });
    }

    row(text) {
      if (!this.stopped) addToStory(text);
    }

    cleared() {
      if (!this.stopped) addToStory(messages.cleared);
    }

    question(text) {
      if (this.asking) this.ask(text);
    }

    // A save the program wrote; kept only while the reader wants it kept. Storage that is full
    // is said once, and the playthrough goes on unsaved until a later save fits.
    saved(bytes) {
      if (this.stopped || !resumeBox.checked) return;
      try {
        localStorage.setItem(this.saveKey, base64Of(bytes));
        if (this.storageFailed) showNotice('');
        this.storageFailed = false;
      } catch (error) {
        if (this.storageFailed) return;
        this.storageFailed = true;
        const full = error && (error.name === 'QuotaExceededError' || error.code === 22);
        showNotice(full ? kStorageFull : kNoStorage);
      }
    }

    notice(text) {
      if (!this.stopped) showNotice(text);
    }

    errorBox(caption, message, wakeUp) {
      if (this.stopped) return;
      document.getElementById('error-caption').textContent = caption;
      document.getElementById('error-message').textContent = message;
      errorBox.onclose = () => {
        errorBox.onclose = null;
        if (this.fieldOpen) typing.focus({ preventScroll: true });
        resumeSoon(() => { if (!this.stopped) wakeUp(); });
      };
      errorBox.showModal();
    }

    ended() {
      if (this.stopped) return;
      this.stopped = true;
      this.fieldOpen = false;
      typing.readOnly = true;
      closeButton.disabled = true;
      endedNote.hidden = false;
      body.dataset.state = 'ended';
    }
  }

  // The text box over the field's caret, at the picture's scale, so that the input method's
  // composition and candidate window appear there.
  function placeTyping(box) {
    typing.style.left = box.caretX * scale + 'px';
    typing.style.top = box.top * scale + 'px';
    typing.style.width = Math.max(1, box.left + box.width - box.caretX) * scale + 'px';
    typing.style.height = kTextHeight * scale + 'px';
    typing.style.fontSize = kTextHeight * scale + 'px';
  }

  // The largest whole-number scale at which the picture fits the page beside the controls; on a
  // page too small for the picture, whatever smaller scale fits, smoothed. Only the part of the
  // page an on-screen keyboard leaves visible counts; a reader's pinch zoom is left alone.
  function fit() {
    const controls = document.getElementById('controls');
    const viewport = window.visualViewport;
    const unzoomed = viewport && Math.abs(viewport.scale - 1) < 0.01;
    const roomX = document.documentElement.clientWidth;
    const roomY = Math.min(document.documentElement.clientHeight, unzoomed ? viewport.height : Infinity) - controls.offsetHeight;
    const fits = Math.max(0.1, Math.min(roomX / canvas.width, roomY / canvas.height));
    // At a whole scale every pixel of the picture is a block of the same size: sharp.
    scale = fits >= 1 ? Math.floor(fits) : fits;
    canvas.classList.toggle('reduced', scale < 1);
    canvas.style.width = canvas.width * scale + 'px';
    canvas.style.height = canvas.height * scale + 'px';
    body.dataset.scale = String(Math.round(scale * 1000) / 1000);
    if (run && run.fieldOpen) placeTyping(run.fieldBox);
    keepFieldInSight();
  }
  window.addEventListener('resize', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);

  // With an on-screen keyboard up, the field being typed in stays above it.
  function keepFieldInSight() {
    if (!run || !run.fieldOpen || document.activeElement !== typing) return;
    const viewport = window.visualViewport;
    const box = typing.getBoundingClientRect();
    const bottom = viewport ? viewport.offsetTop + viewport.height : document.documentElement.clientHeight;
    const top = viewport ? viewport.offsetTop : 0;
    if (box.bottom > bottom || box.top < top) typing.scrollIntoView({ block: 'center', inline: 'nearest' });
  }

  // Keys go to the program as the browser numbers them (keyCode); the program names them and
  // decides what they do.
  function shiftOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  }
  function composingKey(event) {
    return event.isComposing || event.keyCode === 229 || (run !== null && run.composing);
  }
  function keyEvent(kind, event) {
    const flags = (event.repeat ? Flag.Repeat : 0) | (composingKey(event) ? Flag.Composing : 0) |
      (event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD ? Flag.Numpad : 0);
    return { kind, key: event.keyCode, shift: shiftOf(event), flags };
  }

  window.addEventListener('keydown', (event) => {
    if (!run || run.stopped || errorBox.open) return;
    if (run.fieldOpen && !composingKey(event) && !event.ctrlKey && !event.altKey && !event.metaKey && kFieldKeys.has(event.key))
      event.preventDefault();
    if (!composingKey(event) && kReaderKeys.has(event.key)) event.preventDefault();
    run.push(keyEvent(Kind.KeyDown, event));
  });

  window.addEventListener('keyup', (event) => {
    if (!run || run.stopped || errorBox.open) return;
    run.push(keyEvent(Kind.KeyUp, event));
  });

  typing.addEventListener('input', (event) => {
    if (!run || event.isComposing || run.composing) return;
    const text = typing.value;
    typing.value = '';
    if (run.fieldOpen && text) run.push({ kind: Kind.Text, text });
  });
  typing.addEventListener('compositionstart', () => {
    if (!run) return;
    run.composing = true;
    typing.classList.add('composing');
  });
  typing.addEventListener('compositionupdate', (event) => {
    if (run) run.push({ kind: Kind.Composition, text: event.data || '' });
  });
  typing.addEventListener('compositionend', (event) => {
    if (!run) return;
    run.composing = false;
    typing.classList.remove('composing');
    typing.value = '';
    run.push({ kind: Kind.Composition, text: '' });
    if (event.data) run.push({ kind: Kind.Text, text: event.data });
  });
  typing.addEventListener('paste', (event) => {
    // The clipboard's text; the program types its first line.
    event.preventDefault();
    if (!run || !run.fieldOpen) return;
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    if (text) run.push({ kind: Kind.Paste, text });
  });
  stage.addEventListener('mousedown', (event) => {
    event.preventDefault();
    typing.focus({ preventScroll: true });
  });
  // A tap on the picture brings up the on-screen keyboard while the field is open: the focus
  // has to be given in the tap's own handler for the browser to show it.
  stage.addEventListener('click', () => {
    if (!run || !run.fieldOpen || errorBox.open) return;
    if (document.activeElement === typing) typing.blur();
    typing.focus({ preventScroll: true });
    keepFieldInSight();
  });
  // The wheel over the picture reads back; notches positive away from the reader (up).
  let wheelTurned = 0;
  canvas.addEventListener('wheel', (event) => {
    if (!run || run.stopped || errorBox.open) return;
    event.preventDefault();
    const perNotch = 100;  // pixels; a line is about a third of a notch, a page three
    const unit = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? perNotch / 3 : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? perNotch * 3 : 1;
    wheelTurned -= event.deltaY * unit;
    const notches = Math.trunc(wheelTurned / perNotch);
    if (notches === 0) return;
    wheelTurned -= notches * perNotch;
    run.push({ kind: Kind.Wheel, key: notches });
  }, { passive: false });
  // A Ctrl released in another window is never seen here: the hurry ends with the focus.
  window.addEventListener('blur', () => {
    if (run && !run.stopped) run.push({ kind: Kind.FocusLost });
  });

  helpButton.addEventListener('click', () => {
    // The same as F1: the reader's keys over the picture, until any key.
    if (run) {
      run.push({ kind: Kind.KeyDown, key: kF1, shift: 0, flags: 0 });
      run.push({ kind: Kind.KeyUp, key: kF1, shift: 0, flags: 0 });
    }
    typing.focus({ preventScroll: true });
  });

  // The choice to resume is kept only once the reader makes it; unticked, nothing is written.
  resumeBox.checked = stored(kResumeChoiceKey) === 'yes';
  resumeBox.addEventListener('change', () => {
    try {
      if (resumeBox.checked) localStorage.setItem(kResumeChoiceKey, 'yes');
      else localStorage.removeItem(kResumeChoiceKey);
    } catch (error) {
      showNotice(kNoStorage);
    }
    // Ticked during a run: this run is saved from its next rest on.
    if (run) run.push({ kind: resumeBox.checked ? Kind.SavingOn : Kind.SavingOff });
    // The typing goes on in the field.
    typing.focus({ preventScroll: true });
  });
  // A page being hidden may never be shown again: the program saves at its next rest, and the
  // save already kept (from the last prompt) stands if it gets no chance to.
  function saveOnHiding() {
    if (run && !run.stopped && resumeBox.checked) run.push({ kind: Kind.Save });
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveOnHiding();
  });
  window.addEventListener('pagehide', saveOnHiding);

  closeButton.addEventListener('click', () => {
    if (run) run.push({ kind: Kind.Close });
    typing.focus({ preventScroll: true });
  });

  // The file name the program is given for a script: the last part of its URL or its own name.
  function scriptName(text) {
    let name = text.split(/[?#]/)[0].split('/').pop();
    try { name = decodeURIComponent(name); } catch (error) { /* kept as written */ }
    name = name.replace(/[\/\\]/g, '_');
    return name === '' || name === '.' || name === '..' ? 'script.txt' : name;
  }

  async function compileProgram() {
    if (wasmModule) return wasmModule;
    const response = fetch('kirune.wasm');
    try {
      wasmModule = await WebAssembly.compileStreaming(response);
    } catch (error) {
      // A server that does not say application/wasm.
      wasmModule = await WebAssembly.compile(await (await fetch('kirune.wasm')).arrayBuffer());
    }
    return wasmModule;
  }

  // Starts the program on a script: its bytes, or null when it could not be had, in which case
  // the program finds a file it cannot open and says so itself.
  async function startRun(name, bytes, saveKey) {
    if (run) run.stop();
    const thisRun = new Run(saveKey);
    run = thisRun;
    if (errorBox.open) errorBox.close();
    endedNote.hidden = true;
    closeButton.disabled = false;
    body.dataset.state = 'running';
    story.replaceChildren();
    typing.setAttribute('aria-label', messages.input);
    typing.value = '';
    typing.readOnly = true;
    showNotice('');
    const compiled = await compileProgram();
    if (run !== thisRun) return;
    // The save this script left, when the reader wants it resumed; the program checks that it
    // belongs to these very bytes.
    const arguments_ = [name];
    let save = null;
    if (resumeBox.checked) {
      arguments_.push('--saving');
      save = stored(saveKey);
      if (save !== null) arguments_.push('--resume');
    }
    await createKirune({
      host: thisRun,
      arguments: arguments_,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
      preRun: [(module) => {
        // The program's file system takes the fetched bytes as they are, without a copy; nothing
        // writes them.
        module.FS.writeFile(name, bytes || new Uint8Array(0), { canOwn: true });
        if (!bytes) module.FS.chmod(name, 0);
        if (save !== null) {
          module.FS.mkdir(kSavePath.slice(0, kSavePath.lastIndexOf('/')));
          module.FS.writeFile(kSavePath, bytesOf(save));
        }
      }],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
  }

  async function fetchScript(url) {
    try {
      const response = await fetch(new URL(url, location.href));
      if (!response.ok) return null;
      return new Uint8Array(await response.arrayBuffer());
    } catch (error) {
      return null;
    }
  }

  async function startFromFile(file) {
    if (!file) return;
    startRun(scriptName(file.name), new Uint8Array(await file.arrayBuffer()), kSaveKeyPrefix + 'file:' + file.name);
  }

  if (!fixed) {
    fileInput.addEventListener('change', () => startFromFile(fileInput.files[0]));
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      if (event.dataTransfer && event.dataTransfer.files.length > 0) startFromFile(event.dataTransfer.files[0]);
    });
  }

  const asked = fixed ? null : new URLSearchParams(location.search).get('script');
  const url = asked || body.dataset.script;
  fit();
  typing.focus({ preventScroll: true });
  const scriptUrl = new URL(url, location.href);
  scriptUrl.hash = '';
  fetchScript(url).then((bytes) => startRun(scriptName(url), bytes, kSaveKeyPrefix + scriptUrl.href));
})();

// The page around the player: fetches the script, starts one instance of the program a run, and
// turns the page's events (keys, typed and composed text, paste, the Close control) into a queue
// the program reads when it pumps. Handlers only queue; the program runs when a wait of its own
// is resumed, from a message posted to the page, never inside a handler.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

(function () {
  // Event kinds and key flags as the backend (web_backend.cpp) numbers them.
  const Kind = { Close: 2, KeyDown: 3, KeyUp: 4, Text: 5, Composition: 6, Paste: 7 };
  const Flag = { Repeat: 1, Composing: 2, Numpad: 4 };
  // The keys the program edits the field with: kept from the hidden text box, whose own editing
  // would only disagree with the field's.
  const kFieldKeys = new Set(['Backspace', 'Delete', 'ArrowLeft', 'ArrowRight', 'Home', 'End']);
  const kTextHeight = 16;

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
  const fixed = body.dataset.fixed === 'yes';

  // What the page says to screen readers, in the page's own language.
  const kMessages = {
    ja: { story: '本文', input: '入力', cleared: '画面が消去されました。' },
    en: { story: 'Story', input: 'Input', cleared: 'The screen was cleared.' },
  };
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
    constructor() {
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

  // The largest whole-number scale at which the picture fits the page beside the controls.
  function fit() {
    const controls = document.getElementById('controls');
    const roomX = document.documentElement.clientWidth;
    const roomY = document.documentElement.clientHeight - controls.offsetHeight;
    scale = Math.max(1, Math.floor(Math.min(roomX / canvas.width, roomY / canvas.height)));
    canvas.style.width = canvas.width * scale + 'px';
    canvas.style.height = canvas.height * scale + 'px';
    if (run && run.fieldOpen) placeTyping(run.fieldBox);
  }
  window.addEventListener('resize', fit);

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
  async function startRun(name, bytes) {
    if (run) run.stop();
    const thisRun = new Run();
    run = thisRun;
    if (errorBox.open) errorBox.close();
    endedNote.hidden = true;
    closeButton.disabled = false;
    body.dataset.state = 'running';
    story.replaceChildren();
    typing.setAttribute('aria-label', messages.input);
    typing.value = '';
    typing.readOnly = true;
    const compiled = await compileProgram();
    if (run !== thisRun) return;
    await createKirune({
      host: thisRun,
      arguments: [name],
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
      preRun: [(module) => {
        module.FS.writeFile(name, bytes || new Uint8Array(0));
        if (!bytes) module.FS.chmod(name, 0);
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
    startRun(scriptName(file.name), new Uint8Array(await file.arrayBuffer()));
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
  fetchScript(url).then((bytes) => startRun(scriptName(url), bytes));
})();

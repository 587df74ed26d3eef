// The page around the player: fetches the script, starts one instance of the program a run, and
// turns the page's events (keys, typed and composed text, paste, the Close control) into a queue
// the program reads when it pumps. Handlers only queue; the program runs when a wait of its own
// is resumed, from a message posted to the page, never inside a handler.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

(function () {
  // Event kinds and editing keys as the backend (web_backend.cpp) numbers them.
  const Kind = { Close: 2, KeyUp: 3, Edit: 4, Text: 5, Composition: 6 };
  const EditKeys = { Backspace: 1, Delete: 2, ArrowLeft: 3, ArrowRight: 4, Home: 5, End: 6 };
  const kTextHeight = 16;

  const body = document.body;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  // Desynchronized: a present goes to the screen without a full frame of the page's own, which
  // halves the renderer's work while a print types.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const typing = document.getElementById('typing');
  const endedNote = document.getElementById('ended');
  const closeButton = document.getElementById('close');
  const fileInput = document.getElementById('file');
  const errorBox = document.getElementById('error-box');
  const fixed = body.dataset.fixed === 'yes';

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
      this.composing = false;
      this.enterKeys = new Map();  // code -> { confirming }: Enter keys pressed, not yet released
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
      this.fieldOpen = open;
      if (!open) {
        this.composing = false;
        typing.classList.remove('composing');
        typing.readOnly = true;
        typing.value = '';
        return;
      }
      this.fieldBox = { left, top, width, height, caretX };
      placeTyping(this.fieldBox);
      typing.readOnly = false;
      if (document.activeElement !== typing && !errorBox.open) typing.focus({ preventScroll: true });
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

  // Key codes as the program sees them: Enter 13, letters 'A'..'Z', digits '0'..'9', the common
  // editing and control keys by their usual numbers, any other key 0x100 plus its code.
  const kKnownKeys = new Set([8, 9, 13, 16, 17, 18, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46]);
  function keyCodeOf(event) {
    const code = event.keyCode;
    if (kKnownKeys.has(code) || (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 112 && code <= 123)) return code;
    return 0x100 + (code & 0xFF);
  }
  function shiftOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0);
  }
  function isEnter(event) {
    return event.key === 'Enter' || event.code === 'Enter' || event.code === 'NumpadEnter';
  }
  function composingKey(event) {
    return event.isComposing || event.keyCode === 229 || (run !== null && run.composing);
  }

  window.addEventListener('keydown', (event) => {
    if (!run || run.stopped || errorBox.open) return;
    if (isEnter(event)) {
      // An Enter pressed while composing confirms the composition; its release must not
      // complete the input.
      const state = run.enterKeys.get(event.code);
      const confirming = composingKey(event);
      if (!state || !event.repeat) run.enterKeys.set(event.code, { confirming });
      else state.confirming = state.confirming || confirming;
      return;
    }
    if (!run.fieldOpen || composingKey(event) || event.ctrlKey || event.altKey || event.metaKey) return;
    const edit = EditKeys[event.key];
    if (edit) {
      event.preventDefault();
      run.push({ kind: Kind.Edit, key: edit });
    }
  });

  window.addEventListener('keyup', (event) => {
    if (!run || run.stopped || errorBox.open) return;
    if (isEnter(event)) {
      // A release whose press went unseen belonged to the input method too.
      const state = run.enterKeys.get(event.code);
      run.enterKeys.delete(event.code);
      if (!state || state.confirming) return;
    }
    run.push({ kind: Kind.KeyUp, key: keyCodeOf(event), shift: shiftOf(event) });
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
    // The clipboard's text up to its first line break.
    event.preventDefault();
    if (!run || !run.fieldOpen) return;
    const text = (event.clipboardData ? event.clipboardData.getData('text/plain') : '').split(/[\r\n]/)[0];
    if (text) run.push({ kind: Kind.Text, text });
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
        // The program's file system takes the fetched bytes as they are, without a copy; nothing
        // writes them.
        module.FS.writeFile(name, bytes || new Uint8Array(0), { canOwn: true });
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

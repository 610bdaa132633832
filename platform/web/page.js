// The browser's side of the game's page: the canvas it draws on, the keys, clicks, pads and
// typed text it collects for the game, its sound cues, its help screen, its connections to the
// room server, its bar and its end. The game (C++, paused by Asyncify while it waits) calls in
// through Blixo.*; the browser's events only queue records and frames here and wake a waiting
// game, since no game code may run meanwhile.
'use strict';

const Blixo = {
  files: [],        // the site's pictures, cues and help text, by name (set by the page)
  events: [],       // records for the game: "D<key>\t<code>", "U...", "T<text>", "C<x> <y>", ...
  waiting: null,    // the game's current wait: ends it if what it waits for has come
  sockets: [],      // by number: {socket, frames, outbox, why, lastWords}
  images: {},
  cues: {},         // lower-case name: AudioBuffer, or a Promise of one
  audio: null,
  cueEnds: 0,       // when the cue playing now ends (audio clock)
  ctx: null,

  push(record) {
    this.events.push(record);
    this.rouse();
  },

  takeEvents() {
    const all = this.events.join('\n');
    this.events = [];
    return all;
  },

  // The game's one wait at a time: resolves after ms, or as soon as ready() holds, which is
  // asked again whenever something arrives for the game (by default: a record).
  wait(ms, ready = () => this.events.length > 0) {
    if (ready()) return Promise.resolve();
    return new Promise(resolve => {
      const timer = setTimeout(() => { this.waiting = null; resolve(); }, ms);
      this.waiting = () => {
        if (!ready()) return;
        clearTimeout(timer);
        this.waiting = null;
        resolve();
      };
    });
  },

  rouse() {
    if (this.waiting) this.waiting();
  },

  // A record, or a frame of any socket: what a network game waits on besides the time.
  anyArrival() {
    return this.events.length > 0 || this.sockets.some(s => s && s.frames.length > 0 && s.frames[0][0] !== 3);
  },

  // ---- Start ---------------------------------------------------------------------------

  // Loads the pictures; resolves to "" or to what is wrong. The fonts come as the screens first
  // draw with them (the page draws again then), so that only the cuts in use are fetched.
  async load(pictures) {
    this.canvas = document.getElementById('game');
    this.ctx = this.canvas.getContext('2d', {alpha: false});
    this.listen();
    try {
      await Promise.all(pictures.map(name => new Promise((resolve, reject) => {
        const image = new Image();
        image.onload = () => { this.images[name] = image; resolve(); };
        image.onerror = () => reject(new Error('the picture ' + name + ' is missing or unreadable'));
        image.src = this.fileName(name);
      })));
    } catch (e) {
      return String(e.message || e) + ': build the page again (bash tools/web.sh --build) and reload it';
    }
    document.fonts.addEventListener('loadingdone', () => this.push('F'));
    this.playing = true;
    this.focusTyping();  // the first name box has the focus: a player can type at once
    return '';
  },

  // A file of the site by its name, whatever its case.
  fileName(name) {
    const lower = name.toLowerCase();
    return this.files.find(f => f.toLowerCase() === lower) || name;
  },

  listen() {
    const named = new Set(['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End',
                           'Tab', 'Backspace', 'Delete', 'Enter', 'Escape', 'Shift', 'Control', 'Alt', ' ']);
    const typing = document.getElementById('typing');
    const keys = (down) => (e) => {
      this.startSound();
      if (this.helpShown()) return this.helpKey(e, down);
      if (!this.playing || e.target.closest('#bar')) return;  // the bar's own fields take their keys
      // Keys the game uses never scroll the page nor move the focus.
      if (named.has(e.key) && e.key !== ' ') e.preventDefault();
      if (e.key === ' ' && e.target !== typing) e.preventDefault();
      this.push((down ? 'D' : 'U') + e.key + '\t' + e.code);
    };
    window.addEventListener('keydown', keys(true));
    window.addEventListener('keyup', keys(false));
    // Typed text, from any keyboard or input method, arrives through a hidden text field that
    // keeps the focus while the game runs. A plain key's character is taken before it enters the
    // field: each one entered and cleared again would leave a step in the browser's undo history,
    // holding its text, so that an evening of player 1's letter keys would pile them up.
    typing.addEventListener('beforeinput', (e) => {
      if (e.inputType !== 'insertText' || e.isComposing || !e.data) return;
      e.preventDefault();
      this.push('T' + e.data.replace(/[\x00-\x1f\x7f]/g, ''));
    });
    typing.addEventListener('input', (e) => {
      if (e.isComposing) return;
      if (typing.value) this.push('T' + typing.value.replace(/[\x00-\x1f\x7f]/g, ''));
      typing.value = '';
    });
    typing.addEventListener('compositionend', () => {
      if (typing.value) this.push('T' + typing.value.replace(/[\x00-\x1f\x7f]/g, ''));
      typing.value = '';
    });
    this.canvas.addEventListener('mousedown', (e) => {
      this.startSound();
      if (e.button !== 0 || !this.playing) return;
      e.preventDefault();
      this.focusTyping();
      const [x, y] = this.canvasPoint(e);
      this.push('C' + x + ' ' + y);
    });
    this.canvas.addEventListener('mousemove', (e) => {
      const [x, y] = this.canvasPoint(e);
      this.push('M' + x + ' ' + y);
    });
    window.addEventListener('focus', () => this.focusTyping());
    window.addEventListener('pagehide', () => {
      this.push('Q');
      // The game cannot run again before the page goes: each socket's last words leave now.
      for (const s of this.sockets)
        if (s && s.lastWords && s.opened && s.socket.readyState === WebSocket.OPEN) s.socket.send(s.lastWords);
    });
    window.addEventListener('resize', () => this.fit());
    this.fit();
    this.listenToBar();
    this.listenForReplays();
    window.addEventListener('gamepadconnected', () => this.pollPads());
    this.pads = [null, null];  // the gamepad index each player's pad has, or null
    this.padStates = ['', ''];
  },

  focusTyping() {
    if (this.playing && !this.helpShown()) document.getElementById('typing').focus({preventScroll: true});
  },

  // The canvas fills the window with its shape kept.
  fit() {
    const bar = document.getElementById('bar').offsetHeight;
    const scale = Math.min(window.innerWidth / 800, (window.innerHeight - bar) / 600);
    this.canvas.style.width = Math.floor(800 * scale) + 'px';
    this.canvas.style.height = Math.floor(600 * scale) + 'px';
  },

  canvasPoint(e) {
    const r = this.canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * 800 / r.width), Math.floor((e.clientY - r.top) * 600 / r.height)];
  },

  // ---- Gamepads: the first two connected, player 1's and player 2's -------------------------

  pollPads() {
    if (this.polling) return;
    this.polling = true;
    const poll = () => {
      const pads = navigator.getGamepads ? navigator.getGamepads() : [];
      let any = false;
      for (let p = 0; p < 2; ++p) {
        if (this.pads[p] !== null && !pads[this.pads[p]]) {
          this.pads[p] = null;
          this.padStates[p] = '';
          this.push('G' + p);
        }
      }
      for (const pad of pads) {
        if (!pad) continue;
        any = true;
        let p = this.pads.indexOf(pad.index);
        if (p < 0) {
          p = this.pads.indexOf(null);
          if (p < 0) continue;
          this.pads[p] = pad.index;
        }
        const b = (i) => (pad.buttons[i] && pad.buttons[i].pressed ? 1 : 0);
        const axis = (i) => (pad.axes[i] || 0).toFixed(2);
        // D-pad right, left, down, up; the left stick; A; Start.
        const state = [b(15), b(14), b(13), b(12), axis(0), axis(1), b(0), b(9)].join(' ');
        if (state !== this.padStates[p]) {
          this.padStates[p] = state;
          this.push('P' + p + ' ' + state);
        }
      }
      if (any || this.pads.some(p => p !== null)) requestAnimationFrame(poll);
      else this.polling = false;
    };
    requestAnimationFrame(poll);
  },

  // ---- Drawing, in the canvas's 800 x 600 pixels ---------------------------------------------

  colour(c) { return '#' + c.toString(16).padStart(6, '0'); },

  fill(x, y, w, h, c) {
    this.ctx.fillStyle = this.colour(c);
    this.ctx.fillRect(x, y, w, h);
  },

  clip(x, y, w, h) {
    this.ctx.save();
    this.ctx.beginPath();
    this.ctx.rect(x, y, w, h);
    this.ctx.clip();
  },

  unclip() { this.ctx.restore(); },

  picture(name, x, y) {
    const image = this.images[name];
    if (image) this.ctx.drawImage(image, x, y);
  },

  // A line point by point, as the desktop draws it, so that a line drawn in parts matches
  // the line drawn whole.
  line(x1, y1, x2, y2, c) {
    this.ctx.fillStyle = this.colour(c);
    const dx = Math.abs(x2 - x1), dy = Math.abs(y2 - y1);
    const sx = x1 <= x2 ? 1 : -1, sy = y1 <= y2 ? 1 : -1;
    const flat = dx >= dy, along = flat ? dx : dy, across = flat ? dy : dx;
    for (let i = 0, d = 2 * across - along, x = x1, y = y1; i <= along; ++i) {
      this.ctx.fillRect(x, y, 1, 1);
      if (d < 0) {
        d += 2 * across;
        if (flat) x += sx; else y += sy;
      } else {
        d += 2 * (across - along);
        x += sx;
        y += sy;
      }
    }
  },

  // The largest circle that fits d x d, smoothed at its rim, made once for each look.
  circle(x, y, d, fill, border, filled) {
    const key = [d, fill, border, filled].join(':');
    this.circles = this.circles || {};
    let made = this.circles[key];
    if (!made) {
      made = document.createElement('canvas');
      made.width = made.height = Math.max(d, 1);
      const c = made.getContext('2d');
      const img = c.createImageData(made.width, made.height);
      const r = d / 2;
      for (let j = 0; j < d; ++j) {
        for (let i = 0; i < d; ++i) {
          const dist = Math.hypot(i + 0.5 - r, j + 0.5 - r);
          let cover = Math.min(Math.max(r - dist + 0.5, 0), 1);
          const col = dist > r - 1.5 ? border : fill;
          if (!filled && dist <= r - 1.5) cover = 0;
          const at = (j * d + i) * 4;
          img.data[at] = (col >> 16) & 255;
          img.data[at + 1] = (col >> 8) & 255;
          img.data[at + 2] = col & 255;
          img.data[at + 3] = Math.round(cover * 255);
        }
      }
      c.putImageData(img, 0, 0);
      this.circles[key] = made;
    }
    this.ctx.drawImage(made, x, y);
  },

  // The text's width and height (ascent and descent of the font) in pixels, as w * 65536 + h.
  measure(font, text) {
    this.ctx.font = font;
    const m = this.ctx.measureText(text);
    return Math.ceil(m.width) * 65536 + Math.ceil(m.fontBoundingBoxAscent + m.fontBoundingBoxDescent);
  },

  text(font, text, c, x, y) {
    this.ctx.font = font;
    this.ctx.fillStyle = this.colour(c);
    this.ctx.textBaseline = 'alphabetic';
    const m = this.ctx.measureText(text);
    this.ctx.fillText(text, x, y + Math.ceil(m.fontBoundingBoxAscent));
  },

  // The mouse pointer over the canvas: a picture of the site, or the usual arrow.
  pointer(name) {
    this.canvas.style.cursor = name ? 'url(' + this.fileName(name) + ') 0 0, default' : 'default';
  },

  // ---- Sound: cues from the site's files, once the player has pressed a key or clicked -----

  startSound() {
    if (this.audio || !window.AudioContext) return;
    this.audio = new AudioContext();
    this.audio.resume();
    this.rest();
  },

  // A running audio context costs the CPU even when silent: it rests between cues.
  rest(afterMs = 1000) {
    clearTimeout(this.resting);
    this.resting = setTimeout(() => { if (this.audio.state === 'running') this.audio.suspend(); }, afterMs);
  },

  cue(name) {
    if (!this.audio || this.audio.state === 'closed' || this.audio.currentTime < this.cueEnds) return;
    const play = (buffer) => {
      if (!buffer || this.audio.currentTime < this.cueEnds) return;
      const source = this.audio.createBufferSource();
      source.buffer = buffer;
      source.connect(this.audio.destination);
      source.start();
      this.cueEnds = this.audio.currentTime + buffer.duration;
      this.rest(buffer.duration * 1000 + 1000);
    };
    const key = name.toLowerCase();
    const have = this.cues[key];
    if (have instanceof AudioBuffer) {
      clearTimeout(this.resting);
      return this.audio.state === 'running' ? play(have) : this.audio.resume().then(() => play(have));
    }
    if (have) return;  // still loading: this cue is dropped, as one asked for while another plays
    const known = this.files.some(f => f.toLowerCase() === key);
    clearTimeout(this.resting);
    this.cues[key] = fetch(this.fileName(known ? name : 'default.wav'))
      .then(r => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
      .then(data => this.audio.decodeAudioData(data))
      .then(buffer => { this.cues[key] = buffer; return this.audio.resume().then(() => play(buffer)); })
      .catch(() => { this.cues[key] = null; this.rest(); });  // a broken file: silence, as without a device
  },

  // ---- The help screen, over the game until Escape or a click ---------------------------------

  helpShown() { return !document.getElementById('help').hidden; },

  async showHelp(file) {
    const help = document.getElementById('help');
    const text = help.querySelector('pre');
    try {
      const r = await fetch(this.fileName(file.replace(/^.*\//, '')));
      text.textContent = r.ok ? await r.text() : 'The help text is missing: build the page again.';
    } catch (e) {
      text.textContent = 'The help text cannot be read: ' + e.message;
    }
    help.hidden = false;
    help.focus();
  },

  // Escape, Enter or Space close the help; the arrows, Page Up/Down, Home and End scroll it.
  helpKey(e, down) {
    if (['Escape', 'Enter', ' '].includes(e.key)) {
      e.preventDefault();
      if (down) this.closeHelp();
      return;
    }
    const text = document.querySelector('#help pre');
    const line = parseFloat(getComputedStyle(text).lineHeight) || 20;
    const page = Math.max(text.clientHeight - line, line);
    const by = {ArrowDown: [0, line], ArrowUp: [0, -line], PageDown: [0, page], PageUp: [0, -page],
                Home: [0, -text.scrollHeight], End: [0, text.scrollHeight],
                ArrowRight: [4 * line, 0], ArrowLeft: [-4 * line, 0]}[e.key];
    if (!by) return;
    e.preventDefault();
    if (down) text.scrollBy({left: by[0], top: by[1], behavior: 'instant'});
  },

  closeHelp() {
    document.getElementById('help').hidden = true;
    document.getElementById('typing').focus({preventScroll: true});
    this.push('R');
  },

  // ---- Connections to the room server --------------------------------------------------------
  // Each socket's frames queue as [kind, bytes] (1 text, 2 binary; 3 closed, which stays last)
  // until the game takes them; what the game sends before the socket is open waits for it.

  openSocket(url) {
    const s = {socket: null, frames: [], outbox: [], why: '', opened: false};
    const number = this.sockets.push(s) - 1;
    const closed = (why) => {
      if (s.frames.length && s.frames[s.frames.length - 1][0] === 3) return;
      s.why = why;
      s.frames.push([3, null]);
      this.rouse();
    };
    try {
      s.socket = new WebSocket(url);
    } catch (e) {
      closed('the address ' + url + ' is not one a page can reach: ' + (e.message || e));
      return number;
    }
    s.socket.binaryType = 'arraybuffer';
    s.socket.onopen = () => {
      s.opened = true;
      for (const frame of s.outbox) s.socket.send(frame);
      s.outbox = [];
    };
    s.socket.onmessage = (e) => {
      s.frames.push(typeof e.data === 'string' ? [1, new TextEncoder().encode(e.data)] : [2, new Uint8Array(e.data)]);
      this.rouse();
    };
    // The browser tells a page nothing more of why a connection failed.
    s.socket.onclose = (e) => closed(
      !s.opened ? 'cannot reach the room server at ' + url.replace(/\?.*$/, '') + ': is it running?'
        : 'the room server closed the connection' + (e.reason ? ': ' + e.reason : ''));
    return number;
  },

  socketSend(number, text, bytes) {
    const s = this.sockets[number];
    if (!s || !s.socket || s.socket.readyState > WebSocket.OPEN) return;
    const frame = text ? new TextDecoder().decode(bytes) : bytes.slice();
    if (s.opened) s.socket.send(frame);
    else s.outbox.push(frame);
  },

  // A binary frame sent if the page goes away meanwhile (null: none).
  socketLastWords(number, bytes) {
    const s = this.sockets[number];
    if (s) s.lastWords = bytes ? bytes.slice() : null;
  },

  // The next frame's kind and size, as kind * 2^24 + size (0: nothing yet).
  nextFrame(number) {
    const s = this.sockets[number];
    if (!s || !s.frames.length) return 0;
    const [kind, bytes] = s.frames[0];
    return kind * 16777216 + (bytes ? bytes.length : 0);
  },

  // The next frame's bytes go into the game's memory at `into`; a closed socket stays closed.
  takeFrame(number, into) {
    const s = this.sockets[number];
    if (!s || !s.frames.length || s.frames[0][0] === 3) return;
    const [, bytes] = s.frames.shift();
    HEAPU8.set(bytes, into);
  },

  closeSocket(number) {
    const s = this.sockets[number];
    if (!s) return;
    if (s.socket && s.socket.readyState <= WebSocket.OPEN) s.socket.close(1000);
    this.sockets[number] = null;
  },

  // ---- Notices over the canvas, and the bar's online part --------------------------------------

  notice(text, ms) {
    const notice = document.getElementById('notice');
    notice.textContent = text;
    notice.hidden = !text;
    clearTimeout(this.noticeEnds);
    if (text && ms > 0) this.noticeEnds = setTimeout(() => { notice.hidden = true; }, ms);
  },

  // The page's address with ?room=CODE: the link that joins the room.
  roomLink(code) {
    const address = new URL(location.href);
    address.search = '';
    address.hash = '';
    address.searchParams.set('room', code);
    return address.href;
  },

  // The bar while online: the room's code, its link and the round trip; "" leaves the room.
  online(code, roundTripMs) {
    // Online, player 2 is the other player: the choice of the page's own player 2 goes meanwhile.
    document.getElementById('seats').hidden = !!code;
    document.getElementById('offline').hidden = !!code;
    document.getElementById('online').hidden = !code;
    document.getElementById('replays').hidden = !!code;
    this.fit();
    if (!code) return;
    document.getElementById('room-code').textContent = code;
    const link = document.getElementById('room-link');
    if (link.dataset.code !== code) {
      link.dataset.code = code;
      link.value = this.roomLink(code);
    }
    document.getElementById('round-trip').textContent = roundTripMs >= 0 ? 'round trip ' + roundTripMs + ' ms' : '';
  },

  // The bar's "Play online" part asks the game, as records: O opens a room, J<code> joins one.
  listenToBar() {
    const field = document.getElementById('join-code');
    const join = () => {
      const code = field.value.trim();
      if (code) this.push('J' + code.replace(/[\x00-\x1f\x7f]/g, ''));
      field.value = '';
      this.focusTyping();
    };
    document.getElementById('open-room').addEventListener('click', () => { this.push('O'); this.focusTyping(); });
    document.getElementById('join-room').addEventListener('click', join);
    field.addEventListener('keydown', (e) => { if (e.key === 'Enter') join(); });
    document.getElementById('copy-link').addEventListener('click', () => {
      const link = document.getElementById('room-link');
      const said = document.getElementById('copied');
      const copied = () => {
        said.textContent = 'copied';
        setTimeout(() => { said.textContent = ''; }, 2000);
        this.focusTyping();  // the game's keys go to the game again
      };
      if (navigator.clipboard && window.isSecureContext) {
        navigator.clipboard.writeText(link.value).then(copied, () => { link.select(); });
      } else {
        link.select();  // a plain-http page may not write the clipboard: the link is selected for Ctrl+C
        if (document.execCommand('copy')) copied();
      }
    });
  },

  // ---- Replays: a recording chosen in the bar, dropped on the page or linked by ?replay= ------
  // What was asked for ({file} or {address}) waits here until the game reads it.

  listenForReplays() {
    const chooser = document.getElementById('replay-file');
    document.getElementById('open-replay').addEventListener('click', () => chooser.click());
    chooser.addEventListener('change', () => {
      if (chooser.files.length) this.askReplay({file: chooser.files[0]}, true);
      chooser.value = '';
    });
    window.addEventListener('dragover', (e) => {
      if (this.playing && e.dataTransfer.types.includes('Files')) e.preventDefault();
    });
    window.addEventListener('drop', (e) => {
      e.preventDefault();  // a file dropped on the page is never opened in its place
      if (this.playing && e.dataTransfer.files.length) this.askReplay({file: e.dataTransfer.files[0]}, true);
    });
  },

  // (Online, the bar's part for replays is hidden, and a file dropped is no one's.)
  askReplay(asked, tellGame) {
    if (tellGame && !document.getElementById('online').hidden) return;
    this.replayAsked = asked;
    if (tellGame) this.push('V');
    this.focusTyping();
  },

  // The recording asked for: {name, bytes, problem: ''}, or {name, problem} as the game words it. A link is
  // followed only on the page's own site, and a redirect from there to another site is refused.
  async readReplay(most, tooLarge) {
    const asked = this.replayAsked || {address: ''};
    this.replayAsked = null;
    const name = asked.file ? asked.file.name : asked.address;
    const problem = (what) => ({name, problem: what});
    try {
      if (asked.file) {
        if (asked.file.size > most) return problem(tooLarge);
        return {name, bytes: new Uint8Array(await asked.file.arrayBuffer()), problem: ''};
      }
      let url;
      try {
        url = new URL(asked.address, location.href);
      } catch (e) {
        return problem('not an address');
      }
      if (url.origin !== location.origin)
        return problem('on another site: the page replays recordings of its own site only (' + location.origin + ')');
      const r = await fetch(url, {mode: 'same-origin', cache: 'no-store'});
      if (r.status === 404) return problem('no such file');
      if (!r.ok) return problem('cannot read it: the site answered ' + r.status + ' ' + r.statusText);
      const bytes = new Uint8Array(await r.arrayBuffer());
      return bytes.length > most ? problem(tooLarge) : {name, bytes, problem: ''};
    } catch (e) {
      return problem('cannot read it: ' + (e.message || e));
    }
  },

  // The bar while a replay plays: its name and how to leave it; "" when none plays.
  replaying(name) {
    const shown = document.getElementById('replaying');
    shown.textContent = name ? 'Replay of ' + name + ' (Escape leaves)' : '';
    shown.hidden = !name;
    this.fit();
  },

  // The bar's link to the recording of the last run (the page's own game, or an online match),
  // kept as a Blob until the next one.
  offerRecording(bytes, name) {
    if (this.recording) URL.revokeObjectURL(this.recording.url);
    const blob = new Blob([bytes], {type: 'text/plain'});
    this.recording = {blob, url: URL.createObjectURL(blob)};
    const link = document.getElementById('recording');
    link.href = this.recording.url;
    link.download = name;
    link.hidden = false;
    this.fit();
  },

  // ---- The end of the game -----------------------------------------------------------------

  // The page afresh; a room's or a replay's link is not followed again.
  startAgain() {
    const address = new URL(location.href);
    address.searchParams.delete('room');
    address.searchParams.delete('replay');
    location.href = address.href;
  },

  ended(message) {
    this.playing = false;
    const end = document.getElementById('end');
    end.querySelector('p').textContent = message || 'The game has ended.';
    end.hidden = false;
    end.querySelector('button').focus();
  },
};

// The browser's side of the game's page: the canvas it draws on, the keys, clicks, pads and
// typed text it collects for the game, its sound cues, its help screen and its end. The game
// (C++, paused by Asyncify while it waits) calls in through Blixo.*; the browser's events
// only queue records here and wake a waiting game, since no game code may run meanwhile.
'use strict';

const Blixo = {
  files: [],        // the site's pictures, cues and help text, by name (set by the page)
  events: [],       // records for the game: "D<key>\t<code>", "U...", "T<text>", "C<x> <y>", ...
  wake: null,       // ends the game's current wait
  images: {},
  cues: {},         // lower-case name: AudioBuffer, or a Promise of one
  audio: null,
  cueEnds: 0,       // when the cue playing now ends (audio clock)
  ctx: null,

  push(record) {
    this.events.push(record);
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
  },

  takeEvents() {
    const all = this.events.join('\n');
    this.events = [];
    return all;
  },

  // Resolves after ms, or at once when a record arrives.
  wait(ms) {
    if (this.events.length) return Promise.resolve();
    return new Promise(resolve => {
      const timer = setTimeout(() => { this.wake = null; resolve(); }, ms);
      this.wake = () => { clearTimeout(timer); resolve(); };
    });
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
      if (!this.playing) return;
      // Keys the game uses never scroll the page nor move the focus.
      if (named.has(e.key) && e.key !== ' ') e.preventDefault();
      if (e.key === ' ' && e.target !== typing) e.preventDefault();
      this.push((down ? 'D' : 'U') + e.key + '\t' + e.code);
    };
    window.addEventListener('keydown', keys(true));
    window.addEventListener('keyup', keys(false));
    // Typed text, from any keyboard or input method, arrives through a hidden text field that
    // keeps the focus while the game runs.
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
    window.addEventListener('pagehide', () => this.push('Q'));
    window.addEventListener('resize', () => this.fit());
    this.fit();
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

  helpKey(e, down) {
    if (['Escape', 'Enter', ' '].includes(e.key)) {
      e.preventDefault();
      if (down) this.closeHelp();
    }
  },

  closeHelp() {
    document.getElementById('help').hidden = true;
    document.getElementById('typing').focus({preventScroll: true});
    this.push('R');
  },

  // ---- The end of the game -----------------------------------------------------------------

  ended(message) {
    this.playing = false;
    const end = document.getElementById('end');
    end.querySelector('p').textContent = message || 'The game has ended.';
    end.hidden = false;
    end.querySelector('button').focus();
  },
};

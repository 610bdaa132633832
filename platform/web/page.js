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
  sockets: [],      // by number: {socket, frames, outbox, why}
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
    if (this.ctx && (window.devicePixelRatio || 1) !== this.ratio) this.fit();  // a new ratio untold (see watchRatio)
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

  // Takes the pictures as they come (fetched since the game's code came): the first drawing
  // waits for them and for the first screen's fonts (firstScreen). Another screen's fonts come
  // as it first draws with them (the page draws again then), so that only the cuts in use are
  // fetched.
  load(pictures) {
    this.canvas = document.getElementById('game');
    this.ctx = this.canvas.getContext('2d', {alpha: false});
    this.listen();
    this.picturesTaken = Promise.all(pictures.map(async name => {
      this.images[name] = await (this.arrivingPictures[name] || this.fetchPicture(this.fileName(name)));
    }));
    this.picturesTaken.catch(() => {});  // firstScreen() tells what is wrong
    document.fonts.addEventListener('loadingdone', (e) => {
      if (e.fontfaces.some(face => !this.drawnWith.has(face))) this.push('F');
    });
    this.playing = true;
    this.focusTyping();  // the first name box has the focus: a player can type at once
  },

  // ---- Loading: the first screen's files, counted on the loading bar as they arrive -----------

  arriving: {},          // file: {got, of} bytes
  arrivingPictures: {},  // file: a Promise of its ImageBitmap
  drawnWith: new Set(),  // the font faces there when the first screen was drawn

  // Fetches the game's script and its code, then the pictures: the game, started, names the
  // fonts its first screen draws with, which then come beside the pictures.
  startLoading() {
    const pictures = this.files.filter(f => /\.png$/i.test(f));
    for (const name of pictures) this.arriving[name] = {got: 0, of: this.sizes[name] || 0};
    this.code = this.fetchCounted('blixo-blaxo.wasm').then(blob => blob.arrayBuffer());
    this.code.catch(() => {});  // instantiate() tells what is wrong
    const started = this.fetchCounted('blixo-blaxo.js').then(blob => blob.text()).then(text => {
      const script = document.createElement('script');
      script.textContent = text + '\n//# sourceURL=blixo-blaxo.js';
      document.body.appendChild(script);
    });
    started.catch(e => this.loadingFailed(e));
    Promise.all([this.code, started]).then(() => {
      for (const name of pictures) {
        this.arrivingPictures[name] = this.fetchPicture(name);
        this.arrivingPictures[name].catch(() => {});  // firstScreen() tells what is wrong
      }
    }, () => {});
  },

  // The game's code, once it has come (emscripten asks for it once its script runs).
  instantiate(imports, done) {
    this.code.then(bytes => WebAssembly.instantiate(bytes, imports))
      .then(made => done(made.instance, made.module), e => this.loadingFailed(e));
    return {};
  },

  async fetchPicture(name) {
    const file = await this.fetchCounted(name);
    try {
      return await createImageBitmap(file);
    } catch (e) {
      throw new Error('the picture ' + name + ' is unreadable');
    }
  },

  // A file of the site as a Blob, its bytes counted on the bar as they come. Its size is known
  // from the build (pictures, fonts) until the server says it.
  async fetchCounted(name) {
    const tally = this.arriving[name] = this.arriving[name] || {got: 0, of: this.sizes[name] || 0};
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      throw new Error('cannot fetch ' + name + ' (' + e.message + '): is the server running?');
    }
    if (!response.ok) throw new Error('the file ' + name + ' is missing (' + response.status + ')');
    const length = Number(response.headers.get('Content-Length'));
    if (length && !response.headers.get('Content-Encoding')) tally.of = length;
    const reader = response.body.getReader(), parts = [];
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      parts.push(value);
      tally.got += value.length;
      this.showLoading();
    }
    tally.of = tally.got;
    this.showLoading();
    return new Blob(parts);
  },

  // The bar shows what has arrived of all that is known to come, once a frame; it never goes
  // back when a file joins (the fonts, once the game names them), it waits for the count.
  showLoading() {
    if (this.loadingFrame) return;
    this.loadingFrame = requestAnimationFrame(() => {
      this.loadingFrame = 0;
      const all = Object.values(this.arriving);
      const of = all.reduce((sum, t) => sum + Math.max(t.of, t.got), 0);
      const got = all.reduce((sum, t) => sum + t.got, 0);
      const bar = document.querySelector('#loading progress');
      bar.value = Math.max(bar.value, of ? got / of : 0);
      const mb = (bytes) => (bytes / 1e6).toFixed(1);
      document.querySelector('#loading span').textContent = 'loading: ' + mb(got) + ' of ' + mb(of) + ' MB';
    });
  },

  // The first drawing waits for the pictures, then for the faces of the first screen's fonts
  // (canvas fonts, one a line) for ms at most: after that it is drawn in the fallback and drawn
  // again when they come. Resolves to "" or to what is wrong. The loading bar goes as the
  // first screen is drawn, in the same frame.
  async firstScreen(fonts, ms) {
    const faces = this.faceFiles();
    const waits = [...new Set(fonts.split('\n').filter(f => f).map(f => f.split(',')[0]))].map(font => {
      const file = this.fileOfFont(font, faces);
      const tally = file && !this.arriving[file] ? (this.arriving[file] = {got: 0, of: this.sizes[file] || 0}) : null;
      return document.fonts.load(font).then(loaded => {
        if (tally) tally.got = tally.of;
        this.showLoading();
        return loaded;
      }, () => []);
    });
    this.showLoading();
    try {
      await this.picturesTaken;
    } catch (e) {
      return String(e.message || e) + ': build the page again (bash tools/web.sh --build) and reload it';
    }
    let late = false;
    const loaded = await Promise.race([Promise.all(waits),
                                       new Promise(resolve => setTimeout(() => { late = true; resolve([]); }, ms))]);
    if (late) console.warn('the first screen is drawn before its fonts came, in the fallback');
    for (const face of document.fonts) if (face.status === 'loaded') this.drawnWith.add(face);
    for (const face of loaded.flat()) this.drawnWith.add(face);
    document.getElementById('loading').hidden = true;
    return '';
  },

  // The page's @font-face rules: family, weight, style and file.
  faceFiles() {
    const faces = [];
    for (const sheet of document.styleSheets) {
      for (const rule of sheet.cssRules) {
        if (!(rule instanceof CSSFontFaceRule)) continue;
        const get = (name) => rule.style.getPropertyValue(name).replace(/"/g, '');
        const src = /url\("?([^")]+)"?\)/.exec(rule.style.getPropertyValue('src'));
        if (src) faces.push({family: get('font-family'), bold: /bold|[6-9]00/.test(get('font-weight')),
                             italic: get('font-style') !== 'normal', file: src[1]});
      }
    }
    return faces;
  },

  // The file of the face a canvas font (of one family) is drawn in, as the browser chooses it:
  // its style first, then its weight; a cut the family lacks is made from another.
  fileOfFont(font, faces) {
    const family = font.replace(/^.*?px /, '').replace(/"/g, '');
    const bold = /\bbold\b/.test(font), italic = /\bitalic\b/.test(font);
    let choice = faces.filter(f => f.family === family);
    if (choice.some(f => f.italic === italic)) choice = choice.filter(f => f.italic === italic);
    if (choice.some(f => f.bold === bold)) choice = choice.filter(f => f.bold === bold);
    return choice.length ? choice[0].file : null;
  },

  // A file the game cannot start without did not come: one line says which, instead of the bar.
  loadingFailed(e) {
    if (!document.getElementById('end').hidden) return;  // the first wrong file is told
    this.ended('The game cannot start: ' + String(e.message || e) +
               ': build the page again (bash tools/web.sh --build) and reload it');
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
    // (A page that goes tells the game nothing, which then says nothing to the room server: a
    // reload is a drop, its seat held for the page loaded again. A player leaves by Escape or EXIT.)
    window.addEventListener('resize', () => this.fit());
    this.fit();
    this.watchRatio();
    this.listenToBar();
    this.listenToTouch();
    this.listenForReplays();
    window.addEventListener('gamepadconnected', () => this.pollPads());
    this.pads = [null, null];  // the gamepad index each player's pad has, or null
    this.padStates = ['', ''];
  },

  focusTyping() {
    if (this.playing && !this.helpShown()) document.getElementById('typing').focus({preventScroll: true});
  },

  // The canvas fills the window with its shape kept (beside the thumb pads once they show); its
  // pixels follow (see sharpen).
  fit() {
    this.fitBar();
    const bar = document.getElementById('bar').offsetHeight;
    const [width, height] = this.roomForGame(window.innerWidth, window.innerHeight - bar);
    const scale = Math.min(width / 800, height / 600);
    this.canvas.style.width = Math.floor(800 * scale) + 'px';
    this.canvas.style.height = Math.floor(600 * scale) + 'px';
    this.sharpen();
    this.placePads();
  },

  // ---- The canvas's pixels are the screen's; the game draws in its own 800 x 600 ---------------

  kx: 1,  // the canvas's pixels to one of the game's, across and down
  ky: 1,
  ratio: 1,  // the device's pixel ratio they were counted at

  // The canvas holds as many pixels as the screen shows of it: its size times the device's pixel
  // ratio, that size made a whole number of the screen's pixels. Never fewer than the game's: on
  // a smaller screen the browser scales them down, so that no line a game pixel thick falls
  // between the screen's. A change draws the game anew.
  sharpen() {
    const ratio = this.ratio = window.devicePixelRatio || 1;
    let w = Math.max(1, Math.round(parseFloat(this.canvas.style.width) * ratio));
    let h = Math.max(1, Math.round(parseFloat(this.canvas.style.height) * ratio));
    this.canvas.style.width = w / ratio + 'px';
    this.canvas.style.height = h / ratio + 'px';
    if (w < 800 || h < 600) [w, h] = [800, 600];
    if (w === this.canvas.width && h === this.canvas.height) return;
    this.canvas.width = w;  // which clears the canvas and its context's settings
    this.canvas.height = h;
    this.kx = w / 800;
    this.ky = h / 600;
    this.ctx.imageSmoothingEnabled = true;
    this.ctx.imageSmoothingQuality = 'high';
    this.push('R');
  },

  // A new ratio (the page zoomed, the window moved to another screen) need not change the
  // window's size: it is watched on its own. (Not every browser tells: the game's every pass
  // looks at the ratio as well.)
  watchRatio() {
    matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)').addEventListener('change', () => {
      this.fit();
      this.watchRatio();
    }, {once: true});
  },

  // An edge of the game's pixels on the canvas's: every edge lands on a whole pixel, the same
  // one for whatever part is drawn, so that parts drawn one by one meet without a seam and
  // match the whole drawn at once.
  edgeX(x) { return Math.round(x * this.kx); },
  edgeY(y) { return Math.round(y * this.ky); },

  // The game's rectangle on the canvas, as [x, y, w, h].
  onCanvas(x, y, w, h) {
    const left = this.edgeX(x), top = this.edgeY(y);
    return [left, top, this.edgeX(x + w) - left, this.edgeY(y + h) - top];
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

  // ---- Touch: a thumb pad for each player beside the rink (below it upright), and taps ----------
  // The pads show once a touch is first seen. A pad leans as a gamepad's stick does, from its
  // centre, with the pads' own rules in the game ("S<player> <x> <y>", each from -1 to 1); a
  // tap on the game elsewhere goes to the game at its canvas pixel ("A<x> <y>"), which clicks
  // the control there or presses the player's "go" key.

  listenToTouch() {
    const stage = document.getElementById('stage');
    this.thumbs = [null, null];  // the pointer on each player's pad, or null
    this.leans = ['', ''];
    // (Once the touch is taken: the game moves over as the pads show.)
    window.addEventListener('pointerdown', (e) => { if (e.pointerType === 'touch') setTimeout(() => this.showPads()); },
                            true);
    ['pad1', 'pad2'].forEach((id, p) => {
      const pad = document.getElementById(id);
      pad.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        if (this.thumbs[p] !== null || !this.playing) return;
        this.thumbs[p] = e.pointerId;
        pad.setPointerCapture(e.pointerId);
        this.lean(p, e);
      });
      pad.addEventListener('pointermove', (e) => { if (e.pointerId === this.thumbs[p]) this.lean(p, e); });
      const lift = (e) => {
        if (e.pointerId !== this.thumbs[p]) return;
        this.thumbs[p] = null;
        this.lean(p, null);
        if (e.type === 'pointerup') this.startSound();  // a touch lifted lets a page play sound
      };
      for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) pad.addEventListener(type, lift);
    });
    // A tap is taken when the finger lifts (only then may a page bring up the keyboard or
    // sound), at the pixel it went down on; a finger that slid away taps nothing. Taken here, it
    // brings no mouse events after it.
    const taps = new Map();
    stage.addEventListener('pointerdown', (e) => {
      this.closeBarMenu();
      if (e.pointerType !== 'touch' || (e.target !== this.canvas && e.target !== stage)) return;
      e.preventDefault();
      taps.set(e.pointerId, {x: e.clientX, y: e.clientY, at: this.canvasPoint(e)});
    });
    stage.addEventListener('pointerup', (e) => {
      const tap = taps.get(e.pointerId);
      if (!tap) return;
      taps.delete(e.pointerId);
      this.startSound();
      if (this.playing && Math.hypot(e.clientX - tap.x, e.clientY - tap.y) < 24) this.push('A' + tap.at.join(' '));
    });
    stage.addEventListener('pointercancel', (e) => taps.delete(e.pointerId));
    // Browsers that know no touch-action: a drag scrolls nothing, a pinch zooms nothing (the
    // help's text scrolls by itself).
    document.addEventListener('touchmove', (e) => { if (!e.target.closest('#help pre')) e.preventDefault(); },
                              {passive: false});
    document.addEventListener('gesturestart', (e) => e.preventDefault());
    document.fonts.addEventListener('loadingdone', () => this.fit());  // the bar's title may widen
  },

  showPads() {
    if (document.body.classList.contains('touch')) return;
    document.body.classList.add('touch');
    const full = document.getElementById('full-screen');
    const offerFullScreen = () => { full.hidden = !document.fullscreenEnabled || !!document.fullscreenElement; };
    document.addEventListener('fullscreenchange', offerFullScreen);
    offerFullScreen();
    this.fit();
  },

  // The pad's lean towards the thumb at e (none: at rest), its knob under the thumb.
  lean(p, e) {
    const pad = document.getElementById('pad' + (p + 1));
    const r = pad.getBoundingClientRect(), radius = r.width / 2 || 1;
    let x = 0, y = 0;
    if (e) {
      x = (e.clientX - r.left - radius) / radius;
      y = (e.clientY - r.top - radius) / radius;
      const length = Math.hypot(x, y);
      if (length > 1) { x /= length; y /= length; }
    }
    pad.firstElementChild.style.transform = `translate(${x * radius * 0.6}px, ${y * radius * 0.6}px)`;
    const record = 'S' + p + ' ' + x.toFixed(2) + ' ' + y.toFixed(2);
    if (record !== this.leans[p]) this.push(this.leans[p] = record);
  },

  // The room the canvas may fill: the window below the bar, less the pads' room once they show:
  // the margins beside the rink, or upright the band below it.
  roomForGame(width, height) {
    if (!document.body.classList.contains('touch')) return [width, height];
    if (width < height) return [width, Math.max(height - 140, height / 2)];
    return [width - 2 * Math.min(Math.max(0.15 * width, 110), 200), height];
  },

  placePads() {
    const stage = document.getElementById('stage');
    const upright = document.body.classList.contains('touch') && window.innerWidth < window.innerHeight;
    stage.classList.toggle('upright', upright);
    if (!document.body.classList.contains('touch')) return;
    const s = stage.getBoundingClientRect(), c = this.canvas.getBoundingClientRect();
    // Each pad's centre and its diameter.
    let places;
    if (upright) {
      const band = s.bottom - c.bottom, d = Math.min(0.8 * band, 0.42 * s.width, 220);
      places = [[s.width / 4, c.bottom - s.top + band / 2, d], [3 * s.width / 4, c.bottom - s.top + band / 2, d]];
    } else {
      const margin = c.left - s.left, d = Math.min(0.85 * margin, 0.6 * s.height, 220);
      places = [[margin / 2, 0.55 * s.height, d], [s.width - margin / 2, 0.55 * s.height, d]];
    }
    places.forEach(([x, y, d], p) => {
      const pad = document.getElementById('pad' + (p + 1)).style;
      pad.width = pad.height = Math.floor(d) + 'px';
      pad.left = Math.round(x - d / 2) + 'px';
      pad.top = Math.round(y - d / 2) + 'px';
    });
  },

  // After a tap: a name box tapped takes the typed text (the focus given afresh brings up a touch
  // screen's keyboard); anything else puts the keyboard away.
  typeOnTouch(wanted) {
    const typing = document.getElementById('typing');
    typing.blur();
    if (wanted) this.focusTyping();
  },

  // Full screen, asked by its button in the bar; a phone in it is asked to lie in landscape,
  // where the browser takes such a request at all (it may refuse: the game plays on as it lies).
  fullScreen() {
    const page = document.documentElement;
    if (document.fullscreenElement || !page.requestFullscreen) return;
    page.requestFullscreen({navigationUI: 'hide'})
      .then(() => (screen.orientation && screen.orientation.lock ? screen.orientation.lock('landscape') : null))
      .catch(() => {});
  },

  // The bar in one line: where its parts would wrap, they go behind its menu button.
  fitBar() {
    const bar = document.getElementById('bar');
    bar.classList.remove('compact');
    const title = bar.querySelector('b').getBoundingClientRect(), edge = bar.getBoundingClientRect().right;
    const parts = [...bar.querySelectorAll('#bar > *, #bar-more > *, #bar-buttons > *')].map(e => e.getBoundingClientRect());
    if (parts.some(r => r.height > 0 && (r.top >= title.bottom - 1 || r.right > edge + 0.5)))
      bar.classList.add('compact');
  },

  closeBarMenu() {
    document.getElementById('bar').classList.remove('open');
    document.getElementById('bar-menu').setAttribute('aria-expanded', 'false');
  },

  // ---- Drawing, in the game's 800 x 600 pixels, on the canvas's -----------------------------

  colour(c) { return '#' + c.toString(16).padStart(6, '0'); },

  fill(x, y, w, h, c) {
    this.ctx.fillStyle = this.colour(c);
    this.ctx.fillRect(...this.onCanvas(x, y, w, h));
  },

  clip(x, y, w, h) {
    this.ctx.save();
    this.ctx.beginPath();
    this.ctx.rect(...this.onCanvas(x, y, w, h));
    this.ctx.clip();
  },

  unclip() { this.ctx.restore(); },

  // A picture scaled smoothly to the canvas's pixels.
  picture(name, x, y) {
    const image = this.images[name];
    if (image) this.ctx.drawImage(image, ...this.onCanvas(x, y, image.width, image.height));
  },

  // A line one game pixel thick: straight ones as a rectangle; a slanted one drawn smoothly at the
  // canvas's pixels between the centres of its end points, kept within the pixels its ends span.
  line(x1, y1, x2, y2, c) {
    const left = Math.min(x1, x2), top = Math.min(y1, y2);
    const w = Math.abs(x2 - x1) + 1, h = Math.abs(y2 - y1) + 1;
    if (w === 1 || h === 1) return this.fill(left, top, w, h, c);
    this.clip(left, top, w, h);
    this.ctx.strokeStyle = this.colour(c);
    this.ctx.lineWidth = Math.min(this.kx, this.ky);
    this.ctx.lineCap = 'square';
    this.ctx.beginPath();
    this.ctx.moveTo((x1 + 0.5) * this.kx, (y1 + 0.5) * this.ky);
    this.ctx.lineTo((x2 + 0.5) * this.kx, (y2 + 0.5) * this.ky);
    this.ctx.stroke();
    this.unclip();
  },

  // The largest circle that fits d x d, smoothed at its rim, drawn at the canvas's pixels and
  // made once for each look and size; its rim is a game pixel and a half thick.
  circle(x, y, d, fill, border, filled) {
    const [left, top, w, h] = this.onCanvas(x, y, d, d);
    const key = [w, h, fill, border, filled].join(':');
    this.circles = this.circles || {};
    let made = this.circles[key];
    if (!made) {
      made = document.createElement('canvas');
      made.width = Math.max(w, 1);
      made.height = Math.max(h, 1);
      const c = made.getContext('2d');
      const img = c.createImageData(made.width, made.height);
      const r = Math.min(w, h) / 2, rim = 1.5 * Math.min(this.kx, this.ky);
      for (let j = 0; j < h; ++j) {
        for (let i = 0; i < w; ++i) {
          const dist = Math.hypot(i + 0.5 - w / 2, j + 0.5 - h / 2);
          let cover = Math.min(Math.max(r - dist + 0.5, 0), 1);
          const col = dist > r - rim ? border : fill;
          if (!filled && dist <= r - rim) cover = 0;
          const at = (j * w + i) * 4;
          img.data[at] = (col >> 16) & 255;
          img.data[at + 1] = (col >> 8) & 255;
          img.data[at + 2] = col & 255;
          img.data[at + 3] = Math.round(cover * 255);
        }
      }
      c.putImageData(img, 0, 0);
      this.circles[key] = made;
    }
    this.ctx.drawImage(made, left, top);
  },

  // The text's width and height (ascent and descent of the font) in pixels, as w * 65536 + h.
  measure(font, text) {
    this.ctx.font = font;
    const m = this.ctx.measureText(text);
    return Math.ceil(m.width) * 65536 + Math.ceil(m.fontBoundingBoxAscent + m.fontBoundingBoxDescent);
  },

  // A text in the game's pixels, drawn at the canvas's: its font scaled, its start on a whole
  // pixel of the canvas.
  text(font, text, c, x, y) {
    this.ctx.font = font;
    this.ctx.fillStyle = this.colour(c);
    this.ctx.textBaseline = 'alphabetic';
    const m = this.ctx.measureText(text);
    this.ctx.save();
    this.ctx.setTransform(this.kx, 0, 0, this.ky, 0, 0);
    this.ctx.fillText(text, this.edgeX(x) / this.kx, (this.edgeY(y) + Math.ceil(m.fontBoundingBoxAscent * this.ky)) / this.ky);
    this.ctx.restore();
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

  // The page's address with ?room=CODE: the link that joins the room (?watch=CODE watches it).
  roomLink(code, word = 'room') {
    const address = new URL(location.href);
    address.search = '';
    address.hash = '';
    address.searchParams.set(word, code);
    return address.href;
  },

  // The bar while online: the room's code, its links, the round trip and how many watch; ""
  // leaves the room.
  online(code, roundTripMs, watchers) {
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
      document.getElementById('watch-link').value = this.roomLink(code, 'watch');
    }
    document.getElementById('round-trip').textContent = roundTripMs >= 0 ? 'round trip ' + roundTripMs + ' ms' : '';
    document.getElementById('watchers').textContent = watchers > 0 ? watchers + ' watching' : '';
  },

  // ---- The seat this tab holds in a room's match, for the page loaded again -------------------
  // Its token is kept in the tab's own storage (never in the address: it is a secret), by the
  // room's code; the address names the room meanwhile, so that a reload takes the seat back
  // from a host's page too. A browser that keeps nothing only loses the rejoining.

  seatKey(code) { return 'blixo-seat-' + code; },

  keepSeat(code, token) {
    try {
      sessionStorage.setItem(this.seatKey(code), token);
    } catch (e) {
      return;
    }
    const address = new URL(location.href);
    if (address.searchParams.get('room') === code) return;
    address.searchParams.set('room', code);
    history.replaceState(history.state, '', address.href);
  },

  keptSeat(code) {
    try {
      return sessionStorage.getItem(this.seatKey(code)) || '';
    } catch (e) {
      return '';
    }
  },

  forgetSeat(code) {
    try {
      sessionStorage.removeItem(this.seatKey(code));
    } catch (e) {
      // (Nothing was kept.)
    }
    const address = new URL(location.href);
    if (address.searchParams.get('room') !== code) return;
    address.searchParams.delete('room');
    history.replaceState(history.state, '', address.href);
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
    const bar = document.getElementById('bar');
    const menu = document.getElementById('bar-menu'), full = document.getElementById('full-screen');
    // The menu's and full screen's buttons leave the focus where it is: the keys stay the game's.
    for (const button of [menu, full]) button.addEventListener('mousedown', (e) => e.preventDefault());
    menu.addEventListener('click', () => menu.setAttribute('aria-expanded', bar.classList.toggle('open')));
    full.addEventListener('click', () => this.fullScreen());
    document.getElementById('bar-more').addEventListener('click', (e) => {
      if (e.target.closest('a, #open-room, #join-room')) this.closeBarMenu();
    });
    document.getElementById('open-room').addEventListener('click', () => { this.push('O'); this.focusTyping(); });
    document.getElementById('join-room').addEventListener('click', join);
    field.addEventListener('keydown', (e) => { if (e.key === 'Enter') join(); });
    document.getElementById('copy-link').addEventListener('click', () => this.copyLink('room-link', 'copied'));
    document.getElementById('copy-watch-link').addEventListener('click', () => this.copyLink('watch-link', 'watch-copied'));
  },

  // A copy button's link (the field of that id) goes to the clipboard, and `saying` says so.
  copyLink(field, saying) {
    const link = document.getElementById(field);
    const said = document.getElementById(saying);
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
    document.getElementById('loading').hidden = true;
    const end = document.getElementById('end');
    end.querySelector('p').textContent = message || 'The game has ended.';
    end.hidden = false;
    end.querySelector('button').focus();
  },
};

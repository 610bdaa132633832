'use strict';

// The players' keys, typed text and clicks on the canvas; their gamepads; a touch screen's thumb
// pads and taps. Each becomes a record for the game.
Object.assign(Blixo, {
  listenToKeys() {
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
  },

  focusTyping() {
    if (this.playing && !this.helpShown()) document.getElementById('typing').focus({preventScroll: true});
  },

  // ---- Gamepads: the first two connected, player 1's and player 2's -------------------------

  listenToPads() {
    window.addEventListener('gamepadconnected', () => this.pollPads());
    this.pads = [null, null];  // the gamepad index each player's pad has, or null
    this.padStates = ['', ''];
  },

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
});

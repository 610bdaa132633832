'use strict';

// The canvas: its place in the window, its pixels (the screen's), the game's drawing on it in
// the game's own 800 x 600, and the notices over it.
Object.assign(Blixo, {
  ctx: null,

  listenToWindow() {
    window.addEventListener('resize', () => this.fit());
    this.fit();
    this.watchRatio();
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
    this.placeNotice();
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
    // What the canvas shows stays, scaled, until the game draws it anew: a game that waits on the
    // room server may have no screen of its own to draw meanwhile.
    const shown = document.createElement('canvas');
    [shown.width, shown.height] = [this.canvas.width, this.canvas.height];
    shown.getContext('2d').drawImage(this.canvas, 0, 0);
    this.canvas.width = w;  // which clears the canvas and its context's settings
    this.canvas.height = h;
    this.kx = w / 800;
    this.ky = h / 600;
    this.ctx.imageSmoothingEnabled = true;
    this.ctx.imageSmoothingQuality = 'high';
    this.ctx.drawImage(shown, 0, 0, w, h);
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

  // Circles: their pixels are the game's to make (platform/circle.h), at the canvas's pixels, and
  // each is kept by number until the game drops it.

  circles: new Map(),
  circlesMade: 0,

  // The game's square d x d at (x, y) on the canvas: its size there, as w * 65536 + h.
  circleBox(x, y, d) {
    const [, , w, h] = this.onCanvas(x, y, d, d);
    return w * 65536 + h;
  },

  // The canvas's pixels to one of the game's, the lesser way (a circle's rim is drawn so thick).
  scale() { return Math.min(this.kx, this.ky); },

  // A circle of w x h pixels (red, green, blue and cover each), made into a picture; its number.
  makeCircle(w, h, pixels) {
    const made = document.createElement('canvas');
    made.width = Math.max(w, 1);
    made.height = Math.max(h, 1);
    if (w > 0 && h > 0) made.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels), w, h), 0, 0);
    this.circles.set(++this.circlesMade, made);
    return this.circlesMade;
  },

  dropCircle(number) { this.circles.delete(number); },

  // The circle of that number, its box at (x, y) of the game's pixels.
  drawCircle(number, x, y) {
    const made = this.circles.get(number);
    if (made) this.ctx.drawImage(made, this.edgeX(x), this.edgeY(y));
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

  // ---- Notices over the canvas ----------------------------------------------------------------

  // A notice lies across the canvas, its lines wrapped within the canvas's width: a long word
  // (an address, a file's name) breaks where it must rather than being cut at the edges.
  placeNotice() {
    const notice = document.getElementById('notice').style;
    const s = document.getElementById('stage').getBoundingClientRect(), c = this.canvas.getBoundingClientRect();
    notice.left = c.left - s.left + 'px';
    notice.width = c.width + 'px';
    notice.top = c.top - s.top + c.height / 2 + 'px';
  },

  notice(text, ms) {
    const notice = document.getElementById('notice');
    notice.textContent = text;
    notice.hidden = !text;
    clearTimeout(this.noticeEnds);
    if (text && ms > 0) this.noticeEnds = setTimeout(() => { notice.hidden = true; }, ms);
  },
});

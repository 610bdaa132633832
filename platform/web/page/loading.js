'use strict';

// The loading bar: the game's script and code, the first screen's pictures and fonts, counted as
// they arrive; then the first drawing, held back for them; a file that does not come, told.
Object.assign(Blixo, {
  images: {},            // picture name: its ImageBitmap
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

  // The pictures, as they come: the first drawing waits for them.
  takePictures(pictures) {
    this.picturesTaken = Promise.all(pictures.map(async name => {
      this.images[name] = await (this.arrivingPictures[name] || this.fetchPicture(this.fileName(name)));
    }));
    this.picturesTaken.catch(() => {});  // firstScreen() tells what is wrong
    document.fonts.addEventListener('loadingdone', (e) => {
      if (e.fontfaces.some(face => !this.drawnWith.has(face))) this.push('F');
    });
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
});

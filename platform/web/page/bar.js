'use strict';

// The bar above the canvas: in one line, its parts behind its menu button where they would wrap;
// its "Play online" part, and while online the room's code, links and round trip; the recording
// offered once a run is over.
Object.assign(Blixo, {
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

  // The page's address with ?room=CODE: the link that joins the room (?watch=CODE watches it).
  roomLink(code, word = 'room') {
    const address = new URL(location.href);
    address.search = '';
    address.hash = '';
    address.searchParams.set(word, code);
    return address.href;
  },

  // The bar while online: the room's code, its links, the round trip and how many watch; ""
  // leaves the room. A watcher's bar says it watches, and offers only the watch link (no seat
  // is free for the one it is given to, and a watcher measures no round trip).
  online(code, roundTripMs, watchers, watching) {
    // Online, player 2 is the other player: the choice of the page's own player 2 goes meanwhile.
    document.getElementById('seats').hidden = !!code;
    document.getElementById('offline').hidden = !!code;
    document.getElementById('online').hidden = !code;
    document.getElementById('replays').hidden = !!code;
    document.getElementById('room-word').textContent = watching ? 'Watching room' : 'Room';
    document.getElementById('join').hidden = !!watching;
    this.fit();
    if (!code) return;
    document.getElementById('room-code').textContent = code;
    const link = document.getElementById('room-link');
    if (link.dataset.code !== code) {
      link.dataset.code = code;
      link.value = this.roomLink(code);
      document.getElementById('watch-link').value = this.roomLink(code, 'watch');
    }
    document.getElementById('round-trip').textContent = roundTripMs >= 0 && !watching ? 'round trip ' + roundTripMs + ' ms' : '';
    document.getElementById('watchers').textContent = watchers > 0 ? watchers + ' watching' : '';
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
});

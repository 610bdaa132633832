'use strict';

// Replays: a recording chosen in the bar, dropped on the page or linked by ?replay=. What was
// asked for ({file} or {address}) waits here until the game reads it.
Object.assign(Blixo, {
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
});

'use strict';

// The help screen, over the game until Escape or a click.
Object.assign(Blixo, {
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
});

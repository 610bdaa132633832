// The browser's side of the game's page, its hub: the records it queues for the game and the
// game's one wait at a time, its start and its end. The game (C++, paused by Asyncify while it
// waits) calls in through Blixo.*; the browser's events only queue records and frames here and
// wake a waiting game, since no game code may run meanwhile. The other scripts of page/ each add
// one concern to Blixo (index.html loads them in order, this one first): the loading bar, the
// canvas and its drawing, the keys, pads and touch, the bar, the replays, the sound, the help,
// the connections to the room server and the storage of a seat's token.
'use strict';

const Blixo = {
  files: [],        // the site's pictures, cues and help text, by name (set by the page)
  events: [],       // records for the game: "D<key>\t<code>", "U...", "T<text>", "C<x> <y>", ...
  waiting: null,    // the game's current wait: ends it if what it waits for has come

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

  // The game has started: the canvas is its, the page's events its records. Takes the pictures
  // as they come (fetched since the game's code came): the first drawing waits for them and for
  // the first screen's fonts (firstScreen). Another screen's fonts come as it first draws with
  // them (the page draws again then), so that only the cuts in use are fetched.
  load(pictures) {
    this.canvas = document.getElementById('game');
    this.ctx = this.canvas.getContext('2d', {alpha: false});
    this.listenToKeys();
    this.listenToWindow();
    this.listenToBar();
    this.listenToTouch();
    this.listenForReplays();
    this.listenToPads();
    this.listenForGoing();
    this.takePictures(pictures);
    this.playing = true;
    this.focusTyping();  // the first name box has the focus: a player can type at once
  },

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

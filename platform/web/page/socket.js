'use strict';

// Connections to the room server. Each socket's frames queue as [kind, bytes] (1 text, 2 binary;
// 3 closed, which stays last) until the game takes them; what the game sends before the socket
// is open waits for it.
Object.assign(Blixo, {
  sockets: [],      // by number: {socket, frames, outbox, why}

  // A socket to `url`; while the page is away (see going) it connects once the page is back.
  openSocket(url) {
    const s = {url, socket: null, frames: [], outbox: [], why: '', opened: false, ended: false};
    const number = this.sockets.push(s) - 1;
    if (!this.away) this.connect(s);
    return number;
  },

  // The socket ends, with why; its last frame says so.
  socketEnded(s, why) {
    if (s.ended) return;
    s.ended = true;
    s.why = why;
    s.frames.push([3, null]);
    this.rouse();
  },

  connect(s) {
    try {
      s.socket = new WebSocket(s.url);
    } catch (e) {
      this.socketEnded(s, 'the address ' + s.url + ' is not one a page can reach: ' + (e.message || e));
      return;
    }
    s.socket.binaryType = 'arraybuffer';
    s.socket.onopen = () => {
      s.opened = true;
      for (const frame of s.outbox) s.socket.send(frame);
      s.outbox = [];
    };
    s.socket.onmessage = (e) => {
      if (s.ended) return;
      s.frames.push(typeof e.data === 'string' ? [1, new TextEncoder().encode(e.data)] : [2, new Uint8Array(e.data)]);
      this.rouse();
    };
    // The browser tells a page nothing more of why a connection failed.
    s.socket.onclose = (e) => this.socketEnded(s,
      !s.opened ? 'cannot reach the room server at ' + s.url.replace(/\?.*$/, '') + ': is it running?'
        : 'the room server closed the connection' + (e.reason ? ': ' + e.reason : ''));
  },

  socketSend(number, text, bytes) {
    const s = this.sockets[number];
    if (!s || s.ended) return;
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

  // ---- The page going to another address, and coming back -----------------------------------
  // A page gone elsewhere may stay a while in the browser's back-forward cache, frozen, its
  // connections open: the other player would hear nothing from it, and the page coming back
  // find its seat still taken, by its own old connection. So its connections close as it goes.
  // While the tab keeps a seat's token (keepSeat) that is a drop: the room server holds the
  // seat, and the page back from the cache takes it back (the room link reconnects by itself
  // after a drop, with its token), as a page loaded anew does with the token its tab kept.
  // Otherwise the page says its farewell first (the room server's word for leaving for good: a
  // waiting host's room, a guest's seat and a watcher's place are let go), and back from the
  // cache it starts afresh.

  farewell: '',  // set by the game (Page::farewellWhenGoing)
  away: false,   // gone to another address, maybe to come back from the cache
  freed: false,  // what the page held was let go as it went

  listenForGoing() {
    window.addEventListener('pagehide', () => this.going());
    window.addEventListener('pageshow', (e) => { if (e.persisted) this.back(); });
  },

  going() {
    this.away = true;
    this.freed = !this.seatHeld;
    for (const s of this.sockets) {
      if (!s || s.ended) continue;
      if (s.socket && s.opened && s.socket.readyState === WebSocket.OPEN && this.freed && this.farewell)
        s.socket.send(this.farewell);
      if (s.socket && s.socket.readyState <= WebSocket.OPEN) s.socket.close(1000);
      this.socketEnded(s, this.freed ? 'the page went to another address: it left the room'
                               : 'the page went to another address: its seat is held for it');
    }
  },

  back() {
    this.away = false;
    if (this.freed) return location.reload();
    for (const s of this.sockets) if (s && !s.socket && !s.ended) this.connect(s);
  },
});

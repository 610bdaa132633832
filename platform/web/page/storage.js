'use strict';

// The seat this tab holds in a room's match, for the page loaded again. Its token is kept in the
// tab's own storage (never in the address: it is a secret), by the room's code; the address
// names the room meanwhile, so that a reload takes the seat back from a host's page too. A
// browser that keeps nothing only loses the rejoining. The seat held so is also the one the page
// going elsewhere keeps (socket.js, going).
Object.assign(Blixo, {
  seatHeld: '',  // the room whose seat the page holds for its return, or ''

  seatKey(code) { return 'blixo-seat-' + code; },

  keepSeat(code, token) {
    this.seatHeld = code;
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

  // The token kept for the room `code`: asked for it, the page is taking that seat back.
  keptSeat(code) {
    let token = '';
    try {
      token = sessionStorage.getItem(this.seatKey(code)) || '';
    } catch (e) {
      // (Nothing was kept.)
    }
    if (token) this.seatHeld = code;
    return token;
  },

  forgetSeat(code) {
    if (this.seatHeld === code) this.seatHeld = '';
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
});

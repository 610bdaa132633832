'use strict';

// Sound: cues from the site's files, once the player has pressed a key or clicked.
Object.assign(Blixo, {
  cues: {},         // lower-case name: AudioBuffer, or a Promise of one
  audio: null,
  cueEnds: 0,       // when the cue playing now ends (audio clock)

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
});

/*
 * Plays sounds from one folder, loading each on first request and keeping it until destruction.
 * play() gets its sound from chunk() and asks again for the default cue when the first answer is
 * null. open_ turns true only once the device and its channel are ready, so without a device
 * play() returns before looking for a file.
 */
#include "platform/sdl/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/sdl/folder.h"

namespace platform::sdl {

namespace {

// ALSA reports every step of a failed device search on its own; the game says it in one line.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

Sound::Sound(std::string folder, std::string defaultCue) : folder_(std::move(folder)), defaultCue_(std::move(defaultCue)) {
    snd_lib_error_set_handler(quietAlsa);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024) != 0) {
        std::fprintf(stderr, "blixo-blaxo: no sound device (%s); playing without sound\n", SDL_GetError());
        return;
    }
    Mix_AllocateChannels(1);
    open_ = true;
}

Sound::~Sound() {
    // Freed while the mixer is still open, because Mix_FreeChunk halts a channel that is playing
    // the chunk.
    for (auto& [name, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    if (open_) Mix_CloseAudio();
}

Mix_Chunk* Sound::chunk(const std::string& name) {
    // "Goal.wav" and "GOAL.WAV" share one entry; the disk search still gets the name as asked.
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto it = chunks_.find(key);
    if (it != chunks_.end()) return it->second;
    std::string path = findNoCase(folder_, name);
    Mix_Chunk* c = path.empty() ? nullptr : Mix_LoadWAV(path.c_str());
    // Said once per file: the answer is kept, a missing file too.
    if (path.empty())
        std::fprintf(stderr, "blixo-blaxo: the sound file %s/%s is missing (reinstall the game); playing the default sound\n",
                     folder_.c_str(), name.c_str());
    else if (!c)
        std::fprintf(stderr, "blixo-blaxo: cannot read the sound file %s (%s); playing the default sound\n", path.c_str(),
                     Mix_GetError());
    chunks_[key] = c;
    return c;
}

void Sound::play(const std::string& name) {
    // Tested before chunk(), so a dropped cue costs no disk access.
    if (!open_ || Mix_Playing(-1) > 0) return;
    Mix_Chunk* c = chunk(name);
    if (!c) c = chunk(defaultCue_);
    if (c) Mix_PlayChannel(-1, c, 0);
}

}  // namespace platform::sdl

#pragma once
// Sound cues through SDL_mixer: one at a time, a cue asked for while another still plays is
// dropped, a missing or unreadable file plays the default sound (and is named once), no audio
// device means silence.
#include <map>
#include <string>

struct Mix_Chunk;

namespace platform::sdl {

class Sound {
public:
    Sound(std::string folder, std::string defaultCue);
    ~Sound();
    void play(const std::string& name);

private:
    Mix_Chunk* chunk(const std::string& name);
    std::string folder_, defaultCue_;
    bool open_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;  // by lower-case name; null when unreadable
};

}  // namespace platform::sdl

// Sound cues on a silent device: a missing or unreadable cue file is named once, and the
// default sound plays in its place.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/sdl/sound.h"

namespace {

namespace fs = std::filesystem;

int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

TEST(Sound, AMissingOrBrokenCueIsNamedOnceAndTheDefaultPlays) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::path folder = fs::temp_directory_path() / ("blixo-sound-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(BLIXO_ASSETS "/default.wav", folder / "default.wav", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "t.wav") << "not a wave file";
    {
        platform::sdl::Sound sound(folder.string(), "default.wav");
        struct Case {
            const char* cue;
            const char* named;  // the file the one new line names, or none
        } cases[] = {
            {"t.wav", "t.wav"}, {"T.wav", nullptr},  // one file whatever the letter case
            {"M.wav", "M.wav"}, {"M.wav", nullptr}, {"default.wav", nullptr},
        };
        for (const Case& c : cases) {
            testing::internal::CaptureStderr();
            sound.play(c.cue);
            std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(lines(said), c.named ? 1 : 0) << c.cue << ": " << said;
            if (c.named) {
                EXPECT_NE(said.find(c.named), std::string::npos) << said;
            }
            EXPECT_GT(Mix_Playing(-1), 0) << c.cue << ": the default sound plays";
            Mix_HaltChannel(-1);  // the next cue is not dropped for this one
        }
    }
    SDL_Quit();
    fs::remove_all(folder);
}

}  // namespace

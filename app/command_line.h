#pragma once
// The game's command line: what the player asked for, or what to print and the exit status.
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool scale = false;      // fill the display, aspect kept
    bool window = false;     // an 800 x 600 window instead of full screen
    std::string computer;    // "" when two people play; else "easy", "normal" or "hard"
    std::string record;      // where to write a recording of the run, or ""
    std::string replay;      // the recording to play back instead of playing, or ""
    std::string host;        // "--host[=PORT]": the UDP port to wait on ("" when not hosting)
    std::string join;        // "--join=HOST[:PORT]": where the host is ("" when not joining)
    bool online = false;     // "--online[=CODE]": a network game through a room server
    std::string room;        // the room's code to join, as the server writes it ("" opens a room)
    std::string server;      // "--server=URL": the room server ("" for the build's own)
    std::string watch;       // "--watch=CODE": the room whose match to watch ("" plays)
};

struct CommandLine {
    Options options;
    // Set when the program should print `message` and end with `exitStatus` instead of playing.
    std::optional<int> exitStatus;
    std::string message;
    bool toStderr = false;
};

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& version);
std::string usage();

#include "app/command_line.h"

std::string usage() {
    return "Usage: blixo-blaxo [OPTION]...\n"
           "Blixo-Blaxo!: table hockey for two players at one keyboard. Each player steers a\n"
           "mallet and strikes the puck into the other's goal; a match lasts ninety seconds.\n"
           "\n"
           "Player 1 (left):  W S A D up, down, left, right; Q E up-left, up-right;\n"
           "                  Z C down-left, down-right\n"
           "Player 2 (right): arrow keys; Home, Page Up up-left, up-right;\n"
           "                  End, Page Down down-left, down-right\n"
           "Space closes the goal pause. Escape ends the game at once from the match screen,\n"
           "but not while the goal pause is up.\n"
           "\n"
           "Options:\n"
           "  --scale                 fill the display, keeping the picture's shape\n"
           "  --window                play in an 800 x 600 window instead of full screen\n"
           "  --computer[=STRENGTH]   the computer plays player 2 (easy, normal or hard;\n"
           "                          normal when left out)\n"
           "  --record FILE           keep the run in FILE: every key, click and moment, so\n"
           "                          that --replay shows it again exactly\n"
           "  --replay FILE           play the recording in FILE back at its own pace; the\n"
           "                          keys do nothing but Escape, which leaves\n"
           "  --help                  show this help and exit\n"
           "  --version               show the version and exit\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& version) {
    CommandLine cl;
    auto fail = [&cl](const std::string& line) {
        cl.exitStatus = 2;
        cl.toStderr = true;
        cl.message = "blixo-blaxo: " + line + "\nTry 'blixo-blaxo --help' for more information.\n";
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            cl.exitStatus = 0;
            cl.message = usage();
            return cl;
        }
        if (a == "--version") {
            cl.exitStatus = 0;
            cl.message = "blixo-blaxo " + version + "\n";
            return cl;
        }
        if (a == "--scale") {
            cl.options.scale = true;
        } else if (a == "--window") {
            cl.options.window = true;
        } else if (a == "--computer") {
            cl.options.computer = "normal";
        } else if (a.rfind("--computer=", 0) == 0) {
            std::string s = a.substr(11);
            if (s != "easy" && s != "normal" && s != "hard") {
                fail("unknown strength '" + s + "' (easy, normal or hard)");
                return cl;
            }
            cl.options.computer = s;
        } else if (std::string* file = a == "--record" || a.rfind("--record=", 0) == 0   ? &cl.options.record
                                        : a == "--replay" || a.rfind("--replay=", 0) == 0 ? &cl.options.replay
                                                                                           : nullptr) {
            // The file follows the option as its own word or after '='.
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) *file = a.substr(eq + 1);
            else if (i + 1 < args.size()) *file = args[++i];
            if (file->empty()) {
                fail("option '" + a.substr(0, eq) + "' needs a file name");
                return cl;
            }
        } else {
            fail("unknown option '" + a + "'");
            return cl;
        }
    }
    if (!cl.options.replay.empty() && !cl.options.record.empty()) fail("--record and --replay cannot go together");
    else if (!cl.options.replay.empty() && !cl.options.computer.empty())
        fail("--replay plays the recording's own players: leave out --computer");
    return cl;
}

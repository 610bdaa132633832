/*
 * Turns the program's arguments into a CommandLine: options to play with, or a message and an exit
 * status to stop with. One pass over the words fills the options and returns at the first help,
 * version or bad word; after it, a chain of checks refuses options that contradict each other. The
 * helpers that check a port or an address hand back a Parsed, and the parser's lambdas turn its
 * problem into status 2 on standard error. A caller must look at exitStatus first, since the
 * options may be half filled when it is set.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>

#include "rooms/protocol.h"

namespace {

// The UDP port of a network game when the command line names none.
constexpr int kDefaultPort = 7350;

// An option's value, or a line that says what is wrong with it.
struct Parsed {
    // One of the two is filled and the other left empty; an empty problem is what marks success.
    std::string value, problem;
};

// A UDP port as decimal text.
Parsed portFor(const std::string& option, const std::string& text) {
    // Unsigned on purpose: from_chars then accepts no minus sign, and it never skips spaces or
    // takes a plus, so "-1", "+80" and " 80" all fail.
    unsigned port = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    // Comparing stop with end catches trailing text: "80a" reads as 80 but stops at the "a". A
    // number too big for the type comes back as an error, while 70000 fits it and fails the range.
    if (text.empty() || error != std::errc() || stop != end || port < 1 || port > 65535)
        return {"", "bad port '" + text + "' for " + option + " (a whole number from 1 to 65535)"};
    // Written back from the number, so leading zeros go: "07350" becomes "7350".
    return {std::to_string(port), ""};
}

// Where the host of a network game is: HOST[:PORT], the port always written out. The network
// game speaks IPv4, so an IPv6 address is refused here rather than failing to connect later.
Parsed joinAddress(const std::string& text) {
    // Two colons or more are taken for IPv6: "::1" is refused here, while "pc:7350" has one and
    // goes on.
    if (text.starts_with('[') || std::count(text.begin(), text.end(), ':') > 1)
        return {"", "bad address '" + text + "' for --join: the network game speaks IPv4 (give the host's name or IPv4 address)"};
    const std::size_t colon = text.find(':');  // before the port, when one is given
    // Without a colon, find gives npos and substr then takes the whole text as the host.
    const std::string host = text.substr(0, colon);
    // (No host name starts with '-': that is the next option, the host left out.)
    if (host.empty() || host.starts_with('-')) return {"", "option '--join' needs a host (HOST or HOST:PORT)"};
    // The port must be there: placeOf in app/game_main.cpp splits this text at its last colon and
    // runs std::stoi on what follows. "pc" becomes "pc:7350".
    if (colon == std::string::npos) return {text + ":" + std::to_string(kDefaultPort), ""};
    // "pc:" leaves an empty port text, which portFor refuses; it does not fall back to the
    // default.
    Parsed port = portFor("--join", text.substr(colon + 1));
    if (!port.problem.empty()) return port;
    return {text.substr(0, colon + 1) + port.value, ""};
}

}  // namespace

// The 7350 in this text is typed out, not taken from kDefaultPort, so the two must be changed
// together.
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
           "  --host[=PORT]           host a network game: wait on PORT for the other\n"
           "                          player, who joins from another machine\n"
           "  --join HOST[:PORT]      join the network game hosted at HOST (a name or an\n"
           "                          IPv4 address)\n"
           "  --online[=CODE]         play online through a room server: open a room and\n"
           "                          tell the other player its code, or join the room CODE\n"
           "  --watch=CODE            watch the match in the room CODE of a room server\n"
           "  --server=URL            the room server, ws://HOST[:PORT][/PATH] or wss://...\n"
           "                          (the path is /rooms unless given)\n"
           "  --help                  show this help and exit\n"
           "  --version               show the version and exit\n"
           "\n"
           "A network game's default port is 7350/UDP. Online, neither player needs an open\n"
           "port: the room server pairs them by the room's code and passes their moves on.\n";
}

// Expects the arguments without the program's own name. When an option that takes a value is
// repeated, the last one holds.
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& version) {
    CommandLine cl;
    // Only fills in the result and does not stop the parsing, so inside the loop each use is
    // followed by a return.
    auto fail = [&cl](const std::string& line) {
        cl.exitStatus = 2;
        cl.toStderr = true;
        cl.message = "blixo-blaxo: " + line + "\nTry 'blixo-blaxo --help' for more information.\n";
    };
    // Keeps a value that parsed; false, the problem told, when it did not.
    auto keep = [&fail](const Parsed& parsed, std::string& into) {
        if (!parsed.problem.empty()) fail(parsed.problem);
        else into = parsed.value;
        return parsed.problem.empty();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Stays on the option's own word even after valueOf has moved the index on to its value.
        const std::string& a = args[i];
        // An option whose value follows it as its own word or after '='.
        auto takesValue = [&a](const std::string& option) { return a == option || a.rfind(option + "=", 0) == 0; };
        // Takes the loop's index by reference: a value that is its own word is consumed here, or
        // the loop would read it next as an unknown option.
        auto valueOf = [&](std::size_t& at) {
            // The first "=" ends the option's name, so "--record=a=b" gives the file "a=b".
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) return a.substr(eq + 1);
            // With no word left the value is empty, which --record, --replay and --join refuse as
            // missing.
            return at + 1 < args.size() ? args[++at] : std::string();
        };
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
            // 11 is the length of "--computer=". An empty strength matches none of the three and
            // is refused.
            std::string s = a.substr(11);
            if (s != "easy" && s != "normal" && s != "hard") {
                fail("unknown strength '" + s + "' (easy, normal or hard)");
                return cl;
            }
            cl.options.computer = s;
        } else if (std::string* file = takesValue("--record") ? &cl.options.record
                                        : takesValue("--replay") ? &cl.options.replay
                                                                 : nullptr) {
            *file = valueOf(i);
            // An empty name in Options means the option was not given, so it cannot be let through
            // as a value.
            if (file->empty()) {
                fail("option '" + a.substr(0, a.find('=')) + "' needs a file name");
                return cl;
            }
        } else if (a == "--host" || a.rfind("--host=", 0) == 0) {
            // The port is taken only after "=": in "--host 7000" the second word is refused as an
            // unknown option.
            const Parsed port = a == "--host" ? Parsed{std::to_string(kDefaultPort), ""} : portFor("--host", a.substr(7));
            if (!keep(port, cl.options.host)) return cl;
        } else if (takesValue("--join")) {
            if (!keep(joinAddress(valueOf(i)), cl.options.join)) return cl;
        } else if (a == "--online") {
            cl.options.online = true;
        } else if (a.rfind("--online=", 0) == 0) {
            const auto code = rooms::readCode(a.substr(9));
            if (!code) {
                fail("bad room code '" + a.substr(9) +
                     "' for --online (the letters and digits the host's game shows, such as 4K7P2M)");
                return cl;
            }
            // Both are needed: main goes by the flag, and the room only decides between joining
            // and opening one.
            cl.options.online = true;
            cl.options.room = *code;
        } else if (a.rfind("--watch=", 0) == 0) {
            const auto code = rooms::readCode(a.substr(8));
            if (!code) {
                fail("bad room code '" + a.substr(8) +
                     "' for --watch (the letters and digits the host's game shows, such as 4K7P2M)");
                return cl;
            }
            cl.options.watch = *code;
        } else if (takesValue("--server")) {
            const std::string url = valueOf(i);
            std::string why;
            // Read only to check it; the parsed address is dropped and the text kept.
            if (!rooms::readServerAddress(url, &why)) {
                fail("bad room server '" + url + "' for --server: " + why);
                return cl;
            }
            cl.options.server = url;
        } else {
            fail("unknown option '" + a + "'");
            return cl;
        }
    }
    const Options& o = cl.options;
    std::vector<std::string> ways;  // of meeting the other player
    // The table's order, not the order typed, decides which names the messages use: "--join pc
    // --host" is told as --host and --join.
    for (const auto& [given, option] : {std::pair{!o.host.empty(), "--host"},
                                        {!o.join.empty(), "--join"},
                                        {o.online, "--online"},
                                        {!o.watch.empty(), "--watch"}})
        if (given) ways.push_back(option);
    const std::string network = ways.empty() ? "" : ways[0];
    // One conflict is told at a time, the first in this chain. --record may go with a network
    // game, so no branch refuses that pair.
    if (ways.size() > 1)
        fail(ways[0] + " and " + ways[1] + " cannot go together");
    else if (!o.server.empty() && !o.online && o.watch.empty())
        fail("--server names the room server of --online: add --online");
    else if (!o.replay.empty() && !o.record.empty()) fail("--record and --replay cannot go together");
    else if (!o.replay.empty() && !o.computer.empty())
        fail("--replay plays the recording's own players: leave out --computer");
    else if (!o.replay.empty() && !network.empty()) fail("--replay plays the recording's own players: leave out " + network);
    else if (!o.computer.empty() && !network.empty()) fail("a network game has two people: leave out --computer");
    return cl;
}

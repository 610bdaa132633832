// What the command line hands the network game: the port to wait on, and where the host is,
// each with the default port written out; both combine with the window's options and --record.
// Online, the room's code as the server writes it, and the room server as the player named it.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, NetworkOptionsKeepThePortAndTheHostsAddress) {
    struct Case {
        std::vector<std::string> args;
        std::string host, join;
    };
    const Case cases[] = {
        {{"--host"}, "7350", ""},
        {{"--host=7000"}, "7000", ""},
        {{"--host=00080"}, "80", ""},
        {{"--host=1"}, "1", ""},
        {{"--host=65535"}, "65535", ""},
        {{"--join=example.org"}, "", "example.org:7350"},
        {{"--join", "example.org"}, "", "example.org:7350"},
        {{"--join=192.168.1.20:7000"}, "", "192.168.1.20:7000"},
        {{"--window", "--host", "--scale", "--record", "game.rec"}, "7350", ""},
        {{"--record=game.rec", "--join", "localhost", "--window"}, "", "localhost:7350"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const CommandLine cl = parseCommandLine(c.args, "1.0.0");
        EXPECT_FALSE(cl.exitStatus) << line << cl.message;
        EXPECT_EQ(cl.options.host, c.host) << line;
        EXPECT_EQ(cl.options.join, c.join) << line;
    }
}

TEST(CommandLine, OnlineOptionsKeepTheRoomsCodeAndTheServer) {
    struct Case {
        std::vector<std::string> args;
        std::string room, server;
    };
    const Case cases[] = {
        {{"--online"}, "", ""},
        {{"--online", "--server=ws://127.0.0.1:8000"}, "", "ws://127.0.0.1:8000"},
        {{"--server", "wss://rooms.example.org/play", "--online=7k3-qxm"}, "7K3QXM", "wss://rooms.example.org/play"},
        {{"--online=olil23", "--window"}, "011123", ""},  // the look-alikes read as digits
        {{"--online=B7K3QXM"}, "B7K3QXM", ""},            // a code after its server's letter
        {{"--record", "game.rec", "--online=7K3QXM"}, "7K3QXM", ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const CommandLine cl = parseCommandLine(c.args, "1.0.0");
        EXPECT_FALSE(cl.exitStatus) << line << cl.message;
        EXPECT_TRUE(cl.options.online) << line;
        EXPECT_EQ(cl.options.room, c.room) << line;
        EXPECT_EQ(cl.options.server, c.server) << line;
        EXPECT_EQ(cl.options.host + cl.options.join, "") << line;
    }
}

}  // namespace

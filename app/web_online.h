#pragma once
// The page's online game: a room opened or joined on the room server of the page's own host,
// one match with the player at the other machine, seated as the desktop seats them (the one
// who opened the room is the host, player 1), with the desktop's notices.
#include <string>

#include "platform/web/page.h"

// How an online match ended for the page.
struct OnlineEnd {
    bool goOn = true;  // the page goes on with a game of its own (else its player left it)
    std::string why;   // the line for the player, or ""
};

// Opens or joins the room the bar asked for, plays the match, and says how it ended.
OnlineEnd playOnline(platform::web::Page& page, const platform::web::Page::RoomAsk& ask);
// Watches the match in the room of the code typed (?watch=CODE): the page's keys and clicks do
// not reach it, Escape leaves.
OnlineEnd watchOnline(platform::web::Page& page, const std::string& code);

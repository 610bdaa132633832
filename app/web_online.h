#pragma once
// The page's online game: a room opened or joined on the room server of the page's own host,
// or a match watched there, played through the network game's flow with the page as its
// front: notices over the canvas, the room in the bar, the seat's token in the tab's storage,
// each match recorded into memory for the bar to offer.
#include <string>

#include "platform/web/page.h"

// How an online game ended for the page.
struct OnlineEnd {
    bool goOn = true;  // the page goes on with a game of its own (else its player left it)
    std::string why;   // the line for the player, or ""
};

// Opens or joins the room the bar asked for (or the page's ?room= named), or watches the match
// of the room ?watch= named (`watching`), and plays there; how it ended.
OnlineEnd playOnline(platform::web::Page& page, const platform::web::Page::RoomAsk& ask, bool watching = false);

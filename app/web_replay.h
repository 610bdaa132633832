#pragma once
// A recording replayed in the page: read whole from the file or link it was asked for, checked
// as the desktop's --replay checks it, played in the canvas at its own pace, and ended with the
// desktop's last line, on the page and in its console.
#include <string>

#include "platform/web/page.h"

// Replays the recording the page was asked for; its last line ("replay: agrees over N passes,
// ...", "NAME: damaged at line N: ...", "replay left at pass N; ...").
std::string replayInPage(platform::web::Page& page);

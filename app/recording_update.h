#pragma once
// blixo-scenario --replay FILE --update: a recording brought up to date with the game as it now
// is, after a change of its rules was meant.
#include <iosfwd>
#include <string>

// Replays the recording at `path` under this version and rules, whichever made it, and writes
// it again with their header and digests, its inputs as they were: into a new file that takes
// its place once it replays as agreeing. A file that cannot be replayed, is cut short, or whose
// inputs would no longer lead the game where they did is left as it is. Returns the exit
// status: 0 updated (or up to date already), 1 the inputs no longer fit, 2 not updated (the
// file cannot be replayed or written).
int updateRecording(const std::string& path, std::ostream& out, std::ostream& err);

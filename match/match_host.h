#pragma once
// What the match screen asks of the game around it: the level and the names the start menu
// handed over, and what follows a goal and the end of the match.
#include <string>

#include "platform/value.h"

namespace match {

class MatchHost {
public:
    virtual ~MatchHost() = default;
    // The hand-over variables the match opens with.
    virtual double level() = 0;
    virtual std::string name1() = 0;
    virtual std::string name2() = 0;
    // A goal was scored: the goal pause opens.
    virtual void goalScored() = 0;
    // Time is up: the scores are handed over and the results screen follows.
    virtual void matchOver(const platform::Value& score1, double score2) = 0;
};

}  // namespace match

#pragma once
// Recordings edited by the tests: every check line made true again, as a program that wrote
// the edited lines would have written it.
#include <cstdio>
#include <sstream>
#include <string>

#include "session/format.h"

namespace tests {

inline std::string withTrueChecks(const std::string& text) {
    std::istringstream in(text);
    std::string result, block;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# check ", 0) == 0) {
            char check[9];
            std::snprintf(check, sizeof check, "%08x", unsigned(session::crc32(block)));
            line = std::string("# check ") + check;
            block.clear();
        } else {
            block += line + "\n";
        }
        result += line + "\n";
    }
    return result;
}

}  // namespace tests

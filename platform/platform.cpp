#include "platform/platform.h"

#include <stdexcept>

namespace platform {

namespace {
Backend* current = nullptr;
}

void setBackend(Backend* b) { current = b; }

Backend& backend() {
    if (!current) throw std::logic_error("no platform backend");
    return *current;
}

void endProgram() { throw ProgramEnd{}; }

}  // namespace platform

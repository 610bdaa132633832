#include "platform/platform.h"

#include <stdexcept>

namespace platform {

namespace {
Backend* current = nullptr;
std::function<void()> passHook;
}

void setBackend(Backend* b) { current = b; }

Backend& backend() {
    if (!current) throw std::logic_error("no platform backend");
    return *current;
}

void endProgram() { throw ProgramEnd{}; }

void setPassHook(std::function<void()> hook) { passHook = std::move(hook); }
bool hasPassHook() { return bool(passHook); }

void runPassHook() {
    // A copy: the turn may hand the computer over and so replace the hook while it runs.
    if (auto hook = passHook) hook();
}

}  // namespace platform

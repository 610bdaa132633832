#pragma once
// The network cannot be used as asked (a port taken, a server refused or out of reach): the
// message says what and how to mend it. Thrown by every backend that makes connections.
#include <stdexcept>

namespace platform {

struct NetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace platform

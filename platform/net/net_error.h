#pragma once
#include <stdexcept>

namespace platform::net {

// The network cannot be used as asked: the message says what and how to mend it.
struct NetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace platform::net

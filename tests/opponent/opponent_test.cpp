#include <gtest/gtest.h>
#include "tests/opponent/matches.h"
TEST(X, Y) {}

#pragma once
// The shapes shared by the match's tables of tests: comparisons of a quantity against a
// segment end plus an allowance, all in single precision and inclusive unless strict.
#include "platform/controls.h"

namespace match {

enum class Op : unsigned char { LE, LT, GE, GT };
enum class End : unsigned char { X1, Y1, X2, Y2 };

inline float endOf(const platform::Control& s, End e) {
    switch (e) {
    case End::X1: return s.X1;
    case End::Y1: return s.Y1;
    case End::X2: return s.X2;
    case End::Y2: return s.Y2;
    }
    return 0;
}

inline bool holds(float a, Op op, float b) {
    switch (op) {
    case Op::LE: return a <= b;
    case Op::LT: return a < b;
    case Op::GE: return a >= b;
    case Op::GT: return a > b;
    }
    return false;
}

}  // namespace match

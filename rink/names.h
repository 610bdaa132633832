#pragma once
// The names of the match screen, its goal pause and the controls on them that the players
// watch. Scripts and recordings know them by these; the match names its screens and controls
// with them and the computer opponent finds them by them.
namespace rink::names {

inline constexpr char kMatch[] = "Form1", kGoalPause[] = "Form2";
inline constexpr char kPuck[] = "b", kLeftMallet[] = "l", kRightMallet[] = "r";

}  // namespace rink::names

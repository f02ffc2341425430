// Things an operator of this program may want to change: the group's world headquarters board,
// which the upload notice and the about page name, and the author's credit. The screens take the
// board's name and number from here when they are built.
#pragma once

#include <string_view>

namespace reqgen {

inline constexpr std::string_view kHeadquartersBoard = "Voltage Cathedral";
inline constexpr std::string_view kHeadquartersPhone = "(555) 010-1993";

inline constexpr std::string_view kAuthorHandle = "Halcyon";
// Shown under the title; exactly 19 characters. The exit and about screens draw the same credit
// in their own colours, and the screen tests check that they agree with these.
inline constexpr std::string_view kCreditLine = "Code & Art: Halcyon";
static_assert(kCreditLine.size() == 19);

}  // namespace reqgen

// Things an operator of this program may want to change: the group's world headquarters board,
// which the upload notice and the about page name, and the author's credit. The screens take the
// board's name and number from here when they are built.
#pragma once

#include <string_view>

inline constexpr std::string_view kHeadquartersBoard = "Voltage Cathedral";
inline constexpr std::string_view kHeadquartersPhone = "(555) 010-1993";

inline constexpr std::string_view kAuthorHandle = "Halcyon";
// Shown under the title and on the closing lines; exactly 19 characters.
inline constexpr std::string_view kCreditLine = "Code & Art: Halcyon";
static_assert(kCreditLine.size() == 19);

// Whether the terminal the programs were started on can show the machine at all.
#pragma once

namespace pc::terminal {

// The screen is drawn with cursor moves, so the terminal must be able to place the cursor.
// TERM unset, empty or "dumb" cannot; a type the terminfo database knows can when its entry
// has cursor addressing (cup) and is neither hard-copy nor generic; a type the database does
// not know is taken for the ANSI terminal that nearly every terminal is.
bool CanPlaceCursor(const char* term);

}  // namespace pc::terminal

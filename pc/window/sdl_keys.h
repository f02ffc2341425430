// SDL's physical keys and modifiers as the PC keyboard's.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include "pc/host/keymap.h"

namespace pc::window {

host::PcKey PcKeyOf(SDL_Scancode scancode);
host::Modifiers ModifiersOf(Uint16 sdl_mod);

}  // namespace pc::window

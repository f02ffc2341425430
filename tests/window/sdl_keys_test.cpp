// SDL's keys as the PC keyboard's.
#include "pc/window/sdl_keys.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include "pc/host/keymap.h"

namespace pc::host {
namespace {

// SDL's key numbers land on the PC keys of the same place; the right Alt is left to text.
TEST(KeyMap, SdlKeysAndModifiers) {
  struct Case {
    SDL_Scancode sdl;
    PcKey pc;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, PcKey::kA},
      {SDL_SCANCODE_Z, PcKey::kZ},
      {SDL_SCANCODE_1, PcKey::k1},
      {SDL_SCANCODE_0, PcKey::k0},
      {SDL_SCANCODE_F1, PcKey::kF1},
      {SDL_SCANCODE_F10, PcKey::kF10},
      {SDL_SCANCODE_F12, PcKey::kF12},
      {SDL_SCANCODE_RETURN, PcKey::kEnter},
      {SDL_SCANCODE_KP_ENTER, PcKey::kKpEnter},
      {SDL_SCANCODE_KP_7, PcKey::kKp7},
      {SDL_SCANCODE_PAGEDOWN, PcKey::kPgDn},
      {SDL_SCANCODE_GRAVE, PcKey::kBackquote},
      {SDL_SCANCODE_LSHIFT, PcKey::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(window::PcKeyOf(c.sdl), c.pc) << c.sdl;
  const Modifiers m = window::ModifiersOf(KMOD_RSHIFT | KMOD_LCTRL | KMOD_RALT | KMOD_NUM);
  EXPECT_TRUE(m.shift && m.ctrl && m.num_lock);
  EXPECT_FALSE(m.alt || m.caps_lock);
  EXPECT_TRUE(window::ModifiersOf(KMOD_LALT).alt);
}

}  // namespace
}  // namespace pc::host

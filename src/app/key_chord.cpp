/*
 * Tracks whether F3 and M are both held, and reports the press that completes the chord.
 */
#include "app/key_chord.h"

namespace mireth::app {

bool KeyChord::KeyDown(Key key) {
  if (key == Key::kF3) f3_ = true;
  if (key == Key::kM) m_ = true;
  // An unrelated key never completes the chord, even while F3 and M are both held.
  return key != Key::kOther && f3_ && m_;
}

void KeyChord::KeyUp(Key key) {
  if (key == Key::kF3) f3_ = false;
  if (key == Key::kM) m_ = false;
}

}  // namespace mireth::app

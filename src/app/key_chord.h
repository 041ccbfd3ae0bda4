// The hidden chord F3+M: which keys are held, told by the window's
// application-wide key filter, since no key-state query exists here.
#pragma once

namespace mireth::app {

class KeyChord {
 public:
  enum class Key { kF3, kM, kOther };
  // True when this press completes the chord: the window then posts
  // message 1026 and swallows the key, so the M is not typed.
  bool KeyDown(Key key);
  void KeyUp(Key key);
  // Keys released while the window had no focus are never reported.
  void Reset() { f3_ = m_ = false; }

 private:
  bool f3_ = false;
  bool m_ = false;
};

}  // namespace mireth::app

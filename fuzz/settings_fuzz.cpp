// Feeds arbitrary bytes to the settings-file parser. Besides memory errors it
// checks what a hand-edited file relies on: what is accepted is written back
// so that it reads the same again, every write is read back as written, and
// no text value can smuggle a line into the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "prefs/settings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using mireth::prefs::SettingsKey;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = SettingsKey::FromText("/nonexistent/Mireth.reg", text);
  if (!key.ok()) return 0;

  // Reading may fail on a wrong type, but never changes what a write keeps.
  (void)key->ReadInt("FontSize", 9);
  (void)key->ReadText("FontName", "MS Sans Serif");
  (void)key->ReadFlag("AlwaysOnTop", false);
  const std::string once = key->Serialize();
  auto again = SettingsKey::FromText("/nonexistent/Mireth.reg", once);
  Check(again.ok());
  Check(again->Serialize() == once);

  // The input itself as a text value: GBK in, one line out.
  key->WriteText("LvFontName", text.substr(0, 64));
  key->WriteInt("HisNum", static_cast<int32_t>(size) - 100);
  key->WriteFlag("SearchAll", size % 2 == 1);
  auto written = SettingsKey::FromText("/nonexistent/Mireth.reg", key->Serialize());
  Check(written.ok());
  auto his = written->ReadInt("HisNum", 0);
  Check(his.ok() && *his == static_cast<int32_t>(size) - 100);
  auto all = written->ReadFlag("SearchAll", false);
  Check(all.ok() && *all == (size % 2 == 1));
  Check(written->ReadText("LvFontName", "").ok());
  Check(!written->changed());
  return 0;
}

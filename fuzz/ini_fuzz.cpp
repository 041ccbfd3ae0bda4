// Feeds arbitrary bytes to the descriptor reader. Besides memory errors it
// checks what writing the selection back relies on: setting one key changes
// no other key's value, and the text written reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/ini.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr const char* kKeys[] = {"NAME", "INDEXFILE", "TITLEFILE", "NRFILE", "SELECTED", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using mireth::IniFile;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile ini = IniFile::Parse(text);
  std::optional<std::string> before[std::size(kKeys)];
  for (size_t k = 0; k < std::size(kKeys); ++k) {
    before[k] = ini.Get("Mireth", kKeys[k]);
    if (before[k]) Check(before[k]->size() <= IniFile::kMaxValue);
  }
  (void)ini.HasKeys("Mireth");
  (void)ini.GetInt("Mireth", "SELECTED", 0);

  ini.Set("Mireth", "SELECTED", "1");
  IniFile again = IniFile::Parse(ini.Serialize());
  Check(again.Get("Mireth", "SELECTED") == std::optional<std::string>("1"));
  Check(again.HasKeys("Mireth"));
  for (size_t k = 0; k < std::size(kKeys); ++k) {
    if (std::string_view(kKeys[k]) == "SELECTED") continue;
    Check(again.Get("Mireth", kKeys[k]) == before[k]);
  }
  // Written once more, it still reads the same (the text itself may not be
  // byte-equal: a line ending in a stray CR makes the next reading take the
  // file's line ends for CR LF, which changes no value).
  IniFile third = IniFile::Parse(again.Serialize());
  for (const char* key : kKeys) Check(third.Get("Mireth", key) == again.Get("Mireth", key));
  return 0;
}

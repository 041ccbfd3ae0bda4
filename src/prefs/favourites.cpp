#include "prefs/favourites.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/file.h"

namespace mireth::prefs {
namespace {

bool EqualAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string FavouritesPath(const std::string& dir) {
  std::string exact = dir + std::string(kFavouritesName);
  if (FileExists(exact)) return exact;
  auto list = ListDir(dir);
  if (list.ok()) {
    for (const DirEntry& e : list.value())
      if (!e.is_dir && EqualAsciiNoCase(e.name, kFavouritesName)) return dir + e.name;
  }
  return exact;
}

void AddFavourite(const std::string& path, std::string_view title) {
  // The check of the last byte and the append go together: another
  // window's append between them would glue two titles.
  auto lock = LockBeside(path, 2000);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  File f(fd);
  std::string line;
  // A file edited by hand may lack its last line end; without one the new
  // title would be glued to the last favourite.
  auto size = f.Size();
  if (size.ok() && size.value() > 0) {
    char last = 0;
    auto got = f.ReadAt(size.value() - 1, &last, 1);
    if (got.ok() && got.value() == 1 && last != '\n' && last != '\r') line = "\r\n";
  }
  const size_t at = line.size();
  line += title;
  for (size_t i = at; i < line.size(); ++i)
    if (line[i] == '\r' || line[i] == '\n' || line[i] == '\0') line[i] = ' ';
  line += "\r\n";
  (void)f.WriteAll(line);
}

std::vector<std::string> LoadFavourites(const std::string& path) {
  std::vector<std::string> lines;
  auto f = File::OpenRead(path);
  if (!f.ok()) return lines;
  std::string text(kMaxFavouritesRead, '\0');
  auto got = f->ReadAt(0, text.data(), text.size());
  if (!got.ok()) return lines;
  text.resize(*got);
  std::string_view s = text;
  if (size_t nul = s.find('\0'); nul != std::string_view::npos) s = s.substr(0, nul);
  size_t start = 0, i = 0;
  while (i < s.size() && lines.size() < kMaxFavourites) {
    char c = s[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(s.substr(start, i - start));
    i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  // A last line cut by the limit is not a whole title.
  if (start < s.size() && lines.size() < kMaxFavourites && *got < kMaxFavouritesRead)
    lines.emplace_back(s.substr(start));
  return lines;
}

}  // namespace mireth::prefs

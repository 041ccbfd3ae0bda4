/*
 * Decides which folders hold dictionary data. If the program's own folder holds a dictionary
 * folder, that folder alone is used, marked portable. Otherwise the list is the user's folder
 * under XDG_DATA_HOME (or HOME/.local/share), followed by each existing "mireth/" under
 * XDG_DATA_DIRS and under the program's ../share, without duplicates. The user's folder is created
 * with mode 0700. If that fails, the error is kept in user_status rather than returned, and
 * EnsureUserFolder can retry later. FindInDataFolders looks a name up through the list in order.
 */
#include "dict/data_folders.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/file.h"
#include "base/ini.h"
#include "dict/format.h"

namespace mireth {
namespace {

constexpr char kAppFolder[] = "mireth/";

// An empty folder stays empty, so prefixing it leaves a name relative.
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool EndsWithIni(const std::string& name) {
  const size_t n = sizeof(kDescriptorExt) - 1;
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, kDescriptorExt) == 0;
}

// mkdir -p; the base folders are the user's alone, as the XDG rules ask.
Status MakeDirs(const std::string& dir) {
  std::string path;
  size_t pos = 0;
  // The search starts at pos + 1, so an absolute path's leading "/" never yields an empty prefix.
  // For "/h/u/m" the prefixes are "/h", "/h/u" and "/h/u/m". EEXIST is tolerated, and the final
  // check catches a last part that exists but is not a folder.
  while (pos < dir.size()) {
    size_t next = dir.find('/', pos + 1);
    path = dir.substr(0, next == std::string::npos ? dir.size() : next);
    pos = next == std::string::npos ? dir.size() : next;
    if (path.empty() || DirExists(path)) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      return Status::IOError("cannot make the folder " + path + ": " + std::strerror(errno));
  }
  return DirExists(dir) ? Status::Ok() : Status::IOError("not a folder: " + dir);
}

}  // namespace

DataEnvironment DataEnvironment::FromProcess() {
  DataEnvironment e;
  e.home = Env("HOME");
  if (e.home.empty()) {
    // HOME is used first. The password entry is read only when HOME is empty.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) e.home = pw->pw_dir;
  }
  e.xdg_data_home = Env("XDG_DATA_HOME");
  e.xdg_data_dirs = Env("XDG_DATA_DIRS");
  return e;
}

// Uses the same rules as catalogue discovery, one folder down with "QZ" skipped. Returns true at
// the first descriptor that has keys in the section. Folders that cannot be listed count as none.
bool HoldsDictionaryFolder(const std::string& dir) {
  auto top = ListDir(WithSlash(dir));
  if (!top.ok()) return false;
  for (const DirEntry& folder : *top) {
    if (!folder.is_dir || strcasecmp(folder.name.c_str(), kQzFolder) == 0) continue;
    std::string sub = WithSlash(dir) + folder.name + "/";
    auto files = ListDir(sub);
    if (!files.ok()) continue;
    for (const DirEntry& f : *files) {
      if (f.is_dir || !EndsWithIni(f.name)) continue;
      auto ini = IniFile::Load(sub + f.name);
      if (ini.ok() && ini->HasKeys(kDescriptorSection)) return true;
    }
  }
  return false;
}

Result<DataFolders> FindDataFolders(const std::string& program_dir, const DataEnvironment& env) {
  if (HoldsDictionaryFolder(program_dir)) return SingleDataFolder(program_dir);

  DataFolders out;
  // Relative paths in these variables are invalid by the XDG rules and are
  // passed over.
  std::string data_home = env.xdg_data_home;
  // For example, a relative XDG_DATA_HOME with HOME "/home/u" gives
  // "/home/u/.local/share/mireth/".
  if (data_home.empty() || data_home[0] != '/') {
    if (env.home.empty() || env.home[0] != '/')
      return Status::NotFound("no home folder to keep the user's data in (HOME is not set)");
    data_home = WithSlash(env.home) + ".local/share";
  }
  std::string user = WithSlash(data_home) + kAppFolder;
  out.folders.push_back(user);
  // A failure to create the folder does not fail the call. The folder stays first in the list, and
  // the error is kept in user_status.
  if (Status made = MakeDirs(user.substr(0, user.size() - 1)); !made.ok())
    out.user_status =
        Status::IOError("the user's data folder " + user + " cannot be made: " + made.message());

  std::string dirs = env.xdg_data_dirs.empty() ? "/usr/local/share:/usr/share" : env.xdg_data_dirs;
  // The program's own prefix last: an installation under a prefix the
  // desktop does not list still finds its data.
  if (!program_dir.empty() && program_dir[0] == '/') {
    // For example, "/opt/m/bin" gives "/opt/m/share". A trailing "/" is dropped, so WithSlash adds
    // exactly one.
    std::string own =
        std::filesystem::path(WithSlash(program_dir) + "../share").lexically_normal().string();
    if (!own.empty() && own.back() == '/') own.pop_back();
    dirs += ":" + own;
  }
  size_t pos = 0;
  // The loop runs with pos <= size so that the last piece is read. pos moves past the end once no
  // colon is left. Empty and relative pieces are skipped.
  while (pos <= dirs.size()) {
    size_t colon = dirs.find(':', pos);
    std::string d = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    pos = colon == std::string::npos ? dirs.size() + 1 : colon + 1;
    if (d.empty() || d[0] != '/') continue;
    std::string folder = WithSlash(d) + kAppFolder;
    // Shared folders are used only when they already exist; they are never created.
    if (!DirExists(folder)) continue;
    // A folder equal to or the same file as one already listed, including the user's, is skipped.
    // The first occurrence keeps its place.
    bool seen = std::any_of(out.folders.begin(), out.folders.end(), [&](const std::string& f) {
      return f == folder || SameFile(f, folder);
    });
    if (!seen) out.folders.push_back(folder);
  }
  return out;
}

Status EnsureUserFolder(DataFolders& folders) {
  // A folder that is portable, or already made, needs nothing. A later success clears the stored
  // error.
  if (folders.portable || folders.user_status.ok()) return Status::Ok();
  const std::string& user = folders.user();
  if (MakeDirs(user.substr(0, user.size() - 1)).ok()) folders.user_status = Status::Ok();
  return folders.user_status;
}

DataFolders SingleDataFolder(std::string dir) {
  DataFolders out;
  // An empty dir becomes "./". Portable makes EnsureUserFolder a no-op.
  out.folders.push_back(WithSlash(dir.empty() ? std::string("./") : std::move(dir)));
  out.portable = true;
  return out;
}

std::optional<std::string> FindInDataFolders(const std::vector<std::string>& folders,
                                             const std::string& name) {
  // A name ending in "/" is looked up as a folder, any other name as a file. The first folder in
  // order wins, so the user's copy hides shared ones.
  const bool want_dir = !name.empty() && name.back() == '/';
  for (const std::string& f : folders) {
    std::string path = f + name;
    if (want_dir ? DirExists(path) : FileExists(path)) return path;
  }
  return std::nullopt;
}

}  // namespace mireth

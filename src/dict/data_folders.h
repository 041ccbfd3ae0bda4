// Where the program's data lives: one folder beside the program when it was
// unpacked or built there (portable), else the user's own folder followed by
// the shared folders of an installation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace mireth {

// The places the folders are worked out from; From() reads the process's.
struct DataEnvironment {
  std::string home;           // $HOME, or the password entry's home
  std::string xdg_data_home;  // may be empty or relative: then ~/.local/share
  std::string xdg_data_dirs;  // may be empty: then /usr/local/share:/usr/share
  static DataEnvironment FromProcess();
};

struct DataFolders {
  // Each with its trailing "/". The first is where everything is written
  // (new dictionaries, history, favourites); the rest are only read.
  std::vector<std::string> folders;
  bool portable = false;
  // Why the user's folder (the first) could not be made; the others are
  // read without it, and only writing needs it (EnsureUserFolder).
  Status user_status;
  const std::string& user() const { return folders.front(); }
};

// Makes the user's folder when it is missing; the error names the folder
// and why, for the message of a command that must write there.
Status EnsureUserFolder(DataFolders& folders);

// Whether dir holds a dictionary folder: a subfolder (other than the glyph
// folder) with a descriptor that has a "Mireth" section.
bool HoldsDictionaryFolder(const std::string& dir);

// Portable when program_dir holds a dictionary folder; otherwise
// $XDG_DATA_HOME/mireth (made when missing), each existing mireth folder of
// $XDG_DATA_DIRS, then the installation's own share/mireth beside the
// program's folder (program_dir/../share/mireth, for a prefix that is not in
// $XDG_DATA_DIRS), in order, without repeats. Fails only when the user's
// folder cannot be named; one that cannot be made is named in user_status.
Result<DataFolders> FindDataFolders(const std::string& program_dir, const DataEnvironment& env);

// What --dir asks for: that one folder, for everything.
DataFolders SingleDataFolder(std::string dir);

// The first folder + name that exists (a file, or a folder when name ends
// in "/"), or nothing.
std::optional<std::string> FindInDataFolders(const std::vector<std::string>& folders,
                                             const std::string& name);

}  // namespace mireth

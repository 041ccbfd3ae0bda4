// The dictionary files of one fuzz input: written plainly into one folder
// reused for the whole run, in memory where the system offers it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace mireth::fuzz {

// The run's folder (ending in "/"), removed with f.idx, f.tit and f.nr in
// it when the run ends.
inline const std::string& FuzzDir() {
  // Writing three files per input to a disk would be most of the run.
  static const std::string dir = [] {
    char shm[] = "/dev/shm/mireth-fuzz-XXXXXX";
    char tmp[] = "/tmp/mireth-fuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    if (!made) std::abort();
    return std::string(made) + "/";
  }();
  static const bool cleaned_at_exit = [] {
    std::atexit([] {
      for (const char* f : {"f.idx", "f.tit", "f.nr"}) unlink((dir + f).c_str());
      rmdir(dir.c_str());
    });
    return true;
  }();
  (void)cleaned_at_exit;
  return dir;
}

// Plain writes: no sync, nothing left per input.
inline void Put(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();  // without its files the run would test nothing
  }
  close(fd);
}

}  // namespace mireth::fuzz

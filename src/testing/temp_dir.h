// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes. Creation failure aborts the test run:
// every later step would be meaningless without it.
#pragma once

#include <string>

namespace mireth::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // With its trailing "/".
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

}  // namespace mireth::testing

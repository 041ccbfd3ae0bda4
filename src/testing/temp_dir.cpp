/*
 * Creates a unique test folder by handing mkdtemp a template under the system temporary folder,
 * and on destruction gives the owner full rights over it and each real subfolder, then removes the
 * tree; every filesystem call reports through ec, so teardown never throws.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace mireth::testing {

TempDir::TempDir() {
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  if (ec || base.empty()) base = "/tmp";
  std::string tmpl = base + "/mireth-test-XXXXXX";
  // mkdtemp fills the XXXXXX in place in tmpl's buffer, so tmpl holds the folder's real name
  // afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = tmpl + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may leave read-only files or folders behind; restore rights first.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinked folders are skipped, so rights are only changed inside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

}  // namespace mireth::testing

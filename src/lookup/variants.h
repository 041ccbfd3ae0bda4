// Simplified and traditional forms of a GBK term, through OpenCC, so a
// lookup finds titles written in either script. OpenCC is loaded on first
// use; without its data the lookup goes on with the term alone.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "lookup/char_fold.h"

namespace mireth::lookup {

class ScriptVariants {
 public:
  // config_dir: the folder holding OpenCC's s2t.json and t2s.json; empty
  // for OpenCC's own data folder.
  explicit ScriptVariants(std::string config_dir = {});
  ~ScriptVariants();
  ScriptVariants(const ScriptVariants&) = delete;
  ScriptVariants& operator=(const ScriptVariants&) = delete;

  // Loads OpenCC if not yet done; Ok when both conversions are there.
  // Thread-safe.
  const Status& status() const;

  // The term itself first, then each other distinct form GBK can write:
  // the all-simplified form, then the all-traditional one. A converted
  // character GBK cannot write keeps the term's own character, so a term
  // is still searched in every form it can be written in. Just the term
  // when OpenCC is missing or the term is not valid GBK.
  std::vector<std::string> Forms(std::string_view gbk_term) const;

  // For every GBK double-byte character, its simplified character, where
  // that is one other GBK double-byte character. Built on first use.
  const CharFold& SimplifiedFold() const;

 private:
  struct OpenCc;
  void Load() const;
  // UTF-8 through one conversion; empty on failure. Serialised: OpenCC is
  // not documented as safe for concurrent calls.
  std::string Convert(bool to_traditional, std::string_view utf8) const;
  std::string ToGbkForm(bool to_traditional, std::string_view utf8) const;

  std::string config_dir_;
  mutable std::once_flag load_once_, fold_once_;
  mutable Status status_;
  mutable std::unique_ptr<OpenCc> cc_;
  mutable std::mutex convert_mu_;
  mutable CharFold fold_;
};

}  // namespace mireth::lookup

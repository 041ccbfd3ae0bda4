// StarDict dictionaries: the .ifo header, the .idx and .syn word lists, the
// article data (.dict, or dictzip .dict.dz read through zlib) and the
// article's typed fields turned into this system's entry text. Everything
// here reads bytes it was given or files it opens itself; nothing is shown.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/status.h"

namespace mireth {

struct StarDictInfo {
  std::string version;   // "2.4.2" or "3.0.0"
  std::string bookname;  // UTF-8
  uint32_t wordcount = 0;
  uint32_t synwordcount = 0;
  uint64_t idxfilesize = 0;
  int idxoffsetbits = 32;
  std::string sametypesequence;
};

// name is the file named in messages. The text must be UTF-8.
Result<StarDictInfo> ParseStarDictIfo(std::string_view text, const std::string& name);

struct StarDictWord {
  std::string_view word;  // UTF-8, inside the parsed data
  uint64_t offset = 0;
  uint32_t size = 0;
};
// Checks the word count against info.wordcount.
Result<std::vector<StarDictWord>> ParseStarDictIdx(std::string_view data, const StarDictInfo& info,
                                                   const std::string& name);

struct StarDictSynonym {
  std::string_view word;
  uint32_t index = 0;  // into the .idx words
};
// Indices must name a word of wordcount; synwordcount, when the header gives
// it, must match.
Result<std::vector<StarDictSynonym>> ParseStarDictSyn(std::string_view data,
                                                      const StarDictInfo& info,
                                                      const std::string& name);

// The article data: a plain .dict read at positions, or a dictzip file
// inflated chunk by chunk (a gzip file without the chunk table is inflated
// whole into memory).
class StarDictData {
 public:
  static Result<StarDictData> Open(const std::string& path);
  // The file's bytes given whole (tests, fuzzing); compressed when they
  // start with the gzip magic.
  static Result<StarDictData> FromBytes(std::string bytes, const std::string& name);

  uint64_t size() const { return size_; }  // uncompressed
  // Inflates a dictzip file whole into memory when it holds at most max
  // bytes: readers that go through the articles out of their data order
  // would otherwise inflate a chunk for each. A corrupt chunk is found here.
  Status Preload(uint64_t max);
  // Exactly len bytes at offset into *out; a corrupt chunk or a short file
  // is an error naming the file.
  Status Read(uint64_t offset, uint32_t len, std::string* out);

  StarDictData(StarDictData&&) noexcept;
  StarDictData& operator=(StarDictData&&) noexcept;
  ~StarDictData();

 private:
  StarDictData() = default;
  Status Init();
  Status ReadRaw(uint64_t offset, size_t len, char* out) const;
  Status LoadChunk(size_t k);

  std::string name_;
  File file_;
  std::string bytes_;  // when given whole, or the whole inflated text
  bool in_memory_ = false;
  uint64_t raw_size_ = 0;
  bool chunked_ = false;
  uint64_t size_ = 0;
  uint32_t chunk_len_ = 0;
  std::vector<uint64_t> chunk_at_;  // compressed start of each chunk, one more at the end
  size_t cached_ = SIZE_MAX;
  std::string chunk_, packed_;
  std::unique_ptr<z_stream> zs_;
};

// What one article became.
struct StarDictArticle {
  std::string text;        // UTF-8 with CR LF line breaks and this system's markup
  int skipped_fields = 0;  // of types with no text (sound, pictures, ...)
  bool bad = false;        // the fields could not be parsed
};

// Resolves an <img src>: the picture's name in the dictionary's images
// folder, or nullopt when it is not there (the picture is then dropped).
using StarDictPictureFn = std::function<std::optional<std::string>(std::string_view src)>;

StarDictArticle StarDictArticleText(std::string_view data, std::string_view sametypesequence,
                                    const StarDictPictureFn& picture);
// One field of type m, t, y, l, g, h or x as entry text (exposed for tests).
std::string StarDictFieldText(char type, std::string_view utf8, const StarDictPictureFn& picture);

// The order readers binary-search in: ASCII letters compared without case,
// then bytes.
int StarDictCompare(std::string_view a, std::string_view b);

bool IsUtf8(std::string_view s);

}  // namespace mireth

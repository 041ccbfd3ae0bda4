/*
 * Reads the parts of a StarDict dictionary and turns its articles into the text the renderer
 * shows. ParseStarDictIfo checks the UTF-8 .ifo header and yields the counts and sizes that
 * ParseStarDictIdx and ParseStarDictSyn then check their binary records against. StarDictData
 * serves byte ranges of the .dict article data in one of three forms: plain, dictzip with a chunk
 * table (inflated one chunk at a time, keeping the last chunk), or ordinary gzip (inflated whole
 * into memory in Init). StarDictArticleText splits one article into typed fields, either by
 * sametypesequence or by a type byte before each field. StarDictFieldText turns each field into
 * text with CRLF breaks, SEEALSO jumps and PIC pictures.
 */
#include "userdict/stardict.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/ini.h"

namespace mireth {
namespace {

// After Trim, the first line must equal this exactly. Any other first line, a blank one included,
// refuses the file.
constexpr std::string_view kIfoMagic = "StarDict's dict ifo file";
// A gzip file without the chunk table is inflated whole: past this it is
// refused rather than allowed to take all memory.
constexpr uint64_t kMaxWholeInflate = uint64_t{1} << 30;

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Every format error is a Corruption status with the file name in front, e.g. "x.idx: truncated
// after word 3".
Status Bad(const std::string& name, const std::string& what) {
  return Status::Corruption(name + ": " + what);
}

// Accepts only a whole, nonempty decimal string. "12" gives 12. "12a", "-1" and anything above
// 2^64-1 fail, the last because from_chars reports out of range.
bool ParseU64(std::string_view v, uint64_t* out) {
  if (v.empty()) return false;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), *out);
  return ec == std::errc() && p == v.data() + v.size();
}

// Writes the code point as 1 to 4 bytes, e.g. 0x2014 becomes E2 80 94. No range check is made
// here: DecodeEntity passes only values up to 0x10FFFF that are not surrogates.
void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // i < size here, so the subtraction cannot wrap. It counts the bytes left after the lead.
    if (s.size() - i - 1 < static_cast<size_t>(need)) return false;
    for (int k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < lo || b > hi) return false;
      lo = 0x80, hi = 0xBF;
    }
    i += need + 1;
  }
  return true;
}

// ASCII letters are folded to lower case first, so "Apple" and "apple" tie on that pass. At equal
// folded length the plain byte compare decides, and "Apple" sorts first because 'A' (0x41) is
// below 'a'. The sign of the result gives the order.
int StarDictCompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x - y;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

Result<StarDictInfo> ParseStarDictIfo(std::string_view text, const std::string& name) {
  // A UTF-8 byte-order mark is dropped before the UTF-8 check and the magic-line test.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (!IsUtf8(text)) return Bad(name, "not UTF-8 text");
  StarDictInfo info;
  size_t pos = 0;
  bool first = true, have_count = false, have_size = false;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (first) {
      if (line != kIfoMagic)
        return Bad(name,
                   "not a StarDict .ifo (first line is not \"" + std::string(kIfoMagic) + "\")");
      first = false;
      continue;
    }
    // Lines without '=' and unknown keys are ignored. A repeated key keeps its last value.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    uint64_t n = 0;
    // Parses the current value into n, which the branch below then range-checks.
    auto number = [&](const char* what) -> Status {
      if (!ParseU64(value, &n)) return Bad(name, std::string(what) + " is not a number");
      return Status::Ok();
    };
    if (key == "version") {
      info.version = value;
    } else if (key == "bookname") {
      info.bookname = value;
    } else if (key == "wordcount") {
      MIRETH_RETURN_IF_ERROR(number("wordcount"));
      if (n > 0xFFFFFFFF) return Bad(name, "wordcount too large");
      info.wordcount = static_cast<uint32_t>(n);
      have_count = true;
    } else if (key == "synwordcount") {
      MIRETH_RETURN_IF_ERROR(number("synwordcount"));
      if (n > 0xFFFFFFFF) return Bad(name, "synwordcount too large");
      info.synwordcount = static_cast<uint32_t>(n);
    } else if (key == "idxfilesize") {
      MIRETH_RETURN_IF_ERROR(number("idxfilesize"));
      info.idxfilesize = n;
      have_size = true;
    } else if (key == "idxoffsetbits") {
      MIRETH_RETURN_IF_ERROR(number("idxoffsetbits"));
      if (n != 32 && n != 64) return Bad(name, "idxoffsetbits must be 32 or 64");
      info.idxoffsetbits = static_cast<int>(n);
    } else if (key == "sametypesequence") {
      info.sametypesequence = value;
    }
  }
  if (first) return Bad(name, "empty file");
  // Version 2.4.2 allows only 32-bit offsets, so 64-bit offsets need 3.0.0.
  if (info.version != "2.4.2" && info.version != "3.0.0")
    return Bad(name, "unsupported version \"" + info.version + "\" (2.4.2 or 3.0.0 expected)");
  if (info.version == "2.4.2" && info.idxoffsetbits != 32)
    return Bad(name, "idxoffsetbits=64 needs version 3.0.0");
  // wordcount and idxfilesize are required. The other keys are optional.
  if (!have_count) return Bad(name, "no wordcount");
  if (!have_size) return Bad(name, "no idxfilesize");
  return info;
}

// Each record is a NUL-terminated word, then a big-endian offset of 4 or 8 bytes, then a 4-byte
// big-endian size. The byte length must match idxfilesize exactly, and the record count must match
// wordcount.
Result<std::vector<StarDictWord>> ParseStarDictIdx(std::string_view data, const StarDictInfo& info,
                                                   const std::string& name) {
  if (data.size() != info.idxfilesize)
    return Bad(name, "is " + std::to_string(data.size()) + " bytes but the .ifo says idxfilesize=" +
                         std::to_string(info.idxfilesize));
  const size_t num = info.idxoffsetbits == 64 ? 8 : 4;
  std::vector<StarDictWord> words;
  // Each record takes at least num + 5 bytes: no more can fit.
  if (info.wordcount > data.size() / (num + 5))
    return Bad(name, "wordcount=" + std::to_string(info.wordcount) + " words cannot fit in its " +
                         std::to_string(data.size()) + " bytes");
  // The check above bounds this reservation by the file size. With 32-bit offsets a 90-byte file
  // allows at most 10 words, so wordcount=11 is refused before any memory is reserved.
  words.reserve(info.wordcount);
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t nul = data.find('\0', pos);
    if (nul == std::string_view::npos)
      return Bad(name, "word " + std::to_string(words.size() + 1) + " has no NUL at byte " +
                           std::to_string(pos));
    // After the NUL, the offset and the size must both fit in what is left.
    if (data.size() - nul - 1 < num + 4)
      return Bad(name, "truncated after word " + std::to_string(words.size() + 1));
    StarDictWord w;
    w.word = data.substr(pos, nul - pos);
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + nul + 1);
    w.offset = num == 8 ? (uint64_t{Be32(p)} << 32) | Be32(p + 4) : Be32(p);
    w.size = Be32(p + num);
    words.push_back(w);
    pos = nul + 1 + num + 4;
    if (words.size() > info.wordcount) break;  // told below, without reading on
  }
  // With wordcount=2 and three records, the loop stops after the third and the message reads
  // "holds more than 2 words".
  if (words.size() != info.wordcount)
    return Bad(name, (words.size() > info.wordcount ? "holds more than " : "holds ") +
                         std::to_string(std::min<size_t>(words.size(), info.wordcount)) +
                         " words but the .ifo says wordcount=" + std::to_string(info.wordcount));
  return words;
}

// Each record is a NUL-terminated word followed by a 4-byte big-endian index into the word list,
// and the index must be below wordcount. A synwordcount of 0 turns the count check off, so any
// number of synonyms is accepted.
Result<std::vector<StarDictSynonym>> ParseStarDictSyn(std::string_view data,
                                                      const StarDictInfo& info,
                                                      const std::string& name) {
  std::vector<StarDictSynonym> syns;
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t nul = data.find('\0', pos);
    if (nul == std::string_view::npos)
      return Bad(name, "synonym " + std::to_string(syns.size() + 1) + " has no NUL");
    if (data.size() - nul - 1 < 4)
      return Bad(name, "truncated after synonym " + std::to_string(syns.size() + 1));
    StarDictSynonym s;
    s.word = data.substr(pos, nul - pos);
    s.index = Be32(reinterpret_cast<const unsigned char*>(data.data() + nul + 1));
    if (s.index >= info.wordcount)
      return Bad(name, "synonym " + std::to_string(syns.size() + 1) + " points to word " +
                           std::to_string(s.index) + " of " + std::to_string(info.wordcount));
    syns.push_back(s);
    // Skips the NUL and the 4-byte index.
    pos = nul + 5;
    if (info.synwordcount != 0 && syns.size() > info.synwordcount) break;  // told below
  }
  if (info.synwordcount != 0 && syns.size() != info.synwordcount)
    return Bad(name,
               (syns.size() > info.synwordcount ? "holds more than " : "holds ") +
                   std::to_string(std::min<size_t>(syns.size(), info.synwordcount)) +
                   " synonyms but the .ifo says synwordcount=" + std::to_string(info.synwordcount));
  return syns;
}

// --- article data --------------------------------------------------------

StarDictData::StarDictData(StarDictData&&) noexcept = default;
StarDictData& StarDictData::operator=(StarDictData&&) noexcept = default;
// Only the chunked form owns a z_stream. A moved-from object has a null zs_, so inflateEnd runs
// once.
StarDictData::~StarDictData() {
  if (zs_) inflateEnd(zs_.get());
}

// The file stays open so articles can be read on demand. Init then decides between plain, dictzip
// and gzip.
Result<StarDictData> StarDictData::Open(const std::string& path) {
  StarDictData d;
  d.name_ = path;
  auto f = File::OpenRead(path);
  if (!f.ok()) return Status(f.status().code(), path + ": " + f.status().message());
  auto size = f->Size();
  MIRETH_RETURN_IF_ERROR(size);
  d.file_ = std::move(*f);
  d.raw_size_ = *size;
  MIRETH_RETURN_IF_ERROR(d.Init());
  return d;
}

// The same detection as Open, run on bytes already in memory.
Result<StarDictData> StarDictData::FromBytes(std::string bytes, const std::string& name) {
  StarDictData d;
  d.name_ = name;
  d.bytes_ = std::move(bytes);
  d.in_memory_ = true;
  d.raw_size_ = d.bytes_.size();
  MIRETH_RETURN_IF_ERROR(d.Init());
  return d;
}

// Checks the bounds so they cannot wrap: offset first, then the room left. A short read means the
// file shrank after Open.
Status StarDictData::ReadRaw(uint64_t offset, size_t len, char* out) const {
  if (offset > raw_size_ || raw_size_ - offset < len) return Bad(name_, "truncated");
  if (in_memory_) {
    std::memcpy(out, bytes_.data() + offset, len);
    return Status::Ok();
  }
  auto got = file_.ReadAt(offset, out, len);
  if (!got.ok()) return Status(got.status().code(), name_ + ": " + got.status().message());
  if (*got != len) return Bad(name_, "changed while it was read");
  return Status::Ok();
}

// Fewer than 18 bytes (a 10-byte gzip header plus an 8-byte trailer) or no 1F 8B magic means the
// data is read as plain bytes.
Status StarDictData::Init() {
  unsigned char head[12];
  if (raw_size_ < 18 || !ReadRaw(0, 12, reinterpret_cast<char*>(head)).ok() || head[0] != 0x1F ||
      head[1] != 0x8B) {
    size_ = raw_size_;  // plain .dict
    return Status::Ok();
  }
  // Method 8 is deflate, the only gzip method accepted.
  if (head[2] != 8) return Bad(name_, "gzip data not deflated");
  const unsigned flags = head[3];
  uint64_t pos = 10;
  // Subfields are a 2-byte id, a 2-byte little-endian length, then data. The RA data holds
  // version, chunk length, count and one packed size per chunk. chunk_at_ gets count+1 running
  // offsets, e.g. packed sizes 100 and 80 give {0, 100, 180}.
  if (flags & 4) {  // extra field: look for the chunk table
    unsigned char x[2];
    MIRETH_RETURN_IF_ERROR(ReadRaw(pos, 2, reinterpret_cast<char*>(x)));
    const size_t xlen = x[0] | (x[1] << 8);
    std::string extra(xlen, '\0');
    MIRETH_RETURN_IF_ERROR(ReadRaw(pos + 2, xlen, extra.data()));
    pos += 2 + xlen;
    const auto* e = reinterpret_cast<const unsigned char*>(extra.data());
    size_t i = 0;
    while (i + 4 <= xlen) {
      const size_t len = e[i + 2] | (e[i + 3] << 8);
      if (i + 4 + len > xlen) return Bad(name_, "dictzip header's extra field is cut");
      if (e[i] == 'R' && e[i + 1] == 'A') {
        const unsigned char* ra = e + i + 4;
        if (len < 6) return Bad(name_, "dictzip chunk table is cut");
        const unsigned ver = ra[0] | (ra[1] << 8);
        chunk_len_ = ra[2] | (ra[3] << 8);
        const size_t count = ra[4] | (ra[5] << 8);
        if (ver != 1) return Bad(name_, "dictzip chunk table of unknown version");
        if (len < 6 + 2 * count || chunk_len_ == 0) return Bad(name_, "dictzip chunk table is cut");
        chunk_at_.resize(count + 1);
        chunk_at_[0] = 0;
        for (size_t k = 0; k < count; ++k)
          chunk_at_[k + 1] = chunk_at_[k] + (ra[6 + 2 * k] | (ra[7 + 2 * k] << 8));
        chunked_ = true;
      }
      i += 4 + len;
    }
  }
  // Flags 8 and 16 mark a file name and a comment, read one byte at a time, up to about 64 KiB
  // each.
  for (unsigned bit : {8u, 16u}) {  // file name, comment: NUL-terminated
    if (!(flags & bit)) continue;
    char c = 1;
    for (int guard = 0; c != '\0'; ++guard, ++pos) {
      if (guard > 65536) return Bad(name_, "gzip header's name or comment has no end");
      MIRETH_RETURN_IF_ERROR(ReadRaw(pos, 1, &c));
    }
  }
  // Flag 2 marks a 2-byte header CRC, which is skipped.
  if (flags & 2) pos += 2;
  // Leaves room for the 8-byte trailer: CRC32, then the size mod 2^32.
  if (pos + 8 > raw_size_) return Bad(name_, "truncated gzip header");
  unsigned char tail[4];
  MIRETH_RETURN_IF_ERROR(ReadRaw(raw_size_ - 4, 4, reinterpret_cast<char*>(tail)));
  const uint32_t isize = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (uint32_t{tail[3]} << 24);

  if (chunked_) {
    // Moves the offsets past the header, so they become file offsets.
    for (auto& at : chunk_at_) at += pos;
    if (chunk_at_.back() + 8 > raw_size_)
      return Bad(name_, "dictzip chunks reach past the end of the file");
    const size_t count = chunk_at_.size() - 1;
    if (count == 0) {
      size_ = 0;
    } else {
      // (An empty text is one chunk of nothing.)
      // The last chunk holds 1..chunk_len bytes: the size is the one value
      // in that span with the trailer's low 32 bits.
      const uint64_t low = count == 1 ? 0 : uint64_t{count - 1} * chunk_len_ + 1;
      uint64_t s = (low & ~uint64_t{0xFFFFFFFF}) | isize;
      if (s < low) s += uint64_t{1} << 32;
      if (s > uint64_t{count} * chunk_len_)
        return Bad(name_, "dictzip size in the trailer disagrees with its chunk table");
      size_ = s;
    }
    // The stream is zeroed so zlib uses its default allocators, and negative window bits select
    // raw deflate. LoadChunk resets this one stream for every chunk.
    zs_ = std::make_unique<z_stream>();
    std::memset(zs_.get(), 0, sizeof(z_stream));
    if (inflateInit2(zs_.get(), -MAX_WBITS) != Z_OK) {
      zs_.reset();
      return Status::IOError("zlib cannot start");
    }
    return Status::Ok();
  }

  // Plain gzip: inflated whole, the trailer's check included.
  std::string packed(raw_size_, '\0');
  MIRETH_RETURN_IF_ERROR(ReadRaw(0, raw_size_, packed.data()));
  z_stream zs{};
  // 16 + MAX_WBITS expects the gzip wrapper, so inflate returns Z_STREAM_END only after the
  // trailer's CRC32 and size check out.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Status::IOError("zlib cannot start");
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_in = static_cast<uInt>(std::min<uint64_t>(packed.size(), UINT32_MAX));
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (out.size() >= kMaxWholeInflate) {
      inflateEnd(&zs);
      return Bad(name_, "gzip data without a dictzip chunk table inflates past 1 GB");
    }
    const size_t had = out.size();
    out.resize(had + (1 << 20));
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + had);
    zs.avail_out = 1 << 20;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(out.size() - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return Bad(name_, "corrupt gzip data");
  // From here on the data is served like plain bytes in memory, and raw_size_ becomes the inflated
  // size so ReadRaw's bounds use it.
  bytes_ = std::move(out);
  in_memory_ = true;
  size_ = bytes_.size();
  raw_size_ = size_;
  return Status::Ok();
}

// Inflates chunk k into chunk_, keeping one chunk. cached_ is cleared first so a failure leaves no
// chunk marked valid.
Status StarDictData::LoadChunk(size_t k) {
  if (cached_ == k) return Status::Ok();
  cached_ = SIZE_MAX;
  const uint64_t at = chunk_at_[k], packed_len = chunk_at_[k + 1] - at;
  packed_.resize(packed_len);
  MIRETH_RETURN_IF_ERROR(ReadRaw(at, packed_len, packed_.data()));
  // Every chunk but the last is full. For example, with size 150000 and chunk_len 65536, chunk 2
  // yields 150000 - 131072 = 18928 bytes.
  const uint64_t want = std::min<uint64_t>(chunk_len_, size_ - uint64_t{k} * chunk_len_);
  chunk_.resize(want);
  inflateReset(zs_.get());
  zs_->next_in = reinterpret_cast<Bytef*>(packed_.data());
  zs_->avail_in = static_cast<uInt>(packed_len);
  zs_->next_out = reinterpret_cast<Bytef*>(chunk_.data());
  zs_->avail_out = static_cast<uInt>(want);
  const int rc = inflate(zs_.get(), Z_SYNC_FLUSH);
  // The chunk must fill exactly want bytes; fewer counts as corrupt.
  if ((rc != Z_OK && rc != Z_STREAM_END) || zs_->avail_out != 0)
    return Bad(name_, "dictzip chunk " + std::to_string(k + 1) + " of " +
                          std::to_string(chunk_at_.size() - 1) + " is corrupt");
  cached_ = k;
  return Status::Ok();
}

// Only in the chunked form, and only if the inflated size is at most max, it inflates every chunk
// into memory and closes the file. Later reads then take the plain in-memory path.
Status StarDictData::Preload(uint64_t max) {
  if (!chunked_ || size_ > max) return Status::Ok();
  std::string all;
  all.reserve(size_);
  for (size_t k = 0; k + 1 < chunk_at_.size() && all.size() < size_; ++k) {
    MIRETH_RETURN_IF_ERROR(LoadChunk(k));
    all += chunk_;
  }
  bytes_ = std::move(all);
  in_memory_ = true;
  chunked_ = false;
  raw_size_ = size_;
  file_ = File();
  return Status::Ok();
}

// Bounds are checked against the inflated size. A range may span chunks. For example, with
// chunk_len 65536, offset 65530 and len 10 take 6 bytes from chunk 0 and 4 from chunk 1, inflating
// each in turn.
Status StarDictData::Read(uint64_t offset, uint32_t len, std::string* out) {
  if (offset > size_ || size_ - offset < len)
    return Bad(name_, "article at " + std::to_string(offset) + " (" + std::to_string(len) +
                          " bytes) lies past the end of the data (" + std::to_string(size_) +
                          " bytes)");
  out->resize(len);
  if (!chunked_) return ReadRaw(offset, len, out->data());
  size_t done = 0;
  while (done < len) {
    const uint64_t at = offset + done;
    const size_t k = static_cast<size_t>(at / chunk_len_);
    MIRETH_RETURN_IF_ERROR(LoadChunk(k));
    const size_t from = static_cast<size_t>(at - uint64_t{k} * chunk_len_);
    const size_t n = std::min<size_t>(len - done, chunk_.size() - from);
    std::memcpy(out->data() + done, chunk_.data() + from, n);
    done += n;
  }
  return Status::Ok();
}

// --- article text -----------------------------------------------------------

namespace {

// The line break used in all text produced here.
constexpr std::string_view kBreak = "\r\n";

// Turns CR, LF and CRLF each into one CRLF, so "a\rb\nc\r\nd" becomes "a\r\nb\r\nc\r\nd".
std::string PlainText(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += kBreak;
    } else if (s[i] == '\n') {
      out += kBreak;
    } else {
      out += s[i];
    }
  }
  return out;
}

// &name; or &#N; at s[i]; how many bytes it takes (0 when it is none).
size_t DecodeEntity(std::string_view s, size_t i, std::string& out) {
  const size_t semi = s.find(';', i);
  // The ';' must come within 12 bytes and the name must be nonempty, so "&;" and a stray '&' are
  // not entities and stay as text.
  if (semi == std::string_view::npos || semi - i > 12 || semi == i + 1) return 0;
  std::string_view name = s.substr(i + 1, semi - i - 1);
  uint32_t cp = 0;
  if (name[0] == '#') {
    int base = 10;
    std::string_view digits = name.substr(1);
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
      base = 16;
      digits.remove_prefix(1);
    }
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
    // Overflow, zero, values above 0x10FFFF and surrogates are refused, leaving the text
    // unchanged. "&#x41;" gives "A".
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || cp == 0 ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return 0;
  } else {
    static const struct {
      std::string_view name;
      uint32_t cp;
    } kNamed[] = {{"lt", '<'},       {"gt", '>'},       {"amp", '&'},      {"quot", '"'},
                  {"apos", '\''},    {"nbsp", 0xA0},    {"middot", 0xB7},  {"copy", 0xA9},
                  {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026}};
    // Only these names are known, so e.g. "&eacute;" stays literal.
    for (const auto& e : kNamed)
      if (e.name == name) cp = e.cp;
    if (cp == 0) return 0;
  }
  AppendUtf8(cp, out);
  return semi - i + 1;
}

// A '&' that starts no known entity is copied as it is.
std::string DecodeEntities(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t n = s[i] == '&' ? DecodeEntity(s, i, out) : 0;
    if (n) {
      i += n - 1;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The value of attribute attr in a tag's text, entities decoded.
std::optional<std::string> Attribute(std::string_view tag, std::string_view attr) {
  size_t i = 0;
  while ((i = tag.find(attr, i)) != std::string_view::npos) {
    // The name must follow a blank, so "xhref" and "data-href" do not match. It must also be
    // followed by '=' after optional spaces, else the search goes on. A quoted value runs to the
    // matching quote or the tag's end. An unquoted one runs to a blank or '/'.
    const bool starts = i > 0 && (tag[i - 1] == ' ' || tag[i - 1] == '\t' || tag[i - 1] == '\n');
    size_t j = i + attr.size();
    while (j < tag.size() && tag[j] == ' ') ++j;
    if (!starts || j >= tag.size() || tag[j] != '=') {
      i += attr.size();
      continue;
    }
    ++j;
    while (j < tag.size() && tag[j] == ' ') ++j;
    if (j >= tag.size()) return std::nullopt;
    size_t end;
    if (tag[j] == '"' || tag[j] == '\'') {
      end = tag.find(tag[j], j + 1);
      if (end == std::string_view::npos) end = tag.size();
      ++j;
    } else {
      end = tag.find_first_of(" \t\n/", j);
      if (end == std::string_view::npos) end = tag.size();
    }
    return DecodeEntities(tag.substr(j, end - j));
  }
  return std::nullopt;
}

// Lowers ASCII letters only. Bytes of 0x80 and up are unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Cuts what the renderer would not show well: breaks and blanks at both
// ends, and more than one empty line in a row.
std::string Tidy(const std::string& s) {
  // Keeps at most two breaks in a row, which is one empty line, drops breaks before any text,
  // drops spaces after a break, and strips trailing blanks and breaks. For example,
  // "a\r\n\r\n\r\nb" becomes "a\r\n\r\nb".
  std::string out;
  out.reserve(s.size());
  int breaks = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, kBreak) == 0) {
      ++i;
      if (!out.empty() && breaks < 2) out += kBreak;
      ++breaks;
      continue;
    }
    if (s[i] == ' ' && breaks > 0) continue;  // no blank at a line's start
    breaks = 0;
    out += s[i];
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

std::string MarkupText(char type, std::string_view s, const StarDictPictureFn& picture) {
  const bool html = type == 'h';
  std::string out;
  out.reserve(s.size());
  size_t link_start = std::string::npos;  // where a jump's text began in out
  std::string link_target;
  // Replaces the text gathered since link_start with the jump. An empty target adds no jump.
  auto end_link = [&] {
    if (link_start == std::string::npos) return;
    std::string shown = out.substr(link_start);
    out.resize(link_start);
    std::string target = link_target.empty() ? shown : link_target;
    // The renderer shows the target itself as the jump; words that differ
    // from it stay as text before it.
    if (!shown.empty() && shown != target) out += shown;
    if (!target.empty()) out += "<SEEALSO>" + target + "</SEEALSO>";
    link_start = std::string::npos;
  };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '<') {
      size_t close = s.find('>', i);
      // A '<' with no '>' after it is copied literally with the rest of the input.
      if (close == std::string_view::npos) {
        out += s.substr(i);
        break;
      }
      if (s.compare(i, 4, "<!--") == 0) {
        size_t e = s.find("-->", i + 4);
        i = e == std::string_view::npos ? s.size() : e + 3;
        continue;
      }
      std::string_view tag = s.substr(i + 1, close - i - 1);
      i = close + 1;
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.remove_prefix(1);
      // The name ends at a blank or '/', so "<br/>" reads as br.
      size_t name_end = tag.find_first_of(" \t\n/");
      const std::string name = Lower(tag.substr(0, name_end));
      if (name == "br") {
        out += kBreak;
      } else if (name == "p" || name == "blockquote") {
        out += kBreak;
        out += kBreak;
      } else if (name == "div" || name == "li" || name == "tr" || name == "dd" || name == "dt" ||
                 name == "ul" || name == "ol" || name == "table" ||
                 (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')) {
        out += kBreak;
      } else if (name == "script" || name == "style") {
        // Skips to the closing tag, found case-insensitively. That tag is then read as a tag and
        // dropped.
        if (!closing) {
          size_t e = Lower(s.substr(i)).find("</" + name);
          i = e == std::string::npos ? s.size() : i + e;
        }
      } else if (name == "a" || name == "kref") {
        if (closing) {
          end_link();
        } else if (name == "kref") {
          // Opening a link first ends any open one, so links never nest.
          end_link();
          link_start = out.size();
          link_target.clear();
        } else if (auto href = Attribute(tag, "href");
                   href && Lower(href->substr(0, 8)) == "bword://") {
          end_link();
          link_start = out.size();
          link_target = href->substr(8);
        }
      } else if (name == "img" && picture) {
        if (auto src = Attribute(tag, "src")) {
          if (auto pic = picture(*src)) out += "<PIC>" + *pic + "</PIC>";
        }
      } else if (name == "k" && type == 'x' && closing) {
        out += kBreak;  // the headword line of an XDXF article
      }
      continue;
    }
    if (c == '&') {
      // An '&' that is no entity falls through and is copied.
      if (size_t n = DecodeEntity(s, i, out)) {
        i += n;
        continue;
      }
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      // In HTML a line break of the source is a blank; elsewhere a break.
      if (html) {
        if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      } else {
        out += kBreak;
      }
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  // Closes a link left open at the end of the input.
  end_link();
  return Tidy(out);
}

}  // namespace

// 'm', 't', 'y' and 'l' are plain text with trailing blanks and breaks stripped. 'g', 'h' and 'x'
// are markup. Any other type gives an empty string.
std::string StarDictFieldText(char type, std::string_view utf8, const StarDictPictureFn& picture) {
  switch (type) {
    case 'm':
    case 't':
    case 'y':
    case 'l': {
      std::string t = PlainText(utf8);
      while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r')) t.pop_back();
      return t;
    }
    case 'g':
    case 'h':
    case 'x':
      return MarkupText(type, utf8, picture);
    default:
      return {};
  }
}

// Fields whose type is outside "mtylghx" are counted in skipped_fields. A field is cut at its
// first NUL. A field that is not UTF-8 sets bad and is dropped. Empty results are dropped, and the
// rest are joined with CRLF.
StarDictArticle StarDictArticleText(std::string_view data, std::string_view sametypesequence,
                                    const StarDictPictureFn& picture) {
  StarDictArticle a;
  auto add = [&](char type, std::string_view field) {
    if (std::string_view("mtylghx").find(type) == std::string_view::npos) {
      ++a.skipped_fields;
      return;
    }
    std::string_view text = field.substr(0, field.find('\0'));
    if (!IsUtf8(text)) {
      a.bad = true;
      return;
    }
    std::string t = StarDictFieldText(type, text, picture);
    if (t.empty()) return;
    if (!a.text.empty()) a.text += "\r\n";
    a.text += t;
  };
  auto field = [&](char type, bool last, size_t& pos) -> bool {
    // A lower-case type is NUL-terminated. With sametypesequence, the last field needs no NUL and
    // runs to the end, while a missing NUL earlier sets bad. Without sametypesequence, a missing
    // NUL ends the field at the end of the data.
    if (type >= 'a' && type <= 'z') {
      size_t end = data.find('\0', pos);
      if (end == std::string_view::npos) {
        if (!last && !sametypesequence.empty()) return false;
        end = data.size();
      }
      add(type, data.substr(pos, end - pos));
      // Keeps pos within the data, so the subtractions below cannot wrap.
      pos = std::min(end + 1, data.size());
      return true;
    }
    // An upper-case type has a 4-byte big-endian size before its bytes, except the last field of a
    // sametypesequence, which runs to the end.
    if (last && !sametypesequence.empty()) {
      add(type, data.substr(pos));
      pos = data.size();
      return true;
    }
    if (data.size() - pos < 4) return false;
    const uint32_t n = Be32(reinterpret_cast<const unsigned char*>(data.data() + pos));
    pos += 4;
    if (data.size() - pos < n) return false;
    add(type, data.substr(pos, n));
    pos += n;
    return true;
  };
  size_t pos = 0;
  // On any malformed field the fields read so far are returned with bad set.
  if (!sametypesequence.empty()) {
    for (size_t k = 0; k < sametypesequence.size(); ++k) {
      if (!field(sametypesequence[k], k + 1 == sametypesequence.size(), pos)) {
        a.bad = true;
        return a;
      }
    }
  } else {
    // Without sametypesequence, each field starts with its own type byte.
    while (pos < data.size()) {
      const char type = data[pos++];
      if (!field(type, false, pos)) {
        a.bad = true;
        return a;
      }
    }
  }
  return a;
}

}  // namespace mireth

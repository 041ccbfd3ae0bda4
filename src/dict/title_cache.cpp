#include "dict/title_cache.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/gbk.h"
#include "dict/format.h"

namespace mireth {
namespace {

constexpr char kMagic[8] = {'M', 'I', 'R', 'T', 'I', 'T', 'L', 'E'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 136;
constexpr size_t kChecked = 128;  // the header bytes its checksum covers
constexpr size_t kBlockEntrySize = 40;
constexpr size_t kEntryHead = 6;  // record (4), title length (2)
// Blocks are filled up to this; one title longer than that has a block of
// its own.
constexpr size_t kBlockFill = 4096;
constexpr size_t kMaxBlock = kBlockFill + kEntryHead + kMaxStringLength;

}  // namespace

// A fast 64-bit checksum of 8-byte words: it finds damage, not attacks.
uint64_t TitleCacheChecksum(std::string_view s) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t h = k1 ^ (s.size() * k2);
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = std::rotl(h ^ (w * k2), 31) * k1;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  h ^= tail * 0x165667B19E3779F9ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

namespace {

uint64_t Checksum(std::string_view s) { return TitleCacheChecksum(s); }

template <typename T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
template <typename T>
T Get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void PutStamp(std::string& out, const FileStamp& s) {
  Put(out, s.dev);
  Put(out, s.ino);
  Put(out, s.size);
  Put(out, s.mtime_ns);
  Put(out, s.ctime_ns);
}
FileStamp GetStamp(const char* p) {
  return {Get<uint64_t>(p), Get<uint64_t>(p + 8), Get<uint64_t>(p + 16), Get<int64_t>(p + 24),
          Get<int64_t>(p + 32)};
}

// As gbk::EqualNoCase folds a double-byte letter's trail byte.
unsigned char FoldTrail(unsigned char lead, unsigned char t) {
  switch (lead) {
    case 0xA3:  // full-width Latin
      return (t >= 0xC1 && t <= 0xDA) ? t + 0x20 : t;
    case 0xA6:  // Greek
      return (t >= 0xA1 && t <= 0xB8) ? t + 0x20 : t;
    case 0xA7:  // Cyrillic
      return (t >= 0xA1 && t <= 0xC1) ? t + 0x30 : t;
    default:
      return t;
  }
}

// Writes the fold of `text` at `out`, as long as the text, and returns its end.
char* FoldInto(char* out, std::string_view text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (gbk::IsLead(t[i]) && i + 1 < n) {
      *out++ = static_cast<char>(t[i]);
      *out++ = static_cast<char>(FoldTrail(t[i], t[i + 1]));
      i += 2;
    } else {
      const unsigned char c = t[i];
      *out++ = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
      ++i;
    }
  }
  return out;
}

// A title as every lookup reads it: to its NUL, within the file, at most
// the longest a record can describe.
std::string_view TitleIn(std::string_view tit, uint32_t off) {
  if (off >= tit.size()) return {};
  std::string_view t = tit.substr(off, kMaxStringLength);
  return t.substr(0, t.find('\0'));
}

int64_t Nanos(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size), Nanos(st.st_mtim), Nanos(st.st_ctim)};
}

std::optional<FileStamp> StampOpen(const File& f) {
  struct stat st;
  if (!f.valid() || ::fstat(f.fd(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

}  // namespace

Result<FileStamp> StampFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status::IOError(path + ": " + std::strerror(errno));
  return StampOf(st);
}

std::string DefaultTitleCacheDir() {
  std::string base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    base = std::string(home) + "/.cache";
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/mireth/";
}

std::string TitleCachePath(const std::string& dir, const std::string& index_path,
                           const std::string& title_path) {
  // Named after where the dictionary lies, so a rebuilt cache replaces its
  // predecessor; what it describes is settled by the stamps inside.
  std::string key;
  if (index_path.empty() || index_path[0] != '/') {
    std::error_code ec;
    key = std::filesystem::current_path(ec).string() + "/";
  }
  key += index_path;
  key.push_back('\0');
  key += title_path;
  char name[40];
  std::snprintf(name, sizeof name, "titles-%016llx.cache",
                static_cast<unsigned long long>(Checksum(key)));
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + name;
}

std::string FoldTitle(std::string_view text) {
  std::string out(text.size(), '\0');
  FoldInto(out.data(), text);
  return out;
}

std::string BuildTitleCache(std::string_view idx, std::string_view tit, const FileStamp& index,
                            const FileStamp& title) {
  const auto count =
      static_cast<uint32_t>(std::min<size_t>(idx.size() / kRecordSize, size_t{kMaxEntries}));
  // Every title folded into one buffer (a fold is as long as its title),
  // then sorted by (fold, record); the blocks hold the titles as written.
  struct Item {
    uint64_t head;  // the fold's first 8 bytes, big-endian: most titles differ there
    size_t at;      // of the fold
    const char* title;
    uint16_t len;
    uint32_t record;
  };
  // Sized before it is filled: growing it title by title would copy it
  // over and over.
  std::vector<std::string_view> titles(count);
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    titles[i] = TitleIn(tit, DecodeRecord(idx.data() + size_t{i} * kRecordSize).title_offset);
    total += titles[i].size();
  }
  std::string folds(total, '\0');
  std::vector<Item> items(count);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view title = titles[i];
    FoldInto(folds.data() + at, title);
    uint64_t head = 0;
    std::memcpy(&head, folds.data() + at, std::min<size_t>(8, title.size()));
    items[i] = {__builtin_bswap64(head), at, title.data(), static_cast<uint16_t>(title.size()), i};
    at += title.size();
  }
  auto key = [&](const Item& it) { return std::string_view(folds.data() + it.at, it.len); };
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    const int c = key(a).compare(key(b));
    return c != 0 ? c < 0 : a.record < b.record;
  });

  std::string body;
  body.reserve(size_t{count} * kEntryHead + total);
  std::vector<TitleCache::Block> blocks;
  size_t block_start = 0;
  auto close_block = [&](uint32_t entries) {
    TitleCache::Block& b = blocks.back();
    b.length = static_cast<uint32_t>(body.size() - block_start);
    b.entries = entries;
    b.checksum = Checksum(std::string_view(body).substr(block_start));
  };
  uint32_t in_block = 0;
  for (const Item& it : items) {
    const size_t size = kEntryHead + it.len;
    if (in_block > 0 && body.size() - block_start + size > kBlockFill) {
      close_block(in_block);
      in_block = 0;
    }
    if (in_block == 0) {
      block_start = body.size();
      TitleCache::Block& b = blocks.emplace_back();
      std::memset(b.first, 0, sizeof b.first);
      std::memcpy(b.first, folds.data() + it.at, std::min<size_t>(it.len, sizeof b.first));
    }
    Put(body, it.record);
    Put(body, it.len);
    body.append(it.title, it.len);
    ++in_block;
  }
  if (in_block > 0) close_block(in_block);

  const uint64_t body_at = kHeaderSize + blocks.size() * kBlockEntrySize;
  std::string table;
  table.reserve(blocks.size() * kBlockEntrySize);
  uint64_t offset = body_at;  // offsets count from the file's start
  for (const TitleCache::Block& b : blocks) {
    table.append(b.first, sizeof b.first);
    Put(table, offset);
    Put(table, b.length);
    Put(table, b.entries);
    Put(table, b.checksum);
    offset += b.length;
  }

  std::string out;
  out.reserve(body_at + body.size());
  out.append(kMagic, sizeof kMagic);
  Put(out, kVersion);
  Put(out, static_cast<uint32_t>(kHeaderSize));
  PutStamp(out, index);
  PutStamp(out, title);
  Put(out, count);
  Put(out, count);  // entries: one per record
  Put(out, static_cast<uint32_t>(blocks.size()));
  Put(out, uint32_t{0});
  Put(out, body_at + body.size());
  Put(out, Checksum(table));
  Put(out, Checksum(out));
  out += table;
  out += body;
  return out;
}

Status WriteTitleCache(const std::string& dir, const std::string& index_path,
                       const std::string& title_path, std::chrono::nanoseconds settle,
                       const std::atomic<bool>* stop) {
  if (dir.empty()) return Status::InvalidArgument("no cache folder");
  auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  // A folder that cannot be written is found before any file is read, so
  // lookups that try on every run pay nothing for it.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Status::IOError(dir + ": " + ec.message());
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return Status::IOError(dir + ": " + std::strerror(errno));
  MIRETH_ASSIGN_OR_RETURN(FileStamp index, StampFile(index_path));
  MIRETH_ASSIGN_OR_RETURN(FileStamp title, StampFile(title_path));
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t newest = std::max({index.mtime_ns, index.ctime_ns, title.mtime_ns, title.ctime_ns});
  if (Nanos(now) - newest < settle.count())
    return Status::Busy(index_path + ": changed a moment ago");
  MIRETH_ASSIGN_OR_RETURN(std::string idx, ReadWholeFile(index_path));
  MIRETH_ASSIGN_OR_RETURN(std::string tit, ReadWholeFile(title_path));
  auto index_after = StampFile(index_path);
  auto title_after = StampFile(title_path);
  if (!index_after.ok() || !title_after.ok() || !(*index_after == index) ||
      !(*title_after == title) || idx.size() != index.size || tit.size() != title.size)
    return Status::Busy(index_path + ": changed while its titles were read");
  if (stopped()) return Status::Busy("stopped");
  const std::string bytes = BuildTitleCache(idx, tit, index, title);
  if (stopped()) return Status::Busy("stopped");
  // Unsynced: a cache cut short by a crash fails its checks and is built
  // again, and a sync per dictionary would cost more than the build.
  return WriteFileAtomic(TitleCachePath(dir, index_path, title_path), bytes, Durability::kUnsynced);
}

std::optional<TitleCache> TitleCache::Open(const std::string& path, const Expect& expect) {
  auto f = File::OpenRead(path);
  if (!f.ok()) return std::nullopt;
  TitleCache c;
  // One read for the header, the block table and, in a small cache, the
  // blocks: most lookups need no other. It lands on the stack and is kept
  // only once the header holds, so a stale cache allocates nothing.
  constexpr size_t kHead = 16384;
  char head[kHead];
  auto got = f->ReadAt(0, head, kHead);
  if (!got.ok() || *got < kHeaderSize) return std::nullopt;
  const char* h = head;
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0 || Get<uint32_t>(h + 8) != kVersion ||
      Get<uint32_t>(h + 12) != kHeaderSize ||
      Get<uint64_t>(h + kChecked) != Checksum(std::string_view(h, kChecked)))
    return std::nullopt;
  const uint64_t size = Get<uint64_t>(h + 112);
  if (!(GetStamp(h + 16) == expect.index) || !(GetStamp(h + 56) == expect.title) ||
      expect.title.size != expect.title_size || Get<uint32_t>(h + 96) != uint32_t(expect.count) ||
      size < kHeaderSize || (*got < kHead && *got != size))
    return std::nullopt;
  const uint32_t nblocks = Get<uint32_t>(h + 104);
  if (nblocks > (size - kHeaderSize) / kBlockEntrySize) return std::nullopt;
  c.head_.assign(head, *got);
  const size_t table_end = kHeaderSize + size_t{nblocks} * kBlockEntrySize;
  std::string more;
  std::string_view table;
  if (table_end <= c.head_.size()) {
    table = std::string_view(c.head_).substr(kHeaderSize, table_end - kHeaderSize);
  } else {
    more.resize(table_end - kHeaderSize);
    got = f->ReadAt(kHeaderSize, more.data(), more.size());
    if (!got.ok() || *got != more.size()) return std::nullopt;
    table = more;
  }
  if (Checksum(table) != Get<uint64_t>(h + 120)) return std::nullopt;
  c.blocks_.resize(nblocks);
  for (uint32_t k = 0; k < nblocks; ++k) {
    const char* p = table.data() + size_t{k} * kBlockEntrySize;
    Block& b = c.blocks_[k];
    std::memcpy(b.first, p, sizeof b.first);
    b.offset = Get<uint64_t>(p + 16);
    b.length = Get<uint32_t>(p + 24);
    b.entries = Get<uint32_t>(p + 28);
    b.checksum = Get<uint64_t>(p + 32);
    if (b.offset < table_end || b.offset > size || b.length == 0 || b.length > kMaxBlock ||
        b.length > size - b.offset)
      return std::nullopt;
  }
  c.file_ = std::move(*f);
  c.count_ = expect.count;
  return c;
}

bool TitleCache::ReadBlock(const Block& b, std::string* buf) const {
  if (b.offset + b.length <= head_.size()) {
    buf->assign(head_, b.offset, b.length);
  } else {
    buf->resize(b.length);
    auto got = file_.ReadAt(b.offset, buf->data(), b.length);
    if (!got.ok() || *got != b.length) return false;
  }
  return Checksum(*buf) == b.checksum;
}

bool TitleCache::Find(std::string_view term, bool prefix, std::vector<TitleHit>* out) const {
  char first[16] = {};
  std::memcpy(first, term.data(), std::min(term.size(), sizeof first));
  // Blocks wholly before the term: those followed by a block whose first
  // title already sorts before it (compared on 16 bytes, which keeps order).
  const auto after = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) {
    return std::memcmp(b.first, first, sizeof first) < 0;
  });
  size_t k = after == blocks_.begin() ? 0 : static_cast<size_t>(after - blocks_.begin()) - 1;
  std::string buf, fold;
  for (; k < blocks_.size(); ++k) {
    const Block& b = blocks_[k];
    if (!ReadBlock(b, &buf)) return false;
    size_t p = 0;
    uint32_t seen = 0;
    while (p < buf.size()) {
      if (buf.size() - p < kEntryHead) return false;
      const uint32_t record = Get<uint32_t>(buf.data() + p);
      const uint16_t len = Get<uint16_t>(buf.data() + p + 4);
      p += kEntryHead;
      if (buf.size() - p < len || record >= uint32_t(count_)) return false;
      const std::string_view title(buf.data() + p, len);
      p += len;
      ++seen;
      fold.resize(len);
      FoldInto(fold.data(), title);
      if (prefix ? fold.starts_with(term) : fold == term) {
        out->push_back({static_cast<int32_t>(record), std::string(title)});
      } else if (fold > term) {
        return true;  // sorted: nothing further can match
      }
    }
    if (seen != b.entries) return false;
  }
  return true;
}

bool TitleCacheMatches(const std::string& dir, const std::string& index_path,
                       const std::string& title_path) {
  auto index = StampFile(index_path);
  auto title = StampFile(title_path);
  if (dir.empty() || !index.ok() || !title.ok()) return false;
  TitleCache::Expect e{
      *index, *title,
      static_cast<int32_t>(std::min<uint64_t>(index->size / kRecordSize, uint64_t{kMaxEntries})),
      title->size};
  return TitleCache::Open(TitleCachePath(dir, index_path, title_path), e).has_value();
}

std::optional<std::vector<TitleHit>> CachedTitleHits(const Fzd& d, const std::string& dir,
                                                     const std::vector<std::string>& forms,
                                                     uint8_t mode, bool check) {
  if (!TitleCacheServes(mode, false) || dir.empty() || forms.empty() || !d.Opened())
    return std::nullopt;
  std::vector<std::string> terms;
  for (const std::string& f : forms) {
    // An empty term is every title's start: the scan answers it as well.
    if (f.empty()) return std::nullopt;
    // No title holds a NUL: such a form finds nothing.
    if (f.find('\0') == std::string::npos) terms.push_back(FoldTitle(f));
  }
  // The cache is checked against the files the dictionary holds open, not
  // those its names lead to now: one replaced under its name since (an
  // update copied in beside a running window) has another inode, so a cache
  // built from it is not used for the open one.
  // An index without a whole record is not held open; one read into memory
  // (its mapping failed) cannot be checked, and is scanned.
  std::optional<FileStamp> index;
  if (d.OpenIndexFile().valid()) {
    index = StampOpen(d.OpenIndexFile());
  } else if (d.Count() == 0) {
    if (auto named = StampFile(d.Index_FileName); named.ok()) index = *named;
  }
  const std::optional<FileStamp> title = StampOpen(d.OpenTitleFile());
  if (!index || !title) return std::nullopt;
  const TitleCache::Expect e{*index, *title, d.Count(), d.TitleFile().size()};
  auto cache = TitleCache::Open(TitleCachePath(dir, d.Index_FileName, d.Title_FileName), e);
  if (!cache) return std::nullopt;
  std::vector<TitleHit> hits;
  for (const std::string& t : terms)
    if (!cache->Find(t, mode == kModeNormal, &hits)) return std::nullopt;
  // A record found by two forms has one title: kept once.
  std::sort(hits.begin(), hits.end(),
            [](const TitleHit& a, const TitleHit& b) { return a.record < b.record; });
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const TitleHit& a, const TitleHit& b) { return a.record == b.record; }),
             hits.end());
  if (check) {
    for (const TitleHit& h : hits)
      if (d.TitleView(h.record) != h.title) return std::nullopt;
  }
  if (d.Changed()) return std::nullopt;
  return hits;
}

}  // namespace mireth

#include "dict/title_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "dict/writer.h"

namespace mireth {
namespace {

using testutil::DictFiles;
using testutil::MakeFiles;
using testutil::TempDir;
using Entries = std::vector<std::pair<std::string, std::string>>;
using std::chrono::nanoseconds;

std::vector<int32_t> Scan(Fzd& d, const std::vector<std::string>& forms, uint8_t mode) {
  std::vector<int32_t> hits;
  for (int32_t r = d.BeginScanAny(forms, mode, false); r >= 0; r = d.ContinueScanAny())
    hits.push_back(r);
  return hits;
}

// The records of a cached lookup, or nullopt where it is not served. The
// lookup is made checked and unchecked: both must agree, and every title
// given must be the dictionary's own.
std::optional<std::vector<int32_t>> Cached(const Fzd& d, const std::string& dir,
                                           const std::vector<std::string>& forms, uint8_t mode) {
  auto hits = CachedTitleHits(d, dir, forms, mode, false);
  EXPECT_EQ(CachedTitleHits(d, dir, forms, mode, true), hits);
  if (!hits) return std::nullopt;
  std::vector<int32_t> records;
  for (const TitleHit& h : *hits) {
    EXPECT_EQ(h.title, d.TitleView(h.record));
    records.push_back(h.record);
  }
  return records;
}

// Whole strings of one or two bytes: their folds are equal exactly when
// EqualNoCase says they are, so sorting and comparing folds finds what the
// scan finds.
TEST(TitleFold, EqualFoldsExactlyWhereEqualNoCase) {
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const std::string x(1, char(a)), y(1, char(b));
      ASSERT_EQ(gbk::EqualNoCase(x, y), FoldTitle(x) == FoldTitle(y)) << a << " " << b;
    }
  }
  for (int lead = 0x80; lead < 256; ++lead) {
    std::string folds[256];
    for (int t = 0; t < 256; ++t) folds[t] = FoldTitle(std::string{char(lead), char(t)});
    for (int s = 0; s < 256; ++s) {
      for (int t = 0; t < 256; ++t) {
        const std::string x{char(lead), char(s)}, y{char(lead), char(t)};
        ASSERT_EQ(gbk::EqualNoCase(x, y), folds[s] == folds[t]) << lead << " " << s << " " << t;
      }
    }
  }
}

// Titles that stress the rules: letters in both cases (single and
// full-width, Greek, Cyrillic), a lead byte whose trail is an ASCII letter,
// a lead byte alone at the end, empty titles.
std::string RandomTitle(std::mt19937& rng) {
  static const char* const kPieces[] = {"a",
                                        "A",
                                        "b",
                                        "B",
                                        "z",
                                        "1",
                                        " ",
                                        "\xC6\xD0",
                                        "\xC6\xF0",
                                        "\xA3\xC1",
                                        "\xA3\xE1",
                                        "\xA6\xA1",
                                        "\xA6\xC1",
                                        "\xA7\xA1",
                                        "\xA7\xD1",
                                        "\x81"
                                        "A",
                                        "\x81"
                                        "a",
                                        "\xB0\xA1",
                                        "\xC8\xF8"};
  std::string t;
  const int n = static_cast<int>(rng() % 5);
  for (int i = 0; i < n; ++i) t += kPieces[rng() % std::size(kPieces)];
  if (rng() % 8 == 0) t.push_back('\xB0');  // a lead byte with no trail
  return t;
}

// A term: a title's start (cased otherwise now and then), or anything.
std::string RandomTerm(std::mt19937& rng, const std::vector<std::string>& titles) {
  if (rng() % 3 != 0 && !titles.empty()) {
    std::string t = titles[rng() % titles.size()];
    t.resize(std::min<size_t>(t.size(), rng() % 8));
    for (char& c : t)
      if (rng() % 3 == 0 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) c ^= 0x20;
    if (!t.empty()) return t;
  }
  std::string t = RandomTitle(rng);
  return t.empty() ? "a" : t;
}

// The cache gives the scan's hits on random dictionaries, for one form and
// for several, in both modes, and is used each time (not passed over).
TEST(TitleCacheAgreement, SameHitsAsTheScanOnRandomDictionaries) {
  std::mt19937 rng(25);
  for (int round = 0; round < 60; ++round) {
    TempDir dir;
    std::vector<std::string> titles;
    Entries entries;
    const int n = 1 + static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) {
      titles.push_back(RandomTitle(rng));
      entries.emplace_back(titles.back(), "c");
    }
    DictFiles f = MakeFiles(entries);
    // Records pointing past the file and into the middle of titles; a last
    // title without its NUL.
    if (round % 3 == 1) {
      f.idx += testutil::Record(static_cast<uint32_t>(f.tit.size() + 5), 1, 0, 1);
      f.idx += testutil::Record(1, 1, 0, 1);
    }
    if (round % 4 == 2) {
      const std::string last = RandomTitle(rng) + "a";
      f.idx += testutil::Record(static_cast<uint32_t>(f.tit.size()), 1, 0, 1);
      f.tit += last;
    }
    std::unique_ptr<Fzd> d = testutil::OpenDict(dir, f);
    ASSERT_TRUE(d->Opened());
    const std::string cache = dir / "cache/";
    ASSERT_OK(WriteTitleCache(cache, d->Index_FileName, d->Title_FileName, nanoseconds(0)));
    for (int q = 0; q < 20; ++q) {
      std::vector<std::string> forms{RandomTerm(rng, titles)};
      if (q % 3 == 0) forms.push_back(RandomTerm(rng, titles));
      if (q % 5 == 0) forms.push_back(forms[0]);
      for (uint8_t mode : {uint8_t{kModeNormal}, uint8_t{kModeExact}}) {
        auto got = Cached(*d, cache, forms, mode);
        ASSERT_TRUE(got.has_value()) << "round " << round;
        ASSERT_EQ(*got, Scan(*d, forms, mode))
            << "round " << round << " mode " << int(mode) << " term " << forms[0];
      }
    }
  }
}

// Titles cut where every lookup cuts them (65535 bytes), a term holding a
// NUL (finds nothing, the other forms still do), many equal titles spread
// over several blocks, and an empty term (left to the scan).
TEST(TitleCacheAgreement, LongTitlesNulTermsAndTitlesAcrossBlocks) {
  TempDir dir;
  Entries entries;
  for (int i = 0; i < 3000; ++i) entries.emplace_back(i % 2 ? "same" : "Same\xC6\xD0", "c");
  entries.emplace_back(std::string(kMaxStringLength, 'x'), "c");
  entries.emplace_back(std::string(kMaxStringLength + 3, 'y'), "c");
  std::unique_ptr<Fzd> d = testutil::OpenDict(dir, MakeFiles(entries));
  const std::string cache = dir / "cache/";
  ASSERT_OK(WriteTitleCache(cache, d->Index_FileName, d->Title_FileName, nanoseconds(0)));
  const std::vector<std::vector<std::string>> queries = {
      {"same"},
      {"SAME"},
      {"same\xC6\xD0"},
      {std::string(kMaxStringLength, 'X')},
      {std::string(kMaxStringLength, 'y')},
      {std::string(kMaxStringLength + 1, 'y')},
      {std::string("sa\0me", 5), "same\xC6"},
      {std::string("s\0", 2)},
  };
  for (const auto& forms : queries) {
    for (uint8_t mode : {uint8_t{kModeNormal}, uint8_t{kModeExact}}) {
      auto got = Cached(*d, cache, forms, mode);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, Scan(*d, forms, mode)) << forms[0].substr(0, 8) << " mode " << int(mode);
    }
  }
  EXPECT_EQ(Cached(*d, cache, {""}, kModeNormal), std::nullopt);
  EXPECT_EQ(Cached(*d, cache, {"same"}, kModeInclude), std::nullopt);
}

class TitleCacheValidation : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_ = {{"apple", "1"}, {"Apricot", "2"}, {"banana", "3"}, {"apple", "4"}};
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "d", MakeFiles(entries_)));
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "other", MakeFiles({{"x", "y"}})));
    ASSERT_OK(WriteTitleCache(cache_, dir_ / "d.idx", dir_ / "d.tit", nanoseconds(0)));
    path_ = TitleCachePath(cache_, dir_ / "d.idx", dir_ / "d.tit");
    ASSERT_TRUE(FileExists(path_));
  }
  std::string ReadCache() { return *ReadWholeFile(path_); }
  void PutCache(const std::string& bytes) { ASSERT_OK(WriteFileAtomic(path_, bytes)); }
  // Sets a file's modification time off by a second.
  void Retime(const std::string& path) {
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  TempDir dir_;
  std::string cache_ = dir_ / "cache/";
  std::string path_;
  Entries entries_;
};

// Each way a cache can stop describing its dictionary: the lookup passes
// the cache over and the scan's hits come all the same.
TEST_F(TitleCacheValidation, EveryMismatchFallsBackToTheScan) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool served;
  };
  const Case cases[] = {
      {"untouched", [] {}, true},
      {"index grew",
       [&] {
         int fd = ::open((dir_ / "d.idx").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "12345", 5), 5);  // a piece shorter than a record
         ::close(fd);
       },
       false},
      {"title file modified", [&] { Retime(dir_ / "d.tit"); }, false},
      {"index modified", [&] { Retime(dir_ / "d.idx"); }, false},
      {"title file replaced by an equal copy",
       [&] { ASSERT_OK(WriteFileAtomic(dir_ / "d.tit", *ReadWholeFile(dir_ / "d.tit"))); }, false},
      {"cache missing", [&] { ASSERT_EQ(::unlink(path_.c_str()), 0); }, false},
      {"cache truncated", [&] { PutCache(ReadCache().substr(0, ReadCache().size() - 3)); }, false},
      {"cache cut to its header", [&] { PutCache(ReadCache().substr(0, 136)); }, false},
      {"cache empty", [&] { PutCache(""); }, false},
      {"header byte flipped",
       [&] {
         std::string b = ReadCache();
         b[100] ^= 1;
         PutCache(b);
       },
       false},
      {"block byte flipped",
       [&] {
         std::string b = ReadCache();
         b[b.size() - 2] ^= 0x20;
         PutCache(b);
       },
       false},
      {"block table byte flipped",
       [&] {
         std::string b = ReadCache();
         b[136 + 1] ^= 1;
         PutCache(b);
       },
       false},
      {"another dictionary's cache",
       [&] {
         ASSERT_OK(WriteTitleCache(cache_, dir_ / "other.idx", dir_ / "other.tit", nanoseconds(0)));
         PutCache(*ReadWholeFile(TitleCachePath(cache_, dir_ / "other.idx", dir_ / "other.tit")));
       },
       false},
      {"a later format",
       [&] {
         std::string b = ReadCache();
         b[8] = 2;  // the version, under a checksum made to match again
         const uint64_t sum = TitleCacheChecksum(std::string_view(b).substr(0, 128));
         std::memcpy(b.data() + 128, &sum, 8);
         PutCache(b);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    ASSERT_NO_FATAL_FAILURE(c.change());
    Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
    ASSERT_TRUE(d.Opened());
    for (uint8_t mode : {uint8_t{kModeNormal}, uint8_t{kModeExact}}) {
      auto got = Cached(d, cache_, {"ap"}, mode);
      EXPECT_EQ(got.has_value(), c.served);
      if (got) {
        EXPECT_EQ(*got, Scan(d, {"ap"}, mode));
      }
    }
    // Any mismatch is repaired by the next build.
    ASSERT_OK(WriteTitleCache(cache_, dir_ / "d.idx", dir_ / "d.tit", nanoseconds(0)));
    auto again = Cached(d, cache_, {"APPLE"}, kModeExact);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, (std::vector<int32_t>{0, 3}));
  }
}

// A cache that lies with every checksum and stamp right (a record whose
// title is another) is not used by a lookup that checks titles.
TEST_F(TitleCacheValidation, ACacheNamingAWrongRecordIsNotUsed) {
  DictFiles other = MakeFiles({{"apple", "1"}, {"apricot", "2"}, {"apple", "3"}, {"banana", "4"}});
  const FileStamp index = *StampFile(dir_ / "d.idx"), title = *StampFile(dir_ / "d.tit");
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  // Same sizes, same stamps, other order: apple names record 2, not 3.
  ASSERT_EQ(other.tit.size(), title.size);
  PutCache(BuildTitleCache(other.idx, other.tit, index, title));
  EXPECT_EQ(CachedTitleHits(d, cache_, {"apple"}, kModeExact, true), std::nullopt);
}

// Files replaced by rename while a dictionary is open (an update copied in
// beside a running window): a cache built from the new files is not used
// for the old ones, though it matches their names, and the open files' hits
// all come from the scan.
TEST_F(TitleCacheValidation, ACacheOfFilesReplacedSinceOpeningIsNotUsed) {
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  ASSERT_TRUE(d.Opened());
  ASSERT_TRUE(Cached(d, cache_, {"apple"}, kModeExact).has_value());
  // As many entries, titles as long: only the last differs.
  const DictFiles newer =
      MakeFiles({{"apple", "1"}, {"Apricot", "2"}, {"banana", "3"}, {"applf", "4"}});
  ASSERT_OK(WriteFileAtomic(dir_ / "d.idx", newer.idx));
  ASSERT_OK(WriteFileAtomic(dir_ / "d.tit", newer.tit));
  ASSERT_OK(WriteTitleCache(cache_, dir_ / "d.idx", dir_ / "d.tit", nanoseconds(0)));
  for (bool check : {false, true})
    EXPECT_EQ(CachedTitleHits(d, cache_, {"apple"}, kModeExact, check), std::nullopt) << check;
  EXPECT_EQ(Scan(d, {"apple"}, kModeExact), (std::vector<int32_t>{0, 3}));
  // Opened again, the dictionary is the new one and the cache serves it.
  ASSERT_OK(d.OpenFiles());
  EXPECT_EQ(Cached(d, cache_, {"apple"}, kModeExact), (std::vector<int32_t>{0}));
}

// A dictionary without a whole record holds no index open: its cache is
// still used (it lists nothing), and the replaced-files check passes it.
TEST_F(TitleCacheValidation, ADictionaryWithoutRecordsIsServed) {
  ASSERT_NO_FATAL_FAILURE(
      testutil::WriteFiles(dir_ / "e", DictFiles{"12345", std::string("a\0", 2), ""}));
  ASSERT_OK(WriteTitleCache(cache_, dir_ / "e.idx", dir_ / "e.tit", nanoseconds(0)));
  Fzd d(dir_ / "e.idx", dir_ / "e.tit", dir_ / "e.nr");
  ASSERT_TRUE(d.Opened());
  ASSERT_EQ(d.Count(), 0);
  for (uint8_t mode : {uint8_t{kModeNormal}, uint8_t{kModeExact}})
    EXPECT_EQ(Cached(d, cache_, {"a"}, mode), std::vector<int32_t>{}) << int(mode);
}

// The program's own writer appends to a dictionary whose cache was built:
// the cache no longer matches, the new entry is found by the scan, and the
// rebuilt cache serves it.
TEST_F(TitleCacheValidation, AnEntryAddedByTheWriterIsNeverHiddenByTheCache) {
  {
    auto w = DictWriter::Open(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
    ASSERT_OK(w);
    ASSERT_OK(w->AppendEntry("apply", "5"));
    ASSERT_OK(w->Flush());
  }
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  EXPECT_EQ(Cached(d, cache_, {"ap"}, kModeNormal), std::nullopt);
  EXPECT_EQ(Scan(d, {"ap"}, kModeNormal), (std::vector<int32_t>{0, 1, 3, 4}));
  // Just written: too fresh to cache until the file clock has moved on.
  EXPECT_EQ(WriteTitleCache(cache_, dir_ / "d.idx", dir_ / "d.tit").code(), Code::kBusy);
  ASSERT_OK(WriteTitleCache(cache_, dir_ / "d.idx", dir_ / "d.tit", nanoseconds(0)));
  EXPECT_EQ(Cached(d, cache_, {"ap"}, kModeNormal), (std::vector<int32_t>{0, 1, 3, 4}));
}

// A cache folder that cannot be made or written: nothing is cached, and
// lookups scan.
TEST_F(TitleCacheValidation, AnUnwritableFolderLeavesLookupsScanning) {
  ASSERT_OK(WriteFileAtomic(dir_ / "file", "x"));
  std::vector<std::string> folders{dir_ / "file/cache/"};  // below a file: never made
  const std::string ro = dir_ / "ro/";
  ASSERT_OK(MakeDir(ro));
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
  if (::geteuid() != 0) folders.push_back(ro);  // root writes there all the same
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  for (const std::string& f : folders) {
    EXPECT_FALSE(WriteTitleCache(f, dir_ / "d.idx", dir_ / "d.tit", nanoseconds(0)).ok()) << f;
    EXPECT_EQ(Cached(d, f, {"ap"}, kModeNormal), std::nullopt) << f;
  }
  ::chmod(ro.c_str(), 0755);
}

// A build stopped (a search began, the window closes) writes nothing: the
// cache it would have replaced stays, and no piece of it is left.
TEST_F(TitleCacheValidation, AStoppedBuildWritesNothing) {
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  const std::atomic<bool> stop{true};
  EXPECT_EQ(WriteTitleCache(cache_, dir_ / "d.idx", dir_ / "d.tit", nanoseconds(0), &stop).code(),
            Code::kBusy);
  EXPECT_TRUE(std::filesystem::is_empty(cache_));
}

// A write that fails part way (a full disk) leaves the cache it would have
// replaced whole, and no piece of itself.
TEST_F(TitleCacheValidation, AFailedWriteLeavesTheOldCacheWhole) {
  const std::string before = ReadCache();
  Entries many;
  for (int i = 0; i < 20000; ++i) many.emplace_back("apple" + std::to_string(i), "c");
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "d", MakeFiles(many)));
  {
    testutil::FileSizeLimit limit(before.size() + 4096);
    EXPECT_FALSE(WriteTitleCache(cache_, dir_ / "d.idx", dir_ / "d.tit", nanoseconds(0)).ok());
  }
  EXPECT_EQ(ReadCache(), before);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(cache_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(TitleCacheDir, FollowsXdgCacheHomeThenHome) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string old_xdg = xdg ? xdg : "", old_home = home ? home : "";
  setenv("XDG_CACHE_HOME", "/x/cache/", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(DefaultTitleCacheDir(), "/x/cache/mireth/");
  setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(DefaultTitleCacheDir(), "/h/.cache/mireth/");
  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(DefaultTitleCacheDir(), "");
  if (xdg) setenv("XDG_CACHE_HOME", old_xdg.c_str(), 1);
  if (home) setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace mireth

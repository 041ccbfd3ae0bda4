#include "lookup/warm_up.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dict/dict_test_util.h"
#include "dict/title_cache.h"
#include "dict/writer.h"
#include "lookup/search_thread.h"

namespace mireth::lookup {
namespace {

using testutil::TempDir;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Files younger than this are not cached yet (kCacheSettle): tests let
// their fixtures age past it.
void LetFilesSettle() { std::this_thread::sleep_for(kCacheSettle + std::chrono::milliseconds(20)); }

class WarmUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) {
      ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(
          dir_ / name, testutil::MakeFiles({{"apple", "1"}, {std::string(name) + "x", "2"}})));
      dicts_.push_back({dir_ / (std::string(name) + ".idx"), dir_ / (std::string(name) + ".tit")});
    }
    LetFilesSettle();
  }
  WarmUp::Counts Run(const std::string& cache) {
    WarmUp w(cache, dicts_);
    w.Wait();
    EXPECT_TRUE(w.Finished());
    return w.counts();
  }
  TempDir dir_;
  std::string cache_ = dir_ / "cache/";
  std::vector<WarmUpDict> dicts_;
};

// Missing caches are built and read in; a later start finds them valid and
// only reads them; a dictionary changed since gets its cache rebuilt.
TEST_F(WarmUpTest, BuildsWhatIsMissingOrStaleAndReadsEveryCache) {
  WarmUp::Counts c = Run(cache_);
  EXPECT_EQ(c.caches_built, 2);
  EXPECT_EQ(c.caches_read, 2);
  EXPECT_EQ(c.files_read, 0);
  for (const WarmUpDict& d : dicts_)
    EXPECT_TRUE(TitleCacheMatches(cache_, d.index_path, d.title_path));

  c = Run(cache_);
  EXPECT_EQ(c.caches_built, 0);
  EXPECT_EQ(c.caches_read, 2);

  {
    auto w = DictWriter::Open(dir_ / "b.idx", dir_ / "b.tit", dir_ / "b.nr");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w->AppendEntry("apricot", "3").ok());
    ASSERT_TRUE(w->Flush().ok());
  }
  EXPECT_FALSE(TitleCacheMatches(cache_, dicts_[1].index_path, dicts_[1].title_path));
  LetFilesSettle();
  c = Run(cache_);
  EXPECT_EQ(c.caches_built, 1);
  EXPECT_TRUE(TitleCacheMatches(cache_, dicts_[1].index_path, dicts_[1].title_path));
}

// Without a cache folder, or with one it cannot write, the data files
// themselves are read in.
TEST_F(WarmUpTest, WithoutUsableCachesReadsTheDataFiles) {
  EXPECT_EQ(Run("").files_read, 2);
  ASSERT_TRUE(WriteFileAtomic(dir_ / "file", "x").ok());
  WarmUp::Counts c = Run(dir_ / "file/cache/");  // below a file: never made
  EXPECT_EQ(c.caches_built, 0);
  EXPECT_EQ(c.files_read, 2);
}

// Mappings are mapped in by address alone: one still there and one gone
// meanwhile (a dictionary closed under the warm-up) both pass.
TEST_F(WarmUpTest, MapsInMappingsAndPassesOverOnesGone) {
  auto map = MappedFile::Open(dicts_[0].title_path);
  ASSERT_TRUE(map.ok());
  void* gone = ::mmap(nullptr, 1 << 16, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(gone, MAP_FAILED);
  ASSERT_EQ(::munmap(gone, 1 << 16), 0);
  dicts_[0].mapped = {{reinterpret_cast<uintptr_t>(map->data()), map->size()},
                      {reinterpret_cast<uintptr_t>(gone), 1 << 16}};
  WarmUp::Counts c = Run(cache_);
  EXPECT_EQ(c.ranges_mapped, 2);
  EXPECT_EQ(map->view().substr(0, 5), "apple");
}

// A cancel made while the warm-up is busy stops it before its next file:
// nothing further is built or read, and it ends unfinished.
TEST_F(WarmUpTest, ACancelStopsItBeforeTheNextFile) {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, go = false;
  WarmUp w(cache_, dicts_, [&] {
    std::unique_lock lk(mu);
    started = true;
    cv.notify_all();
    cv.wait(lk, [&] { return go; });
  });
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return started; });
  }
  w.Cancel();
  {
    std::lock_guard lk(mu);
    go = true;
  }
  cv.notify_all();
  w.Wait();
  EXPECT_TRUE(w.Ended());
  EXPECT_FALSE(w.Finished());
  EXPECT_EQ(w.counts().caches_built + w.counts().caches_read + w.counts().files_read, 0);
  EXPECT_FALSE(TitleCacheMatches(cache_, dicts_[0].index_path, dicts_[0].title_path));
}

// The search thread answers from the caches where they match and scans
// where they do not, with the same events either way; include and full-text
// lookups always scan.
TEST_F(WarmUpTest, SearchThreadGivesTheSameHitsWithAndWithoutCaches) {
  Entries entries;
  for (int i = 0; i < 300; ++i)
    entries.emplace_back((i % 3 ? "Apple" : "ap") + std::to_string(i % 7), "x");
  std::vector<std::unique_ptr<Fzd>> dicts;
  for (const char* name : {"c1", "c2", "c3"}) {
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / name, testutil::MakeFiles(entries)));
    dicts.push_back(std::make_unique<Fzd>(dir_ / (std::string(name) + ".idx"),
                                          dir_ / (std::string(name) + ".tit"),
                                          dir_ / (std::string(name) + ".nr")));
  }
  LetFilesSettle();
  // c1: a valid cache; c2: a damaged one; c3: none.
  for (int k : {0, 1})
    ASSERT_TRUE(WriteTitleCache(cache_, dicts[k]->Index_FileName, dicts[k]->Title_FileName).ok());
  const std::string c2 = TitleCachePath(cache_, dicts[1]->Index_FileName, dicts[1]->Title_FileName);
  std::string bytes = *ReadWholeFile(c2);
  bytes[100] ^= 1;  // in the header
  ASSERT_TRUE(WriteFileAtomic(c2, bytes).ok());

  // Progress notes per dictionary: its number for each step through it,
  // -1 at its end.
  std::vector<std::vector<int32_t>> notes(3);
  for (size_t k = 0; k < 3; ++k) {
    dicts[k]->Index = static_cast<int32_t>(k);
    dicts[k]->OnSearchProgress = [&notes](Fzd& d, int32_t zd, int32_t, int32_t) {
      notes[static_cast<size_t>(d.Index)].push_back(zd);
    };
  }
  auto search = [&](const std::string& cache, uint8_t mode, bool full,
                    std::vector<std::string> forms) {
    std::mutex mu;
    std::condition_variable cv;
    FSearchTrd t([&] { cv.notify_all(); });
    t.SetTitleCacheDir(cache);
    for (auto& d : dicts) t.AddToSearch(d.get());
    t.SetQuery(mode, full, std::move(forms));
    for (auto& n : notes) n.clear();
    t.Wake();
    std::vector<std::pair<int32_t, int32_t>> got;
    std::vector<SearchEvent> events;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      events.clear();
      t.Drain(&events, 1000);
      bool end = false;
      for (const SearchEvent& e : events) {
        if (e.kind == SearchEvent::kEnd)
          end = true;
        else
          got.emplace_back(e.dict->Index, e.entry);
      }
      if (end) return got;
      std::unique_lock lk(mu);
      cv.wait_for(lk, std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no end event";
    return got;
  };
  for (uint8_t mode : {uint8_t{kModeNormal}, uint8_t{kModeExact}, uint8_t{kModeInclude}}) {
    for (bool full : {false, true}) {
      for (const std::vector<std::string>& forms :
           {std::vector<std::string>{"apple1"}, std::vector<std::string>{"AP", "ap3"}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " full " << full);
        const auto scanned = search("", mode, full, forms);
        EXPECT_FALSE(scanned.empty());
        EXPECT_EQ(search(cache_, mode, full, forms), scanned);
        // The scan reports its way through a dictionary; the cache only its end.
        const bool served = TitleCacheServes(mode, full);
        EXPECT_EQ(notes[0] == std::vector<int32_t>{-1}, served);
        EXPECT_NE(notes[1], std::vector<int32_t>{-1});
        EXPECT_NE(notes[2], std::vector<int32_t>{-1});
      }
    }
  }
}

}  // namespace
}  // namespace mireth::lookup

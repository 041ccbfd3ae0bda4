// The window's warm-up: started once the window is shown, it builds the
// title caches of the selected dictionaries, and lookups answered from them
// list what the scan lists.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>

#include "app/form1.h"
#include "app/form1_test_util.h"
#include "dict/dict_test_util.h"
#include "dict/title_cache.h"
#include "testing/fake_main_window.h"
#include "testing/gbk_text.h"
#include "testing/temp_dir.h"

namespace mireth::app {
namespace {

using testing::FakeMainWindow;
using testing::G;
using testing::TempDir;

// Each test gets three dictionary folders under a fresh temp dir and a separate cache folder, so
// cache files can be counted.
class WarmUpWindowTest : public ::testing::Test {
 protected:
  WarmUpWindowTest() {
    std::vector<std::pair<std::string, std::string>> e;
    // An odd i with i % 5 == 1 (1, 11, 21 and so on) gives "Apple1", which makes 50 of the 500
    // titles; an even i such as 6 gives "apricot1" instead.
    for (int i = 0; i < 500; ++i)
      e.emplace_back((i % 2 ? "Apple" : "apricot") + std::to_string(i % 5), "x");
    testutil::AddDictFolder(dir_ / "a", G("甲"), true, e);
    testutil::AddDictFolder(dir_ / "b", G("乙"), true, e);
    // Only the two folders passed true get caches, as the test below expects when it counts two.
    testutil::AddDictFolder(dir_ / "c", G("丙"), false, e);
    // Past the moment a just-written dictionary is left uncached.
    std::this_thread::sleep_for(kCacheSettle + std::chrono::milliseconds(20));
  }
  Status Start(FakeMainWindow& win, TForm1& form) {
    (void)win;
    // MakeDir fails on a folder that already exists, so Start may run only once per fixture.
    EXPECT_TRUE(MakeDir(dir_ / "config").ok());
    StartOptions o;
    o.exe_path = dir_ / "mireth";
    o.exe_dir = dir_.path();
    o.settings_path = dir_ / "config/Vesk/Mireth.reg";
    o.title_cache_dir = cache_;
    return form.Start(o);
  }
  using Rows = std::vector<std::tuple<std::string, std::string, uint64_t>>;
  Rows Search(FakeMainWindow& win, TForm1& form, const std::string& term) {
    win.term = term;
    // Key code 13, Enter, runs the lookup; the loop after it drives the search to completion.
    form.Edit1KeyDown(13);
    EXPECT_TRUE(testutil::RunSearchToEnd(form, win));
    Rows rows;
    // The dictionary name and ref are kept too, so a comparison checks more than the titles.
    for (const auto& r : win.rows) rows.emplace_back(r.title, r.dict_name, r.ref);
    return rows;
  }
  size_t Caches() const {
    size_t n = 0;
    std::error_code ec;
    // With the error code, a cache folder that does not exist yet counts 0 instead of throwing.
    for (const auto& f : std::filesystem::directory_iterator(cache_, ec)) n += f.is_regular_file();
    return n;
  }

  TempDir dir_;
  // This is built after dir_, since it is declared after it.
  std::string cache_ = dir_ / "cache/";
};

TEST_F(WarmUpWindowTest, BuildsTheSelectedDictionariesCachesAndLookupsListTheSame) {
  FakeMainWindow win;
  TForm1 form(&win);
  ASSERT_TRUE(Start(win, form).ok());
  const auto scanned = Search(win, form, "APPLE1");
  ASSERT_EQ(scanned.size(), 100u);  // 50 in each selected dictionary
  // With no caches yet, these rows came from scanning.
  EXPECT_EQ(Caches(), 0u);

  form.FormShow();
  form.StartWarmUp();
  ASSERT_NE(form.warm_up(), nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!form.warm_up()->Ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The loop above also exits at the deadline, so Finished tells a completed run from a timeout.
  ASSERT_TRUE(form.warm_up()->Finished());
  EXPECT_EQ(form.warm_up()->counts().caches_built, 2);
  EXPECT_EQ(Caches(), 2u);  // the unselected dictionary is left alone

  EXPECT_EQ(Search(win, form, "APPLE1"), scanned);
  form.FormClose();
}

// Closing while the warm-up works stops it; what it wrote is whole.
TEST_F(WarmUpWindowTest, ClosingStopsTheWarmUp) {
  {
    FakeMainWindow win;
    TForm1 form(&win);
    ASSERT_TRUE(Start(win, form).ok());
    form.StartWarmUp();
    form.FormClose();
    EXPECT_EQ(form.warm_up(), nullptr);
  }
  for (const char* d : {"a", "b"}) {
    const std::string path = TitleCachePath(cache_, dir_ / (std::string(d) + "/d.idx"),
                                            dir_ / (std::string(d) + "/d.tit"));
    // A stop can come before or after a cache is written, so a cache is checked only if it exists.
    if (FileExists(path)) {
      EXPECT_TRUE(TitleCacheMatches(cache_, dir_ / (std::string(d) + "/d.idx"),
                                    dir_ / (std::string(d) + "/d.tit")));
    }
  }
  std::error_code ec;
  // FileReplacer names its temporary files with a leading dot.
  for (const auto& f : std::filesystem::directory_iterator(cache_, ec))
    EXPECT_NE(f.path().filename().string()[0], '.') << "a piece of a write left behind";
}

}  // namespace
}  // namespace mireth::app

#include "lookup/search_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/file.h"
#include "dict/dict_test_util.h"
#include "testing/temp_dir.h"

namespace mireth::lookup {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using std::chrono::seconds;

// Generous: only a hang should ever reach it.
constexpr auto kDeadline = seconds(30);

std::unique_ptr<Fzd> MakeDict(const testing::TempDir& dir, const std::string& name,
                              const Entries& entries) {
  testutil::DictFiles f = testutil::MakeFiles(entries);
  std::string base = dir / name;
  EXPECT_TRUE(WriteFileAtomic(base + ".idx", f.idx).ok());
  EXPECT_TRUE(WriteFileAtomic(base + ".tit", f.tit).ok());
  EXPECT_TRUE(WriteFileAtomic(base + ".nr", f.nr).ok());
  auto d = std::make_unique<Fzd>(base + ".idx", base + ".tit", base + ".nr");
  EXPECT_TRUE(d->Opened()) << name;
  return d;
}

// The window's side: counts notifications and drains in small batches, as
// the main loop would.
class FakeUi {
 public:
  void Notify() {
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::lock_guard lk(mu_);
    search_thread_nice_ = nice;
    ++notifies_;
    cv_.notify_all();
  }
  int notifies() {
    std::lock_guard lk(mu_);
    return notifies_;
  }
  int search_thread_nice() {
    std::lock_guard lk(mu_);
    return search_thread_nice_;
  }

  // Events up to and including the end event. idle_at_end records whether
  // the thread was already idle when the end was seen.
  std::vector<SearchEvent> UntilEnd(FSearchTrd& t, bool* idle_at_end = nullptr) {
    std::vector<SearchEvent> got;
    auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      size_t n = t.Drain(&got, 3);
      if (!got.empty() && got.back().kind == SearchEvent::kEnd) {
        if (idle_at_end) *idle_at_end = t.Idle();
        return got;
      }
      if (n == 0) {
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, std::chrono::milliseconds(20));
      }
    }
    ADD_FAILURE() << "no end event";
    return got;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int notifies_ = 0;
  int search_thread_nice_ = 0;
};

// Hits as (dictionary, entry); the end event as (nullptr, -1).
std::vector<std::pair<Fzd*, int32_t>> Flat(const std::vector<SearchEvent>& events) {
  std::vector<std::pair<Fzd*, int32_t>> out;
  for (const SearchEvent& e : events) {
    out.emplace_back(e.kind == SearchEvent::kEnd ? nullptr : e.dict,
                     e.kind == SearchEvent::kEnd ? -1 : e.entry);
  }
  return out;
}

bool WaitFor(const std::function<bool()>& cond) {
  auto until = std::chrono::steady_clock::now() + kDeadline;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SearchThreadTest : public ::testing::Test {
 protected:
  void Start(FSearchTrd& t, const std::vector<Fzd*>& dicts, uint8_t mode, bool full_text,
             std::string term) {
    ASSERT_TRUE(t.Idle());
    t.ResetSearch();
    for (Fzd* d : dicts) t.AddToSearch(d);
    t.SetQuery(mode, full_text, std::move(term));
    t.Wake();
  }

  testing::TempDir dir_;
  FakeUi ui_;
};

TEST_F(SearchThreadTest, HitsComeInCatalogueOrderAndClosedDictionariesArePassedBy) {
  auto a = MakeDict(dir_, "a", {{"ab1", ""}, {"x", ""}, {"AB2", ""}});
  Fzd closed;
  auto b = MakeDict(dir_, "b", {{"ab3", ""}});
  auto c = MakeDict(dir_, "c", {{"zz", ""}, {"ab4", ""}});
  FSearchTrd t([this] { ui_.Notify(); });
  Start(t, {a.get(), &closed, b.get(), c.get()}, kModeNormal, false, "ab");
  bool idle = false;
  auto events = ui_.UntilEnd(t, &idle);
  std::vector<std::pair<Fzd*, int32_t>> want = {
      {a.get(), 0}, {a.get(), 2}, {b.get(), 0}, {c.get(), 1}, {nullptr, -1}};
  EXPECT_EQ(Flat(events), want);
  EXPECT_TRUE(idle) << "the end must find the thread idle";
  std::vector<SearchEvent> more;
  EXPECT_EQ(t.Drain(&more, 10), 0u) << "the end event is the last of a search";
}

TEST_F(SearchThreadTest, OnlyClosedDictionariesEndAtOnceWithoutHits) {
  Fzd closed1, closed2;
  FSearchTrd t([this] { ui_.Notify(); });
  Start(t, {&closed1, &closed2}, kModeNormal, false, "ab");
  std::vector<std::pair<Fzd*, int32_t>> want = {{nullptr, -1}};
  EXPECT_EQ(Flat(ui_.UntilEnd(t)), want);
}

TEST_F(SearchThreadTest, StopInSecondDictionaryKeepsEarlierHitsAndSkipsTheThird) {
  Entries many;
  for (int i = 0; i < 10; ++i) many.push_back({"ab" + std::to_string(i), ""});
  auto a = MakeDict(dir_, "a", {{"ab", ""}, {"abc", ""}});
  auto b = MakeDict(dir_, "b", many);
  auto c = MakeDict(dir_, "c", many);
  FSearchTrd t([this] { ui_.Notify(); });
  // The user presses stop while the scan of b is at entry 4.
  b->OnSearchProgress = [&t](Fzd&, int32_t, int32_t pos, int32_t) {
    if (pos == 4) t.RequestStop();
  };
  std::atomic<bool> c_scanned{false};
  c->OnSearchProgress = [&c_scanned](Fzd&, int32_t, int32_t, int32_t) { c_scanned = true; };
  Start(t, {a.get(), b.get(), c.get()}, kModeNormal, false, "ab");
  auto events = ui_.UntilEnd(t);

  auto flat = Flat(events);
  ASSERT_GE(flat.size(), 7u);
  EXPECT_EQ(flat[0], std::make_pair(a.get(), 0));
  EXPECT_EQ(flat[1], std::make_pair(a.get(), 1));
  // b's hits so far, in order, and none past the entry after the stop.
  size_t nb = 0;
  while (2 + nb < flat.size() && flat[2 + nb].first == b.get()) {
    EXPECT_EQ(flat[2 + nb].second, static_cast<int32_t>(nb));
    ++nb;
  }
  EXPECT_GE(nb, 4u);
  EXPECT_LE(nb, 6u);
  EXPECT_EQ(flat.size(), 2 + nb + 1) << "nothing after b's hits but the end";
  EXPECT_EQ(flat.back(), std::make_pair(static_cast<Fzd*>(nullptr), -1));
  EXPECT_FALSE(c_scanned.load());
  EXPECT_FALSE(t.StopRequest()->load()) << "a finished search clears the stop request";
}

TEST_F(SearchThreadTest, SearchStartedFromTheEndEventRunsTheNewQueryOnly) {
  auto a = MakeDict(dir_, "a", {{"ab", "cd inside"}, {"cd1", ""}, {"x", ""}});
  auto b = MakeDict(dir_, "b", {{"cd2", "inside"}});
  FSearchTrd t([this] { ui_.Notify(); });
  Start(t, {a.get(), b.get()}, kModeNormal, true, "inside");
  std::vector<std::pair<Fzd*, int32_t>> first = {{a.get(), 0}, {b.get(), 0}, {nullptr, -1}};
  EXPECT_EQ(Flat(ui_.UntilEnd(t)), first);

  // Started at once from the end, as the window does: a title search in a
  // only. A leftover full-text flag would add a's entry 0, a leftover
  // dictionary b's entry 0.
  Start(t, {a.get()}, kModeNormal, false, "CD");
  std::vector<std::pair<Fzd*, int32_t>> second = {{a.get(), 1}, {nullptr, -1}};
  EXPECT_EQ(Flat(ui_.UntilEnd(t)), second);
}

// A passage lookup builds the title set on the thread and hands over its
// terms, not hits; a stop before its build keeps nothing; a word search
// after it is a word search again.
TEST_F(SearchThreadTest, PassageLookupRunsOnTheThread) {
  auto a = MakeDict(dir_, "a", {{"ab", ""}, {"abc", ""}, {"cd", ""}});
  auto b = MakeDict(dir_, "b", {{"cd", ""}});
  PassageIndex index;
  FSearchTrd t([this] { ui_.Notify(); });
  auto passage = [&](bool stop_first) {
    t.ResetSearch();
    t.AddToSearch(a.get());
    t.AddToSearch(b.get());
    t.SetPassageQuery("abcd ab", &index, nullptr);
    if (stop_first) t.RequestStop();
    t.Wake();
    return Flat(ui_.UntilEnd(t));
  };
  const std::vector<std::pair<Fzd*, int32_t>> end_only = {{nullptr, -1}};

  EXPECT_EQ(passage(true), end_only);
  EXPECT_FALSE(t.TakePassageTerms().has_value()) << "stopped before its cut";
  EXPECT_FALSE(index.built());

  EXPECT_EQ(passage(false), end_only);
  auto terms = t.TakePassageTerms();
  ASSERT_TRUE(terms.has_value());
  std::vector<std::tuple<size_t, size_t, std::vector<TitleEntry>>> got;
  for (const PassageTerm& term : *terms) got.emplace_back(term.offset, term.length, term.entries);
  const std::vector<std::tuple<size_t, size_t, std::vector<TitleEntry>>> want = {
      {0, 3, {{a.get(), 1}}}, {5, 2, {{a.get(), 0}}}};
  EXPECT_EQ(got, want) << "abc, then ab; cd is inside abc's span";
  EXPECT_TRUE(index.built());
  EXPECT_FALSE(t.TakePassageTerms().has_value()) << "taken once";

  Start(t, {a.get(), b.get()}, kModeExact, false, "cd");
  const std::vector<std::pair<Fzd*, int32_t>> words = {{a.get(), 2}, {b.get(), 0}, {nullptr, -1}};
  EXPECT_EQ(Flat(ui_.UntilEnd(t)), words);
}

TEST_F(SearchThreadTest, ManyHitsCostOneNotification) {
  Entries many;
  for (int i = 0; i < 1000; ++i) many.push_back({"t" + std::to_string(i), ""});
  auto a = MakeDict(dir_, "a", many);
  FSearchTrd t([this] { ui_.Notify(); });
  Start(t, {a.get()}, kModeNormal, false, "t");
  // Not draining until the search is over: every later event joins a queue
  // that is not empty.
  ASSERT_TRUE(WaitFor([&] { return t.Idle(); }));
  EXPECT_EQ(ui_.notifies(), 1);
  EXPECT_EQ(ui_.search_thread_nice(), 19) << "searches run at the lowest priority";
  std::vector<SearchEvent> got;
  EXPECT_EQ(t.Drain(&got, 5000), 1001u);
  EXPECT_EQ(got.back().kind, SearchEvent::kEnd);
  EXPECT_EQ(got[999].entry, 999);
}

TEST_F(SearchThreadTest, TerminateDuringLongFullTextSearchReturns) {
  Entries many;
  for (int i = 0; i < 5000; ++i) {
    many.push_back({"title" + std::to_string(i), "a long enough content " + std::to_string(i)});
  }
  auto a = MakeDict(dir_, "a", many);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int32_t> last_pos{-5};
    std::atomic<bool> reached{false}, finished{false};
    FSearchTrd t(nullptr);
    const std::atomic<bool>* stop = t.StopRequest();
    // Odd rounds hold the scan at entry 1000 until the stop arrives, so
    // terminating mid-scan is certain; even rounds terminate at whatever
    // point the thread happens to be.
    bool hold = round % 2 == 1;
    a->OnSearchProgress = [&, stop, hold](Fzd&, int32_t, int32_t pos, int32_t max) {
      if (max == 0) {
        finished = true;
        return;
      }
      last_pos = pos;
      if (hold && pos == 1000) {
        reached = true;
        WaitFor([stop] { return stop->load(); });
      }
    };
    t.AddToSearch(a.get());
    t.SetQuery(kModeNormal, true, "nowhere");
    t.Wake();
    if (hold) {
      ASSERT_TRUE(WaitFor([&] { return reached.load(); }));
    }
    t.Terminate();
    EXPECT_FALSE(t.Idle());
    if (hold) {
      EXPECT_LE(last_pos.load(), 1001) << "stop honoured within one entry";
      EXPECT_FALSE(finished.load());
    }
  }
  a->OnSearchProgress = nullptr;
}

TEST_F(SearchThreadTest, TerminateWithoutSearchAndTwiceDoesNotHang) {
  { FSearchTrd never_woken(nullptr); }
  FSearchTrd t(nullptr);
  t.Terminate();
  t.Terminate();
  EXPECT_FALSE(t.Idle());
  t.Wake();  // after the end nothing runs any more
  std::vector<SearchEvent> got;
  EXPECT_EQ(t.Drain(&got, 10), 0u);
}

}  // namespace
}  // namespace mireth::lookup

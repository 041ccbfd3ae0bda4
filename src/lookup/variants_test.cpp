/*
 * Tests ScriptVariants (loading OpenCC, the forms of a GBK term, soft failure without data, the
 * simplified fold, concurrent first use) and then the scans that take several forms at once, on
 * dictionaries built from entry lists. Terms are written in UTF-8 here and turned into GBK through
 * G before use. Shared gives one ScriptVariants, read from OpenCC's own data folder, so most tests
 * pay the load once. The scan tests compare multi-form scans with single scans and check stopping,
 * progress notes and a search thread fed with forms.
 */
#include "lookup/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "lookup/search_thread.h"
#include "testing/temp_dir.h"

namespace mireth::lookup {
namespace {

// A literal GBK cannot write fails the test and yields an empty string, so a bad literal shows as
// a failure rather than a crash.
std::string G(std::string_view utf8) {
  auto g = gbk::FromUtf8(utf8);
  EXPECT_TRUE(g.has_value()) << utf8;
  return g.value_or("");
}

std::vector<std::string> Gs(std::initializer_list<std::string_view> utf8) {
  std::vector<std::string> out;
  for (auto u : utf8) out.push_back(G(u));
  return out;
}

// A function-local static is built once even when tests run on several threads; its empty config
// dir means OpenCC's own data folder, which every test using it needs installed.
const ScriptVariants& Shared() {
  static const ScriptVariants v;
  return v;
}

// The message carries OpenCC's reason, so later failures can be traced to missing data.
TEST(ScriptVariantsTest, LoadsOpenCc) {
  ASSERT_TRUE(Shared().status().ok()) << Shared().status().message();
}

TEST(ScriptVariantsTest, FormsOfTerms) {
  struct Case {
    const char* name;
    const char* term;
    std::vector<std::string_view> forms;
  };
  // Forms lists the term, then the simplified form, then the traditional one, dropping repeats:
  // for 菩薩 the traditional form equals the term, so two forms; for 菩薩经 both whole forms differ
  // from the term, so three.
  const Case cases[] = {
      {"traditional", "菩薩", {"菩薩", "菩萨"}},
      {"simplified", "菩萨", {"菩萨", "菩薩"}},
      {"mixed scripts: both whole forms", "菩薩经", {"菩薩经", "菩萨经", "菩薩經"}},
      {"the same in both scripts", "佛陀", {"佛陀"}},
      {"ASCII and full-width stay", "abc１", {"abc１"}},
      {"phrase table picks by context", "头发", {"头发", "頭髮"}},
      // 勣 simplifies to a character GBK has no code for: it stays, the
      // rest is converted.
      {"a character GBK cannot write", "勣經", {"勣經", "勣经"}},
      // A glyph code is converted as its character and comes back whole.
      {"glyph code", "[U+2000B]經", {"[U+2000B]經", "[U+2000B]经"}},
      {"no code: text", "[u+4e00]經", {"[u+4e00]經", "[u+4e00]经"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (auto f : c.forms) want.push_back(G(f));
    EXPECT_EQ(Shared().Forms(G(c.term)), want) << c.name;
  }
  // Not GBK at all: searched as it is.
  EXPECT_EQ(Shared().Forms("\x81"), std::vector<std::string>{"\x81"});
  // An empty term takes Forms' early return and comes back alone.
  EXPECT_EQ(Shared().Forms(""), std::vector<std::string>{""});
}

// An empty temporary folder has no s2t.json, so Load records NotFound: Forms returns the term
// alone and the fold's build returns early, leaving the fold empty.
TEST(ScriptVariantsTest, MissingDataFailsSoft) {
  testing::TempDir dir;
  ScriptVariants v(dir.path());
  EXPECT_FALSE(v.status().ok());
  EXPECT_EQ(v.Forms(G("菩薩")), Gs({"菩薩"}));
  EXPECT_TRUE(v.SimplifiedFold().Empty());
}

TEST(ScriptVariantsTest, SimplifiedFold) {
  const CharFold& fold = Shared().SimplifiedFold();
  ASSERT_FALSE(fold.Empty());
  // Packs the two GBK bytes as lead << 8 | trail, the same key SimplifiedFold uses.
  auto code = [](std::string_view utf8) {
    std::string g = G(utf8);
    EXPECT_EQ(g.size(), 2u) << utf8;
    return static_cast<uint16_t>(static_cast<unsigned char>(g[0]) << 8 |
                                 static_cast<unsigned char>(g[1]));
  };
  // The identity pairs show that Fold returns the code itself where the fold holds no entry.
  const std::pair<const char*, const char*> pairs[] = {{"薩", "萨"}, {"經", "经"}, {"門", "门"},
                                                       {"說", "说"}, {"萨", "萨"}, {"佛", "佛"}};
  for (auto [from, to] : pairs) EXPECT_EQ(fold.Fold(code(from)), code(to)) << from;
  // Simplified to a character GBK lacks: left unfolded.
  EXPECT_EQ(fold.Fold(code("勣")), code("勣"));
  // Only real changes are recorded.
  EXPECT_EQ(fold.to[code("萨")], 0);
  // Same object on every call.
  EXPECT_EQ(&Shared().SimplifiedFold(), &fold);
}

// A fresh instance rather than Shared, so four threads race on the first load and the first fold
// build; each must still see the same forms.
TEST(ScriptVariantsTest, ConcurrentFirstUse) {
  ScriptVariants v;
  std::vector<std::thread> threads;
  std::vector<std::vector<std::string>> got(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      got[i] = v.Forms(G("經"));
      (void)v.SimplifiedFold();
    });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, Gs({"經", "经"}));
}

// Scans for several forms at once, as lookups with variants do.
class ScanAnyTest : public ::testing::Test {
 protected:
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Collects entry indices until the scan returns a negative value (end, stop or not open).
  std::vector<int32_t> Hits(Fzd& d, const std::vector<std::string>& forms, uint8_t mode,
                            bool full) {
    std::vector<int32_t> out;
    for (int32_t r = d.BeginScanAny(forms, mode, full); r >= 0; r = d.ContinueScanAny())
      out.push_back(r);
    return out;
  }
  std::vector<int32_t> Single(Fzd& d, const std::string& term, uint8_t mode, bool full) {
    std::vector<int32_t> out;
    for (int32_t r = d.BeginScan(term, mode, full); r >= 0; r = d.ContinueScan()) out.push_back(r);
    return out;
  }
  testing::TempDir dir_;
};

// The last entry mixes the bytes of 菩薩 and 菩萨 and must never be found, so forms are matched as
// whole characters.
TEST_F(ScanAnyTest, EveryFormFoundOnceInIndexOrder) {
  const Entries entries = {
      {G("菩薩"), G("古")},
      {G("菩萨"), G("今")},
      {G("菩萨戒"), G("说菩薩戒")},
      {G("佛"), G("见菩萨经")},
      {G("菩薩經"), G("x")},
      {G("菩萨经"), G("y")},
      {G("勣经"), G("z")},
      {G("菩薩经"), G("mixed")},
      {G("心"), G("无")},
      // 菩 with 薩's lead and 萨's trail, and the other way round: bytes of
      // both forms, yet neither form.
      {"\xC6\xD0\xCB\xF8", "\xC6\xD0\xC8\x5F"},
  };
  auto d = testutil::OpenDict(dir_, testutil::MakeFiles(entries));
  ASSERT_TRUE(d->Opened());
  struct Case {
    const char* name;
    const char* term;
    uint8_t mode;
    bool full;
    std::vector<int32_t> hits;
  };
  // In include mode 萨经 yields the forms 萨经 and 薩經: 菩薩經 and 菩萨经 each contain one of them, but 菩薩经
  // contains neither.
  const Case cases[] = {
      {"traditional finds simplified", "菩薩", kModeExact, false, {0, 1}},
      {"simplified finds traditional", "菩萨", kModeExact, false, {0, 1}},
      {"normal mode: titles of either script", "菩萨", kModeNormal, false, {0, 1, 2, 4, 5, 7}},
      {"mixed term finds every script", "菩薩经", kModeExact, false, {4, 5, 7}},
      {"unwritable character kept", "勣經", kModeExact, false, {6}},
      {"full text: contents in either script", "菩萨戒", kModeNormal, true, {2}},
      {"full text: title or content, once each", "菩薩", kModeNormal, true, {0, 1, 2, 3, 4, 5, 7}},
      {"include: a title mixing scripts is not a form", "萨经", kModeInclude, false, {4, 5}},
      {"no hit", "禅", kModeExact, false, {}},
  };
  for (const Case& c : cases) {
    const std::string term = G(c.term);
    EXPECT_EQ(Hits(*d, Shared().Forms(term), c.mode, c.full), c.hits) << c.name;
  }
}

// With a single form, the multi-form scan must give exactly the single scan's hits in every mode,
// with and without full text.
TEST_F(ScanAnyTest, OneFormIsTheSingleScan) {
  const Entries entries = {{"ab", "x"}, {"AB", "y ab"}, {"abc", ""}, {"b", "ab"}};
  auto d = testutil::OpenDict(dir_, testutil::MakeFiles(entries));
  for (uint8_t mode : {kModeNormal, kModeExact, kModeInclude})
    for (bool full : {false, true})
      EXPECT_EQ(Hits(*d, {"ab"}, mode, full), Single(*d, "ab", mode, full)) << int(mode) << full;
  // Forms that find the same entries still list each once.
  EXPECT_EQ(Hits(*d, {"ab", "AB", "a"}, kModeNormal, false), (std::vector<int32_t>{0, 1, 2}));
  // A Fzd that was never opened refuses both calls with kScanNotOpen.
  Fzd closed;
  EXPECT_EQ(closed.BeginScanAny({"a", "b"}, kModeNormal, false), kScanNotOpen);
  EXPECT_EQ(closed.ContinueScanAny(), kScanNotOpen);
}

// Forms searched one pass each ("a" and "b": no shared pass pays), and
// forms sharing one pass (one length, differing in a character).
std::vector<std::vector<std::string>> PassKinds() { return {{"b", "a"}, Gs({"菩萨", "菩薩"})}; }

// Both kinds of pass are checked: separate passes per form and one pass shared by forms of the
// same length.
TEST_F(ScanAnyTest, StopEndsEveryForm) {
  for (const std::vector<std::string>& forms : PassKinds()) {
    const Entries entries = {{forms[0], ""}, {forms[1], ""}, {forms[0], ""}, {forms[1], ""}};
    testing::TempDir dir;
    auto d = testutil::OpenDict(dir, testutil::MakeFiles(entries));
    std::atomic<bool> stop{false};
    d->StopRequest = &stop;
    // The first hit is entry 0; setting stop then ends the scan, and clearing stop afterwards must
    // not revive it.
    EXPECT_EQ(d->BeginScanAny(forms, kModeExact, false), 0);
    stop = true;
    EXPECT_EQ(d->ContinueScanAny(), kScanNoHit);
    stop = false;
    EXPECT_EQ(d->ContinueScanAny(), kScanNoHit) << "a stopped scan stays ended";
  }
}

TEST_F(ScanAnyTest, ProgressMovesOnlyForwardAndEndsOnce) {
  for (const std::vector<std::string>& forms : PassKinds()) {
    // Hits of the two forms alternate: separate passes take turns.
    Entries entries;
    // Every third entry is forms[1], the next is forms[0], then "c": 200 hits of the two forms
    // among 300 entries.
    for (int i = 0; i < 300; ++i)
      entries.emplace_back(i % 3 == 0 ? forms[1] : i % 3 == 1 ? forms[0] : "c", "");
    testing::TempDir dir;
    auto d = testutil::OpenDict(dir, testutil::MakeFiles(entries));
    std::vector<int32_t> notes;
    // A note with max 0 marks the end and is recorded as -1; the others record the position.
    d->OnSearchProgress = [&](Fzd&, int32_t, int32_t pos, int32_t max) {
      notes.push_back(max == 0 ? -1 : pos);
    };
    EXPECT_EQ(Hits(*d, forms, kModeExact, false).size(), 200u);
    // Asked again after the end: nothing more, and no note.
    const size_t at_end = notes.size();
    EXPECT_EQ(d->ContinueScanAny(), kScanNoHit);
    EXPECT_EQ(notes.size(), at_end);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), -1);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), -1), 1);
    // Positions before the end note must never go back, even when separate passes take turns.
    EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end() - 1));
    EXPECT_EQ(notes.end()[-2], 297);  // the last note before the end
    // A single scan afterwards reports as always.
    notes.clear();
    EXPECT_EQ(Single(*d, "c", kModeExact, false).size(), 100u);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), -1), 1);
    EXPECT_EQ(notes.size(), 101u);  // every third entry of 300, and the end
  }
}

TEST(SearchThreadFormsTest, HitsOfAllFormsPerDictionaryInOrder) {
  testing::TempDir dir;
  auto d1 = testutil::OpenDict(dir, testutil::MakeFiles({{G("菩萨"), ""}, {G("菩薩"), ""}}), "a");
  auto d2 = testutil::OpenDict(
      dir, testutil::MakeFiles({{G("菩薩"), ""}, {G("x"), ""}, {G("菩萨"), ""}}), "b");
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  // The callback only wakes the waiting loop; events are collected through Drain.
  FSearchTrd t([&] {
    std::lock_guard lk(mu);
    cv.notify_all();
  });
  t.ResetSearch();
  t.AddToSearch(d1.get());
  t.AddToSearch(d2.get());
  t.SetQuery(kModeExact, false, Shared().Forms(G("菩薩")));
  t.Wake();
  std::vector<SearchEvent> events;
  std::unique_lock lk(mu);
  // mu is released while draining so the thread's callback can take it, and the 20 ms timeout
  // covers a wake-up sent between the drain and the wait.
  while (!ended) {
    lk.unlock();
    t.Drain(&events, 100);
    ended = !events.empty() && events.back().kind == SearchEvent::kEnd;
    lk.lock();
    if (!ended) cv.wait_for(lk, std::chrono::milliseconds(20));
  }
  std::vector<std::pair<Fzd*, int32_t>> got;
  for (const auto& e : events)
    if (e.kind == SearchEvent::kHit) got.emplace_back(e.dict, e.entry);
  // Hits stay grouped by dictionary in index order: d1's 0 and 1, then d2's 0 and 2, with x
  // skipped.
  const std::vector<std::pair<Fzd*, int32_t>> want = {
      {d1.get(), 0}, {d1.get(), 1}, {d2.get(), 0}, {d2.get(), 2}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace mireth::lookup

#include "lookup/passage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "testing/gbk_text.h"

namespace mireth::lookup {
namespace {

using testutil::TempDir;

using testing::G;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Titles given in UTF-8; every content is "c".
Entries Titles(std::initializer_list<const char*> utf8) {
  Entries e;
  for (const char* t : utf8) e.emplace_back(G(t), "c");
  return e;
}

// A term as the tests compare it: offset, the passage's bytes there (UTF-8)
// and where its entries are, as "dictionary:entry".
struct Seen {
  size_t offset;
  std::string text;
  std::vector<std::string> at;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
  o << s.offset << " " << s.text << " [";
  for (const auto& a : s.at) o << a << " ";
  return o << "]";
}

class PassageTest : public ::testing::Test {
 protected:
  Fzd* Add(const std::string& name, const Entries& entries) {
    dicts_.push_back(testutil::OpenDict(dir_, testutil::MakeFiles(entries), name));
    dicts_.back()->ZdName = name;
    dicts_.back()->Index = static_cast<int32_t>(dicts_.size() - 1);
    dicts_.back()->Selected = true;
    return dicts_.back().get();
  }
  std::vector<Fzd*> All() const { return PassageDictionaries(dicts_); }
  std::vector<Seen> Cut(const TitleSet& set, const std::string& passage) {
    auto r = set.Cut(passage);
    EXPECT_TRUE(r.ok()) << r.status().message();
    std::vector<Seen> out;
    if (!r.ok()) return out;
    for (const PassageTerm& t : *r) {
      Seen s{t.offset, gbk::ToUtf8Lossy(passage.substr(t.offset, t.length)), {}};
      for (const TitleEntry& e : t.entries)
        s.at.push_back(e.dict->ZdName + ":" + std::to_string(e.entry));
      out.push_back(std::move(s));
    }
    return out;
  }

  TempDir dir_;
  std::vector<std::unique_ptr<Fzd>> dicts_;
};

TEST_F(PassageTest, LongestTitleAtEachPositionAcrossTwoDictionaries) {
  Add("a", Titles({"法", "法轮", "初转法轮", "佛陀", "四圣谛", "八正道", "佛陀"}));
  Add("b", Titles({"转法轮", "四圣", "圣谛", "佛陀", "正道", "道"}));
  TitleSet set(All(), nullptr);
  // Offsets are bytes of the GBK text: every Chinese character and full-width
  // mark is two.
  EXPECT_EQ(Cut(set, G("佛陀初转法轮，说四圣谛与八正道。")),
            (std::vector<Seen>{{0, "佛陀", {"a:3", "a:6", "b:3"}},
                               {4, "初转法轮", {"a:2"}},
                               {16, "四圣谛", {"a:4"}},
                               {24, "八正道", {"a:5"}}}));
  // Where the longest title does not start, a shorter one or the next
  // character's does.
  EXPECT_EQ(
      Cut(set, G("转法轮说圣谛正道")),
      (std::vector<Seen>{{0, "转法轮", {"b:0"}}, {8, "圣谛", {"b:2"}}, {12, "正道", {"b:4"}}}));
}

TEST_F(PassageTest, TitlesOfEveryLengthAndShape) {
  const std::string long64(64, 'x'), long70 = std::string(70, 'x');
  Entries e = {{long64, "c"},  {long70, "c"},   {"ab", "c"},
               {G("汉"), "c"}, {"a\r\nb", "c"}, {"", "c"}};
  Add("a", e);
  TitleSet set(All(), nullptr);
  // 140 x: the 70-byte title twice, longest first, then nothing shorter left.
  EXPECT_EQ(Cut(set, std::string(140, 'x')),
            (std::vector<Seen>{{0, long70, {"a:1"}}, {70, long70, {"a:1"}}}));
  EXPECT_EQ(Cut(set, std::string(134, 'x')),
            (std::vector<Seen>{{0, long70, {"a:1"}}, {70, long64, {"a:0"}}}));
  // Lines, ASCII and a title holding a line break.
  EXPECT_EQ(Cut(set, "ab\r\n" + G("汉") + "\na\r\nb"),
            (std::vector<Seen>{{0, "ab", {"a:2"}}, {4, "汉", {"a:3"}}, {7, "a\r\nb", {"a:4"}}}));
}

// Unrelated text whose bytes hold the titles across character boundaries:
// a title may only start and end where a character of the passage does.
TEST_F(PassageTest, NoHitsAcrossCharacterBoundaries) {
  // GBK characters whose second byte is an ASCII letter or the first byte of
  // another character, and titles made of those pieces.
  const std::string chars[] = {"\x81\x41", "\xB0\xA1", "\xA8\x43", "\x95\x75", "\xB0\xB0"};
  Add("a", {{"A", "c"},
            {"\x41\xB0", "c"},
            {"\xA1\xB0", "c"},
            {"\xA1\xA8", "c"},
            {"\x43\x95", "c"},
            {"\x75", "c"},
            {"\xB0\xB0\xB0", "c"},
            {"\xB0", "c"}});
  TitleSet set(All(), nullptr);
  std::string text;
  for (size_t i = 0; text.size() < kMaxPassageBytes; ++i) text += chars[(i * 7 + i / 3) % 5];
  text.resize(kMaxPassageBytes);
  ASSERT_EQ(text.size(), kMaxPassageBytes);
  EXPECT_TRUE(Cut(set, text).empty());
  // The same titles are found where they stand whole: the set does hold them.
  EXPECT_EQ(Cut(set, "A" + chars[0] + "\xA1\xB0"),
            (std::vector<Seen>{{0, "A", {"a:0"}}, {3, gbk::ToUtf8Lossy("\xA1\xB0"), {"a:2"}}}));
  // A lone lead byte at the very end is a character of its own.
  EXPECT_EQ(Cut(set, chars[1] + "\xB0").size(), 1u);
}

// A glyph code is one character of the passage: titles match it whole and
// never start or end inside it; what is no code is plain text.
TEST_F(PassageTest, GlyphCodesAreOneCharacter) {
  Add("a", Titles({"U", "[U+2000B]", "2000B]", "[U+2000B]U", "+"}));
  TitleSet set(All(), nullptr);
  EXPECT_EQ(Cut(set, "[U+2000B]U[U+2000C]"), (std::vector<Seen>{{0, "[U+2000B]U", {"a:3"}}}));
  EXPECT_EQ(Cut(set, "[U+2000B]" + G("佛") + "U"),
            (std::vector<Seen>{{0, "[U+2000B]", {"a:1"}}, {11, "U", {"a:0"}}}));
  EXPECT_EQ(Cut(set, "[u+2000B]"), (std::vector<Seen>{{2, "+", {"a:4"}}, {3, "2000B]", {"a:2"}}}));
}

TEST_F(PassageTest, EmptyPunctuationAndOverLongPassages) {
  Add("a", Titles({"佛", "法"}));
  TitleSet set(All(), nullptr);
  EXPECT_TRUE(Cut(set, "").empty());
  EXPECT_TRUE(Cut(set, G("，。！？“”、；：（）…—\r\n ,.;:!?-")).empty());
  std::string limit;
  while (limit.size() < kMaxPassageBytes) limit += G("佛");
  EXPECT_EQ(Cut(set, limit).size(), kMaxPassageBytes / 2);
  auto over = set.Cut(limit + "x");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.status().code(), Code::kTooLong);
  EXPECT_FALSE(set.Cut(std::string(1 << 20, 'a')).ok());
}

// Damaged files: records past the title file's end, into the middle of a
// title, a title as long as the file with no NUL. Only whole titles that
// end inside the file are found, and nothing is read outside it.
TEST_F(PassageTest, DamagedTitleFiles) {
  using testutil::Record;
  const std::string fo = G("佛"), fa = G("法");
  const std::string long_tail(kMaxPassageBytes + 100, 'x');
  testutil::DictFiles f;
  f.tit = fo + '\0' + fa + '\0' + long_tail;  // the last title has no NUL
  f.idx = Record(0, 2, 0, 1) + Record(3, 2, 0, 1) + Record(1, 1, 0, 1) +
          Record(static_cast<uint32_t>(f.tit.size()), 2, 0, 1) + Record(0xFFFFFFFF, 2, 0, 1) +
          Record(6, 5, 0, 1);
  f.nr = "c";
  dicts_.push_back(testutil::OpenDict(dir_, f, "bad"));
  dicts_.back()->ZdName = "bad";
  dicts_.back()->Selected = true;
  ASSERT_TRUE(dicts_.back()->Opened());
  TitleSet set(All(), nullptr);
  EXPECT_EQ(Cut(set, fo + fa + "x" + long_tail.substr(0, 50)),
            (std::vector<Seen>{{0, "佛", {"bad:0"}}, {2, "法", {"bad:1"}}}));

  // A last title cut off by the file's end reads to it, as a lookup reads it.
  testutil::DictFiles cut;
  cut.tit = fo + '\0' + fa;
  cut.idx = Record(0, 2, 0, 1) + Record(3, 2, 0, 1);
  cut.nr = "c";
  dicts_.push_back(testutil::OpenDict(dir_, cut, "cut"));
  dicts_.back()->ZdName = "cut";
  dicts_.back()->Selected = true;
  ASSERT_EQ(dicts_.back()->TitleView(1), fa);
  TitleSet both(All(), nullptr);
  EXPECT_EQ(Cut(both, G("法佛")),
            (std::vector<Seen>{{0, "法", {"bad:1", "cut:1"}}, {2, "佛", {"bad:0", "cut:0"}}}));
}

TEST_F(PassageTest, FoldFindsTitlesWrittenInTheOtherForm) {
  // 薩 -> 萨, 經 -> 经: traditional folded to simplified.
  CharFold fold;
  auto code = [](const std::string& g) {
    return static_cast<uint16_t>(static_cast<unsigned char>(g[0]) << 8 |
                                 static_cast<unsigned char>(g[1]));
  };
  fold.to.assign(1 << 16, 0);
  fold.to[code(G("薩"))] = code(G("萨"));
  fold.to[code(G("經"))] = code(G("经"));
  Add("a", Titles({"菩萨", "经"}));
  Add("b", Titles({"菩薩"}));
  const std::string passage = G("菩薩說經，菩萨");
  EXPECT_EQ(Cut(TitleSet(All(), nullptr), passage),
            (std::vector<Seen>{{0, "菩薩", {"b:0"}}, {10, "菩萨", {"a:0"}}}));
  TitleSet folded(All(), &fold);
  EXPECT_EQ(Cut(folded, passage),
            (std::vector<Seen>{
                {0, "菩薩", {"a:0", "b:0"}}, {6, "經", {"a:1"}}, {10, "菩萨", {"a:0", "b:0"}}}));
  // A fold that would make a character one byte is not taken.
  fold.to[code(G("萨"))] = 'x';
  EXPECT_EQ(Cut(TitleSet(All(), &fold), G("菩萨")).size(), 1u);
}

// Enough distinct titles that some share a hash: each, as a passage, finds
// exactly the entries whose title (folded, for a folding set) it is, in
// order, however many entries share it.
TEST_F(PassageTest, EveryTitleFindsExactlyItsEntries) {
  std::mt19937 rng(11);
  auto title = [&] {
    std::string t;
    for (int n = 2 + static_cast<int>(rng() % 3); n > 0; --n) {
      t += static_cast<char>(0xB0 + rng() % 8);
      t += static_cast<char>(0xA1 + rng() % 94);
    }
    return t;
  };
  std::vector<std::string> distinct;
  for (int i = 0; i < 250000; ++i) distinct.push_back(title());
  // Many entries for a few titles, one or two for the rest, over as many
  // dictionaries as they need.
  std::vector<Entries> dicts(6);
  for (size_t i = 0; i < 300000; ++i)
    dicts[i % dicts.size()].emplace_back(distinct[i < distinct.size() ? i : i % 40], "c");
  for (size_t k = 0; k < dicts.size(); ++k)
    Add(std::string(1, static_cast<char>('a' + k)), dicts[k]);
  CharFold fold;  // odd trails fold onto the next even one
  fold.to.assign(1 << 16, 0);
  for (int lead = 0xB0; lead < 0xB8; ++lead)
    for (int trail = 0xA1; trail < 0xFE; trail += 2)
      fold.to[lead << 8 | trail] = static_cast<uint16_t>(lead << 8 | (trail + 1));
  auto folded = [&](std::string t) {
    for (size_t j = 0; j + 1 < t.size(); j += 2) {
      const uint16_t f = fold.Fold(static_cast<uint16_t>(static_cast<unsigned char>(t[j]) << 8 |
                                                         static_cast<unsigned char>(t[j + 1])));
      t[j] = static_cast<char>(f >> 8);
      t[j + 1] = static_cast<char>(f & 0xFF);
    }
    return t;
  };

  for (const CharFold* f :
       {static_cast<const CharFold*>(nullptr), static_cast<const CharFold*>(&fold)}) {
    std::map<std::string, std::vector<std::string>> want;  // in dictionary, then entry order
    for (size_t k = 0; k < dicts.size(); ++k)
      for (size_t e = 0; e < dicts[k].size(); ++e) {
        const std::string& t = dicts[k][e].first;
        want[f ? folded(t) : t].push_back(std::string(1, static_cast<char>('a' + k)) + ":" +
                                          std::to_string(e));
      }
    TitleSet set(All(), f);
    ASSERT_EQ(set.titles(), 300000u);
    size_t checked = 0;
    for (const auto& [t, at] : want) {
      auto terms = set.Cut(t);
      ASSERT_TRUE(terms.ok());
      ASSERT_FALSE(terms->empty()) << gbk::ToUtf8Lossy(t);
      const PassageTerm& first = terms->front();
      ASSERT_EQ(first.offset, 0u);
      ASSERT_EQ(first.length, t.size()) << gbk::ToUtf8Lossy(t);
      std::vector<std::string> got;
      for (const TitleEntry& e : first.entries)
        got.push_back(e.dict->ZdName + ":" + std::to_string(e.entry));
      ASSERT_EQ(got, at) << gbk::ToUtf8Lossy(t) << (f ? " folded" : "");
      ++checked;
    }
    EXPECT_GT(checked, 1000u);
  }
}

TEST_F(PassageTest, IndexFollowsImportsTogglesAndFold) {
  Fzd* a = Add("a", Titles({"佛"}));
  Fzd* b = Add("b", Titles({"法"}));
  PassageIndex index;
  EXPECT_FALSE(index.built());
  const std::string passage = G("佛法僧");
  auto terms = [&](const CharFold* fold = nullptr) {
    return Cut(*index.Get(All(), fold), passage).size();
  };
  EXPECT_EQ(terms(), 2u);
  const TitleSet* first = index.Get(All(), nullptr);
  EXPECT_EQ(index.Get(All(), nullptr), first) << "kept while nothing changed";

  b->Selected = false;  // a toggle
  EXPECT_EQ(terms(), 1u);
  b->Selected = true;
  EXPECT_EQ(terms(), 2u);

  // An import appends and opens the dictionary again.
  a->CloseFiles();
  ASSERT_NO_FATAL_FAILURE(
      testutil::WriteFiles(dir_ / "a", testutil::MakeFiles(Titles({"佛", "僧"}))));
  ASSERT_OK(a->OpenFiles());
  EXPECT_EQ(terms(), 3u);

  // A dictionary that closed drops out.
  b->CloseFiles();
  EXPECT_EQ(terms(), 2u);

  CharFold empty;
  index.Get(All(), nullptr);
  const TitleSet* plain = index.Get(All(), &empty);
  EXPECT_TRUE(plain->Fits(All(), nullptr)) << "an empty fold folds nothing";
  index.Invalidate();
  EXPECT_FALSE(index.built());
}

TEST_F(PassageTest, StoppedBuildKeepsNothing) {
  Add("a", Titles({"佛", "法"}));
  PassageIndex index;
  std::atomic<bool> stop{true};
  EXPECT_EQ(index.Get(All(), nullptr, &stop), nullptr);
  EXPECT_FALSE(index.built());
  TitleSet cut_short(All(), nullptr, &stop);
  EXPECT_FALSE(cut_short.complete());
  EXPECT_FALSE(cut_short.Cut(G("佛法")).ok()) << "an unfinished set answers nothing";

  stop = false;
  const TitleSet* set = index.Get(All(), nullptr, &stop);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Cut(*set, G("佛法")).size(), 2u);
  stop = true;  // a kept set needs no build: the stop does not matter
  EXPECT_EQ(index.Get(All(), nullptr, &stop), set);
}

}  // namespace
}  // namespace mireth::lookup

// Dictionaries of the shape most real collections have: tens of thousands of
// short entries. Titles of 1-6 Chinese characters; contents of 20-200 bytes
// (about 65 on average): a reading with tone numbers, English glosses between
// "/", full-width punctuation, now and then a paragraph end. Characters whose
// second byte is an ASCII letter (e.g. A8 43) are sprinkled in, as in real
// data: a byte-level case-insensitive search finds false hits in them.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "dict/format.h"

namespace mireth::bench {

struct DictBytes {
  std::string idx, tit, nr;
  // Appends an entry: its record, its title and its content, each text
  // ended by a NUL.
  void Add(const std::string& title, const std::string& content) {
    AppendRecord(idx, {static_cast<uint32_t>(tit.size()), static_cast<uint16_t>(title.size()),
                       static_cast<uint32_t>(nr.size()), static_cast<uint16_t>(content.size())});
    tit += title + '\0';
    nr += content + '\0';
  }
};

// Terms the short dictionaries are built around.
inline const std::string kPusa = "\xC6\xD0\xC8\xF8";  // the two characters of "bodhisattva"
inline const std::string kLatin = "Buddha";
inline const std::string kNowhere = "nirvana";  // common letters, never in the glosses

inline std::string ShortHanzi(std::mt19937& rng, int chars) {
  std::string s;
  std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), kind(0, 19);
  // Traps: GBK extension characters with ASCII-letter trail bytes, and
  // full-width capitals (A3 C1..DA) whose lower case is another character.
  static const char* const kTraps[] = {"\xA8\x43", "\x81\x42", "\x95\x75", "\xAA\x44",
                                       "\xB0\x62", "\xA3\xC2", "\xA3\xD5", "\x8F\x61"};
  for (int i = 0; i < chars; ++i) {
    if (kind(rng) == 0) {
      s += kTraps[rng() % 8];
    } else {
      s += static_cast<char>(lead(rng));
      s += static_cast<char>(trail(rng));
    }
  }
  return s;
}

inline std::string ShortContent(std::mt19937& rng) {
  static const char* const kGlosses[] = {"enlightened being",
                                         "compassion",
                                         "the teaching",
                                         "emptiness",
                                         "monastery",
                                         "sutra",
                                         "a precept",
                                         "mind",
                                         "dependent arising",
                                         "meditation",
                                         "lay devotee",
                                         "the Buddha",
                                         "merit",
                                         "wisdom",
                                         "rebirth",
                                         "skillful means",
                                         "a vow",
                                         "Pure Land",
                                         "the Sangha",
                                         "Buddha nature"};
  static const char* const kSyllables[] = {"pu",   "sa",   "fo",  "fa",   "seng",
                                           "chan", "jing", "xin", "kong", "yuan",
                                           "jie",  "ding", "hui", "zhi",  "guan"};
  std::uniform_int_distribution<int> syll(1, 3), tone(1, 5), glosses(1, 4), len(20, 200),
      pct(0, 99);
  std::string c;
  int want = len(rng);
  int target = want < 60 ? want : 20 + (want - 20) / 3;  // skews toward ~65 bytes
  for (int i = syll(rng); i > 0; --i) {
    c += kSyllables[rng() % 15];
    c += static_cast<char>('0' + tone(rng));
    c += i > 1 ? " " : " /";
  }
  while (static_cast<int>(c.size()) < target) {
    c += kGlosses[rng() % 20];
    c += "/";
    if (pct(rng) < 30) c += ShortHanzi(rng, 2) + "\xA3\xAC";  // full-width comma
  }
  if (pct(rng) < 5) c += kPusa;
  if (pct(rng) < 10) c += "</P>" + ShortHanzi(rng, 3) + "\xA1\xA3";  // full stop
  return c;
}

// n entries; the seed makes each dictionary of a collection different.
inline DictBytes MakeShortDict(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> tchars(1, 6), pct(0, 99);
  DictBytes d;
  d.idx.reserve(size_t(n) * kRecordSize);
  for (int i = 0; i < n; ++i) {
    std::string title;
    int r = pct(rng);
    if (r < 2)
      title = kPusa + ShortHanzi(rng, tchars(rng) - 1);  // starts with the term
    else if (r < 3)
      title = ShortHanzi(rng, 1) + kPusa;  // holds it inside
    else if (r == 3)
      title = kPusa;  // is the term
    else
      title = ShortHanzi(rng, tchars(rng));
    std::string content = ShortContent(rng);
    if (content.size() > kMaxStringLength) content.resize(kMaxStringLength);
    d.Add(title, content);
  }
  return d;
}

// A dictionary of a large collection: short entries as above, some about
// nirvana (涅槃) or the dharma, so that a Chinese and a Latin term both
// have hits in titles and contents.
inline const std::string kNiepan = "\xC4\xF9\x98\x84";  // 涅槃
inline DictBytes MakeCollectionDict(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> tchars(1, 6), pct(0, 99);
  DictBytes d;
  d.idx.reserve(size_t(n) * kRecordSize);
  for (int i = 0; i < n; ++i) {
    const int r = pct(rng);
    std::string title = r < 2   ? kNiepan + ShortHanzi(rng, tchars(rng) - 1)
                        : r < 3 ? ShortHanzi(rng, 1) + kNiepan
                                : ShortHanzi(rng, tchars(rng));
    std::string content = ShortContent(rng);
    const int c = pct(rng);
    if (c < 3) content += kNiepan;
    if (c >= 3 && c < 6) content += c == 3 ? "the Dharma/" : "dharma/";
    if (content.size() > kMaxStringLength) content.resize(kMaxStringLength);
    d.Add(title, content);
  }
  return d;
}

}  // namespace mireth::bench

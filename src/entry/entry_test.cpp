/*
 * Tests for showing dictionary entries: the markup renderer that turns GBK entry text into view
 * calls (style 6 for plain text, 3 for the keyword, 4 for a see-also target, plus pictures and
 * glyph codes), the glyph-code table, EntryDisplay filling a TDocView and reporting through
 * EntryPort, and the appearance helpers. Fakes record every call as one UTF-8 string, so each
 * expectation compares two vectors of strings. The RendererTest fixture keeps its sink log,
 * messages, loader and picture list across calls, so tests clear the logs between renders.
 * glyph::SetDrawableTest sets a process-wide font check, and the test that sets it resets it to
 * null before returning.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "base/file.h"
#include "base/gbk.h"
#include "base/glyph_code.h"
#include "dict/dict_test_util.h"
#include "dict/hitref.h"
#include "entry/appearance.h"
#include "entry/entry_display.h"
#include "entry/renderer.h"
#include "testing/fake_canvas.h"
#include "testing/temp_dir.h"

namespace mireth::entry {
namespace {

using testing::FakePicture;
using testing::TempDir;

// GBK from the UTF-8 of the test source.
std::string G(std::string_view utf8) { return *gbk::FromUtf8(utf8); }
// Lossy conversion back to UTF-8, so logged view text can be compared with the UTF-8 literals in
// the expectations.
std::string U(std::string_view g) { return gbk::ToUtf8Lossy(g); }

// A square fake picture; the transparent flag records the last SetTransparent call so a test can
// check that shown pictures were made transparent.
class FakeLoaded : public LoadedPicture {
 public:
  FakeLoaded(int w, int h, std::string name) : pic_(w, h, std::move(name)) {}
  const docview::Picture& Graphic() const override { return pic_; }
  void SetTransparent(bool on) override { transparent = on; }
  const std::string& Name() const { return pic_.Name(); }
  bool transparent = false;

 private:
  FakePicture pic_;
};

// Knows files by their path's last component; "empty.gif" loads as a
// picture without pixels; everything else is missing.
class FakeLoader : public PictureLoader {
 public:
  // Records every requested path, including failed ones, so tests can assert which files were
  // looked at. The lookup key is the text after the last '/'; with no '/', rfind gives npos and
  // npos + 1 wraps to 0, so the whole path is the key.
  std::unique_ptr<LoadedPicture> Load(const std::string& path) override {
    loads.push_back(path);
    std::string name = path.substr(path.rfind('/') + 1);
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    // The map value gives both width and height, so "empty.gif" with 0 loads as a picture whose
    // Empty() is true.
    return std::make_unique<FakeLoaded>(it->second, it->second, name);
  }
  // "missing.gif" is absent on purpose, so a table code that names it is known but has no loadable
  // picture.
  std::map<std::string, int> files = {{"a.gif", 8}, {"x.gif", 4}, {"empty.gif", 0}};
  std::vector<std::string> loads;
};

// The view calls, one line each, UTF-8.
class RecordingSink : public DocSink {
 public:
  void AddText(std::string_view text, int style) override {
    log.push_back("text " + std::to_string(style) + " " + U(text));
  }
  // The cast holds because the only pictures that reach this sink come from FakeLoader.
  void AddPicture(const docview::Picture* p) override {
    log.push_back("pic " + static_cast<const FakePicture*>(p)->Name());
  }
  void AddQz(std::string_view text, const docview::Picture* p) override {
    log.push_back("qz " + U(text) + " " + static_cast<const FakePicture*>(p)->Name());
  }
  std::vector<std::string> log;
};

// One renderer case: GBK is made from text and keyword, calls is the exact expected log, and
// messages defaults to empty, so a case that lists none also asserts that no message was shown.
struct RenderCase {
  const char* name;
  const char* text;  // UTF-8; "\r\n" as written
  const char* keyword;
  std::vector<std::string> calls;
  std::vector<std::string> messages = {};
};

class RendererTest : public ::testing::Test {
 protected:
  // "Z]" gives a code that itself ends in ']', "M" a code whose picture is missing, and "U" a file
  // name that leaves /qz/.
  void SetUp() override {
    table_.Dir = "/qz/";
    table_.AddItem("X", "x.gif");
    table_.AddItem(G("口*栗"), "x.gif");
    table_.AddItem("Z]", "x.gif");
    table_.AddItem("M", "missing.gif");
    table_.AddItem("U", "../x.gif");
  }
  // Builds a fresh context each call. With dict_dir "/d/", entry pictures resolve under
  // "/d/images/", as the failure messages show. The return value is the sink's whole accumulated
  // log, which callers clear between renders.
  std::vector<std::string> Render(std::string_view gbk_text, std::string_view keyword,
                                  bool case_insensitive = true) {
    RenderContext ctx;
    ctx.sink = &sink_;
    ctx.keyword = keyword;
    ctx.case_insensitive = case_insensitive;
    ctx.dict_dir = "/d/";
    ctx.table = &table_;
    ctx.loader = &loader_;
    ctx.pictures = &pictures_;
    ctx.show_message = [this](const std::string& m) { messages_.push_back(U(m)); };
    MarkupRenderer(ctx).RenderMarkup(gbk_text);
    return sink_.log;
  }
  FQzClass table_;
  FakeLoader loader_;
  RecordingSink sink_;
  PictureList pictures_;
  std::vector<std::string> messages_;
};

// Worked example: "甲" is plain; the see-also becomes "(参见:", then "乙" in style 4, then ")"; "丙"
// matches the keyword and gets style 3; [X] becomes the x.gif glyph; the CRLFs stay inside one
// plain run with "丁" and "戊"; the PIC tag becomes a.gif.
TEST_F(RendererTest, MarkupBecomesTheseViewCalls) {
  const std::vector<RenderCase> cases = {
      {"worked example",
       "甲<SEEALSO>乙</SEEALSO>丙[X]丁\r\n\r\n戊<PIC>a.gif</PIC>",
       "丙",
       {"text 6 甲", "text 6 (参见:", "text 4 乙", "text 6 )", "text 3 丙", "qz [X] x.gif",
        "text 6 丁\r\n\r\n戊", "pic a.gif"}},
      {"see-also", "<SEEALSO>佛陀</SEEALSO>", "", {"text 6 (参见:", "text 4 佛陀", "text 6 )"}},
      {"empty see-also adds no jump",
       "<SEEALSO></SEEALSO>",
       "",
       {"text 6 (参见:", "text 4 ", "text 6 )"}},
      {"lower-case tags are text",
       "<seealso>佛</seealso>",
       "佛",
       {"text 6 <seealso>", "text 3 佛", "text 6 </seealso>"}},
      {"closing tag alone is text", "a</SEEALSO>b", "", {"text 6 a</SEEALSO>b"}},
      {"unclosed picture: tag as text, codes and keyword still worked out",
       "<PIC>a.gif [X]",
       "gif",
       {"text 6 <PIC>a.", "text 3 gif", "text 6  ", "qz [X] x.gif"}},
      {"two openings, one closing: one pair, name fails",
       "<PIC>a.gif x<PIC>b.gif</PIC>",
       "",
       {"text 6 [PIC:a.gif x<PIC>b.gif]"},
       {"Open Picture Error:/d/images/a.gif x<PIC>b.gif"}},
      {"picture inside a target is part of the jump",
       "<SEEALSO>a<PIC>a.gif</PIC>[X]</SEEALSO>",
       "a",
       {"text 6 (参见:", "text 4 a<PIC>a.gif</PIC>[X]", "text 6 )"}},
      {"empty picture name fails",
       "<PIC></PIC>",
       "",
       {"text 6 [PIC:]"},
       {"Open Picture Error:/d/images/"}},
      {"unlisted extension fails",
       "<PIC>a.png</PIC>",
       "",
       {"text 6 [PIC:a.png]"},
       {"Open Picture Error:/d/images/a.png"}},
      {"a name leaving the images folder fails",
       "<PIC>../../a.gif</PIC>",
       "",
       {"text 6 [PIC:../../a.gif]"},
       {"Open Picture Error:/d/images/../../a.gif"}},
      {"empty picture: fallback without message",
       "<PIC>empty.gif</PIC>",
       "",
       {"text 6 [PIC:empty.gif]"}},
      {"picture fallback is not highlighted",
       "<PIC>no.gif</PIC>",
       "no",
       {"text 6 [PIC:no.gif]"},
       {"Open Picture Error:/d/images/no.gif"}},
      {"unknown code is text and highlighted",
       "[Yab]",
       "AB",
       {"text 6 [Y", "text 3 ab", "text 6 ]"}},
      {"double-byte code", "咒[口*栗]字", "", {"text 6 咒", "qz [口*栗] x.gif", "text 6 字"}},
      {"]] ends a code in ]", "[Z]]", "", {"qz [Z]] x.gif"}},
      {"]] after an unknown code", "[Y]]", "", {"text 6 [Y]]"}},
      {"doubled [ drops the first", "[[X]", "", {"qz [X] x.gif"}},
      {"[A[Y] keeps [A", "[A[X]", "", {"text 6 [A", "qz [X] x.gif"}},
      {"trailing [ is dropped", "ab[", "", {"text 6 ab"}},
      {"open bracket at the end shown as written", "ab[cd", "", {"text 6 ab[cd"}},
      {"known code whose picture is missing: text, not highlighted", "[M]", "M", {"text 6 [M]"}},
      {"glyph file outside the table's folder is not read", "[U]", "", {"text 6 [U]"}},
      {"case-insensitive keyword", "xABy", "ab", {"text 6 x", "text 3 AB", "text 6 y"}},
      {"matches do not overlap", "aaa", "aa", {"text 3 aa", "text 6 a"}},
      {"full-width letters fold", "ＡＢ", "ａｂ", {"text 3 ＡＢ"}},
      {"keyword in the rest after a glyph",
       "佛[X]佛",
       "佛",
       {"text 3 佛", "qz [X] x.gif", "text 3 佛"}},
  };
  // SCOPED_TRACE names the failing case. Both logs are cleared each time because the fixture keeps
  // them across iterations.
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.log.clear();
    messages_.clear();
    // Text and keyword are converted to GBK first, since the renderer works only on GBK bytes.
    EXPECT_EQ(Render(G(c.text), G(c.keyword)), c.calls);
    EXPECT_EQ(messages_, c.messages);
  }
}

// Unicode codes are text: the canvas draws what a font has as the
// character, so a keyword may run across them and marks a code whole. A
// character no font has takes the table's picture, else stays written out.
bool NoFontHas2000B(char32_t cp) { return cp != 0x2000B; }

// Covers codes written as Unicode code points, and codes the table maps to a character.
TEST_F(RendererTest, UnicodeCodesAreDrawnAsTextOrFallBack) {
  // A code-point code can also carry a picture, which is used when no font can draw that
  // character.
  table_.AddItem("U+2000B", "x.gif");
  // This mapping line is added before the picture line for the same code; the case below expects
  // the character form to be drawn while a font has it.
  table_.AddItem(G("口*厲"), "U+20E95");
  table_.AddItem(G("口*厲"), "x.gif");  // the character comes first
  const std::vector<RenderCase> cases = {
      {"code inside a keyword",
       "佛[U+20000]佛法",
       "[U+20000]佛",
       {"text 6 佛", "text 3 [U+20000]佛", "text 6 法"}},
      {"part of a code marks all of it",
       "a[U+20000]b[U+3400]",
       "2000",
       {"text 6 a", "text 3 [U+20000]", "text 6 b[U+3400]"}},
      {"a match cutting codes widens",
       "x[U+20000]b[U+3400]",
       "000]B[U+34",
       {"text 6 x", "text 3 [U+20000]b[U+3400]"}},
      {"a code ends at its first ]", "[U+20000]]", "", {"text 6 [U+20000]]"}},
      {"no font has it: the picture",
       "a[U+2000B]]",
       "",
       {"text 6 a", "qz [U+2000B] x.gif", "text 6 ]"}},
      {"mapped code drawn as its character",
       "a[口*厲]b",
       "",
       {"text 6 a", "text 6 [U+20E95]", "text 6 b"}},
      {"bad codes are written out",
       "[U+110000][u+4e00][U+D800][U+1234567]",
       "",
       {"text 6 [U+110000]", "text 6 [u+4e00]", "text 6 [U+D800]", "text 6 [U+1234567]"}},
  };
  // The hook replaces the real font check for every render until it is reset, so only U+2000B
  // counts as undrawable here.
  glyph::SetDrawableTest(NoFontHas2000B);
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.log.clear();
    EXPECT_EQ(Render(G(c.text), G(c.keyword)), c.calls);
  }
  // With no font for the mapped character, the code's picture.
  glyph::SetDrawableTest([](char32_t cp) { return cp != 0x20E95; });
  sink_.log.clear();
  EXPECT_EQ(Render(G("[口*厲]"), ""), std::vector<std::string>{"qz [口*厲] x.gif"});
  // Reset, so later tests use the real font check again.
  glyph::SetDrawableTest(nullptr);
}

// A whole double-byte character whose second byte equals '[' or ']' must neither open nor close a
// code.
TEST_F(RendererTest, SecondBytesOfDoubleByteCharactersAreNeverBrackets) {
  // 0x81 0x5B and 0x81 0x5D are whole characters whose second bytes are
  // "[" and "]".
  const std::string open = "\x81\x5B", close = "\x81\x5D";
  // With no brackets at character boundaries, the whole input comes back as a single plain run.
  EXPECT_EQ(Render("a" + open + "X" + close + "b", ""),
            std::vector<std::string>{"text 6 " + U("a" + open + "X" + close + "b")});
  sink_.log.clear();
  // Inside a code they are part of it.
  table_.AddItem(open + close, "x.gif");
  // The same two characters used as a table code do resolve when real brackets enclose them.
  EXPECT_EQ(Render("[" + open + close + "]", ""),
            std::vector<std::string>{"qz " + U("[" + open + close + "]") + " x.gif"});
  sink_.log.clear();
  // A lead byte at the very end stays in the text.
  EXPECT_EQ(Render("ab\x81", ""), std::vector<std::string>{"text 6 " + U("ab\x81")});
}

// Runs several spellings of one keyword at once; the first form is passed as keyword and every
// form, the first included, as keywords.
TEST_F(RendererTest, EveryFormOfTheKeywordIsSetOff) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<const char*> forms;
    std::vector<std::string> calls;
  };
  // In the tie case, "菩薩" and "菩薩戒" both start at offset 0; the longer one wins, then "和" is
  // plain, then "菩薩" matches.
  const Case cases[] = {
      {"both scripts", "菩萨与菩薩", {"菩萨", "菩薩"}, {"text 3 菩萨", "text 6 与", "text 3 菩薩"}},
      {"the earliest first, the longer where two start together",
       "菩薩戒和菩薩",
       {"菩薩", "菩萨", "菩薩戒"},
       {"text 3 菩薩戒", "text 6 和", "text 3 菩薩"}},
      {"forms in the rest after a glyph",
       "經[X]经",
       {"經", "经"},
       {"text 3 經", "qz [X] x.gif", "text 3 经"}},
      {"no form present", "佛陀", {"菩萨", "菩薩"}, {"text 6 佛陀"}},
  };
  for (const Case& c : cases) {
    sink_.log.clear();
    std::vector<std::string> forms;
    for (const char* f : c.forms) forms.push_back(G(f));
    RenderContext ctx;
    ctx.sink = &sink_;
    // No dict_dir or message callback is set, since none of these texts contains a PIC tag that
    // could fail.
    ctx.keyword = forms[0];
    for (const auto& f : forms) ctx.keywords.push_back(f);
    ctx.table = &table_;
    ctx.loader = &loader_;
    ctx.pictures = &pictures_;
    MarkupRenderer(ctx).RenderMarkup(G(c.text));
    EXPECT_EQ(sink_.log, c.calls) << c.name;
  }
}

// Several forms, checked against the plain definition: from each place,
// the earliest match of any form (the longer on a tie) is set off.
TEST_F(RendererTest, SeveralFormsMatchThePlainDefinition) {
  // Reference model: from position at, take each form's earliest case-insensitive match, keep the
  // smallest offset and, on a tie, the longer form. Emit any text before the match in style 6 and
  // the match in style 3, then continue after the match, so matches never overlap.
  auto plain = [](std::string_view text, const std::vector<std::string>& forms) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t m = std::string_view::npos;
      std::string_view key;
      for (const std::string& k : forms) {
        const size_t mk = gbk::FindNoCase(text.substr(at), k);
        if (mk < m || (mk == m && mk != std::string_view::npos && k.size() > key.size())) {
          m = mk;
          key = k;
        }
      }
      if (m == std::string_view::npos) break;
      if (m > 0) out.push_back("text 6 " + U(text.substr(at, m)));
      out.push_back("text 3 " + U(text.substr(at + m, key.size())));
      // key is never empty, because every generated form has at least one character, so the loop
      // always moves forward.
      at += m + key.size();
    }
    if (at < text.size()) out.push_back("text 6 " + U(text.substr(at)));
    return out;
  };
  // Characters whose bytes make traps: B0 A1 inside B1B0 A1A2, an ASCII
  // second byte (A8 43), letters of both cases.
  const std::vector<std::string> alphabet = {"\xB1\xB0", "\xA1\xA2", "\xB0\xA1", "\xA8\x43",
                                             "C",        "c",        "a",        "B"};
  // The fixed seed makes all 2000 rounds repeat identically, so a reported round number can be
  // reproduced.
  std::mt19937 rng(7);
  // Builds 1 to max whole alphabet characters; for max 3, rng() % 3 + 1 gives 1, 2 or 3
  // characters.
  auto word = [&](int max) {
    std::string w;
    for (int n = 1 + static_cast<int>(rng() % max); n > 0; --n)
      w += alphabet[rng() % alphabet.size()];
    return w;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::string text = word(40);
    std::vector<std::string> forms;
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) forms.push_back(word(3));
    sink_.log.clear();
    RenderContext ctx;
    ctx.sink = &sink_;
    ctx.keyword = forms[0];
    for (const auto& f : forms) ctx.keywords.push_back(f);
    // Calls RenderHighlighted directly to test only keyword marking. ASSERT stops at the first
    // round that disagrees with the model.
    MarkupRenderer(ctx).RenderHighlighted(text);
    ASSERT_EQ(sink_.log, plain(text, forms)) << "round " << round;
  }
}

// A byte-level search would find B0 A1 at offset 1 of B1B0 A1A2; the renderer must only match at
// character starts.
TEST_F(RendererTest, KeywordNeverMatchesFromASecondByte) {
  // B1B0 A1A2: the bytes B0 A1 straddle two characters.
  const std::string text = "\xB1\xB0\xA1\xA2";
  EXPECT_EQ(Render(text, "\xB0\xA1"), std::vector<std::string>{"text 6 " + U(text)});
  sink_.log.clear();
  // The case-sensitive fallback keeps the same rule and does not fold case.
  EXPECT_EQ(Render(text + "Ab", "\xB0\xA1", false),
            std::vector<std::string>{"text 6 " + U(text + "Ab")});
  sink_.log.clear();
  // Case-sensitive: "ab" does not match "Ab", so nothing is set off.
  EXPECT_EQ(Render("xAby", "ab", false), std::vector<std::string>{"text 6 xAby"});
}

TEST_F(RendererTest, BackslashesInPictureNamesSeparateFolders) {
  table_.AddItem("S", "sub\\x.gif");
  table_.AddItem("D", "sub\\..\\..\\x.gif");
  table_.AddItem("R", "\\x.gif");
  // 0x95 0x5C is one character whose second byte is a backslash.
  table_.AddItem("K", "\x95\\\\x.gif");
  // Trace: "sub\a.gif" loads from /d/images/sub/; [S] loads /qz/sub/x.gif; "..\a.gif" becomes
  // "../a.gif" and leaves the folder, giving fallback text and a message; [D] climbs out and [R]
  // turns absolute, so both stay text without a load; [K] keeps the backslash that is a second
  // byte.
  Render(G("<PIC>sub\\a.gif</PIC>[S]<PIC>..\\a.gif</PIC>[D][R][K]"), "");
  EXPECT_EQ(sink_.log,
            (std::vector<std::string>{"pic a.gif", "qz [S] x.gif", "text 6 [PIC:..\\a.gif]",
                                      "text 6 [D]", "text 6 [R]", "qz [K] x.gif"}));
  // Exactly one message, for the entry picture; glyph codes that cannot be shown produce no
  // message.
  EXPECT_TRUE(messages_.size() == 1 && messages_[0].find("..\\a.gif") != std::string::npos);
  // Nothing outside images/ or qz/ is even looked at.
  EXPECT_EQ(loader_.loads, (std::vector<std::string>{"/d/images/sub/a.gif", "/qz/sub/x.gif",
                                                     "/qz/" + U("\x95\\") + "/x.gif"}));
  EXPECT_EQ(WithSlashes("a\\b\\c.gif"), "a/b/c.gif");
}

TEST_F(RendererTest, ShownPicturesAreTransparentAndKeptInTheList) {
  Render("<PIC>a.gif</PIC>[X][X][M][M]", "");
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"pic a.gif", "qz [X] x.gif", "qz [X] x.gif",
                                                 "text 6 [M]", "text 6 [M]"}));
  ASSERT_EQ(pictures_.size(), 2u);
  for (const auto& p : pictures_) EXPECT_TRUE(static_cast<FakeLoaded&>(*p).transparent);
  // A glyph is read once per showing, and again for the next one.
  EXPECT_EQ(loader_.loads,
            (std::vector<std::string>{"/d/images/a.gif", "/qz/x.gif", "/qz/missing.gif"}));
  // The picture list is not cleared between these renders, yet the second render reads x.gif
  // again, making four loads.
  Render("[X]", "");
  EXPECT_EQ(loader_.loads.back(), "/qz/x.gif");
  EXPECT_EQ(loader_.loads.size(), 4u);
}

// ---- The glyph table ----

TEST(QzTableTest, ParseLine) {
  // The line is split at the first '='. Spaces are kept, a leading ';' is part of the code,
  // trailing CR and LF bytes are dropped, and a line without '=' is no entry.
  struct Case {
    std::string line;
    bool entry;
    std::string code, file;
  };
  const std::vector<Case> cases = {
      {"a=b.gif", true, "a", "b.gif"},       {"a=b=c.gif", true, "a", "b=c.gif"},
      {" a = b.gif", true, " a ", " b.gif"}, {"=x.gif", true, "", "x.gif"},
      {"x.gif\r\n", false, "", ""},          {"", false, "", ""},
      {"a=b.gif\r\r\n", true, "a", "b.gif"}, {";a=b.gif", true, ";a", "b.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both outputs start as "?"; they are only checked when the line is an entry.
    std::string code = "?", file = "?";
    ASSERT_EQ(FQzClass::ParseLine(c.line, &code, &file), c.entry);
    if (c.entry) {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(file, c.file);
    }
  }
}

// The 300-byte line: 250 'k' plus "=p.gi" fills the first 255 bytes, so its file is "p.gi". The
// remaining 45 bytes are "f", 34 'z', "=r.gif" and "abcd". Junk and empty lines are skipped, and
// duplicates are all kept in order.
TEST(QzTableTest, JunkLinesLongLinesAndDuplicates) {
  FQzClass t;
  t.Dir = "/q/";
  // A 300-byte line is read as 255 bytes and then 45; only pieces with "="
  // are entries.
  std::string long_line = std::string(250, 'k') + "=p.gif" + std::string(34, 'z') + "=r.gif";
  ASSERT_EQ(long_line.size(), 296u);
  long_line += "abcd";
  std::string text =
      "junk line\nA=first.gif\r\n\n=empty.gif\nA=second.gif\n" + long_line + "\nlast=tail.gif";
  t.LoadFromText(text);
  std::vector<std::string> codes;
  for (const auto& i : t.Items()) codes.push_back(i->Zz);
  EXPECT_EQ(codes, (std::vector<std::string>{"A", "", "A", std::string(250, 'k'),
                                             "f" + std::string(34, 'z'), "last"}));
  EXPECT_EQ(t.Items()[3]->FileName, "p.gi");
  EXPECT_EQ(t.Items()[4]->FileName, "r.gifabcd");
  // FindItem returns the first of the duplicate "A" entries and matches case-sensitively.
  // PicFileName is Dir joined to FileName.
  EXPECT_EQ(t.FindItem("A")->PicFileName, "/q/first.gif");
  EXPECT_EQ(t.FindItem("")->FileName, "empty.gif");
  EXPECT_EQ(t.FindItem("last")->FileName, "tail.gif");
  EXPECT_EQ(t.FindItem("a"), nullptr);
}

// A huge table file (a 16 GB sparse one here) is read only up to its limit;
// whole, it ended the window with std::bad_alloc.
TEST(QzTableTest, AHugeTableIsReadOnlyInPart) {
  TempDir dir;
  FQzClass t;
  t.Dir = dir / "qz/";
  ASSERT_TRUE(MakeDir(t.Dir).ok());
  std::string text = "a=a.gif\n";
  while (text.size() < FQzClass::kMaxTableBytes - 20) text += "x=x.gif\n";
  // The "cut" line is 105 bytes and starts within 20 bytes of kMaxTableBytes, so it runs past the
  // limit and is not entered; neither is anything after it.
  text += "cut=" + std::string(100, 'c') + "\nbeyond=b.gif\n";
  ASSERT_TRUE(WriteFileAtomic(t.Dir + "qz.ini", text).ok());
  ASSERT_TRUE(t.LoadTable());
  EXPECT_NE(t.FindItem("a"), nullptr);
  EXPECT_EQ(t.FindItem("cut"), nullptr);
  EXPECT_EQ(t.FindItem("beyond"), nullptr);
  {
    // A 16 GiB file made sparse by Truncate; LoadTable still succeeds and finds the line at its
    // start.
    auto f = File::Create(t.Dir + "qz.ini");
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f->WriteAll("a=a.gif\n").ok());
    ASSERT_TRUE(f->Truncate(uint64_t{16} << 30).ok());
  }
  ASSERT_TRUE(t.LoadTable());
  EXPECT_NE(t.FindItem("a"), nullptr);
}

// "code=U+XXXX" maps a code to a character; any other name is a picture as
// before, and a table without such lines maps nothing.
TEST(QzTableTest, LinesNamingACharacterMapTheCode) {
  // "U+" must be upper case, the value must not be a surrogate, and nothing may trail it, so B, C
  // and E map nothing. A can have both a picture and a character.
  FQzClass t;
  t.Dir = "/q/";
  t.LoadFromText(G("口*栗=U+20E95\nA=a.gif\nA=U+3400\nB=u+3400\nC=U+D800\nD=U+4F5B\nE=U+3400 \n"));
  EXPECT_FALSE(t.Empty());
  EXPECT_EQ(t.CharFor(G("口*栗")), char32_t{0x20E95});
  EXPECT_EQ(t.FindPicture(G("口*栗")), nullptr);
  EXPECT_EQ(t.CharFor("A"), char32_t{0x3400});
  EXPECT_EQ(t.FindItem("A")->FileName, "a.gif");
  EXPECT_EQ(t.FindPicture("A")->FileName, "a.gif");
  for (const char* not_mapped : {"B", "C", "E"}) EXPECT_EQ(t.CharFor(not_mapped), std::nullopt);
  EXPECT_EQ(t.CharFor("D"), char32_t{0x4F5B});  // a GBK character is accepted
  // CodesFor is the reverse lookup and gives the code in brackets.
  EXPECT_EQ(t.CodesFor(0x3400), std::vector<std::string>{"[A]"});
  EXPECT_EQ(glyph::ToUtf8WithCodes(G("[口*栗][A][B]"), glyph::CodeUse::kAll, &t),
            "\xF0\xA0\xBA\x95\xE3\x90\x80[B]");

  // Loading replaces the table. Empty() is true here although there are items, because no line
  // maps a character; "U+3400" used as a code is just a picture name.
  t.LoadFromText("A=a.gif\nU+3400=b.gif\n");
  EXPECT_TRUE(t.Empty());
  EXPECT_EQ(t.FindPicture("U+3400")->FileName, "b.gif");
}

// A failed load leaves the previous items in place; a later successful load replaces them.
TEST(QzTableTest, ReloadKeepsTheTableWhenTheFileIsGone) {
  TempDir dir;
  FQzClass t;
  t.Dir = dir / "qz/";
  EXPECT_FALSE(t.LoadTable());  // no folder at all
  EXPECT_TRUE(t.Items().empty());
  ASSERT_TRUE(MakeDir(t.Dir).ok());
  ASSERT_TRUE(WriteFileAtomic(t.Dir + "qz.ini", "a=a.gif\nb=b.gif\n").ok());
  ASSERT_TRUE(t.LoadTable());
  ASSERT_EQ(t.Items().size(), 2u);
  std::rename((t.Dir + "qz.ini").c_str(), (t.Dir + "away").c_str());
  EXPECT_FALSE(t.LoadTable());
  EXPECT_EQ(t.Items().size(), 2u);
  ASSERT_TRUE(WriteFileAtomic(t.Dir + "qz.ini", "c=c.gif\n").ok());
  ASSERT_TRUE(t.LoadTable());
  ASSERT_EQ(t.Items().size(), 1u);
  EXPECT_EQ(t.Items()[0]->Zz, "c");
}

// ---- Showing an entry ----

class RecordingPort : public EntryPort {
 public:
  void ShowMessage(const std::string& text) override { log.push_back("msg " + U(text)); }
  void SetPanelText(int panel, const std::string& text) override {
    log.push_back("panel " + std::to_string(panel) + " " + U(text));
  }
  void SetListImage(int row, int image) override {
    log.push_back("image " + std::to_string(row) + " " + std::to_string(image));
  }
  void RepaintContent() override { log.push_back("repaint"); }
  std::vector<std::string> log;
};

// "style text" per item; breaks as "-1", pictures and glyphs with their kind.
std::vector<std::string> Items(const docview::TDocView& v) {
  std::vector<std::string> out;
  // " | " marks an item that starts a new line and " " one that continues it; negative styles are
  // breaks (-1), pictures (-3) and glyphs (-7) in the expectations below.
  for (const auto& i : v.Items())
    out.push_back(std::to_string(i.Info.ItemStyle) + (i.Info.ContinuesLine ? " " : " | ") +
                  U(i.Text));
  return out;
}

class EntryDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    style_.AddTextStyle();  // the content style, 6
    view_.SetStyle(&style_);
    // Two entries: one with text, a picture, the keyword and a glyph, and one with empty content.
    dict_ = testutil::OpenDict(dir_, testutil::MakeFiles({
                                         {G("佛陀"), G("觉者。<PIC>a.gif</PIC>佛[X]")},
                                         {G("空"), ""},
                                     }));
    if (!dict_->Opened()) {
      ASSERT_TRUE(dict_->OpenFiles().ok());
    }
    // Index 3 is the dictionary number Ref uses by default; ZdName becomes the source line.
    dict_->ZdName = G("甲");
    dict_->Index = 3;
    dict_->Dir = dir_.path();
    dicts_.push_back(std::move(dict_));
    table_.Dir = "/qz/";
    table_.AddItem("X", "x.gif");
  }
  uint64_t Ref(int32_t entry, int32_t dict = 3) { return EncodeHitRef({dict, entry}); }

  TempDir dir_;
  testing::FakeHost host_{300, 200};
  docview::TDVStyle style_;
  docview::TDocView view_{&host_};
  std::unique_ptr<Fzd> dict_;
  std::vector<std::unique_ptr<Fzd>> dicts_;
  FQzClass table_;
  FakeLoader loader_;
  RecordingPort port_;
  std::string term_ = G("佛");
};

// The heading is split around the keyword. The length panel counts GBK bytes: "觉者。" 6 +
// "<PIC>a.gif</PIC>" 16 + "佛" 2 + "[X]" 3 = 27. Panel 2 shows row + 1 over hit_count, so row 2 of
// 25 reads "3/25".
TEST_F(EntryDisplayTest, SelectionShowsHeadingContentAndSource) {
  EntryDisplay e(&view_, &port_, &loader_, &table_);
  e.keyword = &term_;
  e.ListView1SelectItem(dicts_, 2, Ref(0), true, 25);
  EXPECT_EQ(Items(view_),
            (std::vector<std::string>{"6 | 【", "3 佛", "6 陀】", "-1 | ", "6 | 觉者。", "-3 | ",
                                      "3 | 佛", "-7 [X]", "-1 | ", "2 | FROM:【甲】"}));
  EXPECT_EQ(port_.log, (std::vector<std::string>{"image 2 1", "repaint", "panel 3 长度:27 bytes",
                                                 "panel 2 3/25"}));
  // The a.gif picture and the x.gif glyph.
  EXPECT_EQ(e.Pictures().size(), 2u);
  EXPECT_EQ(e.ShownTitle, G("佛陀"));
  EXPECT_EQ(e.ShownSource, G("甲"));
  EXPECT_EQ(e.ShownDict, dicts_[0].get());
  // The view was laid out.
  EXPECT_FALSE(view_.Pieces().empty());

  // Moving on: the old row loses its mark, the new entry replaces the old
  // one and its pictures are freed.
  port_.log.clear();
  // Deselecting only sets the row's image to 0; it neither repaints nor touches the view.
  e.ListView1SelectItem(dicts_, 2, Ref(0), false, 25);
  e.ListView1SelectItem(dicts_, 24, Ref(1), true, 25);
  // An empty content still gets the heading, two breaks and the source line.
  EXPECT_EQ(Items(view_),
            (std::vector<std::string>{"6 | 【空】", "-1 | ", "-1 | ", "2 | FROM:【甲】"}));
  EXPECT_EQ(port_.log, (std::vector<std::string>{"image 2 0", "image 24 1", "repaint",
                                                 "panel 3 长度:0 bytes", "panel 2 25/25"}));
  EXPECT_TRUE(e.Pictures().empty());
}

// Dictionary 7 is not open: the row still gets image 1, then a message, and the view and Shown
// fields keep the earlier entry.
TEST_F(EntryDisplayTest, UnknownDictionaryLeavesTheShownEntry) {
  EntryDisplay e(&view_, &port_, &loader_, &table_);
  e.ListView1SelectItem(dicts_, 0, Ref(1), true, 2);
  const std::vector<std::string> before = Items(view_);
  port_.log.clear();
  e.ListView1SelectItem(dicts_, 1, Ref(0, 7), true, 2);
  EXPECT_EQ(port_.log, (std::vector<std::string>{"image 1 1", "msg Can't Find Zd"}));
  EXPECT_EQ(Items(view_), before);
  EXPECT_EQ(e.ShownTitle, G("空"));
}

// Selecting all and copying yields the glyph's code text, and no PIC markup.
TEST_F(EntryDisplayTest, ShownGlyphsCopyAsTheirCodes) {
  EntryDisplay e(&view_, &port_, &loader_, &table_);
  e.ListView1SelectItem(dicts_, 0, Ref(0), true, 1);
  view_.SelectAll();
  const std::string text = U(view_.GetSelText());
  EXPECT_NE(text.find("佛[X]"), std::string::npos) << text;
  EXPECT_EQ(text.find("PIC"), std::string::npos) << text;
}

// ---- Appearance ----

TEST(AppearanceTest, ContentFontAndColourAdjustment) {
  struct Case {
    const char* name;
    int32_t font, bg, key, jump;
    docview::TColor want_key, want_jump;
  };
  // Where the keyword colour equals the font colour, the style colour is one higher (0 becomes 1);
  // where the jump colour equals the background, 16777215 becomes 16777216.
  const std::vector<Case> cases = {
      {"defaults", 0, 16777215, 128, 8421440, 128, 8421440},
      {"keyword like the text", 0, 16777215, 0, 8421440, 1, 8421440},
      {"jump like the background", 0, 16777215, 128, 16777215, 128, 16777216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs::Settings s;
    s.FontColor = c.font;
    s.BgColor = c.bg;
    s.KeyColor = c.key;
    s.JumpColor = c.jump;
    docview::TDVStyle style;
    testing::FakeCanvas canvas;
    // CreateContentStyle returns the content style's index; styles 3 and 4 are the keyword and
    // jump styles.
    int n = CreateContentStyle(style, s, &canvas);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(style.TextStyles[3].Color, c.want_key);
    EXPECT_EQ(style.TextStyles[4].Color, c.want_jump);
    // The settings keep what the user chose.
    EXPECT_EQ(s.KeyColor, c.key);
  }
  prefs::Settings s;
  s.FontName = "Song";
  s.FontSize = 12;
  s.FontCharset = 134;
  s.FontColor = 0x123456;
  docview::TDVStyle style;
  testing::FakeCanvas canvas;
  int n = CreateContentStyle(style, s, &canvas);
  // The keyword and jump styles take the content font's name, size and character set.
  for (int k : {n, 3, 4}) {
    EXPECT_EQ(style.TextStyles[k].FontName, "Song");
    EXPECT_EQ(style.TextStyles[k].Size, 12);
    EXPECT_EQ(style.TextStyles[k].CharSet, 134);
  }
  EXPECT_EQ(style.TextStyles[n].Color, 0x123456u);
  // The source line keeps its face and takes the character set only.
  EXPECT_EQ(style.TextStyles[2].FontName, "Arial");
  EXPECT_EQ(style.TextStyles[2].CharSet, 134);
  // Glyph box from the fake's 12-point font: a double-byte character is 24
  // wide; ascent 12 + descent 3 - leading 1.
  EXPECT_EQ(style.Width, 24);
  EXPECT_EQ(style.Height, 14);
}

TEST(AppearanceTest, SanskritDisplayTouchesOnlyTheContentStyle) {
  prefs::Settings s;
  s.FontName = "Song";
  s.FontCharset = 134;
  docview::TDVStyle style;
  // A null canvas is accepted.
  int n = CreateContentStyle(style, s, nullptr);
  // Turning it on changes only the content style; turning it off restores its font from the
  // settings.
  ApplySanskritDisplay(style, n, s, true);
  EXPECT_EQ(style.TextStyles[n].FontName, "Diacritic");
  EXPECT_EQ(style.TextStyles[n].CharSet, 1);
  EXPECT_EQ(style.TextStyles[3].FontName, "Song");
  EXPECT_EQ(style.TextStyles[4].FontName, "Song");
  ApplySanskritDisplay(style, n, s, false);
  EXPECT_EQ(style.TextStyles[n].FontName, "Song");
  EXPECT_EQ(style.TextStyles[n].CharSet, 134);
}

// Every call registers the target path, five in all; a copy happens only when the source exists,
// looks like a font, is no larger than kMaxFontBytes and the target is not there yet.
TEST(AppearanceTest, InstallSanskritFontCopiesOnceAndAlwaysRegisters) {
  TempDir dir;
  const std::string fonts = dir / "share/fonts";
  std::vector<std::string> registered;
  auto reg = [&](const std::string& p) { registered.push_back(p); };
  // No source: nothing copied, registered all the same.
  InstallSanskritFont(dir / "none.ttf", fonts, reg);
  EXPECT_FALSE(FileExists(fonts + "/Dia.ttf"));
  // No font, or a font too big to be one: not copied.
  ASSERT_TRUE(WriteFileAtomic(dir / "Dia.ttf", "not a font at all").ok());
  InstallSanskritFont(dir / "Dia.ttf", fonts, reg);
  EXPECT_FALSE(FileExists(fonts + "/Dia.ttf"));
  {
    auto big = File::Create(dir / "Dia.ttf");
    ASSERT_TRUE(big.ok());
    ASSERT_TRUE(big->WriteAll(std::string("\0\1\0\0", 4)).ok());
    ASSERT_TRUE(big->Truncate(kMaxFontBytes + 1).ok());  // sparse
  }
  InstallSanskritFont(dir / "Dia.ttf", fonts, reg);
  EXPECT_FALSE(FileExists(fonts + "/Dia.ttf"));
  const std::string first = std::string("\0\1\0\0", 4) + "first font";
  ASSERT_TRUE(WriteFileAtomic(dir / "Dia.ttf", first).ok());
  InstallSanskritFont(dir / "Dia.ttf", fonts, reg);
  EXPECT_EQ(*ReadWholeFile(fonts + "/Dia.ttf"), first);
  // A target already there is not replaced.
  ASSERT_TRUE(WriteFileAtomic(dir / "Dia.ttf", "OTTOsecond").ok());
  InstallSanskritFont(dir / "Dia.ttf", fonts, reg);
  EXPECT_EQ(*ReadWholeFile(fonts + "/Dia.ttf"), first);
  EXPECT_EQ(registered, std::vector<std::string>(5, fonts + "/Dia.ttf"));
}

TEST(AppearanceTest, FontsKnownByTheirFirstBytes) {
  TempDir dir;
  const struct {
    std::string bytes;
    bool font;
  } cases[] = {{std::string("\0\1\0\0", 4) + "12345678", true},
               {"true12345678", true},
               {"OTTO12345678", true},
               {"ttcf12345678", true},
               {"OTTO", false},  // too short for a table directory
               {"GIF89a123456", false},
               {"", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileAtomic(dir / "f", c.bytes).ok());
    // Only a known four-byte signature followed by enough bytes counts as a font; an empty file
    // and a GIF do not.
    EXPECT_EQ(LooksLikeFont(dir / "f"), c.font) << c.bytes;
  }
}

}  // namespace
}  // namespace mireth::entry

#include "Project1/base/fields.h"

#include <bitset>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tabelko {
namespace {

struct SplitCase {
  std::string text;
  StringList fields;
};

StringList Split(std::string_view text, const CodePage& cp = CodePage::SingleByte()) {
  StringList list = {"stale"};
  SplitFields(text, list, cp);
  return list;
}

TEST(SplitFields, WorkedExamples) {
  const SplitCase cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a , b ,c", {"a", "b", "c"}},
      {"a b", {"a", "b"}},
      {"a  b,,c", {"a", "b", "", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a, ,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a"}},
      {"a,,", {"a", ""}},
      {",", {""}},
      {",,", {"", ""}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"a \"\"b\"\" c\",d", {"a \"b\" c", "d"}},
      {"\"\"", {""}},
      {"\"\",x", {"", "x"}},
      {"x,\"\"", {"x", ""}},
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {"\"ab\" ,e", {"ab", "e"}},
      {"\"a\"\"\"b", {"a\"", "b"}},
      {"ab\"cd\",e", {"ab\"cd\"", "e"}},
      {"a,\"b\"c\"d\",e", {"a", "b", "c\"d\"", "e"}},
      {"0123,4", {"0123", "4"}},
      {"東京,大阪", {"東京", "大阪"}},
      {"東京 大阪", {"東京", "大阪"}},
      {"\"東京,大阪\"", {"東京,大阪"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.fields) << c.text;
}

TEST(SplitFields, EdgeCases) {
  const SplitCase cases[] = {
      {"", {}},
      {" \t\x01\x1f ", {}},
      {"a\tb", {"a", "b"}},
      {"\" a\tb \",c", {" a\tb ", "c"}},
      {std::string("a,b\0c,d", 7), {"a", "b"}},
      {std::string("\"a\0b\",c", 7), {"a"}},
      {"\"abc", {"abc"}},            // unclosed: the rest of the text
      {"\"a\"\"bc", {"a\"bc"}},
      {"\"", {""}},
      {"\xb1\xb2,\xb3", {"\xb1\xb2", "\xb3"}},  // single-byte katakana
      {"[EXCEL]\na,b", {"[EXCEL]", "a", "b"}},  // LF is a blank
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.fields) << c.text;
}

// Malformed code page 932: a lead byte swallows the separator after it.
TEST(SplitFields, LeadByteKeepsItsSecondByteInCp932) {
  const CodePage sjis = CodePage::Cp932();
  const SplitCase cases[] = {
      {"\x81,a,b", {"\x81,a", "b"}},
      {"\x81\"x\",y", {"\x81\"x\"", "y"}},
      {"\"\x81\"x\",y", {"\x81\"x", "y"}},
      {"a\x81 b", {"a\x81 b"}},
      {"\x95\x5c,\x8e\xa6", {"\x95\x5c", "\x8e\xa6"}},
      {std::string("a\x81\0,b", 5), {"a\x81"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.text, sjis), c.fields) << c.text;
  EXPECT_EQ(Split("\x81,a,b"), (StringList{"\x81", "a", "b"}));  // single-byte: a plain comma
}

// Long lines are scanned in bulk: separators, quotes and lead bytes must be
// found wherever they fall in a run of ordinary bytes.
TEST(SplitFields, LongFieldsFindEverySeparator) {
  const CodePage sjis = CodePage::Cp932();
  std::bitset<256> q_leads;
  q_leads.set('q');
  const CodePage low_lead = CodePage::WithLeadBytes(1, q_leads);
  struct LongCase {
    const CodePage* cp;
    std::string text;
    StringList fields;
  };
  const CodePage single = CodePage::SingleByte();
  const LongCase cases[] = {
      {&single, "abcdefghijklmnop,qrstuvwxyz0123456789 x", {"abcdefghijklmnop", "qrstuvwxyz0123456789", "x"}},
      {&single, "abcdefg\x01hijklmnop", {"abcdefg", "hijklmnop"}},
      {&single, "abcdefgh,ijklmnopq", {"abcdefgh", "ijklmnopq"}},
      {&single, "abcdefghijklmno\"p,q", {"abcdefghijklmno\"p", "q"}},
      {&single, "\"quoted field, long enough\"\"to span\",next", {"quoted field, long enough\"to span", "next"}},
      {&single, "東京大阪名古屋札幌,福岡", {"東京大阪名古屋札幌", "福岡"}},
      {&single, std::string("abcdefghijk\0lmnopqrstu,v", 24), {"abcdefghijk"}},
      {&sjis, "abcdefghijk\x81,lmn,o", {"abcdefghijk\x81,lmn", "o"}},
      {&sjis, "abcdefg\x81\x40hijklmno pq", {"abcdefg\x81\x40hijklmno", "pq"}},
      {&sjis, "\"abcdefghij\x81\"klm\",z", {"abcdefghij\x81\"klm", "z"}},
      {&low_lead, "abcdefghijq,rstuvwxyz,end", {"abcdefghijq,rstuvwxyz", "end"}},
      {&low_lead, "\"abcdefghijq\"rst\",end", {"abcdefghijq\"rst", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.text, *c.cp), c.fields) << c.text;
}

// The scan marks 64 bytes at a time from wherever a search starts, and
// near the end of the text re-reads its last 64: a separator, a quote or a
// lead byte must be found at every offset, in texts of every length around
// the window's, and nothing after a NUL may count.
TEST(SplitFields, EveryOffsetOfTheWindowFindsItsByte) {
  const CodePage single = CodePage::SingleByte();
  const CodePage sjis = CodePage::Cp932();
  using Want = StringList (*)(const std::string& head, const std::string& tail);
  struct Probe {
    const CodePage* cp;
    std::string inserted;  // put between a run of 'x' and a run of 'z'
    Want want;
  };
  const Probe probes[] = {
      {&single, ",",
       [](const std::string& h, const std::string& t) { return t.empty() ? StringList{h} : StringList{h, t}; }},
      {&single, " ",
       [](const std::string& h, const std::string& t) {
         StringList out;
         for (const std::string* part : {&h, &t}) {
           if (!part->empty()) out.push_back(*part);
         }
         return out;
       }},
      // A quote inside a plain field is kept; one that opens a field groups the rest.
      {&single, "\"",
       [](const std::string& h, const std::string& t) { return StringList{h.empty() ? t : h + "\"" + t}; }},
      // A lead byte takes the comma or quote after it.
      {&sjis, "\x81,", [](const std::string& h, const std::string& t) { return StringList{h + "\x81," + t}; }},
      {&sjis, "\x81\"", [](const std::string& h, const std::string& t) { return StringList{h + "\x81\"" + t}; }},
  };
  for (const Probe& probe : probes) {
    for (size_t length : {1u, 15u, 16u, 17u, 63u, 64u, 65u, 100u, 128u, 129u}) {
      for (size_t at = 0; at <= length; ++at) {
        const std::string head(at, 'x'), tail(length - at, 'z');
        EXPECT_EQ(Split(head + probe.inserted + tail, *probe.cp), probe.want(head, tail))
            << "cp " << probe.cp->id() << " inserted " << probe.inserted << " length " << length << " at " << at;
      }
    }
  }
}

// Quoted fields, a lead byte at a window's last byte, and NUL ends, at every
// offset; the bytes after a NUL are commas and quotes that must not count.
TEST(SplitFields, QuotesLeadBytesAndNulAtEveryOffset) {
  const CodePage sjis = CodePage::Cp932();
  const CodePage single = CodePage::SingleByte();
  for (size_t at = 0; at < 140; ++at) {
    const std::string run(at, 'y');
    EXPECT_EQ(Split("\"" + run + ",\"\"\",z"), (StringList{run + ",\"", "z"})) << at;
    EXPECT_EQ(Split(run + "\x81,a,b", sjis), (StringList{run + "\x81,a", "b"})) << at;
    EXPECT_EQ(Split("\"" + run + "\x81\"q\",r", sjis), (StringList{run + "\x81\"q", "r"})) << at;
    EXPECT_EQ(Split(run + "\x81", sjis), (StringList{run + "\x81"})) << at;  // a lead byte at the very end
    std::string nul = run + std::string(1, '\0') + ",\",\x81,x,\"" + std::string(80, ',');
    StringList want = run.empty() ? StringList{} : StringList{run};
    EXPECT_EQ(Split(nul, single), want) << at;
    EXPECT_EQ(Split(nul, sjis), want) << at;
    // A lead byte just before the NUL stays a byte of its own.
    std::string lead_nul = run + "\x81" + std::string(1, '\0') + "," + std::string(70, 'w');
    EXPECT_EQ(Split(lead_nul, sjis), (StringList{run + "\x81"})) << at;
  }
}

// The vector marking and the byte loop it stands for agree on every byte
// value at every lane, for code pages with and without lead bytes.
TEST(FieldMarks, BlocksMarkWhatBytesMark) {
  for (unsigned lead_from : {0x100u, 0x81u, 0x71u, 0x00u}) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      unsigned char window[field_marks::kWindow];
      for (size_t i = 0; i < sizeof window; ++i) window[i] = static_cast<unsigned char>('a' + i % 7);
      for (size_t i = byte % 5; i < sizeof window; i += 5) window[i] = static_cast<unsigned char>(byte);
      const field_marks::Marks bytes = field_marks::MarkBytes(window, lead_from);
      const field_marks::Marks blocks = field_marks::MarkBlocks(window, lead_from);
      EXPECT_EQ(blocks.ends, bytes.ends) << std::hex << byte << " from " << lead_from;
      EXPECT_EQ(blocks.quotes, bytes.quotes) << std::hex << byte << " from " << lead_from;
    }
  }
}

// Fields are read in place: only a quoted field holding "" is copied, into
// the one scratch string, which never grows past the text.
TEST(FieldCursor, FieldsAreViewsIntoTheText) {
  const std::string text = "plain, \"quoted, a\" \"pa\"\"ir\",\"\"\"\"\"\",last";
  std::string scratch;
  const CodePage single = CodePage::SingleByte();
  FieldCursor fields(text, single, scratch);
  struct Seen {
    std::string text;
    bool in_scratch;
  };
  std::vector<Seen> seen;
  for (std::string_view field; fields.Next(field);) {
    bool in_text = field.data() >= text.data() && field.data() + field.size() <= text.data() + text.size();
    bool in_scratch = field.data() == scratch.data();
    EXPECT_TRUE(in_text != in_scratch) << field;
    seen.push_back({std::string(field), in_scratch});
  }
  ASSERT_EQ(seen.size(), 5u);
  const Seen want[] = {{"plain", false}, {"quoted, a", false}, {"pa\"ir", true}, {"\"\"", true}, {"last", false}};
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].text, want[k].text);
    EXPECT_EQ(seen[k].in_scratch, want[k].in_scratch) << want[k].text;
  }
  EXPECT_LE(scratch.capacity(), text.size());
}

TEST(FieldCursor, ManyFieldsTakeNoScratch) {
  std::string text;
  for (int k = 0; k < 10000; ++k) text += "a,\"b\",";
  std::string scratch;
  const CodePage sjis = CodePage::Cp932();
  FieldCursor fields(text, sjis, scratch);
  size_t count = 0;
  for (std::string_view field; fields.Next(field); ++count) ASSERT_EQ(field, count % 2 ? "b" : "a");
  EXPECT_EQ(count, 20000u);
  EXPECT_EQ(scratch.capacity(), std::string().capacity());
}

}  // namespace
}  // namespace tabelko

#include "Project1/base/input_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "platform/fake/fake_platform.h"

namespace tabelko {
namespace {

ScanLimits Unbounded(size_t chunk) { return {.max_line = SIZE_MAX, .lone_lf_ends_line = true, .chunk = chunk}; }

std::string ReadRest(ReadableFile& file) {
  std::string rest;
  char buffer[7];
  while (size_t n = file.Read(buffer, sizeof buffer)) rest.append(buffer, n);
  return rest;
}

TEST(InputEncoding, DecidedFromTheWholeInput) {
  struct Case {
    std::string bytes;
    bool utf8;
    bool bom;
  };
  const std::string ascii(100, 'a');
  const Case cases[] = {
      {"", false, false},
      {"[HTML]\r\na,b\r\n", false, false},  // plain ASCII reads the same either way
      {"[HTML]\r\n東京,1\r\n", true, false},
      {"\xEF\xBB\xBF[HTML]\r\n", true, true},
      {"\xEF\xBB\xBF\x93\x8c", true, true},  // the mark decides, whatever follows
      {"a\xEF\xBB\xBF", true, false},        // a mark that does not lead is a character
      {"\xEF\xBB", false, false},
      {"\x93\x8c\x8b\x9e,\x95\x5c", false, false},  // Shift_JIS
      {ascii + "\x93\x8c", false, false},            // past the first chunk
      {"東" + ascii + "\xFF", false, false},
      {"東\xE4\xBA", false, false},  // cut short at the end
      {"\x80", false, false},
      {"\xC0\xAF", false, false},          // overlong
      {"\xE0\x80\xAF", false, false},      // overlong
      {"\xED\xA0\x80", false, false},      // surrogate
      {"\xF4\x90\x80\x80", false, false},  // above U+10FFFF
      {std::string(15, 'a') + "\xE0\x80\x80" + ascii, false, false},  // overlong across blocks
      {std::string(31, 'a') + "\xF4\x90\x80\x80" + ascii, false, false},
      {"\xF0\x9F\x98\x80" + ascii + "\xC3\xA9", true, false},
      {"東\x1a\xFF", true, false},  // bytes after the end mark are no input
      {"abc\x1a東", false, false},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{16}, size_t{1} << 16}) {
      FakePlatform os;
      os.AddFile("C:\\in.txt", c.bytes);
      auto file = os.OpenInput("C:\\in.txt");
      InputEncoding found = DetectInputEncoding(*file, Unbounded(chunk));
      std::string what = "chunk " + std::to_string(chunk) + ": " + ::testing::PrintToString(c.bytes);
      EXPECT_EQ(found.utf8, c.utf8) << what;
      EXPECT_EQ(found.bom, c.bom) << what;
      EXPECT_EQ(ReadRest(*file), c.bom ? c.bytes.substr(3) : c.bytes) << what;
    }
  }
}

// Against the strict decoder that converts UTF-8 for the platforms: a text
// is valid UTF-8 when decoding and encoding it again gives its own bytes.
TEST(InputEncoding, AgreesWithTheStrictDecoderOnRandomBytes) {
  const unsigned char alphabet[] = {'a', '\r', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                    0xDF, 0xE0, 0xE3, 0xEC, 0xED, 0xEE, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 80, 'a');
    for (char& c : bytes) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
    if (random() % 8 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = '\x1a';
    const std::string input = bytes.substr(0, bytes.find('\x1a'));
    const bool non_ascii = std::any_of(input.begin(), input.end(), [](char c) { return c & 0x80; });
    const bool expected = bytes.starts_with(kUtf8Bom) || (non_ascii && WideToUtf8(Utf8ToWide(input)) == input);
    const size_t chunks[] = {1, 3, 16, 17, 64};
    size_t chunk = chunks[random() % std::size(chunks)];
    FakePlatform os;
    os.AddFile("C:\\in.txt", bytes);
    auto file = os.OpenInput("C:\\in.txt");
    ASSERT_EQ(DetectInputEncoding(*file, Unbounded(chunk)).utf8, expected)
        << "chunk " << chunk << ": " << ::testing::PrintToString(bytes);
  }
}

// An input that never ends, as a device can be: every byte |fill|.
class EndlessFile : public ReadableFile {
 public:
  explicit EndlessFile(char fill) : fill_(fill) {}
  size_t Read(char* buffer, size_t size) override {
    std::memset(buffer, fill_, size);
    return size;
  }
  void Rewind() override {}
  void Close() override {}

 private:
  char fill_;
};

TEST(InputEncoding, ALineLongerThanTheRunTakesEndsTheScan) {
  // The run ends at that line, so what follows it does not decide.
  const std::string a40(40, 'a'), a20(20, 'a');
  const struct {
    std::string bytes;
    bool lone_lf;
    bool utf8;
  } cases[] = {
      {"東\r" + a40 + "\xFF", false, true},
      {"東\r" + a20 + "\r" + a20 + "\xFF", false, false},
      {"東\n" + a20 + "\n" + a20 + "\xFF", true, false},
      {"東\n" + a20 + "\n" + a20 + "\xFF", false, true},  // one line where LF alone ends none
  };
  for (const auto& c : cases) {
    FakePlatform os;
    os.AddFile("C:\\in.txt", c.bytes);
    auto file = os.OpenInput("C:\\in.txt");
    EXPECT_EQ(DetectInputEncoding(*file, {.max_line = 30, .lone_lf_ends_line = c.lone_lf, .chunk = 4}).utf8, c.utf8)
        << ::testing::PrintToString(c.bytes);
  }
  EndlessFile zeros('\0');
  EXPECT_FALSE(DetectInputEncoding(zeros, {.max_line = 1 << 20, .lone_lf_ends_line = true}).utf8);
}

TEST(InputEncoding, LegacyInputsTakeThePlatformsCodePage) {
  FakePlatform os;
  FakePlatform cp932(CodePage::Cp932());
  EXPECT_EQ(&InputCodecFor(os, {}), &os);
  os.legacy_input = &cp932;
  EXPECT_EQ(&InputCodecFor(os, {}), &cp932);
  const TextCodec& utf8 = InputCodecFor(os, {.bom = false, .utf8 = true});
  EXPECT_EQ(utf8.ToWide("東京"), u"東京");
  EXPECT_FALSE(utf8.AnsiCodePage().IsLeadByte(0x81));
}

}  // namespace
}  // namespace tabelko

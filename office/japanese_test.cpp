// Japanese text reaches both files intact whether the program's code page is
// UTF-8 or code page 932.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iconv.h>

#include "office/office.h"
#include "office/tests/office_test_support.h"
#include "platform/automation.h"

namespace tabelko::office::testing {
namespace {

using ::testing::Contains;

// Code page 932 through iconv, as the POSIX platform converts it.
class Cp932Codec : public TextCodec {
 public:
  const CodePage& AnsiCodePage() const override { return page_; }
  // The output starts one unit longer than the input has bytes, enough because no code page 932
  // byte yields more than one UTF-16 unit. For the 8 bytes of kCp932Text that is 9 units, or 18
  // bytes; the four characters take 8, to_left ends at 10, and the result is cut to 9 - 5 = 4
  // units.
  std::u16string ToWide(std::string_view ansi) const override {
    std::u16string out(ansi.size() + 1, u'\0');
    // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    char* in = const_cast<char*>(ansi.data());
    size_t in_left = ansi.size();
    char* to = reinterpret_cast<char*>(out.data());
    size_t to_left = out.size() * 2;
    iconv(cd, &in, &in_left, &to, &to_left);
    iconv_close(cd);
    out.resize(out.size() - to_left / 2);
    return out;
  }
  std::string FromWide(std::u16string_view) const override { return {}; }

 private:
  CodePage page_ = CodePage::Cp932();
};

// "日本語" and "表" (whose second byte is a backslash) in code page 932.
const std::string kCp932Text = "\x93\xFA\x96\x7B\x8C\xEA\x95\x5C";
const std::string kUtf8Text = "日本語表";

class JapaneseTest : public ::testing::TestWithParam<bool> {
 protected:
  // The cast gives both arms one type, so the reference binds to the member and not to a
  // temporary.
  const TextCodec& codec() const { return GetParam() ? static_cast<const TextCodec&>(cp932_) : utf8_; }
  const std::string& text() const { return GetParam() ? kCp932Text : kUtf8Text; }

  Utf8Codec utf8_;
  Cp932Codec cp932_;
  LoggingHost host_;
  ScratchFolder folder_;
};

TEST_P(JapaneseTest, ReachesTheWorkbookAndTheDocumentIntact) {
  {
    // The servers live in this inner scope, so both files are read back only after Shutdown and
    // their destruction. The output names follow the input path: jp.txt gives jp.xlsx and jp.docx.
    OfficeServers servers(host_);
    servers.SetInputPath(folder_ / "jp.txt");
    AutoHandle excel(servers.Create("excel.application"), &codec());
    AutoHandle book = Call(Call(excel, "WorkBooks").ToObject(), "Add").ToObject();
    AutoHandle sheet = Read(book, "WorkSheets", {AutoArg::Int(1)}).ToObject();
    AutoHandle range = Read(sheet, "Range", {AutoArg::Str("B1")}).ToObject();
    // Cells counts from the range's own corner, starting at 1: row 2, column 1 of a range at B1 is
    // B2, the cell expected below.
    Write(Read(range, "Cells", {AutoArg::Int(2), AutoArg::Int(1)}).ToObject(), "Value", AutoArg::Str(text()));

    AutoHandle word(servers.Create("word.application"), &codec());
    AutoHandle doc = Call(Call(word, "Documents").ToObject(), "Add").ToObject();
    // The tab becomes the boundary between the two cells of the row once the text is converted to
    // a table.
    Write(Call(doc, "Range", {AutoArg::Int(0)}).ToObject(), "Text", AutoArg::Str(text() + "\t" + text() + "\r\n"));
    int32_t start = 0;
    Call(Call(doc, "Range", {AutoArg::IntRef(start)}).ToObject(), "ConvertToTable",
         {AutoArg::Int(1).Named("Separator"), AutoArg::Int(0).Named("Format")});
    excel.Clear();
    word.Clear();
    EXPECT_TRUE(servers.Shutdown());
  }
  // The expected text is UTF-8 for both parameters, whichever encoding went in.
  EXPECT_THAT(ReadBack("xlsx", folder_ / "jp.xlsx"), Contains("cell B2 s 日本語表"));
  EXPECT_THAT(ReadBack("docx", folder_ / "jp.docx"), Contains("row 日本語表|日本語表"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, JapaneseTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cp932" : "Utf8"; });

}  // namespace
}  // namespace tabelko::office::testing

#include "platform/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/codepage.h"

namespace tabelko {
namespace {

std::string Placed(std::string quoted) {
  // The quotations write their places as printf does; the table writes "%s".
  for (const char* conversion : {"%.8x", "%d", "%p"}) {
    for (size_t at; (at = quoted.find(conversion)) != std::string::npos;) {
      quoted.replace(at, std::strlen(conversion), "%s");
    }
  }
  return quoted;
}

// The texts as the description of the program's behaviour quotes them, held
// here in its own spelling so that a change on either side shows.
TEST(UserTexts, MatchTheQuotedTexts) {
  const std::pair<UserText, std::string> quoted[] = {
      {UserText::OneFileOnly, "１ファイルしか指定できません"},
      {UserText::NoSuchFile, "指定したファイルが存在しません"},
      {UserText::ExcelCannotStart, "Excelが起動できません"},
      {UserText::WordCannotStart, "Wordが起動できません"},
      {UserText::RemovalQuestion, "エクスプローラの送るの「Tabelkoを削除しますか」"},
      {UserText::RegistrationQuestion, "エクスプローラの送るに「Tabelkoを登録しますか」"},
      {UserText::ErrorBoxTitle, "アプリケーション エラー"},
      {UserText::ConfirmTitle, "確認"},
      {UserText::YesButton, "はい(&Y)"},
      {UserText::NoButton, "いいえ(&N)"},
      // The box's first line, a line feed, then the message (its final "."
      // is added by the error path).
      {UserText::ErrorBoxText, "%sがモジュール %s の %p で発生しました。\n%s"},
      {UserText::FileNotFound, "ファイルが見つかりません"},
      {UserText::BadFileName, "不正なファイル名です"},
      {UserText::TooManyOpenFiles, "オープンしたファイルが多すぎます"},
      {UserText::AccessDenied, "ファイルへのアクセスが拒否されました"},
      {UserText::DiskFull, "ディスクがいっぱいです"},
      {UserText::IoError, "I/O エラー (%d)"},
      {UserText::NoObject, "バリアントはオートメーション オブジェクトを参照していません"},
      {UserText::UnknownMember, "メソッド '%s' はオートメーション オブジェクトでサポートしていません"},
      {UserText::OleError, "OLE エラー %.8x"},
  };
  for (const auto& [id, text] : quoted) {
    EXPECT_EQ(TextFor(id), Placed(text)) << static_cast<int>(id);
  }
}

TEST(UserTexts, EveryTextIsSpelledOnceInUtf8) {
  std::map<std::string, int> seen;
  for (int i = 0; i < static_cast<int>(UserText::Count); ++i) {
    std::string text = TextFor(static_cast<UserText>(i));
    EXPECT_FALSE(text.empty()) << "text " << i << " has no wording";
    EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text) << "text " << i << " is not UTF-8";
    auto [it, added] = seen.emplace(text, i);
    EXPECT_TRUE(added) << "texts " << it->second << " and " << i << " read the same: " << text;
  }
}

TEST(FormatText, FillsEachPlaceInTurn) {
  EXPECT_EQ(FormatText(UserText::RangeOutside, 3, int64_t{-1}, 7u), "範囲 3 から -1 は文書の外です (0 から 7)");
  EXPECT_EQ(FormatText(UserText::BadAddress, "%s"), "アドレス \"%s\" を解釈できません") << "a value's %s is no place";
  EXPECT_EQ(FillPattern("%s and %s", {"one"}), "one and %s") << "a place without a value stays";
  EXPECT_EQ(FillPattern("100%", {"x"}), "100%");
}

}  // namespace
}  // namespace tabelko

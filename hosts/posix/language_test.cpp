/*
 * Checks the choice of locale and language with plain arguments, then loads real catalogs and
 * reads the texts back through TextFor. The choice tests pass the variables' values in directly
 * and leave the environment alone. The catalog tests change a translation shared by the whole
 * process, so each resets it to null at its end. They need the build's catalogs in place, and one
 * runs msgfmt.
 */
#include "hosts/posix/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "tests/test_folder.h"

namespace tabelko {
namespace {

TEST(MessagesLocaleName, TheFirstSetOfLcAllLcMessagesAndLang) {
  EXPECT_EQ(MessagesLocaleName("en_US.UTF-8", "ja_JP.UTF-8", "de_DE"), "en_US.UTF-8");
  // A variable that is set but empty is passed over like an unset one, which arrives as null.
  EXPECT_EQ(MessagesLocaleName("", "ja_JP.UTF-8", "en_US"), "ja_JP.UTF-8");
  EXPECT_EQ(MessagesLocaleName(nullptr, nullptr, "en_US"), "en_US");
  EXPECT_EQ(MessagesLocaleName(nullptr, "", nullptr), "");
}

TEST(ChooseLanguage, JapaneseUnderJaAndCElseACatalogElseEnglish) {
  // de_AT is present without de, so de_DE, which falls back to de, finds nothing and ends in
  // English.
  const std::set<std::string> catalogs = {"en", "de_AT"};
  auto has = [&](const std::string& name) { return catalogs.count(name) > 0; };
  const struct {
    const char* locale;
    const char* languages;
    const char* chosen;
  } cases[] = {
      {"C", "", ""},
      {"POSIX", "", ""},
      {"C.UTF-8", "", ""},
      {"", "", ""},  // nothing set
      {"C.UTF-8", "en", "en"},  // LANGUAGE counts under C too
      {"", "en_GB", "en"},
      {"POSIX", "C:en", ""},
      {"ja_JP.UTF-8", "", ""},
      {"ja_JP.SJIS", "", ""},
      {"en_US.UTF-8", "", "en"},
      {"en_GB.UTF-8@euro", "", "en"},
      {"de_DE.UTF-8", "", "en"},  // no German catalog: English
      {"de_AT.UTF-8", "", "de_AT"},
      {"de_DE.UTF-8", "fr:ja:en", ""},  // the first language that is Japanese or has a catalog
      {"ja_JP.UTF-8", "en_US", "en"},
      {"en_US.UTF-8", "fr::de_AT", "de_AT"},
      {"en_US.UTF-8", "fr", "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseLanguage(c.locale, c.languages, has), c.chosen) << c.locale << " LANGUAGE=" << c.languages;
  }
}

// Every text of the table has its English wording in the catalog the build
// makes; the Japanese stays where there is none.
TEST(EnglishCatalog, TranslatesEveryText) {
  std::vector<UserText> untranslated = UseCatalog(TABELKO_BUILD_LOCALEDIR, "en");
  // Reports each missing text by number and wording, so that one run lists them all.
  for (UserText id : untranslated) {
    ADD_FAILURE() << "no English for text " << static_cast<int>(id) << ": " << JapaneseText(id);
  }
  EXPECT_STREQ(TextFor(UserText::NoSuchFile), "the specified file does not exist");
  EXPECT_EQ(FormatText(UserText::IoError, 32), "I/O error (32)");
  SetTextTranslation(nullptr);
  EXPECT_STREQ(TextFor(UserText::NoSuchFile), "指定したファイルが存在しません");
}

// A catalog that lacks a text, or leaves it empty, gives the Japanese.
TEST(PartialCatalog, LeavesTheRestJapanese) {
  TestFolder folder("tabelko-catalog");
  const std::string& root = folder.path();
  const std::string po = root + "/xx.po", dir = root + "/xx/LC_MESSAGES";
  // Three entries: the header with the charset of the Japanese originals, one translation and one
  // left empty. The stream is a temporary, closed at the end of the statement, so the file is
  // complete before msgfmt reads it.
  std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                    << "msgid \"" << JapaneseText(UserText::OneFileOnly) << "\"\nmsgstr \"one file only\"\n\n"
                    << "msgid \"" << JapaneseText(UserText::Converting) << "\"\nmsgstr \"\"\n";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "' && msgfmt -o '" + dir + "/tabelko.mo' '" + po + "'").c_str()), 0);
  std::vector<UserText> untranslated = UseCatalog(root, "xx");
  EXPECT_STREQ(TextFor(UserText::OneFileOnly), "one file only");
  EXPECT_STREQ(TextFor(UserText::Converting), "変換中");
  EXPECT_STREQ(TextFor(UserText::NoSuchFile), "指定したファイルが存在しません");
  // Only OneFileOnly has a translation; the empty Converting counts as untranslated, just like the
  // texts the catalog lacks.
  EXPECT_EQ(untranslated.size(), static_cast<size_t>(UserText::Count) - 1);
  SetTextTranslation(nullptr);
}

TEST(CatalogFolder, TheBuildTreesBesideTheProgram) {
  std::string build_tree = TABELKO_BUILD_LOCALEDIR;
  // Puts the program beside the build's locale folder, so the first place CatalogFolder tries must
  // match, and as the same string.
  EXPECT_EQ(CatalogFolder(build_tree.substr(0, build_tree.rfind('/')) + "/tabelko"), build_tree);
}

}  // namespace
}  // namespace tabelko

// Tabelko's action in Thunar's uca.xml: found, put in and taken out with
// every other byte of the user's file kept.
#include "hosts/posix/thunar_actions.h"

#include <gtest/gtest.h>

#include <string>

namespace tabelko {
namespace {

// The user's actions as Thunar writes them.
constexpr char kThunarFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<actions>\n"
    "<action>\n"
    "\t<icon>utilities-terminal</icon>\n"
    "\t<name>Open Terminal Here</name>\n"
    "\t<name xml:lang=\"ja\">端末をここで開く</name>\n"
    "\t<unique-id>1700000000000000-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n"
    "\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n"
    "\t<directories/>\n"
    "</action>\n"
    "</actions>\n";

// Files Thunar did not write but reads, each to keep byte for byte.
const char* const kUsersFiles[] = {
    kThunarFile,
    "<?xml version=\"1.0\"?>\r\n<actions>\r\n  <action><name>A &amp; B</name><unique-id>x</unique-id></action>\r\n</actions>\r\n",
    "\xEF\xBB\xBF<actions><action><name>one line</name></action></actions>",
    "<!-- mine -->\n<!DOCTYPE actions>\n<actions>\n\t<!-- keep -->\n\t</actions>\n<!-- after -->\n",
    "<actions>\n<action><unique-id> tabelko-not </unique-id></action>\n</actions>",
};

// Reads the layout afresh each time, because its byte offsets hold only for the very text they
// were read from. On an unreadable file the EXPECT records the failure with the text, and std::get
// then throws.
std::string WithAction(const std::string& xml, const std::string& program) {
  auto layout = ReadUcaLayout(xml);
  EXPECT_TRUE(std::holds_alternative<UcaLayout>(layout)) << xml;
  return UcaWithOwnAction(xml, std::get<UcaLayout>(layout), program);
}

// Gives an empty layout for an unreadable file after recording the failure, so the size check in
// most callers stops the test before own[0] is touched.
UcaLayout LayoutOf(const std::string& xml) {
  auto layout = ReadUcaLayout(xml);
  EXPECT_TRUE(std::holds_alternative<UcaLayout>(layout)) << xml;
  return std::holds_alternative<UcaLayout>(layout) ? std::get<UcaLayout>(layout) : UcaLayout{};
}

TEST(ThunarActions, AddingThenRemovingGivesBackTheUsersFileByteForByte) {
  for (std::string xml : kUsersFiles) {
    std::string added = WithAction(xml, "/usr/bin/tabelko");
    UcaLayout layout = LayoutOf(added);
    // Has to stop the test rather than just record a failure, since the next line indexes own[0].
    ASSERT_EQ(layout.own.size(), 1u) << added;
    EXPECT_EQ(layout.own[0].command, "'/usr/bin/tabelko' %f");
    // Removal uses the layout of the changed text, not that of |xml|, whose offsets no longer fit
    // after the insertion.
    EXPECT_EQ(UcaWithoutOwnActions(added, layout), xml) << added;
  }
}

TEST(ThunarActions, TheActionGoesLastOnLinesOfItsOwn) {
  std::string added = WithAction(kThunarFile, "/usr/bin/tabelko");
  std::string user(kThunarFile);
  size_t close = user.find("</actions>");
  // Here </actions> starts a line, so the whole action text, line end included, goes in right
  // before it.
  EXPECT_EQ(added, user.substr(0, close) + ThunarActionText("/usr/bin/tabelko") + user.substr(close));
  std::string action = ThunarActionText("/p/tabelko");
  // With everything on one line the action goes in without its final line end, which is why the
  // expected text drops the last character.
  EXPECT_EQ(WithAction("<actions><action/></actions>", "/p/tabelko"),
            "<actions><action/>" + action.substr(0, action.size() - 1) + "</actions>");

  // Opening the root is not undone by removal: <actions/> comes back as an open and a close tag
  // with a line end between, so the byte for byte round trip does not hold for this form.
  std::string opened = WithAction("<actions/>", "/p/tabelko");
  EXPECT_EQ(opened, "<actions>\n" + action + "</actions>") << "an empty root has to be opened";
  EXPECT_EQ(UcaWithoutOwnActions(opened, LayoutOf(opened)), "<actions>\n</actions>");
}

TEST(ThunarActions, AnActionOfTabelkosAlreadyThereIsReplacedNotDoubled) {
  std::string old_program = WithAction(kThunarFile, "/old/tabelko");
  // Another of the user's after Tabelko's, so the old one sits in the middle.
  std::string user_after = "<action>\n\t<name>Mine</name>\n</action>\n";
  // Inserting before the closing tag puts the user's action after Tabelko's, as that one was
  // placed last.
  size_t close = old_program.find("</actions>");
  old_program.insert(close, user_after);

  std::string replaced = WithAction(old_program, "/new/tabelko");
  UcaLayout layout = LayoutOf(replaced);
  ASSERT_EQ(layout.own.size(), 1u);
  EXPECT_EQ(layout.own[0].command, "'/new/tabelko' %f");
  std::string user(kThunarFile);
  close = user.find("</actions>");
  // What remains is the user's file plus the later action, so the old entry went together with its
  // own lines and left no blank line behind.
  EXPECT_EQ(UcaWithoutOwnActions(replaced, layout), user.substr(0, close) + user_after + user.substr(close));
}

// Of three candidates one counts. The first has the right name and command but the id 1-1; the
// second has the id with blanks and line ends around it, which are ignored; the third has the
// exact id but lies inside <other>, not directly under the root.
TEST(ThunarActions, OwnActionsAreKnownByTheirUniqueIdAlone) {
  UcaLayout layout = LayoutOf(
      "<actions>"
      "<action><name>Tabelko</name><unique-id>1-1</unique-id><command>tabelko %f</command></action>"
      "<action><unique-id>\n  tabelko\n</unique-id><command>'/a/tabelko' %f</command></action>"
      "<other><action><unique-id>tabelko</unique-id></action></other>"
      "</actions>");
  ASSERT_EQ(layout.own.size(), 1u);
  EXPECT_EQ(layout.own[0].command, "'/a/tabelko' %f");
}

TEST(ThunarActions, AFileThatIsNotAListOfActionsIsUnreadableWithItsPlace) {
  struct Case {
    const char* xml;
    // Columns count from 1 and in bytes. In the bare "&" case <action> fills columns 1 to 8,
    // <name> 9 to 14, and "a & b" starts at 15, so the "&" is at 17 and the place given is 18. The
    // second root is reported at 20, as the first takes 19 bytes.
    unsigned long line, column;
  } cases[] = {
      {"", 1, 1},
      {"<actions>\n<action>\n</actions>\n", 3, 3},
      {"<actions>\n<action><name>a & b</name></action>\n</actions>", 2, 18},  // after the bare "&"
      {"<?xml version=\"1.0\"?>\n<menu>\n</menu>\n", 2, 1},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<actions><action><name>caf\xE9</name></action></actions>",
       2, 27},  // Thunar reads UTF-8 only
      {"<actions></actions><actions></actions>", 1, 20},
  };
  for (const Case& c : cases) {
    auto layout = ReadUcaLayout(c.xml);
    ASSERT_TRUE(std::holds_alternative<UcaUnreadable>(layout)) << c.xml;
    EXPECT_EQ(std::get<UcaUnreadable>(layout).line, c.line) << c.xml;
    EXPECT_EQ(std::get<UcaUnreadable>(layout).column, c.column) << c.xml;
  }
}

// Each path has to survive two layers of escaping, the XML text and the shell command with its %
// codes. A folder really called %f, for one, must come back as those two characters and not as the
// chosen file.
TEST(ThunarActions, TheCommandStartsTheProgramWhateverItsPathHolds) {
  for (std::string program : {"/usr/bin/tabelko", "/home/u/my tools/tabelko", "/tmp/it's/tabelko",
                              "/tmp/100%/tabelko", "/tmp/%f/tabelko", "/tmp/$HOME `x` \"q\" \\/tabelko",
                              "/tmp/<&>/tabelko"}) {
    std::string added = WithAction(kThunarFile, program);
    UcaLayout layout = LayoutOf(added);
    ASSERT_EQ(layout.own.size(), 1u) << program;
    EXPECT_EQ(ProgramOfCommand(layout.own[0].command), program);
    // The trailing %f has to stay unescaped, since it is what Thunar replaces with the chosen
    // file.
    EXPECT_TRUE(layout.own[0].command.ends_with(" %f")) << layout.own[0].command;
  }
}

// Covers leading blanks, both kinds of quotes and a backslash before a space. Quoted parts that
// touch form one word, so '/a'"/b"/tabelko gives /a/b/tabelko, while an unclosed quote gives the
// same empty result as an empty command.
TEST(ThunarActions, TheProgramOfCommandsWrittenByHand) {
  struct Case {
    const char* command;
    const char* program;
  } cases[] = {
      {"tabelko %f", "tabelko"},
      {"  /opt/tabelko/tabelko %f", "/opt/tabelko/tabelko"},
      {"\"/opt/my tools/tabelko\" %f", "/opt/my tools/tabelko"},
      {"/opt/my\\ tools/tabelko %f", "/opt/my tools/tabelko"},
      {"'/a'\"/b\"/tabelko", "/a/b/tabelko"},
      {"'/unclosed %f", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramOfCommand(c.command), c.program) << c.command;
}

}  // namespace
}  // namespace tabelko

// Member lookup by name, the objects calls make, and the convention's
// refusal of a name no member has.
#include "office/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/office.h"
#include "office/tests/office_test_support.h"
#include "platform/ascii.h"

namespace tabelko::office {
namespace {

// Longer than a key holds, with one that shares its first sixteen bytes and
// its length; bytes next to the capitals ('@', '[') that folding must keep.
constexpr std::string_view kMembers[] = {
    "Cells",       "Value",   "NumberFormat", "Interior",          "Orientation",        "Select",
    "Activate",    "AutoFit", "Row",          "Column",            "ConvertToTable",     "Separator",
    "x[y@z",       "End",     "Start",        "MemberWithLongName", "MemberWithLongNamf",
};
static_assert(std::size(kMembers) <= MemberTable::kMaxMembers + 1);

TEST(MemberTableTest, FindsEveryMemberInAnyCase) {
  static constexpr MemberTable kAtCompileTime{std::span(kMembers).first(MemberTable::kMaxMembers)};
  const MemberTable at_run_time{std::span(kMembers).first(MemberTable::kMaxMembers)};
  for (size_t m = 0; m < MemberTable::kMaxMembers; ++m) {
    const std::string name(kMembers[m]);
    for (const std::string& asked : {name, AsciiUpperCase(name), AsciiLowerCase(name)}) {
      EXPECT_EQ(kAtCompileTime.Find(asked), static_cast<int32_t>(m)) << asked;
      EXPECT_EQ(at_run_time.Find(asked), static_cast<int32_t>(m)) << asked;
    }
  }
}

TEST(MemberTableTest, FindsNoOtherName) {
  const MemberTable table{std::span(kMembers).subspan(1)};  // the two long names, both
  const std::string_view others[] = {
           "", "Cells", "Valu", "Values", "Value ", "Rows", "Ro", "Colum",
           std::string_view("Row\0", 4), "X{Y`Z", "x[y@", "\xC1" "ctivate", "Ｒｏｗ", "MemberWithLongNam",
           "MemberWithLongNameX", "MemberWithLongNamg", "Orientation.",
  };
  for (std::string_view name : others) {
    EXPECT_EQ(table.Find(name), -1) << name;
  }
  EXPECT_EQ(table.Find("X[Y@Z"), 11);
  EXPECT_EQ(table.Find("memberwithlongnamf"), 15);
  EXPECT_EQ(table.Find("MEMBERWITHLONGNAME"), 14);
}

TEST(MemberTableTest, AnUnknownNameIsRefusedWithTheConventionsText) {
  testing::LoggingHost host;
  OfficeServers servers(host);
  Utf8Codec codec;
  AutoHandle app(servers.Create("word.application"), &codec);
  Write(app, "vIsIbLe", AutoArg::Bool(false));  // any case
  for (std::string_view name : {"Visibles", "Workbooks", "Visibl"}) {
    try {
      Write(app, name, AutoArg::Bool(false));
      ADD_FAILURE() << name;
    } catch (const AppError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
      EXPECT_EQ(e.message(), FormatText(UserText::UnknownMember, name));
    }
  }
}

// A name is remembered by its address, but a buffer that held one name may
// hold another at the same address later: that one is looked up anew.
TEST(MemberTableTest, ANameAtTheAddressOfAnotherIsLookedUpAnew) {
  testing::LoggingHost host;
  OfficeServers servers(host);
  Utf8Codec codec;
  AutoHandle app(servers.Create("word.application"), &codec);
  std::string name = "Visible";
  Write(app, name, AutoArg::Bool(false));
  name.replace(0, name.size(), "Visibla");
  try {
    Write(app, name, AutoArg::Bool(false));
    ADD_FAILURE() << "a name no member has was taken";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
  }
  name.replace(0, name.size(), "VISIBLE");
  Write(app, name, AutoArg::Bool(false));
}

struct Counted {
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
  int value;
  static inline int alive = 0;
};

TEST(RecyclerTest, BlocksGivenBackServeLaterObjects) {
  // More at once than are kept, twice over, so that blocks are both reused
  // and handed back to the heap.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::shared_ptr<Counted>> objects;
    for (int i = 0; i < 3 * static_cast<int>(Recycler<Counted>::kKept); ++i) {
      objects.push_back(std::allocate_shared<Counted>(Recycler<Counted>(), i));
    }
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->value, static_cast<int>(i));
    EXPECT_EQ(Counted::alive, static_cast<int>(objects.size()));
  }
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace tabelko::office

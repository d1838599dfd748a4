// Tests of the in-memory fake of the file-access slots.
#include "file/fake.h"

#include <string>

#include <gtest/gtest.h>

namespace quendel::file {
namespace {

TEST(FakeFilesTest, ServesSlotsAndRestoresThem) {
  Operations before = Ops();
  {
    FakeFiles fake;
    fake.Set("pkg/BUILD", "old\n", 0600);
    auto got = ReadFile("pkg/BUILD");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->Data, "old\n");
    EXPECT_EQ(got->Info.Perm(), 0600u);
    EXPECT_TRUE(got->Info.IsRegular());

    auto missing = ReadFile("pkg/BUILD.tovel");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().IsNotExist());

    ASSERT_TRUE(WriteFile("pkg/BUILD", "new\n").ok());
    EXPECT_EQ(fake.Get("pkg/BUILD"), "new\n");
    EXPECT_EQ(fake.Perm("pkg/BUILD"), 0600u);  // an existing file keeps its bits
    ASSERT_TRUE(WriteFileMode("other", "x", 0777).ok());
    EXPECT_EQ(fake.Perm("other"), 0755u);  // a new one gets the mode less the mask
    EXPECT_EQ(fake.Writes(), 2);

    auto in = OpenReadFile("pkg/BUILD");
    ASSERT_TRUE(in.ok()) << in.error().Message();
    std::string line;
    std::getline(**in, line);
    EXPECT_EQ(line, "new");
  }
  // The real operations are back: a missing file is now looked up on disk.
  auto got = ReadFile("/nonexistent/pkg/BUILD");
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().IsNotExist());
  EXPECT_EQ(Ops().readFile.target_type(), before.readFile.target_type());
}

TEST(FakeFilesTest, FailingWriteLeavesOriginal) {
  FakeFiles fake;
  fake.Set("BUILD", "original\n");
  fake.FailWrites("BUILD", std::make_error_code(std::errc::no_space_on_device));
  Status<PathError> st = WriteFile("BUILD", "new\n");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Message(),
            "write BUILD: " + std::make_error_code(std::errc::no_space_on_device).message());
  EXPECT_EQ(fake.Get("BUILD"), "original\n");
  EXPECT_EQ(fake.Writes(), 0);
}

TEST(FakeFilesTest, OpeningMissingFileFailsNamingIt) {
  FakeFiles fake;
  auto in = OpenReadFile("cmds.txt");
  ASSERT_FALSE(in.ok());
  EXPECT_TRUE(in.error().IsNotExist());
  EXPECT_EQ(
      in.error().Message(),
      "open cmds.txt: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
}

}  // namespace
}  // namespace quendel::file

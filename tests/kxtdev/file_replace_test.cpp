// Replacing a file: a whole new file or the old one, never a part; devices
// and FIFOs written in place and never renamed over; only regular files read.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "tests/kxtdev/file_faults.h"

namespace kxtdev {
namespace {

namespace fs = std::filesystem;

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kxt_replace_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    directory = folder;
  }
  void TearDown() override { fs::remove_all(directory); }

  std::string Path(const std::string& name) const { return (directory / name).string(); }
  static void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }
  // The names in the folder: a failed or finished replacement leaves no
  // new file behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path directory;
};

TEST_F(FileReplaceTest, ANewFileTakesTheOldOnesPlaceWithItsPermissions) {
  const std::string target = Path("PUMP.KXT");
  Write(target, "old\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const platform::FileIdentity before = platform::IdentityOf(target.c_str());
  platform::FileReplacement replacement;
  ASSERT_TRUE(replacement.Open(target.c_str()));
  EXPECT_FALSE(replacement.InPlace());
  ASSERT_TRUE(replacement.Write("new", 3));
  std::fputs(" content\n", replacement.stream());
  EXPECT_EQ(Read(target), "old\n");  // untouched until the commit
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(Read(target), "new content\n");
  EXPECT_FALSE(platform::IdentityOf(target.c_str()) == before);  // a new file
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"PUMP.KXT"});

  // A name not yet in use, and a link whose file is replaced (the link stays).
  ASSERT_TRUE(platform::ReplaceFile(Path("NEW.KXT").c_str(), "n", 1));
  ASSERT_EQ(symlink(target.c_str(), Path("LINK.KXT").c_str()), 0);
  ASSERT_TRUE(platform::ReplaceFile(Path("LINK.KXT").c_str(), "via link", 8));
  EXPECT_EQ(Read(target), "via link");
  EXPECT_TRUE(fs::is_symlink(Path("LINK.KXT")));
  EXPECT_EQ(Read(Path("NEW.KXT")), "n");
}

TEST_F(FileReplaceTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string target = Path("KXTSW.STP");
  const std::string old_content(3000, 'o');
  Write(target, old_content);
  const std::string new_content(5000, 'n');
  {
    FileSizeLimit full(1024);
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.Open(target.c_str()));
    // The stream buffers: the failure may show at the write or at the commit.
    const bool written = replacement.Write(new_content.data(), new_content.size());
    EXPECT_FALSE(written && replacement.Commit());
    EXPECT_EQ(replacement.Error(), EFBIG);
  }
  EXPECT_EQ(Read(target), old_content);
  EXPECT_EQ(Names(), std::vector<std::string>{"KXTSW.STP"});
  {
    FileSizeLimit full(1024);
    EXPECT_FALSE(platform::ReplaceFile(target.c_str(), new_content.data(), new_content.size()));
  }
  EXPECT_EQ(Read(target), old_content);
  EXPECT_EQ(Names(), std::vector<std::string>{"KXTSW.STP"});
}

// A save ended between its writes leaves the old file whole; one that ends
// leaves the new file whole. Nothing in between ever stands at the name.
TEST_F(FileReplaceTest, ASaveKilledHalfWayLeavesTheOldOrTheNewFile) {
  const std::string target = Path("MYPROG.KXT");
  const std::string old_content(3000, 'o');
  const std::string new_content(12000, 'n');
  auto save = [&] {
    platform::FileReplacement replacement;
    if (!replacement.Open(target.c_str())) return;
    for (size_t done = 0; done < new_content.size(); done += 4000) {
      replacement.Write(new_content.data() + done, 4000);
      replacement.Flush();
    }
    replacement.Commit();
  };
  Write(target, old_content);
  EXPECT_EQ(RunKilledPastBytes(6000, save), SIGXFSZ);
  EXPECT_EQ(Read(target), old_content);
  EXPECT_EQ(RunKilledPastBytes(RLIM_INFINITY, save), 0);
  EXPECT_EQ(Read(target), new_content);
}

TEST_F(FileReplaceTest, DevicesAreWrittenInPlaceAndNeverRenamedOver) {
  // /dev/full takes nothing: the failure is seen, and it is still the device.
  platform::FileReplacement full;
  ASSERT_TRUE(full.Open("/dev/full"));
  EXPECT_TRUE(full.InPlace());
  const bool written = full.Write("text\n", 5);
  EXPECT_FALSE(written && full.Commit());
  EXPECT_EQ(full.Error(), ENOSPC);
  struct stat status {};
  ASSERT_EQ(stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_TRUE(platform::ReplaceFile("/dev/null", "text", 4));
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));

  // A FIFO nobody reads is refused at once, not waited for, and stays a FIFO.
  const std::string fifo = Path("PIPE.KXT");
  {
    FifoGuard guard(fifo);
    platform::FileReplacement pipe;
    EXPECT_FALSE(pipe.Open(fifo.c_str()));
    EXPECT_EQ(errno, ENXIO);
    EXPECT_FALSE(FifoGuard::Waited());
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Nothing is written into a directory's place.
  platform::FileReplacement folder;
  EXPECT_FALSE(folder.Open(directory.c_str()));
  EXPECT_EQ(Names(), std::vector<std::string>{"PIPE.KXT"});
}

TEST_F(FileReplaceTest, OnlyRegularFilesAreOpenedForReading) {
  Write(Path("PROG.KXB"), "ab");
  fs::create_directory(Path("DIR.KXB"));
  FifoGuard guard(Path("PIPE.KXB"));
  struct Case {
    std::string path;
    bool opens;
  };
  for (const Case& c :
       {Case{Path("PROG.KXB"), true}, Case{Path("DIR.KXB"), false}, Case{Path("PIPE.KXB"), false},
        Case{"/dev/null", false}, Case{Path("NONE.KXB"), false}}) {
    SCOPED_TRACE(c.path);
    std::FILE* file = platform::OpenRegularFile(c.path.c_str());
    EXPECT_EQ(file != nullptr, c.opens);
    EXPECT_EQ(platform::IsRegularFile(c.path.c_str()), c.opens);
    if (file) std::fclose(file);
  }
  EXPECT_FALSE(FifoGuard::Waited());
  // The same file by another name is the same file; a copy is not.
  ASSERT_EQ(link(Path("PROG.KXB").c_str(), Path("ALIAS.KXB").c_str()), 0);
  Write(Path("COPY.KXB"), "ab");
  EXPECT_TRUE(platform::SameFile(Path("PROG.KXB").c_str(), Path("ALIAS.KXB").c_str()));
  EXPECT_FALSE(platform::SameFile(Path("PROG.KXB").c_str(), Path("COPY.KXB").c_str()));
  EXPECT_FALSE(platform::SameFile(Path("NONE.KXB").c_str(), Path("NONE.KXB").c_str()));
}

}  // namespace
}  // namespace kxtdev

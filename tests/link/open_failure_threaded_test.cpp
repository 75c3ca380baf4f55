// The causes shown after a failed open: the texts for each error, the holder
// of a device's lock (kernel table and lock files), the owning group's hint,
// and the cause that the link opens leave behind.
#include "link/open_failure.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "link/link.h"
#include "platform/lock_holder.h"
#include "platform/pty_pair.h"
#include "platform/sim_tcp_listener.h"

namespace {

using linklib::OpenFailureCause;

// Each cause is the target, a colon and a blank, then the error's text, and an empty target leaves
// the bare text, as the EIO case shows. ENOTTY gets a wording of its own in place of the system's,
// and the two named resolver values get the texts of a failed name lookup.
TEST(OpenFailureCause, EachErrorInTheSystemsWords) {
  struct Case {
    int error;
    const char* target;
    const char* cause;
  } cases[] = {
      {ENOENT, "/dev/ttyUSB9", "/dev/ttyUSB9: No such file or directory"},
      {ENOTTY, "/dev/null", "/dev/null: Not a serial device"},
      {ECONNREFUSED, "localhost:5020", "localhost:5020: Connection refused"},
      {ENETUNREACH, "10.1.2.3:502", "10.1.2.3:502: Network is unreachable"},
      {EHOSTUNREACH, "[::1]:502", "[::1]:502: No route to host"},
      {ETIMEDOUT, "127.0.0.1:502", "127.0.0.1:502: Connection timed out"},
      // The resolver's answers, handed over as the named values.
      {linklib::kNameNotFound, "plc7:502", "plc7:502: Name or service not known"},
      {linklib::kNameLookupFailed, "plc7:502", "plc7:502: Temporary failure in name resolution"},
      {EIO, "", "Input/output error"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenFailureCause(c.error, c.target), c.cause);
}

TEST(OpenFailureCause, BoundedFormIsCutAndTerminated) {
  char text[12];
  // Filling the buffer with 'x' first means a missing terminator would show up as trailing x's in
  // the string comparison.
  std::memset(text, 'x', sizeof text);
  // The full cause is 39 characters, but only size minus one (11) fit with the terminator, and the
  // return value is the count actually stored, not the length the whole text would need.
  EXPECT_EQ(linklib::FormatOpenFailureCause(ENOENT, "/dev/ttyUSB9", text, sizeof text), 11u);
  EXPECT_STREQ(text, "/dev/ttyUSB");
  char room[80];
  EXPECT_EQ(linklib::FormatOpenFailureCause(ECONNREFUSED, "h:1", room, sizeof room), 23u);
  EXPECT_STREQ(room, "h:1: Connection refused");
  // A null buffer of size zero stores nothing and reports zero.
  EXPECT_EQ(linklib::FormatOpenFailureCause(ENOENT, "x", nullptr, 0), 0u);
}

// A scratch folder with a stand-in device file, a kernel lock table and lock
// files of the test's making.
class LockHolderTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX and creates the folder. The device file must exist with content so
  // that stat gives the device number and inode that the table lines name. places_ keeps the c_str
  // pointers of table_ and folder_, so those strings must stay unchanged while places_ is in use.
  void SetUp() override {
    char name[] = "/tmp/kxt_locks_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    device_ = folder_ + "/ttyFAKE0";
    std::ofstream(device_).put('x');
    ASSERT_EQ(stat(device_.c_str(), &device_stat_), 0);
    table_ = folder_ + "/locks";
    places_.kernel_locks = table_.c_str();
    places_.lock_folder = folder_.c_str();
  }
  // A file that a test never made fails to unlink harmlessly; rmdir succeeds only once the folder
  // is empty.
  void TearDown() override {
    for (const char* file : {"/locks", "/LCK..ttyFAKE0", "/ttyFAKE0"})
      unlink((folder_ + file).c_str());
    rmdir(folder_.c_str());
  }
  // The line follows the kernel lock table's layout: the prefix, the pid, then device major and
  // minor in hex and the inode in decimal, then the range. Device 8:1 with inode 1234 gives
  // "08:01:1234".
  std::string TableLine(const char* prefix, int pid) const {
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %02x:%02x:%lu 0 EOF\n", prefix, pid,
                  major(device_stat_.st_dev), minor(device_stat_.st_dev),
                  static_cast<unsigned long>(device_stat_.st_ino));
    return line;
  }
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A process id that runs no process: a child that has ended and been reaped.
  static int EndedProcess() {
    // The child exits at once. Reaping it with waitpid is needed because an unreaped child stays a
    // zombie whose pid still exists.
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
  }

  std::string folder_, device_, table_;
  struct stat device_stat_ {};
  platform::LockPlaces places_;
};

// The other line names inode 99999999 on device 00:01, so it is passed over. A "->" line is a
// waiter blocked on the lock, not its holder. The OFD line carries pid -1, so it names no holder.
// A holder of 0 means none was found.
TEST_F(LockHolderTest, KernelTableNamesTheHolderOfTheDevicesInode) {
  std::string other = "1: FLOCK  ADVISORY  WRITE 777 00:01:99999999 0 EOF\n";
  struct Case {
    const char* name;
    std::string table;
    int holder;
  } cases[] = {
      {"flock", other + TableLine("2: FLOCK  ADVISORY  WRITE", 4242), 4242},
      {"record lock", TableLine("1: POSIX  ADVISORY  WRITE", 515), 515},
      {"only a waiter", TableLine("1: -> FLOCK  ADVISORY  WRITE", 616), 0},
      {"open file description lock", TableLine("1: OFDLCK ADVISORY  WRITE", -1), 0},
      {"another file only", other, 0},
      {"garbage", "no locks here\n\n:::\n", 0},
  };
  for (const Case& c : cases) {
    // The table is rewritten for each case, so no earlier case's lines remain.
    WriteFile(table_, c.table);
    EXPECT_EQ(platform::LockHolder(device_.c_str(), places_), c.holder) << c.name;
  }
}

TEST_F(LockHolderTest, LockFileNamesARunningHolderInEitherForm) {
  // An empty kernel table means that only the lock file can name a holder.
  WriteFile(table_, "");
  const std::string lock_file = folder_ + "/LCK..ttyFAKE0";
  int me = static_cast<int>(getpid());
  char text[16];
  // The text form is the pid right-aligned in ten characters plus a newline. Pid 4242 becomes six
  // blanks, "4242" and "\n": 11 bytes, within the 16 of the buffer.
  std::snprintf(text, sizeof text, "%10d\n", me);
  // The binary form is the int's raw bytes in the host's byte order.
  std::string binary(reinterpret_cast<const char*>(&me), sizeof me);
  char ended[16];
  std::snprintf(ended, sizeof ended, "%10d\n", EndedProcess());
  struct Case {
    const char* name;
    std::string contents;
    int holder;
  } cases[] = {
      {"text", text, me}, {"binary", binary, me},          {"stale", ended, 0},
      {"empty", "", 0},   {"not a number", "locked\n", 0},
  };
  for (const Case& c : cases) {
    WriteFile(lock_file, c.contents);
    EXPECT_EQ(platform::LockHolder(device_.c_str(), places_), c.holder) << c.name;
  }
  unlink(lock_file.c_str());
  EXPECT_EQ(platform::LockHolder(device_.c_str(), places_), 0) << "no lock file";
}

// With no places given, LockHolder reads the system's real table. LOCK_NB keeps the test from
// blocking if the lock cannot be taken. While the flock is held, the EBUSY cause ends with this
// process's id; closing the descriptor releases the lock, and the suffix goes away.
TEST_F(LockHolderTest, RealKernelTableShowsThisProcessesFlock) {
  int fd = open(device_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(platform::LockHolder(device_.c_str()), static_cast<int>(getpid()));
  EXPECT_EQ(OpenFailureCause(EBUSY, device_.c_str()),
            device_ + ": Device or resource busy or locked by another program (process " +
                std::to_string(getpid()) + ")");
  close(fd);
  EXPECT_EQ(platform::LockHolder(device_.c_str()), 0);
  EXPECT_EQ(OpenFailureCause(EBUSY, device_.c_str()),
            device_ + ": Device or resource busy or locked by another program");
}

TEST_F(LockHolderTest, PermissionCauseNamesTheGroupThatOwnsTheDevice) {
  // Only root can give the file to another group.
  if (geteuid() != 0) GTEST_SKIP() << "giving the file to group dialout needs root";
  struct Case {
    gid_t group;
    mode_t mode;
    const char* cause;
  } cases[] = {
      {20, 0660,
       "Permission denied; the user must be in group dialout, which owns the device (sudo "
       "usermod -aG dialout $USER, then log in again)"},
      {20, 0600, "Permission denied; only the device's owner may open it"},
      {0, 0660, "Permission denied; the device belongs to group root"},
  };
  // The hint follows the group that owns the file and its mode: a group-readable device names the
  // group to join, mode 0600 names the owner only, and a root-owned group is only named. A path
  // that cannot be examined gets the general hint.
  for (const Case& c : cases) {
    ASSERT_EQ(chown(device_.c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(device_.c_str(), c.mode), 0);
    EXPECT_EQ(OpenFailureCause(EACCES, device_.c_str()), device_ + ": " + c.cause);
  }
  EXPECT_EQ(OpenFailureCause(EACCES, "/dev/kxt-no-such-device"),
            "/dev/kxt-no-such-device: Permission denied; the user must be in the group that owns "
            "the device (dialout on Debian)");
}

// The opens of the link library leave their cause for the program's message:
// the table of failures that kxtload, quillet and kxtdev's link all meet
// through these opens.
class LastOpenFailureTest : public ::testing::Test {
 protected:
  // The pseudo-terminal's slave serves as a real terminal device for the opens.
  void SetUp() override { ASSERT_TRUE(pty_.valid()); }
  platform::PtyPair pty_;
};

// The cause a Sy/Max open of `device` leaves when run as the user nobody, in
// a child process; "SKIP" when that cannot be done here.
std::string CauseAsNobody(const std::string& device) {
  // Changing user needs root. The fork keeps the test process itself as root. The child drops its
  // supplementary groups and its gid before its uid, because once it is no longer root it could
  // not change them. The child sends its cause back through the pipe.
  if (geteuid() != 0) return "SKIP";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "SKIP";
  pid_t child = fork();
  if (child == 0) {
    // The child only writes, so it closes the read end.
    close(pipe_fds[0]);
    std::string cause = "could not become nobody";
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
      linklib::LinkHandle* link = linklib::OpenSymax(device.c_str(), 0, nullptr);
      cause = link ? "opened" : linklib::LastOpenFailureCause();
    }
    ssize_t ignored = write(pipe_fds[1], cause.data(), cause.size());
    (void)ignored;
    // _exit ends the child without running exit handlers or the test framework's teardown a second
    // time.
    _exit(0);
  }
  // The parent must close its own write end, or read would never see end of file once the child
  // exits.
  close(pipe_fds[1]);
  std::string cause;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    cause.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  // Waiting reaps the child so that no zombie is left behind.
  waitpid(child, &status, 0);
  return cause;
}

TEST_F(LastOpenFailureTest, MissingDevice) {
  EXPECT_EQ(linklib::OpenSymax("/dev/kxt-no-such-device", 0, nullptr), nullptr);
  EXPECT_EQ(linklib::LastOpenFailure().error, ENOENT);
  EXPECT_EQ(linklib::LastOpenFailureCause(), "/dev/kxt-no-such-device: No such file or directory");
}

// The slave belongs to the test's user, so chmod succeeds. Mode 0600 refuses the user nobody with
// the owner-only cause.
TEST_F(LastOpenFailureTest, DeviceWithoutPermission) {
  const std::string& device = pty_.slave_path();
  ASSERT_EQ(chmod(device.c_str(), 0600), 0);
  std::string cause = CauseAsNobody(device);
  if (cause == "SKIP") GTEST_SKIP() << "opening as the user nobody needs root";
  EXPECT_EQ(cause, device + ": Permission denied; only the device's owner may open it");
}

TEST_F(LastOpenFailureTest, DeviceLockedByAnotherLink) {
  // The first link holds the device's lock. The second open of the same path, by another link
  // kind, is refused with EBUSY, and the holder found is this very process.
  linklib::LinkHandle* holder = linklib::OpenModbusRTU(pty_.slave_path().c_str(), 1);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(linklib::OpenGateway(pty_.slave_path().c_str(), nullptr), nullptr);
  EXPECT_EQ(linklib::LastOpenFailure().error, EBUSY);
  EXPECT_EQ(linklib::LastOpenFailureCause(),
            pty_.slave_path() + ": Device or resource busy or locked by another program (process " +
                std::to_string(getpid()) + ")");
  linklib::CloseLink(holder);
  // An open that succeeds after a failure leaves no stale cause behind it.
  linklib::LinkHandle* fine = linklib::OpenSymax(pty_.slave_path().c_str(), 0, nullptr);
  ASSERT_NE(fine, nullptr);
  EXPECT_EQ(linklib::LastOpenFailureCause(), "");
  linklib::CloseLink(fine);
}

TEST_F(LastOpenFailureTest, RefusedTcpPort) {
  uint16_t port = 0;
  {
    // Port 0 asks the system for any free port. Once the listener is destroyed at the end of the
    // block, a connect to that port is refused.
    auto listener = platform::TcpListener::Listen(0, nullptr);
    ASSERT_NE(listener, nullptr);
    port = listener->port();
  }  // closed: connections to the port are refused
  EXPECT_EQ(linklib::OpenModbusTCP("127.0.0.1", port, 0), nullptr);
  EXPECT_EQ(linklib::LastOpenFailure().error, ECONNREFUSED);
  EXPECT_EQ(linklib::LastOpenFailureCause(),
            "127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

}  // namespace

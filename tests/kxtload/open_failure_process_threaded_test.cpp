// kxtload and quillet as processes when their link does not open: the open's
// own message, then the cause in the system's words on the next line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "platform/pty_pair.h"
#include "platform/sim_tcp_listener.h"
#include "tests/support/run_process.h"

namespace {

const std::string kKxtload = std::string(KXT_BIN_DIR) + "/kxtload";
const std::string kQuillet = std::string(KXT_BIN_DIR) + "/quillet";
const std::string kProgram = std::string(KXT_SOURCE_DIR) + "/examples/blink.KXB";
const std::string kKxtloadBanner = "Veltrane KXT Downloader 23Dec98\n";
const std::string kQuilletBanner =
    "Veltrane Sy/Max Register Editor QUILLET 18Jan99\nType QUILLET -? for more information.\n";
constexpr const char* kNobody = "65534";

enum class Program { kKxtload, kQuillet };

struct Outcome {
  std::string output;
  int exit_status = -1;
};

// Runs the program on `address` (as the unprivileged user nobody when
// `unprivileged`); the output after the banner.
Outcome RunOn(Program program, const std::string& address, bool unprivileged = false) {
  std::vector<std::string> args;
  std::string binary = program == Program::kKxtload ? kKxtload : kQuillet;
  if (program == Program::kKxtload)
    args = {"1", kProgram, address, "-M9600,E,8,1"};
  else
    args = {address, "-M9600,E,8,1"};
  if (unprivileged) {
    args.insert(args.begin(), binary);
    args.insert(args.begin(), {std::string("--reuid=") + kNobody, std::string("--regid=") + kNobody,
                               "--clear-groups"});
    binary = "/usr/bin/setpriv";
  }
  testsupport::ProcessResult result = testsupport::RunProcess(binary, args, "", 30000);
  EXPECT_TRUE(result.finished);
  const std::string& banner = program == Program::kKxtload ? kKxtloadBanner : kQuilletBanner;
  EXPECT_EQ(result.output.rfind(banner, 0), 0u) << result.output;
  return {result.output.substr(std::min(banner.size(), result.output.size())), result.exit_status};
}

// kxtload and quillet give the same texts for a Sy/Max link and Modbus TCP.
class OpenFailureTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.valid()); }
  void Expect(const std::string& address, const std::string& message, const std::string& cause,
              bool unprivileged = false) {
    Outcome run = RunOn(GetParam(), address, unprivileged);
    EXPECT_EQ(run.output, message + cause + "\n");
    EXPECT_EQ(run.exit_status, 1);
  }
  static std::string CantOpen(const std::string& device) {
    return "Can't OpenSymax(" + device + ").\n";
  }
  platform::PtyPair pty_;
};

TEST_P(OpenFailureTest, MissingDevice) {
  Expect("/dev/kxt-no-such-device", CantOpen("/dev/kxt-no-such-device"),
         "/dev/kxt-no-such-device: No such file or directory");
}

TEST_P(OpenFailureTest, DeviceLockedByAnotherProcessNamesItsProcessId) {
  // This test process holds the port the way every link does.
  linklib::LinkHandle* holder = linklib::OpenSymax(pty_.slave_path().c_str(), 0, nullptr);
  ASSERT_NE(holder, nullptr);
  const std::string& device = pty_.slave_path();
  Expect(device, CantOpen(device),
         device + ": Device or resource busy or locked by another program (process " +
             std::to_string(getpid()) + ")");
  linklib::CloseLink(holder);
}

TEST_P(OpenFailureTest, DeviceWithoutPermissionForAnUnprivilegedUser) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "running as the user nobody needs root and setpriv";
  if (access(KXT_BIN_DIR, R_OK | X_OK) != 0) GTEST_SKIP() << "build folder closed to others";
  // A serial device as Debian makes it: group dialout, read and write for the group.
  const std::string& device = pty_.slave_path();
  ASSERT_EQ(chown(device.c_str(), 0, 20), 0);
  ASSERT_EQ(chmod(device.c_str(), 0660), 0);
  Expect(device, CantOpen(device),
         device +
             ": Permission denied; the user must be in group dialout, which owns the device (sudo "
             "usermod -aG dialout $USER, then log in again)",
         true);
  // Readable and writable by its owner only: no group can help.
  ASSERT_EQ(chmod(device.c_str(), 0600), 0);
  Expect(device, CantOpen(device),
         device + ": Permission denied; only the device's owner may open it", true);
}

TEST_P(OpenFailureTest, RefusedTcpPort) {
  uint16_t port = 0;
  {
    auto listener = platform::TcpListener::Listen(0, nullptr);
    ASSERT_NE(listener, nullptr);
    port = listener->port();
  }  // closed again: a connection to the port is refused
  const std::string address = "127.0.0.1:" + std::to_string(port);
  Expect(address, "Can't open TCP connection to " + address + "\n",
         address + ": Connection refused");
}

INSTANTIATE_TEST_SUITE_P(Programs, OpenFailureTest,
                         ::testing::Values(Program::kKxtload, Program::kQuillet),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           return info.param == Program::kKxtload ? "kxtload" : "quillet";
                         });

}  // namespace

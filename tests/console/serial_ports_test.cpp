// The serial port list built from a fake sysfs tree and KXT_PORTS.
#include "console/serial_ports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace console {
namespace {

// Each test gets its own scratch sysfs-like tree (class/tty for the entries, devices as the target
// of their device links) and starts and ends with KXT_PORTS unset, so a value from the outer
// environment or from an earlier test cannot add names to the expected lists.
class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so pattern holds the created directory's real name
    // afterwards.
    char pattern[] = "/tmp/kxt_sysfs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(mkdir((root_ + "/class").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/class/tty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/devices").c_str(), 0755), 0);
    unsetenv("KXT_PORTS");
  }
  void TearDown() override {
    unsetenv("KXT_PORTS");
    // A tree that does not exist lists nothing, and KXT_PORTS was just unset, so SerialPortNames
    // is left with nullptr in its first slot.
    ListSerialPorts((root_ + "/none").c_str());  // leave the table empty for other tests
    std::system(("rm -rf " + root_).c_str());
  }

  // A tty entry; with a device link when on_device, and a type file when type >= 0.
  void AddTerminal(const std::string& name, bool on_device, int type = -1) {
    std::string entry = root_ + "/class/tty/" + name;
    ASSERT_EQ(mkdir(entry.c_str(), 0755), 0);
    if (on_device) {
      // The link's presence is what the listing goes by: tty0 and ptmx get no link and are not
      // listed.
      ASSERT_EQ(symlink((root_ + "/devices").c_str(), (entry + "/device").c_str()), 0);
    }
    if (type >= 0) {
      std::FILE* file = std::fopen((entry + "/type").c_str(), "w");
      ASSERT_NE(file, nullptr);
      // Written as a number and a newline; in the first test type 0 leaves ttyS0 out, while type 4
      // keeps ttyS2 and ttyS10.
      std::fprintf(file, "%d\n", type);
      std::fclose(file);
    }
  }

  static std::vector<std::string> Listed() {
    std::vector<std::string> names;
    // Stops at the first nullptr slot, or after kSerialPortSlots names if none is null.
    for (int i = 0; i < kSerialPortSlots && SerialPortNames[i] != nullptr; ++i) {
      names.push_back(SerialPortNames[i]);
    }
    return names;
  }

  std::string root_;
};

TEST_F(SerialPorts, PortsOnADeviceSortedAndEmptySerialSlotsLeftOut) {
  AddTerminal("ttyS0", true, 0);  // an 8250 slot with no UART
  AddTerminal("ttyS10", true, 4);
  AddTerminal("ttyS2", true, 4);
  AddTerminal("ttyUSB0", true);
  AddTerminal("ttyACM0", true);
  AddTerminal("tty0", false);  // virtual console
  AddTerminal("ptmx", false);
  // ttyS2 before ttyS10 shows the numeric tail is compared by value; plain string order would put
  // ttyS10 first.
  const std::vector<std::string> expected = {"ttyACM0", "ttyS2", "ttyS10", "ttyUSB0"};
  EXPECT_EQ(ListSerialPorts(root_.c_str()), 0);
  EXPECT_EQ(Listed(), expected);
  // Called again: the same list, the old texts freed (the sanitizer build checks).
  EXPECT_EQ(ListSerialPorts(root_.c_str()), 0);
  EXPECT_EQ(Listed(), expected);

  // The names from KXT_PORTS come after the discovered ones, and the empty entry between the two
  // colons adds nothing.
  setenv("KXT_PORTS", "/dev/pts/7::/tmp/sim port", 1);
  EXPECT_EQ(ListSerialPorts(root_.c_str()), 0);
  const std::vector<std::string> with_extra = {"ttyACM0", "ttyS2",      "ttyS10",
                                               "ttyUSB0", "/dev/pts/7", "/tmp/sim port"};
  EXPECT_EQ(Listed(), with_extra);
}

TEST_F(SerialPorts, AtMost39Names) {
  // 45 device names plus one KXT_PORTS entry: only the first 39 discovered names are kept, so
  // /dev/pts/7 is dropped, and slot 39 holds the terminating nullptr. The second pass shows that a
  // repeated call keeps the same cap.
  for (int i = 0; i < 45; ++i) AddTerminal("ttyUSB" + std::to_string(i), true);
  setenv("KXT_PORTS", "/dev/pts/7", 1);
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(ListSerialPorts(root_.c_str()), 0);
    std::vector<std::string> names = Listed();
    ASSERT_EQ(names.size(), 39u);
    EXPECT_EQ(names.front(), "ttyUSB0");
    EXPECT_EQ(names.back(), "ttyUSB38");
    EXPECT_EQ(SerialPortNames[39], nullptr);
  }
}

TEST_F(SerialPorts, NoTreeGivesAnEmptyListUnlessKxtPortsNamesSome) {
  AddTerminal("ttyUSB0", true);
  ASSERT_EQ(ListSerialPorts(root_.c_str()), 0);
  // After a successful listing, a missing tree gives a nonzero return and clears the table rather
  // than keeping ttyUSB0.
  EXPECT_NE(ListSerialPorts((root_ + "/missing").c_str()), 0);
  EXPECT_EQ(SerialPortNames[0], nullptr);

  setenv("KXT_PORTS", "/dev/pts/3", 1);
  // With KXT_PORTS set, the same missing tree counts as success and lists only the entries from
  // the variable.
  EXPECT_EQ(ListSerialPorts((root_ + "/missing").c_str()), 0);
  EXPECT_EQ(Listed(), std::vector<std::string>{"/dev/pts/3"});
}

// KXT_PORTS: paths end at ":", a URL runs to the next ":" after its port
// number. Every value that worked before splits as before.
TEST(SerialPortList, UrlsKeepTheirColons) {
  struct Case {
    const char* value;
    std::vector<std::string> entries;
  } cases[] = {
      {"/dev/pts/7", {"/dev/pts/7"}},
      {"/dev/pts/7::/tmp/sim port:", {"/dev/pts/7", "/tmp/sim port"}},
      {"socket://localhost:7001", {"socket://localhost:7001"}},
      {"/dev/pts/3:rfc2217://127.0.0.1:7002:/dev/pts/4",
       {"/dev/pts/3", "rfc2217://127.0.0.1:7002", "/dev/pts/4"}},
      {"rfc2217://[::1]:7002:socket://[fe80::1:2]:7001",
       {"rfc2217://[::1]:7002", "socket://[fe80::1:2]:7001"}},
      // Broken URLs stay one entry each, whose open names the fault.
      {"socket://localhost:/dev/pts/3", {"socket://localhost:/dev/pts/3"}},
      {"socket://localhost:70x:/dev/pts/3", {"socket://localhost:70x", "/dev/pts/3"}},
      {"socket://localhost", {"socket://localhost"}},
      {"rfc2217://[::1", {"rfc2217://[::1"}},
      {"ds/sy.tty:COM", {"ds/sy.tty", "COM"}},
      {"", {}},
      {":::", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitPortList(c.value), c.entries) << c.value;
}

TEST_F(SerialPorts, KxtPortsUrlsFollowTheDiscoveredPorts) {
  AddTerminal("ttyUSB0", true);
  setenv("KXT_PORTS", "/dev/pts/7:rfc2217://localhost:7002:socket://[::1]:7001", 1);
  EXPECT_EQ(ListSerialPorts(root_.c_str()), 0);
  const std::vector<std::string> expected = {"ttyUSB0", "/dev/pts/7", "rfc2217://localhost:7002",
                                             "socket://[::1]:7001"};
  EXPECT_EQ(Listed(), expected);
}

TEST(SerialPortPath, DeviceNamesGetDevAndPathsStayWhole) {
  struct Case {
    const char* name;
    int capacity;
    bool fits;
    const char* path;
  };
  // The capacity includes the terminating NUL: "/dev/ttyUSB0" has 12 characters, so 13 fits and 12
  // is refused.
  const Case cases[] = {
      {"ttyUSB0", 64, true, "/dev/ttyUSB0"},
      {"/dev/pts/7", 64, true, "/dev/pts/7"},
      {"ttyUSB0", 13, true, "/dev/ttyUSB0"},
      {"ttyUSB0", 12, false, nullptr},  // refused, never cut
      {"/dev/pts/7", 10, false, nullptr},
      {"ds/sy.tty", 64, true, "ds/sy.tty"},  // a relative path stays whole
      {"rfc2217://localhost:7002", 64, true, "rfc2217://localhost:7002"},
  };
  for (const Case& c : cases) {
    char path[64] = {};
    EXPECT_EQ(SerialPortPath(c.name, path, c.capacity), c.fits) << c.name << " " << c.capacity;
    // A refused name leaves nothing to compare, so only the cases that fit are checked against the
    // expected path.
    if (c.fits) {
      EXPECT_STREQ(path, c.path);
    }
  }
}

}  // namespace
}  // namespace console

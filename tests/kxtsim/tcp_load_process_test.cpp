// kxtsim under load on its loopback port: many clients connect at once, each
// writes and reads back a block of its own; every one is served and no block
// comes back changed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/sim_tcp_listener.h"
#include "tests/support/modbus_block_clients.h"
#include "tests/support/sim_process.h"

namespace {

constexpr size_t kClients = 64;
constexpr int kConnectTimeoutMs = 20000;  // a failure bound only

TEST(KxtsimTcpLoad, EveryClientConnectingAtOnceIsServed) {
  auto sim = testsupport::SimProcess::Start({"--tcp", "0"});
  ASSERT_TRUE(sim);
  const uint16_t port = static_cast<uint16_t>(sim->tcp_port());
  // While kxtsim is stopped nothing is accepted, so every connection must
  // wait in the listen queue: all of them fit, none is left unanswered.
  ASSERT_EQ(kill(sim->pid(), SIGSTOP), 0);
  std::vector<int> clients = testsupport::ConnectClients(port, kClients, kConnectTimeoutMs);
  kill(sim->pid(), SIGCONT);
  EXPECT_EQ(clients.size(), kClients);

  testsupport::LoadResult load = testsupport::RunBlockClients(clients, 40, 20, 0);
  EXPECT_EQ(load.mismatched, 0u);
  EXPECT_EQ(load.failed, 0u);
  EXPECT_EQ(load.pairs, clients.size() * 20);
  for (int fd : clients) platform::CloseSocket(fd);
  EXPECT_EQ(sim->Stop(), 0);
}

// User and system CPU time of a process so far, in clock ticks (/proc).
long CpuTicks(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  long utime = -1, stime = -1;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stol(field);
    if (number == 15) stime = std::stol(field);
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

int OpenDescriptors(int pid) {
  DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!folder) return -1;
  int count = 0;
  while (readdir(folder)) ++count;
  closedir(folder);
  return count - 2;  // "." and ".."
}

// With fewer descriptors than clients, kxtsim serves the clients it holds,
// rests instead of spinning on the connections it cannot take, and takes
// each of them as others leave.
TEST(KxtsimTcpLoad, AtItsDescriptorLimitItRestsAndTakesClientsAsOthersLeave) {
  constexpr int kLimit = 64;
  constexpr size_t kMany = 100;
  auto sim = testsupport::SimProcess::Start({"--tcp", "0"});
  ASSERT_TRUE(sim);
  rlimit limit{kLimit, kLimit};
  ASSERT_EQ(prlimit(sim->pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
  const uint16_t port = static_cast<uint16_t>(sim->tcp_port());
  std::vector<int> clients = testsupport::ConnectClients(port, kMany, kConnectTimeoutMs);
  ASSERT_EQ(clients.size(), kMany);

  // Bounded wait until kxtsim has taken all the descriptors it may have.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (OpenDescriptors(sim->pid()) < kLimit && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(OpenDescriptors(sim->pid()), kLimit);

  // A few seconds at the limit with connections still waiting: a wait loop
  // that spun on them would use a core (hundreds of ticks); resting uses
  // next to nothing. The bound is on CPU ticks, not on time.
  long ticks_before = CpuTicks(sim->pid());
  ASSERT_GE(ticks_before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the window measured
  long ticks_used = CpuTicks(sim->pid()) - ticks_before;
  EXPECT_LT(ticks_used, sysconf(_SC_CLK_TCK) / 4) << "CPU ticks in 3 s at the limit";

  // Each client in turn, then it leaves: the ones kxtsim could not take yet
  // are served once earlier ones have gone.
  for (size_t i = 0; i < clients.size(); ++i) {
    std::vector<uint16_t> words(10, static_cast<uint16_t>(i + 1));
    EXPECT_EQ(testsupport::WriteAndReadBack(clients[i], static_cast<uint16_t>(i),
                                            static_cast<uint16_t>(100 + 10 * i), words,
                                            kConnectTimeoutMs),
              testsupport::PairResult::kMatched)
        << "client " << i;
    platform::CloseSocket(clients[i]);
  }
  EXPECT_EQ(sim->Stop(), 0);
}

}  // namespace

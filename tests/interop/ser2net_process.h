// ser2net (the Debian package) as a serial device server for tests: started
// in the foreground from a configuration file of the test's own, with raw
// and RFC 2217 accepters on loopback ports in front of pseudo-terminals, and
// stopped again. Never the system's service, never its configuration.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim_tcp_listener.h"

namespace interop {

class Ser2net {
 public:
  struct Accepter {
    std::string device;  // the pseudo-terminal served
    bool rfc2217 = false;
    uint16_t port = 0;  // chosen by Start
  };

  static bool Installed() { return access("/usr/sbin/ser2net", X_OK) == 0; }

  // Writes the configuration into `directory` and starts ser2net; waits
  // (bounded) until every accepter listens. Null when it did not come up.
  static std::unique_ptr<Ser2net> Start(std::vector<Accepter> accepters,
                                        const std::string& directory, uint32_t baud) {
    std::unique_ptr<Ser2net> server(new Ser2net());
    server->accepters_ = std::move(accepters);
    for (Accepter& accepter : server->accepters_) accepter.port = FreePort();
    // A name of this server's own: tests in other builds may run at once.
    static int servers = 0;
    std::string name =
        directory + "/ser2net-" + std::to_string(getpid()) + "-" + std::to_string(++servers);
    server->config_ = name + ".yaml";
    server->pid_file_ = name + ".pid";
    std::ofstream config(server->config_);
    int n = 0;
    for (const Accepter& accepter : server->accepters_) {
      // "local": a pseudo-terminal has no modem lines to wait for.
      config << "connection: &line" << n++ << "\n"
             << "  accepter: " << (accepter.rfc2217 ? "telnet(rfc2217),tcp" : "tcp")
             << ",127.0.0.1," << accepter.port << "\n"
             << "  connector: serialdev," << accepter.device << "," << baud << "n81,local\n"
             << "  options:\n"
             << "    kickolduser: true\n"
             // Each byte on to the network at once: the protocols wait for
             // every answer, and gathering bytes only delays it.
             << "    chardelay: false\n";
    }
    config.close();
    if (!server->Run()) return nullptr;
    return server;
  }

  ~Ser2net() {
    Stop();
    std::remove(config_.c_str());
    std::remove(pid_file_.c_str());
  }

  const std::vector<Accepter>& accepters() const { return accepters_; }
  std::string Url(size_t index, const char* host = "127.0.0.1") const {
    const Accepter& accepter = accepters_[index];
    return std::string(accepter.rfc2217 ? "rfc2217://" : "socket://") + host + ":" +
           std::to_string(accepter.port);
  }

  // Ends the server (its clients' connections with it).
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
  }

  // Starts it again on the same ports.
  bool Run() {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      // A test that dies does not leave its server behind.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      FILE* quiet = std::fopen("/dev/null", "w");
      if (quiet) {
        dup2(fileno(quiet), STDOUT_FILENO);
        dup2(fileno(quiet), STDERR_FILENO);
      }
      // -u: no UUCP lock files; -n: in the foreground.
      execl("/usr/sbin/ser2net", "ser2net", "-n", "-u", "-c", config_.c_str(), "-P",
            pid_file_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!AllListening()) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  Ser2net() = default;

  static uint16_t FreePort() {
    std::string error;
    auto listener = platform::TcpListener::Listen(0, &error);
    return listener ? listener->port() : 0;
  }

  // Each accepter's port listens on 127.0.0.1 (read from /proc/net/tcp: a
  // probe connection would open the device and hold it for a moment).
  bool AllListening() const {
    std::ifstream table("/proc/net/tcp");
    std::stringstream text;
    text << table.rdbuf();
    for (const Accepter& accepter : accepters_) {
      char local[32];
      std::snprintf(local, sizeof local, "0100007F:%04X 00000000:0000 0A", accepter.port);
      if (text.str().find(local) == std::string::npos) return false;
    }
    return true;
  }

  std::vector<Accepter> accepters_;
  std::string config_;
  std::string pid_file_;
  pid_t pid_ = -1;
};

}  // namespace interop

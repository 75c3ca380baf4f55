// kxtdev's connects to a network port whose server never completes the
// handshake: Escape ends the link's open at start and the terminal
// emulator's open of its port, each reported with the cancelled open's cause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "console/screen.h"
#include "console/serial_ports.h"
#include "kxtdev/session.h"
#include "kxtdev/terminal_emulator.h"
#include "link/open_failure.h"
#include "platform/tcp_socket.h"

namespace kxtdev {
namespace {

namespace fs = std::filesystem;

class NetworkConnectEscapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stalled = platform::StalledTcpListener::Create();
    ASSERT_NE(stalled, nullptr);
    url = "socket://127.0.0.1:" + std::to_string(stalled->port());
    const char* ports = std::getenv("KXT_PORTS");
    saved_ports = ports ? ports : "";
    had_ports = ports != nullptr;
    ASSERT_EQ(setenv("KXT_PORTS", url.c_str(), 1), 0);
    // The URL comes last in the list, after the discovered ports.
    console::ListSerialPorts();
    while (console::SerialPortNames[last + 1] != nullptr) ++last;
    ASSERT_EQ(std::string(console::SerialPortNames[last]), url);

    directory = fs::temp_directory_path() / ("kxtdev-connect-" + std::to_string(getpid()));
    fs::create_directories(directory);
    previous = fs::current_path();
    fs::current_path(directory);
  }
  void TearDown() override {
    if (session.link) linklib::CloseLink(session.link);
    session.link = nullptr;
    fs::current_path(previous);
    fs::remove_all(directory);
    if (had_ports)
      setenv("KXT_PORTS", saved_ports.c_str(), 1);
    else
      unsetenv("KXT_PORTS");
    console::ListSerialPorts();
  }

  // The startup setup: errors on row 25, so nothing waits for a key.
  void WriteSetup(uint8_t connection_type) {
    SetupRecord setup = StandardDefaultSetup();
    setup.connection_type = connection_type;
    setup.com_port = static_cast<uint16_t>(last);
    setup.terminal_port = static_cast<uint16_t>(last);
    setup.trap_errors = kChoiceNo;
    std::FILE* file = std::fopen(kStartupSetupFile, "wb");
    ASSERT_TRUE(file);
    std::fwrite(&setup, sizeof setup, 1, file);
    std::fclose(file);
  }

  // Two Escapes: the first stands alone at once (the wait asks the keyboard
  // without waiting, and this console's clock moves only while a read
  // waits), the second after a pause. The wait takes the first and leaves it
  // for the menu, which beeps at both.
  void TypeEscapes() {
    terminal.Type("\x1b");
    terminal.TypeKeys({console::kKeyEscape});
  }

  int Run() {
    char name[] = "kxtdev";
    char* argv[] = {name, nullptr};
    return RunSession(session, 1, argv, &terminal);
  }

  bool Written(const std::string& text) const {
    for (const auto& write : terminal.Writes())
      if (write.characters.find(text) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<platform::StalledTcpListener> stalled;
  std::string url;
  std::string saved_ports;
  bool had_ports = false;
  int last = 0;
  fs::path directory;
  fs::path previous;
  console::MemoryConsole terminal;
  Session session;
};

TEST_F(NetworkConnectEscapeTest, EscapeEndsTheLinksConnectAtStart) {
  WriteSetup(kConnectionSymax);
  TypeEscapes();
  terminal.Type("q");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_EQ(session.link, nullptr);
  EXPECT_TRUE(Written("Unable to establish link."));
  // Cancelled, not run out to the reply time-out.
  EXPECT_TRUE(Written("Application idle abort"));
  EXPECT_FALSE(Written(linklib::OpenFailureCause(ETIMEDOUT, "")));
}

// The terminal emulator opens its port under the wait kxtdev set at start.
TEST_F(NetworkConnectEscapeTest, EscapeEndsTheTerminalEmulatorsConnect) {
  WriteSetup(kConnectionNone);
  terminal.Type("q");
  EXPECT_EQ(Run(), 0);
  ASSERT_TRUE(console::InitScreenOn(terminal));
  session.setup.trap_errors = kChoiceYes;  // the cause in a box of its own
  // The connect takes the first Escape and leaves it for the first box; the
  // second closes the box of the cause.
  TypeEscapes();
  TerminalEmulator(session, 0);
  console::CloseScreen();
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_TRUE(Written("Can't open port: \"" + url + "\""));
  EXPECT_TRUE(Written("Application idle abort"));
  EXPECT_FALSE(Written(linklib::OpenFailureReason(ETIMEDOUT, "")));
}

}  // namespace
}  // namespace kxtdev

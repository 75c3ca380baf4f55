// Opening the environment's link from the setup record, identifying the
// module, and the error box, against kxtsim over Modbus TCP.
#include "kxtdev/link_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "console/screen.h"
#include "console/serial_ports.h"
#include "register_page/key_watch.h"
#include "tests/support/sim_process.h"

namespace kxtdev {
namespace {

using console::ImageRowText;

// Every test draws its screen on an in-memory console: the tests type keys into it and read back
// what was written. TearDown closes any link still open before the screen is closed.
class LinkSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(console::InitScreenOn(terminal)); }
  void TearDown() override {
    if (session.link) linklib::CloseLink(session.link);
    console::CloseScreen();
  }

  // Starts kxtsim with extra options and points the setup at it.
  void StartModule(std::vector<std::string> options) {
    // kxtsim is asked for a TCP port; the setup then uses the port that sim->tcp_port() reports,
    // not a fixed number.
    options.insert(options.begin(), {"--tcp", "0"});
    sim = testsupport::SimProcess::Start(options);
    ASSERT_TRUE(sim);
    session.setup = StandardDefaultSetup();
    session.setup.connection_type = kConnectionModbusTcp;
    std::strcpy(session.setup.host, "127.0.0.1");
    session.setup.tcp_port = static_cast<uint16_t>(sim->tcp_port());
    // With trap errors "NO", messages stand on row 25 and no box waits for a key, so tests that
    // type nothing cannot stall.
    session.setup.trap_errors = kChoiceNo;
    // Each test that calls StartModule relies on an open session.link from here on.
    ASSERT_TRUE(ConnectLink(session));
  }

  bool Written(const std::string& text) const {
    for (const auto& write : terminal.Writes())
      if (write.characters.find(text) != std::string::npos) return true;
    return false;
  }

  // Strips spaces at both ends, e.g. "  KXT4 " gives "KXT4". A row of only spaces gives "": the
  // first erase removes everything, and npos + 1 wraps to 0.
  static std::string Trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  console::MemoryConsole terminal;
  std::unique_ptr<testsupport::SimProcess> sim;
  Session session;
};

TEST_F(LinkSessionTest, ModbusTcpConnectsWithOneDropAndTheWaitCallback) {
  StartModule({"--delay", "100"});
  EXPECT_TRUE(Written("Via Modbus TCP to 127.0.0.1"));
  EXPECT_EQ(session.setup.route.count, 1);
  // A key typed while a reply is awaited is marked and kept for later.
  registerpage::ClearKeyClass();
  terminal.Type("x");
  uint16_t word = 0;
  // The read returns the number of words read. Waiting for its reply is when the typed "x" gets
  // classed.
  EXPECT_EQ(linklib::ReadRegisters(session.link, 8176, 1, &word), 1);
  EXPECT_EQ(registerpage::KeyClass(), registerpage::kOrdinaryKeyWaiting);
  EXPECT_EQ(console::ReadKey(0), 'x');
}

TEST_F(LinkSessionTest, ModuleNamesAreTrimmedAndCarryTheirPort) {
  struct Case {
    std::vector<std::string> options;
    const char* shown;
  };
  const Case cases[] = {
      {{"--name", "KXT4 TESTE O  "}, "KXT4 TEST Port 1"},
      {{"--name", "EOE  O"}, "Port 1"},
      {{"--name", "KXT4 LINE", "--module-port", "2"}, "KXT4 LIN Port 2"},
  };
  for (const Case& c : cases) {
    StartModule(c.options);
    EXPECT_EQ(CheckModule(session, ""), 1);
    // The module's name is read from a 50-character field on row 2, after trimming. A failure is
    // labelled with the name kxtsim was given.
    EXPECT_EQ(Trimmed(ImageRowText(2).substr(14, 50)), c.shown) << c.options[1];
    // The link is closed and cleared so the next case's StartModule opens a fresh one and TearDown
    // does not close it a second time.
    linklib::CloseLink(session.link);
    session.link = nullptr;
  }
}

TEST_F(LinkSessionTest, TypeCheckRefusesAnotherModule) {
  StartModule({"--name", "KXT1 OTHER"});
  // A type of "KXT" passes this module. "KXT4" does not, yet with trap errors "NO" the call still
  // returns 1.
  EXPECT_EQ(CheckModule(session, "KXT"), 1);
  // Trap errors "NO": the message stands on row 25 and nothing waits for a key.
  EXPECT_EQ(CheckModule(session, "KXT4"), 1);
  EXPECT_EQ(Trimmed(ImageRowText(25).substr(39)), "Connected module is not an KXT4");

  // Now the error box waits. After Enter, the F10 makes the check return 1; Escape makes it return
  // 0.
  session.setup.trap_errors = kChoiceYes;
  terminal.TypeKeys({console::kKeyEnter, console::kKeyF10});
  EXPECT_EQ(CheckModule(session, "KXT4"), 1);
  terminal.TypeKeys({console::kKeyEscape});
  EXPECT_EQ(CheckModule(session, "KXT4"), 0);
  EXPECT_GE(terminal.Bells(), 3);  // a beep for each key the box waited for
}

TEST_F(LinkSessionTest, ModulesWithoutTheMarkerPassEveryCheck) {
  StartModule({"--no-ident"});
  // A stale name is put in the field first, to show that the check blanks it.
  console::PutText("stale name", 2, 15, 50, ' ', console::kBright);
  EXPECT_EQ(CheckModule(session, "KXT4"), 1);
  EXPECT_EQ(Trimmed(ImageRowText(2).substr(14, 50)), "");
}

TEST_F(LinkSessionTest, AutoStartDoesNotHideTheModule) {
  StartModule({});
  uint16_t auto_start_channel_2 = 0x9992;
  // The register write must succeed first, so that CheckModule reads the module after its
  // auto-start word changed.
  ASSERT_TRUE(linklib::WriteRegisters(session.link, 8188, 1, &auto_start_channel_2));
  EXPECT_EQ(CheckModule(session, "KXT4"), 1);
  EXPECT_EQ(Trimmed(ImageRowText(2).substr(14, 50)), "KXT4 Simulated Port 1");
}

TEST_F(LinkSessionTest, UnusableSetupsFailWithTheMessage) {
  session.setup = StandardDefaultSetup();
  session.setup.trap_errors = kChoiceNo;
  // None of these connection types yields a link. Each ConnectLink returns nullptr and leaves the
  // same message on row 25.
  for (uint16_t type : {0, 7, 99}) {
    session.setup.connection_type = type;
    EXPECT_EQ(ConnectLink(session), nullptr);
    EXPECT_EQ(Trimmed(ImageRowText(25).substr(39)), "Unable to establish link.");
  }
  // A port index past the port list is a failed open.
  session.setup.connection_type = kConnectionSymax;
  session.setup.com_port = 38;
  EXPECT_EQ(ConnectLink(session), nullptr);
  // No keys were scripted, so this confirms that neither failure consumed a key.
  EXPECT_TRUE(terminal.ScriptDone());
}

TEST_F(LinkSessionTest, AFailedOpenNamesItsCauseAfterTheMessage) {
  // The setup names the last port of the list: a KXT_PORTS entry that does
  // not exist.
  std::string saved_ports = std::getenv("KXT_PORTS") ? std::getenv("KXT_PORTS") : "";
  ASSERT_EQ(setenv("KXT_PORTS", "/nonexistent/kxt-port", 1), 0);
  // The port list is rebuilt from KXT_PORTS. The loop then finds the index of its last entry, the
  // path that does not exist.
  console::ListSerialPorts();
  int last = 0;
  while (console::SerialPortNames[last + 1] != nullptr) ++last;
  session.setup = StandardDefaultSetup();
  session.setup.connection_type = kConnectionSymax;
  session.setup.com_port = static_cast<uint16_t>(last);
  // The default setup traps errors, so the message and its cause each wait for F10.
  terminal.TypeKeys({console::kKeyF10, console::kKeyF10});
  EXPECT_EQ(ConnectLink(session), nullptr);
  EXPECT_TRUE(Written("Unable to establish link."));
  EXPECT_TRUE(Written("No such file or directory"));
  EXPECT_TRUE(terminal.ScriptDone());
  // KXT_PORTS is restored and the port list rebuilt, so later tests see the list they started
  // with.
  if (saved_ports.empty())
    unsetenv("KXT_PORTS");
  else
    setenv("KXT_PORTS", saved_ports.c_str(), 1);
  console::ListSerialPorts();
}

}  // namespace
}  // namespace kxtdev

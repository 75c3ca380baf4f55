// A setup's ports remembered by name: a changed port list (KXT_PORTS here)
// never moves a saved setup to another port; a port that is gone is named
// and left for the user; records without the names load as they always did.
#include "kxtdev/port_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "console/serial_ports.h"
#include "kxtdev/configuration_screens.h"
#include "kxtdev/setup_file.h"
#include "tests/kxtdev/kxtdev_fixture.h"

namespace kxtdev {
namespace {

constexpr char kLinkMissing[] = "Saved link port is missing; choose a port in Setup.";
constexpr char kTerminalMissing[] = "Saved terminal port is missing; choose a port in Setup.";

class PortMemoryTest : public KxtdevScreenTest {
 protected:
  void SetUp() override {
    KxtdevScreenTest::SetUp();
    if (const char* ports = std::getenv("KXT_PORTS")) saved_ports_ = ports;
  }
  void TearDown() override {
    if (saved_ports_.empty())
      unsetenv("KXT_PORTS");
    else
      setenv("KXT_PORTS", saved_ports_.c_str(), 1);
    KxtdevScreenTest::TearDown();
  }

  // KXT_PORTS from names of the scratch directory (nothing is opened but
  // the link's port, which does not exist: the open fails at once).
  static std::string Path(const char* name) {
    return std::string(std::filesystem::current_path()) + "/" + name;
  }
  static void UsePorts(std::initializer_list<const char*> names) {
    std::string list;
    for (const char* name : names) list += (list.empty() ? "" : ":") + Path(name);
    setenv("KXT_PORTS", list.c_str(), 1);
    console::ListSerialPorts();
  }
  static int IndexOf(const char* name) {
    const std::string path = Path(name);
    for (int i = 0; console::SerialPortNames[i] != nullptr; ++i)
      if (path == console::SerialPortNames[i]) return i;
    return -1;
  }

  // A setup file saved while the list held ports: link on one, terminal on another.
  SetupRecord SaveSetupFile(const char* link, const char* terminal, bool remember = true,
                            uint16_t trap_errors = kChoiceNo) {
    SetupRecord record = StandardDefaultSetup();
    record.trap_errors = trap_errors;
    record.com_port = static_cast<uint16_t>(IndexOf(link));
    record.terminal_port = static_cast<uint16_t>(IndexOf(terminal));
    if (remember) RememberPorts(record);
    WriteFile("KXTSW.STP", &record, sizeof record);
    return record;
  }

 private:
  std::string saved_ports_;
};

TEST_F(PortMemoryTest, PortsAreFoundByNameWhereverTheyNowStand) {
  UsePorts({"portA", "portB"});
  const SetupRecord saved = SaveSetupFile("portB", "portA");
  UsePorts({"portB", "portC", "portA"});  // both moved, another in their places
  LoadSetup(session, "KXTSW.STP");
  EXPECT_EQ(session.setup.com_port, IndexOf("portB"));
  EXPECT_EQ(session.setup.terminal_port, IndexOf("portA"));
  EXPECT_NE(session.setup.com_port, saved.com_port);
  EXPECT_NE(session.setup.terminal_port, saved.terminal_port);
  EXPECT_FALSE(Written(kLinkMissing));
  EXPECT_FALSE(Written(kTerminalMissing));
  // The connect box names the port found, not the one at the old place.
  bool connected_to_b = false;
  for (const auto& write : terminal.Writes())
    connected_to_b |= write.characters.rfind("Via Sy/Max to", 0) == 0 &&
                      write.characters.find("/portB") != std::string::npos;
  EXPECT_TRUE(connected_to_b);
}

// With trap errors "YES" every message waits in its box for F10.
TEST_F(PortMemoryTest, AMissingPortIsReportedAndLeftToTheUser) {
  UsePorts({"portA", "portB"});
  SaveSetupFile("portB", "portA", true, kChoiceYes);
  UsePorts({"portA"});
  Keys({console::kKeyF10, console::kKeyF10});  // the missing port, then the failed link
  LoadSetup(session, "KXTSW.STP");
  EXPECT_TRUE(Written(kLinkMissing));
  EXPECT_FALSE(Written(kTerminalMissing));
  EXPECT_TRUE(Written("Unable to establish link."));
  EXPECT_EQ(session.setup.com_port, kNoPortIndex);  // nothing chosen, nothing opened
  EXPECT_FALSE(Written("Via Sy/Max to"));
  EXPECT_EQ(session.setup.terminal_port, IndexOf("portA"));

  // The terminal's port gone as well; then both back, in another order.
  // (portB does not exist: its open fails, and the cause follows.)
  UsePorts({"portB"});
  terminal.ForgetWrites();
  Keys({console::kKeyF10, console::kKeyF10, console::kKeyF10});
  LoadSetup(session, "KXTSW.STP");
  EXPECT_TRUE(Written(kTerminalMissing));
  EXPECT_FALSE(Written(kLinkMissing));
  EXPECT_TRUE(Written("No such file or directory"));
  EXPECT_EQ(session.setup.terminal_port, kNoPortIndex);
  EXPECT_EQ(session.setup.com_port, IndexOf("portB"));
  UsePorts({"portB", "portA"});
  terminal.ForgetWrites();
  Keys({console::kKeyF10, console::kKeyF10});
  LoadSetup(session, "KXTSW.STP");
  EXPECT_FALSE(Written(kLinkMissing));
  EXPECT_FALSE(Written(kTerminalMissing));
  EXPECT_EQ(session.setup.com_port, IndexOf("portB"));
  EXPECT_EQ(session.setup.terminal_port, IndexOf("portA"));
}

TEST_F(PortMemoryTest, ALinkWithoutASerialPortIsNotTroubledByItsGonePort) {
  UsePorts({"portA", "portB"});
  SetupRecord record = StandardDefaultSetup();
  record.connection_type = kConnectionNone;
  record.trap_errors = kChoiceYes;  // a message would wait in its box
  record.com_port = static_cast<uint16_t>(IndexOf("portB"));
  record.terminal_port = static_cast<uint16_t>(IndexOf("portA"));
  RememberPorts(record);
  WriteFile("KXTSW.STP", &record, sizeof record);
  UsePorts({"portA"});
  Keys({console::kKeyF10});  // "Unable to establish link." only
  LoadSetup(session, "KXTSW.STP");
  EXPECT_FALSE(Written(kLinkMissing));
  EXPECT_TRUE(Written("Unable to establish link."));
  EXPECT_EQ(session.setup.com_port, kNoPortIndex);
}

TEST_F(PortMemoryTest, RecordsWithoutNamesLoadAsToday) {
  UsePorts({"portA", "portB"});
  const SetupRecord saved = SaveSetupFile("portB", "portA", false);
  UsePorts({"portC", "portB", "portA"});
  LoadSetup(session, "KXTSW.STP");
  EXPECT_EQ(std::memcmp(&session.setup, &saved, sizeof saved), 0);
  EXPECT_FALSE(Written(kLinkMissing));
  EXPECT_FALSE(Written(kTerminalMissing));
}

TEST_F(PortMemoryTest, TheFormsRememberThePortChosen) {
  UsePorts({"portA", "portB"});
  SaveSetupFile("portA", "portA", false);
  LoadSetup(session, "KXTSW.STP");
  // The terminal form: Right moves its port to portB; Enter through the
  // fields accepts, "y" saves.
  Keys({console::kKeyRight});
  for (int i = 0; i < 5; ++i) Keys({console::kKeyEnter});
  Text("y");
  ConfigureTerminal(session);
  UsePorts({"portB", "portC", "portA"});
  LoadSetup(session, "KXTSW.STP");
  EXPECT_EQ(session.setup.terminal_port, IndexOf("portB"));
  EXPECT_EQ(session.setup.com_port, IndexOf("portA"));
}

// The names file beside the setup file: a gone port is named by it.
class PortNamesTest : public PortMemoryTest {
 protected:
  // Short device paths, so the message can be compared whole; the long one
  // is cut from its left within the error box.
  static constexpr char kShortLink[] = "/nonexistent/kxtB";
  static std::string LongTerminal() { return Path("a-terminal-adapter-with-a-long-name"); }

  static void ListPorts(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) list += (list.empty() ? "" : ":") + path;
    setenv("KXT_PORTS", list.c_str(), 1);
    console::ListSerialPorts();
  }
  static int IndexOfPath(const std::string& path) {
    for (int i = 0; console::SerialPortNames[i] != nullptr; ++i)
      if (path == console::SerialPortNames[i]) return i;
    return -1;
  }
  // The record of a setup saved while both ports were listed; no names file.
  static void WriteRecord(const std::string& link, const std::string& terminal) {
    ListPorts({link, terminal});
    SetupRecord record = StandardDefaultSetup();
    record.trap_errors = kChoiceYes;  // each message waits in its box
    record.com_port = static_cast<uint16_t>(IndexOfPath(link));
    record.terminal_port = static_cast<uint16_t>(IndexOfPath(terminal));
    RememberPorts(record);
    WriteFile("KXTSW.STP", &record, sizeof record);
  }
  // Loads with both ports gone: the link's report, the terminal's, and the
  // link that could not be opened each wait for F10.
  void LoadWithBothGone() {
    ListPorts({Path("portC")});
    terminal.ForgetWrites();
    Keys({console::kKeyF10, console::kKeyF10, console::kKeyF10});
    LoadSetup(session, "KXTSW.STP");
    EXPECT_EQ(session.setup.com_port, kNoPortIndex);
    EXPECT_EQ(session.setup.terminal_port, kNoPortIndex);
  }
  static std::string ReadText(const char* name) {
    std::ifstream file(name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static constexpr char kLinkNamed[] =
      "Saved link port /nonexistent/kxtB is missing; choose a port in Setup.";
  // 74 characters: the path's last 17 after the cut mark.
  static std::string TerminalNamed() {
    const std::string path = LongTerminal();
    return "Saved terminal port <" + path.substr(path.size() - 17) +
           " is missing; choose a port in Setup.";
  }
};

TEST_F(PortNamesTest, AGonePortIsNamedBySavedNames) {
  WriteRecord(kShortLink, LongTerminal());
  // Load with both ports listed (the link's port does not open), then save
  // through kxtdev: the names file is written beside the setup file.
  ListPorts({kShortLink, LongTerminal()});
  Keys({console::kKeyF10, console::kKeyF10});  // the failed link and its cause
  LoadSetup(session, "KXTSW.STP");
  Text("y");
  SaveSetup(session);
  EXPECT_NE(ReadText("KXTSW.STP.ports").find("link /nonexistent/kxtB\n"), std::string::npos);

  LoadWithBothGone();
  EXPECT_TRUE(Written(kLinkNamed));
  EXPECT_TRUE(Written(TerminalNamed()));
  EXPECT_EQ(TerminalNamed().size(), 74u);
  EXPECT_FALSE(Written(kLinkMissing));
  EXPECT_FALSE(Written(kTerminalMissing));

  // The link's port chosen again in the forms and saved while the
  // terminal's is still gone: the terminal's name is kept (its port may
  // come back), and both are named once both are gone.
  ListPorts({kShortLink});
  session.setup.com_port = static_cast<uint16_t>(IndexOfPath(kShortLink));
  RememberPorts(session.setup);
  Text("y");
  SaveSetup(session);
  LoadWithBothGone();
  EXPECT_TRUE(Written(kLinkNamed));
  EXPECT_TRUE(Written(TerminalNamed()));
}

// A names file that does not hold the gone port's name, by the record's
// check, is not believed: the message stays as it was without one.
TEST_F(PortNamesTest, NamesThatDoNotMatchTheRecordAreIgnored) {
  const std::string right = std::string("link ") + kShortLink;
  struct Case {
    const char* what;
    std::string names;  // empty: no names file
    bool named;
  };
  const Case cases[] = {
      {"no names file", "", false},
      {"another setup's ports", "link /nonexistent/kxtA\nterminal /nonexistent/kxtA\n", false},
      {"the name in the terminal's line", std::string("terminal ") + kShortLink + "\n", false},
      {"a line cut short", right, false},
      {"a name with a control character", right + "\x1b[2J\n", false},
      {"a name too long", "link /" + std::string(300, 'x') + "\n", false},
      {"a key unknown", std::string("linked ") + kShortLink + "\n", false},
      {"the name after lines of rubbish",
       std::string("\x01\x02\n\nlink\nterminal \n") + std::string(500, 'z') + "\n" + right + "\n",
       true},
  };
  WriteRecord(kShortLink, LongTerminal());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("KXTSW.STP.ports");
    if (!c.names.empty()) WriteFile("KXTSW.STP.ports", c.names.data(), c.names.size());
    LoadWithBothGone();
    EXPECT_EQ(Written(kLinkNamed), c.named);
    EXPECT_EQ(Written(kLinkMissing), !c.named);
    EXPECT_TRUE(Written(kTerminalMissing));  // no case names the terminal's port
  }
}

// The names file is only a help: one that cannot be read or written never
// holds up a load (a FIFO is not waited on) nor fails the setup's save.
TEST_F(PortNamesTest, ANamesFileThatIsNoFileChangesNothing) {
  WriteRecord(kShortLink, LongTerminal());
  ASSERT_EQ(mkfifo("KXTSW.STP.ports", 0600), 0);
  LoadWithBothGone();
  EXPECT_TRUE(Written(kLinkMissing));
  EXPECT_TRUE(Written(kTerminalMissing));

  std::filesystem::remove("KXTSW.STP.ports");
  std::filesystem::create_directory("KXTSW.STP.ports");
  session.setup.com_port = 0;
  RememberPorts(session.setup);
  const SetupRecord saved = session.setup;
  terminal.ForgetWrites();
  Text("y");
  SaveSetup(session);
  EXPECT_FALSE(Written("Can't save setup file"));
  const std::string file = ReadText("KXTSW.STP");
  ASSERT_EQ(file.size(), sizeof saved);
  EXPECT_EQ(std::memcmp(file.data(), &saved, sizeof saved), 0);
  EXPECT_TRUE(std::filesystem::is_directory("KXTSW.STP.ports"));
}

TEST(PortNameCheck, DevicePathsAndNames) {
  EXPECT_EQ(PortNameCheck("ttyUSB0"), PortNameCheck("/dev/ttyUSB0"));
  EXPECT_NE(PortNameCheck("ttyUSB0"), PortNameCheck("ttyUSB1"));
  EXPECT_NE(PortNameCheck(""), 0u);
}

}  // namespace
}  // namespace kxtdev

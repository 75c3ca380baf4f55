// kxtdev's setup file: the fuzzer's bytes are the file. A whole record is
// read as the setup load reads it, each configuration screen is opened with
// it on the in-memory console (its fields walked, then left with Escape,
// which opens nothing and puts the record back), and the link settings are
// built from it as the link opening reads them, without opening anything:
// route, host, port device, line settings, the terminal's line and the
// editor path, each within its bounds whatever the file held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>

#include "console/memory_console.h"
#include "console/screen.h"
#include "console/serial_ports.h"
#include "kxtdev/configuration_screens.h"
#include "kxtdev/session.h"
#include "kxtdev/setup_file.h"
#include "kxtdev/setup_record.h"

namespace {

using namespace kxtdev;

// A port list of names only: the screens show them, nothing opens them.
void SetPortNames() {
  static bool set = false;
  if (set) return;
  set = true;
  const char* names[] = {"ttyUSB0", "ttyACM1", "pts/7"};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    console::SerialPortNames[i] = strdup(names[i]);
}

// One screen on a console of its own: down through its fields, Escape; a few
// F10 and Escape keys after it in case a field shows a message on the way.
void Visit(Session& session, int downs, const std::function<void()>& screen) {
  console::MemoryConsole terminal;
  if (!console::InitScreenOn(terminal)) std::abort();
  for (int i = 0; i < downs; ++i) terminal.TypeKeys({console::kKeyDown});
  for (int i = 0; i < 4; ++i) {
    terminal.Type("\x1b");
    terminal.Gap(1000);
    terminal.TypeKeys({console::kKeyF10});
  }
  screen();
  console::CloseScreen();
  if (session.link != nullptr) std::abort();  // Escape never opens a link
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// The settings a link would be opened with.
void BuildLinkSettings(const SetupRecord& setup) {
  const linklib::Route route = SafeRoute(setup);
  Require(route.count <= 8);
  char host[kHostLimit + 1];
  CopyHost(setup, host);
  Require(std::strlen(host) <= static_cast<size_t>(kHostLimit));
  char editor[kEditorPathLimit + 1];
  CopyEditorPath(setup, editor);
  Require(std::strlen(editor) <= static_cast<size_t>(kEditorPathLimit));

  // The port as the link opening looks it up: an index past the list has none.
  for (uint16_t index : {setup.com_port, setup.terminal_port}) {
    const char* name = nullptr;
    for (int i = 0; i <= index && i < console::kSerialPortSlots - 1; ++i) {
      if (console::SerialPortNames[i] == nullptr) break;
      if (i == index) name = console::SerialPortNames[i];
    }
    char device[256];
    if (name != nullptr) Require(console::SerialPortPath(name, device, sizeof device));
  }

  // The line settings as the link takes them: a choice past its list counts
  // as the standard default's.
  for (auto [baud, parity, data, stop] :
       {std::tuple{setup.baud_rate, setup.parity, setup.data_bits, setup.stop_bits},
        std::tuple{setup.terminal_baud_rate, setup.terminal_parity, setup.terminal_data_bits,
                   setup.terminal_stop_bits}}) {
    const uint32_t rate = BaudRateAt(baud);
    Require(rate >= 50 && rate <= 230400);
    const int parity_code = parity <= 2 ? parity : 1;
    const int data_bits = data <= 1 ? data + 7 : 8;
    const int stop_bits = stop <= 1 ? stop + 1 : 1;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%u,%c,%d,%d", rate, "NEO"[parity_code],
                                     data_bits, stop_bits);
    Require(length > 0 && length < static_cast<int>(sizeof text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetPortNames();
  Session session;
  session.setup = StandardDefaultSetup();
  const SetupRecord before = session.setup;
  bool whole = false;
  if (size > 0) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) std::abort();
    whole = ReadSetupRecord(file, session.setup);
    std::fclose(file);
  }
  Require(whole == (size >= sizeof(SetupRecord)));
  if (!whole) {
    Require(std::memcmp(&session.setup, &before, sizeof before) == 0);
    return 0;
  }
  Require(std::memcmp(&session.setup, data, sizeof(SetupRecord)) == 0);
  // Failures are status lines, so nothing waits for a key.
  session.setup.trap_errors = kChoiceNo;
  std::snprintf(session.setup_file_name, sizeof session.setup_file_name,
                "/nonexistent/kxt-fuzz/KXTSW.STP");
  const SetupRecord loaded = session.setup;

  Visit(session, 12, [&] { ConfigureComputer(session); });
  Visit(session, 7, [&] { ConfigureTerminal(session); });
  Visit(session, 4, [&] { ConfigureViewer(session); });
  Visit(session, 0, [&] { ConfigureEditor(session); });
  Require(std::memcmp(&session.setup, &loaded, sizeof loaded) == 0);
  BuildLinkSettings(session.setup);
  return 0;
}

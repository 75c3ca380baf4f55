#include "kxtreg/link_setup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

#include "kxtreg/messages.h"

namespace kxtreg {
namespace {

constexpr uint32_t kPollMs = 10;  // one poll of the link's reply wait

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

uint32_t GoOnUnlessInterrupted(uint32_t) { return interrupted ? 0 : 1; }

// The link library prints a refusal of port settings on standard output,
// which carries only results here: while the link opens, its bytes go to a
// temporary file and are passed on to standard error.
class StandardOutputAside {
 public:
  StandardOutputAside() {
    std::fflush(stdout);
    aside_ = std::tmpfile();
    saved_ = dup(STDOUT_FILENO);
    if (aside_ && saved_ >= 0) moved_ = dup2(fileno(aside_), STDOUT_FILENO) >= 0;
  }
  ~StandardOutputAside() {
    if (moved_) dup2(saved_, STDOUT_FILENO);
    if (saved_ >= 0) close(saved_);
    if (aside_) std::fclose(aside_);
  }
  StandardOutputAside(const StandardOutputAside&) = delete;
  StandardOutputAside& operator=(const StandardOutputAside&) = delete;

  std::string Take() {
    std::fflush(stdout);
    if (!moved_) return {};
    dup2(saved_, STDOUT_FILENO);
    moved_ = false;
    std::string text;
    std::rewind(aside_);
    char chunk[256];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, aside_)) > 0 && text.size() < 4096)
      text.append(chunk, got);
    return text;
  }

 private:
  FILE* aside_ = nullptr;
  int saved_ = -1;
  bool moved_ = false;
};

// Parity letters of the settings text as SetPortMode's codes.
int ParityCode(char letter) {
  switch (letter) {
    case 'N':
    case 'n':
      return 0;
    case 'O':
    case 'o':
      return 2;
    case 'S':
    case 's':
      return 3;
    case 'M':
    case 'm':
      return 4;
    default:
      return 1;
  }
}

// The reply time-out is set with the line settings: those given, else the
// ones the link opened with (9600,E,8,1).
void ApplyTimeout(const RunOptions& options) {
  uint32_t polls = (options.timeout_ms + kPollMs - 1) / kPollMs;
  if (polls > 0xFFFF) polls = 0xFFFF;
  int baud = 9600, data_bits = 8, stop_bits = 1;
  char parity = 'E';
  if (options.port_settings[0])
    std::sscanf(options.port_settings, "%d,%c,%d,%d", &baud, &parity, &data_bits, &stop_bits);
  linklib::SetPortMode(options.link, static_cast<uint32_t>(baud), ParityCode(parity), stop_bits,
                       static_cast<uint16_t>(polls), data_bits);
}

}  // namespace

bool Interrupted() { return interrupted != 0; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

Opened OpenLink(RunOptions& options, FILE* err) {
  Collected messages;
  bool opened = false;
  std::string printed;
  {
    StandardOutputAside aside;
    opened = cli::OpenLinkFromAddress(options, "kxtreg", messages.file());
    printed = aside.Take();
  }
  std::string text = messages.Take() + printed;
  PrintPrefixed(err, text);
  if (!opened) {
    // A link that opened but refused its port settings is closed again.
    if (options.link) linklib::CloseLink(options.link);
    options.link = nullptr;
    // "Can't ..." is an open that failed; the other texts refuse what the
    // command line gave (address form, route, port settings).
    return text.find("Can't ") != std::string::npos ? Opened::Failed : Opened::Refused;
  }
  if (options.timeout_ms) ApplyTimeout(options);
  linklib::SetWaitCallback(options.link, GoOnUnlessInterrupted, 0);
  return Opened::Yes;
}

}  // namespace kxtreg

// The Telnet reader of rfc2217:// ports with the COM Port Control session on
// top: the fuzzer's bytes arrive as the server's stream, cut into reads whose
// sizes the first byte chooses. The data must come out the same however the
// stream is cut, never longer than what came in, and the answers to the
// server must stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/telnet_com_port.h"

namespace {

std::vector<uint8_t> Run(const uint8_t* data, size_t size, size_t piece, bool ask_settings,
                         size_t* answers) {
  platform::TelnetComPortSession session;
  session.Start();
  if (ask_settings) {
    platform::LineSettings line;
    line.baud = 0xFF00FFFFu;  // bytes 255 in the command: doubled on the way out
    session.RequestSettings(line);
  }
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(piece);
  *answers = 0;
  for (size_t at = 0; at < size; at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    size_t got = session.Receive(data + at, n, buffer.data());
    if (got > n) std::abort();
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    *answers += session.output().size();
    session.output().clear();
  }
  session.SettingsReadBack(platform::LineSettings{});
  (void)session.settings_settled();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = (data[0] & 0x0F) + 1;
  bool ask_settings = data[0] & 0x10;
  ++data;
  --size;
  size_t answers_whole = 0;
  size_t answers_cut = 0;
  std::vector<uint8_t> whole = Run(data, size, size ? size : 1, ask_settings, &answers_whole);
  std::vector<uint8_t> cut = Run(data, size, piece, ask_settings, &answers_cut);
  if (whole != cut || answers_whole != answers_cut) std::abort();
  if (whole.size() > size) std::abort();
  // Each command answered at most once, plus the settings: bounded by the
  // input (three bytes a command) and a fixed amount.
  if (answers_whole > size + 256) std::abort();
  return 0;
}

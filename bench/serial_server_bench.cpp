// Serial links through a serial device server on loopback, beside the same
// protocol straight on kxtsim's pseudo-terminal, in one run:
//  - the round trip of a 20-register read over Modbus RTU and Sy/Max at
//    19200 baud: on the pseudo-terminal, through ser2net's raw and RFC 2217
//    accepters, and on kxtsim's own raw TCP serial side;
//  - a full-channel download (4999 words in blocks of 100) over Sy/Max at
//    19200 baud, on the pseudo-terminal and through ser2net, beside the wire
//    time of the bytes that had to cross (11 bits a character).
//
//   build/bin/serial_server_bench [reads per figure, default 100]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/symax_wire.h"
#include "link/link.h"
#include "platform/descriptor_poll.h"
#include "platform/sim_tcp_listener.h"
#include "tests/interop/ser2net_process.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::SimProcess;

constexpr uint32_t kBaud = 19200;
constexpr int kBitsPerCharacter = 11;  // 8 data bits, even parity, 1 stop bit
constexpr int kProgramWords = 4999;
constexpr int kBlockWords = 100;

enum class Path { kPty, kRaw, kRfc2217, kKxtsimTcp };
const char* PathName(Path path) {
  switch (path) {
    case Path::kPty:
      return "pseudo-terminal";
    case Path::kRaw:
      return "ser2net socket://";
    case Path::kRfc2217:
      return "ser2net rfc2217://";
    case Path::kKxtsimTcp:
      return "kxtsim socket://";
  }
  return "";
}

// One kxtsim and, unless straight on its pseudo-terminal, the URL that
// reaches it.
struct Line {
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<interop::Ser2net> server;
  std::string port;
};

Line StartLine(const char* protocol, Path path) {
  Line line;
  std::vector<std::string> args = {"--serial", protocol, "--baud", std::to_string(kBaud),
                                   "--parity", "E"};
  if (path == Path::kKxtsimTcp) args.insert(args.end(), {"--serial-tcp", "0"});
  line.sim = SimProcess::Start(args);
  if (!line.sim) return line;
  if (path == Path::kPty) {
    line.port = line.sim->device_path();
  } else if (path == Path::kKxtsimTcp) {
    std::string output = line.sim->Output();
    const std::string mark = "kxtsim: serial tcp port ";
    size_t at = output.find(mark);
    if (at != std::string::npos)
      line.port =
          "socket://127.0.0.1:" + std::to_string(std::atoi(output.c_str() + at + mark.size()));
  } else {
    line.server = interop::Ser2net::Start({{line.sim->device_path(), path == Path::kRfc2217, 0}},
                                          "/tmp", kBaud);
    if (line.server) line.port = line.server->Url(0);
  }
  return line;
}

linklib::LinkHandle* OpenLink(const char* protocol, const std::string& port) {
  linklib::Route route{};
  linklib::LinkHandle* link = std::string(protocol) == "rtu"
                                  ? linklib::OpenModbusRTU(port.c_str(), 1)
                                  : linklib::OpenSymax(port.c_str(), 0, &route);
  if (link) linklib::SetPortMode8(link, kBaud, 1, 1, 500);
  return link;
}

// Milliseconds per 20-register read: the median and the mean of `reads`.
bool MeasureReads(const char* protocol, Path path, int reads, double* median, double* mean) {
  Line line = StartLine(protocol, path);
  if (line.port.empty()) return false;
  linklib::LinkHandle* link = OpenLink(protocol, line.port);
  if (!link) return false;
  uint16_t words[20];
  // The first request also brings the connection and the line up.
  int warm = 0;
  for (int attempt = 0; attempt < 3 && warm != 20; ++attempt)
    warm = linklib::ReadRegisters(link, 1001, 20, words);
  if (warm != 20) {
    std::fprintf(stderr, "%s %s: %s\n", protocol, PathName(path), linklib::LinkMessage(link));
    linklib::CloseLink(link);
    return false;
  }
  std::vector<double> times;
  for (int i = 0; i < reads; ++i) {
    Clock::time_point start = Clock::now();
    if (linklib::ReadRegisters(link, 1001, 20, words) != 20) {
      std::fprintf(stderr, "%s %s: %s\n", protocol, PathName(path), linklib::LinkMessage(link));
      linklib::CloseLink(link);
      return false;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  linklib::CloseLink(link);
  std::sort(times.begin(), times.end());
  *median = times[times.size() / 2];
  double sum = 0;
  for (double t : times) sum += t;
  *mean = sum / static_cast<double>(times.size());
  return true;
}

uint16_t Crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// The same Modbus RTU read by a plain TCP client that sends the request
// and counts the 45 reply bytes, no link in between: what the server itself
// adds. Milliseconds, median of `reads`.
bool MeasurePlainRtu(Path path, int reads, double* median) {
  Line line = StartLine("rtu", path);
  if (line.port.empty()) return false;
  uint16_t port = static_cast<uint16_t>(std::atoi(line.port.c_str() + line.port.rfind(':') + 1));
  int fd = platform::ConnectToLoopback(port);
  if (fd < 0) return false;
  uint8_t request[8] = {1, 3, 0x03, 0xE8, 0, 20, 0, 0};
  uint16_t crc = Crc16(request, 6);
  request[6] = static_cast<uint8_t>(crc);
  request[7] = static_cast<uint8_t>(crc >> 8);
  std::vector<double> times;
  for (int i = 0; i < reads + 1; ++i) {
    Clock::time_point start = Clock::now();
    if (platform::SendToSocket(fd, request, sizeof request) != sizeof request) break;
    size_t got = 0;
    while (got < 45) {
      uint8_t buffer[64];
      long n = platform::ReceiveFromSocket(fd, buffer, sizeof buffer);
      if (n > 0)
        got += static_cast<size_t>(n);
      else if (n == platform::kTransferWouldBlock)
        platform::WaitReadable(fd, 1000);
      else
        break;
    }
    if (got < 45) break;
    if (i > 0)
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  platform::CloseSocket(fd);
  if (times.size() != static_cast<size_t>(reads)) return false;
  std::sort(times.begin(), times.end());
  *median = times[times.size() / 2];
  return true;
}

// Seconds for the download, and the wire time of its bytes.
bool MeasureDownload(Path path, const std::vector<uint16_t>& program, double* seconds,
                     double* wire_seconds) {
  Line line = StartLine("symax", path);
  if (line.port.empty()) return false;
  linklib::LinkHandle* link = OpenLink("symax", line.port);
  if (!link) return false;
  const uint16_t select[2] = {1, 0};
  if (linklib::WriteRegisters(link, 2049, 2, select) != 2) {
    linklib::CloseLink(link);
    return false;
  }
  uint8_t transnum = 1;
  size_t characters = 0;
  Clock::time_point start = Clock::now();
  for (int at = 0; at < kProgramWords; at += kBlockWords) {
    int words = std::min(kBlockWords, kProgramWords - at);
    uint32_t first = static_cast<uint32_t>(2051 + at);
    if (linklib::WriteRegisters(link, first, static_cast<uint32_t>(words), &program[at]) != words) {
      std::fprintf(stderr, "download %s: %s\n", PathName(path), linklib::LinkMessage(link));
      linklib::CloseLink(link);
      return false;
    }
    characters += bench::SymaxBlockWriteCharacters(first, &program[at], words, transnum);
    ++transnum;
  }
  *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *wire_seconds = static_cast<double>(characters) * kBitsPerCharacter / kBaud;
  linklib::CloseLink(link);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  if (!interop::Ser2net::Installed()) {
    std::fprintf(stderr, "ser2net is not installed\n");
    return 1;
  }
  int status = 0;
  std::printf("Round trip of a 20-register read at %u baud, %d reads each (ms)\n", kBaud, reads);
  std::printf("%-8s %-20s %8s %8s %12s\n", "protocol", "path", "median", "mean", "added");
  for (const char* protocol : {"rtu", "symax"}) {
    double reference = 0;
    for (Path path : {Path::kPty, Path::kRaw, Path::kRfc2217, Path::kKxtsimTcp}) {
      double median = 0, mean = 0;
      if (!MeasureReads(protocol, path, reads, &median, &mean)) {
        std::printf("%-8s %-20s failed\n", protocol, PathName(path));
        status = 1;
        continue;
      }
      if (path == Path::kPty) reference = median;
      std::printf("%-8s %-20s %8.2f %8.2f %+12.2f\n", protocol, PathName(path), median, mean,
                  median - reference);
    }
  }

  std::printf("\nThe same Modbus RTU read by a plain TCP client, no link (ms)\n");
  for (Path path : {Path::kRaw, Path::kKxtsimTcp}) {
    double median = 0;
    if (MeasurePlainRtu(path, reads, &median))
      std::printf("%-8s %-20s %8.2f\n", "rtu", PathName(path), median);
    else
      std::printf("%-8s %-20s failed\n", "rtu", PathName(path));
  }

  std::vector<uint16_t> program(kProgramWords);
  uint32_t seed = 1;
  for (uint16_t& w : program) {
    seed = seed * 1103515245u + 12345u;
    w = static_cast<uint16_t>(seed >> 12);
  }
  std::printf("\nSy/Max download of %d words at %u baud\n", kProgramWords, kBaud);
  std::printf("%-20s %10s %10s %8s\n", "path", "wire (s)", "took (s)", "ratio");
  for (Path path : {Path::kPty, Path::kRaw, Path::kRfc2217, Path::kKxtsimTcp}) {
    double seconds = 0, wire = 0;
    if (!MeasureDownload(path, program, &seconds, &wire)) {
      std::printf("%-20s failed\n", PathName(path));
      status = 1;
      continue;
    }
    std::printf("%-20s %10.3f %10.3f %8.3f\n", PathName(path), wire, seconds, seconds / wire);
  }
  return status;
}

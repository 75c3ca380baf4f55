// kxtsim: a simulated KXT4 module on Modbus TCP and on a serial line.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kxtsim/modbus_tcp_server.h"
#include "kxtsim/options.h"
#include "kxtsim/serial_line.h"
#include "kxtsim/serial_slaves.h"
#include "kxtsim/serial_tcp_server.h"
#include "kxtsim/wait_loop.h"
#include "platform/descriptor_poll.h"

// Parses options, builds the shared module model and fault settings, starts each requested
// listener or serial line as an event source, and runs them all in one wait loop.
int main(int argc, char** argv) {
  using namespace kxtsim;
  std::optional<SimOptions> options = ParseOptions(argc, argv, stderr);
  if (!options) return 1;
  // Help and version print and return before any signal handling, socket or device is set up.
  if (options->request == SimRequest::Help) {
    PrintUsage(stdout);
    return 0;
  }
  if (options->request == SimRequest::Version) {
    PrintBanner(stdout);
    return 0;
  }

  // The descriptor goes to RunWaitLoop as its stop source; a negative value means installation
  // failed.
  int stop_fd = platform::InstallStopSignalDescriptor();
  if (stop_fd < 0) {
    std::fputs("kxtsim: cannot install signal handling\n", stderr);
    return 1;
  }
  // Declared before every server and line, model and faults outlive them; the TCP server keeps
  // references to both.
  ModuleModel model(options->module);
  ReplyFaults faults(options->faults);
  RequestLog log;
  // Without -v the log stays empty; with it each line is flushed at once so a reader of a pipe
  // sees requests as they happen.
  if (options->verbose) {
    log = [](const std::string& line) {
      std::printf("kxtsim: %s\n", line.c_str());
      std::fflush(stdout);
    };
  }

  // Raw pointers for the loop; the unique_ptrs below own the objects and live until main returns.
  std::vector<EventSource*> sources;
  std::unique_ptr<ModbusTcpServer> tcp;
  if (options->tcp_port) {
    std::string error;
    tcp = ModbusTcpServer::Start(*options->tcp_port, model, faults, log, &error);
    if (!tcp) {
      std::fprintf(stderr, "kxtsim: cannot listen on tcp port %u: %s\n", *options->tcp_port,
                   error.c_str());
      return 1;
    }
    sources.push_back(tcp.get());
    std::printf("kxtsim: listening on tcp port %u\n", tcp->port());
  }
  // slave is declared before line, so line, which is built with *slave, is destroyed first.
  std::unique_ptr<SerialSlave> slave;
  std::unique_ptr<SerialLine> line;
  std::unique_ptr<SerialTcpServer> serial_tcp;
  if (options->serial && options->serial->tcp_port) {
    std::string error;
    serial_tcp = SerialTcpServer::Start(*options->serial->tcp_port, *options->serial, model, faults,
                                        log, &error);
    if (!serial_tcp) {
      std::fprintf(stderr, "kxtsim: cannot listen on serial tcp port %u: %s\n",
                   *options->serial->tcp_port, error.c_str());
      return 1;
    }
    sources.push_back(serial_tcp.get());
    std::printf("kxtsim: serial tcp port %u\n", serial_tcp->port());
  } else if (options->serial) {
    const SerialOptions& serial = *options->serial;
    std::string error;
    std::unique_ptr<platform::SerialEndpoint> endpoint;
    // An empty device path means a new pseudo-terminal; its path is printed below so a client can
    // open it.
    if (serial.device.empty()) {
      endpoint = platform::SerialEndpoint::CreatePseudoTerminal(&error);
    } else {
      platform::LineSettings settings{serial.baud, serial.parity, serial.data_bits,
                                      serial.stop_bits};
      endpoint = platform::SerialEndpoint::OpenDevice(serial.device, settings, &error);
    }
    if (!endpoint) {
      std::fprintf(stderr, "kxtsim: cannot open the serial line: %s\n", error.c_str());
      return 1;
    }
    std::string path = endpoint->path();
    // Character time from the baud rate and bits per character paces the line and sets its frame
    // gap.
    uint64_t character_us = CharacterMicroseconds(serial.baud, serial.BitsPerCharacter());
    slave = MakeSerialSlave(serial, model, faults, log);
    line = std::make_unique<SerialLine>(std::move(endpoint), *slave, character_us,
                                        FrameGapMilliseconds(serial, character_us));
    sources.push_back(line.get());
    std::printf("kxtsim: serial device %s\n", path.c_str());
  }
  // Flushed so a process watching stdout sees ready before the loop blocks.
  std::printf("kxtsim: ready\n");
  std::fflush(stdout);
  int status = RunWaitLoop(sources, stop_fd);
  std::printf("kxtsim: stopped\n");
  std::fflush(stdout);
  return status;
}

// The serial side served on a loopback TCP port, raw, as a serial device
// server carries a line: each client's bytes are the line's bytes. One
// client at a time; the next one waiting is taken when the current one
// closes, and meets a slave in its starting state (the registers stay).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxtsim/event_source.h"
#include "kxtsim/options.h"
#include "kxtsim/request_log.h"
#include "kxtsim/serial_line.h"
#include "platform/sim_tcp_listener.h"

namespace kxtsim {

class SerialTcpServer : public EventSource {
 public:
  // Null when the port cannot be listened on, with the reason in `error`.
  static std::unique_ptr<SerialTcpServer> Start(uint16_t port, const SerialOptions& options,
                                                ModuleModel& model, ReplyFaults& faults,
                                                RequestLog log, std::string* error);
  uint16_t port() const { return listener_->port(); }

  void AddPollItems(std::vector<platform::PollItem>& items) override;
  void Handle(const platform::PollItem* items, size_t count, uint64_t now_ms) override;
  std::optional<uint64_t> NextDeadline() const override;

 private:
  SerialTcpServer(std::unique_ptr<platform::TcpListener> listener, const SerialOptions& options,
                  ModuleModel& model, ReplyFaults& faults, RequestLog log)
      : listener_(std::move(listener)),
        options_(options),
        model_(model),
        faults_(faults),
        log_(std::move(log)) {}
  void TakeNextClient();

  std::unique_ptr<platform::TcpListener> listener_;
  SerialOptions options_;
  ModuleModel& model_;
  ReplyFaults& faults_;
  RequestLog log_;
  // The client being served: its slave, its line and the line's endpoint.
  std::unique_ptr<SerialSlave> slave_;
  std::unique_ptr<SerialLine> line_;
  const platform::SerialEndpoint* endpoint_ = nullptr;
};

}  // namespace kxtsim

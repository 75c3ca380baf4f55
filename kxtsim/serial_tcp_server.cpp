/*
 * Serves one serial slave over a loopback TCP listener, one client at a time. The poll loop calls
 * AddPollItems, then Handle, and uses NextDeadline for its timing. While no client is served, only
 * the listener is polled. When it turns readable, TakeNextClient accepts the socket, wraps it as a
 * serial endpoint and builds a fresh slave and SerialLine around it. When that endpoint closes,
 * the line, the slave and the endpoint are dropped together and the next waiting client is tried
 * at once.
 */
#include "kxtsim/serial_tcp_server.h"

#include "kxtsim/serial_slaves.h"

namespace kxtsim {

std::unique_ptr<SerialTcpServer> SerialTcpServer::Start(uint16_t port, const SerialOptions& options,
                                                        ModuleModel& model, ReplyFaults& faults,
                                                        RequestLog log, std::string* error) {
  std::unique_ptr<platform::TcpListener> listener = platform::TcpListener::Listen(port, error);
  if (!listener) return nullptr;
  return std::unique_ptr<SerialTcpServer>(
      new SerialTcpServer(std::move(listener), options, model, faults, std::move(log)));
}

void SerialTcpServer::AddPollItems(std::vector<platform::PollItem>& items) {
  // While a client is served the others wait in the listener's queue.
  if (line_)
    line_->AddPollItems(items);
  else
    items.push_back({listener_->fd(), true, false});
}

void SerialTcpServer::Handle(const platform::PollItem* items, size_t count, uint64_t now_ms) {
  if (line_) {
    line_->Handle(items, count, now_ms);
    if (endpoint_->closed()) {
      // The line is released before slave_, which it was built around.
      line_.reset();
      slave_.reset();
      endpoint_ = nullptr;
      TakeNextClient();  // one already waiting is served at once
    }
    return;
  }
  // With no line, AddPollItems pushed only the listener, so items[0] is the listener.
  if (count > 0 && items[0].readable) TakeNextClient();
}

void SerialTcpServer::TakeNextClient() {
  int fd = listener_->Accept();
  // If no connection is pending, nothing changes and the listener is polled again.
  if (fd < 0) return;
  std::unique_ptr<platform::SerialEndpoint> endpoint =
      platform::SerialEndpoint::AdoptSocket(fd, "tcp client");
  endpoint_ = endpoint.get();
  // For example, 8N1 gives 10 bits per character at options_.baud.
  uint64_t character_us = CharacterMicroseconds(options_.baud, options_.BitsPerCharacter());
  slave_ = MakeSerialSlave(options_, model_, faults_, log_);
  line_ = std::make_unique<SerialLine>(std::move(endpoint), *slave_, character_us,
                                       FrameGapMilliseconds(options_, character_us));
}

std::optional<uint64_t> SerialTcpServer::NextDeadline() const {
  // Without a client there is no timer to wait for.
  return line_ ? line_->NextDeadline() : std::nullopt;
}

}  // namespace kxtsim

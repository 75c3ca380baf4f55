#include "kxtsim/modbus_tcp_server.h"

#include <algorithm>
#include <cerrno>

namespace kxtsim {
namespace {

// How long accepting rests after the descriptors ran out, unless a client
// leaves first.
constexpr uint64_t kAcceptPauseMs = 100;

}  // namespace

std::unique_ptr<ModbusTcpServer> ModbusTcpServer::Start(uint16_t port, ModuleModel& model,
                                                        ReplyFaults& faults, RequestLog log,
                                                        std::string* error) {
  auto listener = platform::TcpListener::Listen(port, error);
  if (!listener) return nullptr;
  return std::unique_ptr<ModbusTcpServer>(
      new ModbusTcpServer(std::move(listener), model, faults, std::move(log)));
}

ModbusTcpServer::ModbusTcpServer(std::unique_ptr<platform::TcpListener> listener,
                                 ModuleModel& model, ReplyFaults& faults, RequestLog log)
    : listener_(std::move(listener)), model_(model), faults_(faults), log_(std::move(log)) {}

ModbusTcpServer::~ModbusTcpServer() {
  for (Client& client : clients_) platform::CloseSocket(client.fd);
}

void ModbusTcpServer::AddPollItems(std::vector<platform::PollItem>& items) {
  // Always the first item, so that Handle finds the clients after it.
  items.push_back({listener_->fd(), !accept_paused_until_, false});
  for (const Client& client : clients_) {
    items.push_back({client.fd, true, !client.output.empty()});
  }
}

void ModbusTcpServer::Handle(const platform::PollItem* items, size_t count, uint64_t now_ms) {
  // Items: the listener, then the clients as they were when the wait began.
  for (size_t i = 1; i < count && i - 1 < clients_.size(); ++i) {
    ServeClient(clients_[i - 1], items[i], now_ms);
  }
  size_t before = clients_.size();
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [](const Client& client) {
                                  if (client.closing) platform::CloseSocket(client.fd);
                                  return client.closing;
                                }),
                 clients_.end());
  // A client that left freed a descriptor: a waiting connection can have it.
  bool resume =
      accept_paused_until_ && (clients_.size() < before || now_ms >= *accept_paused_until_);
  if (resume) accept_paused_until_.reset();
  if (resume || (count > 0 && items[0].readable)) AcceptWaiting(now_ms);
}

void ModbusTcpServer::AcceptWaiting(uint64_t now_ms) {
  for (;;) {
    int error = 0;
    int fd = listener_->Accept(&error);
    if (fd < 0) {
      // Out of descriptors (EMFILE, ENFILE) or memory, the connection stays
      // queued: the listener would stay readable and the wait would spin, so
      // it rests for a moment while the clients already here are served.
      if (error != EAGAIN) accept_paused_until_ = now_ms + kAcceptPauseMs;
      return;
    }
    clients_.push_back({fd, std::make_unique<ModbusTcpSession>(model_, faults_, log_), {}});
  }
}

void ModbusTcpServer::ServeClient(Client& client, const platform::PollItem& item, uint64_t now_ms) {
  if (item.readable || item.hung_up) {
    uint8_t buffer[4096];
    for (;;) {
      long got = platform::ReceiveFromSocket(client.fd, buffer, sizeof buffer);
      if (got == platform::kTransferWouldBlock) break;
      if (got <= 0) {
        client.closing = true;
        return;
      }
      if (!client.session->Receive(buffer, static_cast<size_t>(got), now_ms)) {
        client.closing = true;
        return;
      }
    }
  }
  client.session->TakeDueReplies(now_ms, client.output);
  Flush(client);
}

void ModbusTcpServer::Flush(Client& client) {
  while (!client.output.empty()) {
    long sent = platform::SendToSocket(client.fd, client.output.data(), client.output.size());
    if (sent == platform::kTransferWouldBlock) return;
    if (sent <= 0) {
      client.closing = true;
      return;
    }
    client.output.erase(client.output.begin(), client.output.begin() + sent);
  }
}

std::optional<uint64_t> ModbusTcpServer::NextDeadline() const {
  std::optional<uint64_t> earliest = accept_paused_until_;
  for (const Client& client : clients_) {
    auto due = client.session->NextDue();
    if (due && (!earliest || *due < *earliest)) earliest = due;
  }
  return earliest;
}

}  // namespace kxtsim

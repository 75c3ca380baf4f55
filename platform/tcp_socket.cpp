/*
 * Runs a client TCP connection in non-blocking steps, and provides a test listener that never
 * accepts. TcpConnection starts a connect to a raw IPv4 address, to a prepared NetworkAddress, or
 * to an entry of peers_ by index with the port patched in. WaitConnected finishes the connect.
 * Send then waits on POLLOUT until every byte is out, and Receive makes one recv per call.
 * Failures store their errno in error_number_, and a failed connect closes the socket. A peer
 * index whose connect succeeds becomes preferred_peer_. StalledTcpListener fills its own accept
 * queue with TcpConnection fillers, so later connects to its port stay pending.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

TcpConnection::~TcpConnection() { Close(); }

TcpConnection::ConnectStatus TcpConnection::StartConnect(uint32_t ipv4, uint16_t port) {
  return StartConnect(Ipv4Address(ipv4, port));
}

TcpConnection::ConnectStatus TcpConnection::StartConnect(int index, uint16_t port) {
  // An out-of-range index closes any current socket and fails with EDESTADDRREQ.
  if (index < 0 || index >= peers_.count) {
    Close();
    error_number_ = EDESTADDRREQ;
    return ConnectStatus::kFailed;
  }
  NetworkAddress address = peers_.entries[index];
  sockaddr_storage storage{};
  // The entry is copied into a sockaddr_storage so the port goes into the field of the right
  // family, then copied back into the local copy; peers_ itself is unchanged.
  std::memcpy(&storage, address.bytes, sizeof address.bytes);
  if (storage.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
  else
    reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
  std::memcpy(address.bytes, &storage, sizeof address.bytes);
  ConnectStatus status = StartConnect(address);
  // Assigned after StartConnect, which resets it to -1, so that WaitConnected can credit this
  // index when a pending connect completes.
  connecting_peer_ = index;
  if (status == ConnectStatus::kConnected) preferred_peer_ = index;
  return status;
}

TcpConnection::ConnectStatus TcpConnection::StartConnect(const NetworkAddress& address) {
  // Any earlier socket is closed first, so each call starts afresh.
  Close();
  connecting_peer_ = -1;
  sockaddr_storage storage{};
  std::memcpy(&storage, address.bytes, sizeof address.bytes);
  // Only IPv4 and IPv6 are tried; an empty or other address fails with EAFNOSUPPORT before any
  // socket is created.
  if (address.length == 0 || (storage.ss_family != AF_INET && storage.ss_family != AF_INET6)) {
    error_number_ = EAFNOSUPPORT;
    return ConnectStatus::kFailed;
  }
  fd_ = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd_ < 0) {
    error_number_ = errno;
    return ConnectStatus::kFailed;
  }
  // Requests are small and each waits for its reply: send them at once.
  int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&storage), address.length) == 0)
    return ConnectStatus::kConnected;
  // Interrupted, the connect goes on in the background as if in progress.
  if (errno == EINPROGRESS || errno == EINTR) return ConnectStatus::kInProgress;
  // errno is saved before Close, because shutdown and close may overwrite it.
  error_number_ = errno;
  Close();
  return ConnectStatus::kFailed;
}

TcpConnection::ConnectStatus TcpConnection::WaitConnected(int timeout_ms) {
  if (fd_ < 0) {
    error_number_ = ENOTCONN;
    return ConnectStatus::kFailed;
  }
  pollfd entry{fd_, POLLOUT, 0};
  // A negative timeout is treated as 0, a single check with no wait.
  int ready = poll(&entry, 1, timeout_ms < 0 ? 0 : timeout_ms);
  // A timeout or EINTR leaves the connect running, so the caller can call again.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return ConnectStatus::kInProgress;
  int failure = 0;
  socklen_t size = sizeof failure;
  // A poll failure supplies its own errno; otherwise SO_ERROR gives the outcome of the connect,
  // with 0 meaning established.
  if (ready < 0)
    failure = errno;
  else if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
    failure = errno;
  if (failure == 0) {
    if (connecting_peer_ >= 0) preferred_peer_ = connecting_peer_;
    return ConnectStatus::kConnected;
  }
  error_number_ = failure;
  Close();
  return ConnectStatus::kFailed;
}

void TcpConnection::Close() {
  if (fd_ < 0) return;
  // shutdown ends both directions of the connection before the descriptor is released.
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
  fd_ = -1;
}

// Loops until all size bytes are sent. Each EAGAIN waits up to timeout_ms for POLLOUT, so the
// total time can exceed timeout_ms, and a negative timeout_ms waits without limit. A send
// returning 0 fails with EPIPE.
bool TcpConnection::Send(const uint8_t* data, size_t size, int timeout_ms) {
  if (fd_ < 0) {
    error_number_ = ENOTCONN;
    return false;
  }
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(fd_, data + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{fd_, POLLOUT, 0};
      int ready = poll(&entry, 1, timeout_ms);
      if (ready > 0) continue;
      if (ready < 0 && errno == EINTR) continue;
      // poll returning 0 means the wait ran out, reported as ETIMEDOUT.
      error_number_ = ready == 0 ? ETIMEDOUT : errno;
      return false;
    }
    error_number_ = n < 0 ? errno : EPIPE;
    return false;
  }
  return true;
}

// One recv per call. A size of 0 returns kNothing without touching the socket, and EINTR is also
// reported as kNothing instead of being retried.
TcpConnection::ReceiveStatus TcpConnection::Receive(uint8_t* buffer, size_t size,
                                                    size_t* received) {
  *received = 0;
  if (fd_ < 0) {
    error_number_ = ENOTCONN;
    return ReceiveStatus::kFailed;
  }
  if (size == 0) return ReceiveStatus::kNothing;
  ssize_t n = recv(fd_, buffer, size, 0);
  if (n > 0) {
    *received = static_cast<size_t>(n);
    return ReceiveStatus::kData;
  }
  if (n == 0) return ReceiveStatus::kPeerClosed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReceiveStatus::kNothing;
  error_number_ = errno;
  return ReceiveStatus::kFailed;
}

bool TcpConnection::WaitReadable(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd entry{fd_, POLLIN, 0};
  // A negative timeout becomes 0, and a poll failure counts as not readable.
  return poll(&entry, 1, timeout_ms < 0 ? 0 : timeout_ms) > 0;
}

}  // namespace platform

namespace platform {

// Turning SO_LINGER on with a zero time makes close reset the connection and drop unsent data,
// instead of an orderly shutdown.
void TcpConnection::Abort() {
  if (fd_ < 0) return;
  linger reset{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform

namespace platform {

std::unique_ptr<StalledTcpListener> StalledTcpListener::Create() {
  std::unique_ptr<StalledTcpListener> listener(new StalledTcpListener());
  listener->fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (listener->fd_ < 0) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // A backlog of 0 holds one finished connection; the next SYN finds the
  // queue full and is dropped.
  if (bind(listener->fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener->fd_, 0) != 0 ||
      getsockname(listener->fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return nullptr;
  // bind used port 0, so this is the port the kernel chose.
  listener->port_ = ntohs(address.sin_port);
  // The first filler fills the queue: its handshake is waited for in full.
  // Further fillers follow until one stays in progress (a kernel that keeps
  // more than one finished connection at this backlog): from then on the
  // queue is full, and it stays full because nothing is accepted.
  for (size_t i = 0; i < sizeof listener->fillers_ / sizeof listener->fillers_[0]; ++i) {
    auto& filler = listener->fillers_[i];
    filler = std::make_unique<TcpConnection>();
    TcpConnection::ConnectStatus status = filler->StartConnect(INADDR_LOOPBACK, listener->port_);
    if (status == TcpConnection::ConnectStatus::kInProgress)
      status = filler->WaitConnected(i == 0 ? 10000 : 200);
    if (status == TcpConnection::ConnectStatus::kInProgress && i > 0) return listener;
    if (status != TcpConnection::ConnectStatus::kConnected) return nullptr;
  }
  // Reached only when every filler connected, so the queue never filled and creation fails.
  return nullptr;
}

StalledTcpListener::~StalledTcpListener() {
  // The fillers are released first; each closes its socket through TcpConnection's destructor.
  for (auto& filler : fillers_) filler.reset();
  if (fd_ >= 0) close(fd_);
}

}  // namespace platform

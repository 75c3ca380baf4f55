#include "platform/sim_tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::unique_ptr<TcpListener> TcpListener::Listen(uint16_t port, std::string* error, bool ipv6) {
  int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  int yes = 1;
  // SO_REUSEADDR lets the port be bound again while an earlier connection on it is in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (ipv6) {
    sockaddr_in6* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_port = htons(port);
    address->sin6_addr = in6addr_loopback;
    size = sizeof *address;
  } else {
    sockaddr_in* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *address;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(fd, SOMAXCONN) != 0) {
    if (error) *error = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  // For port 0, the chosen port is known only from getsockname. size still holds the family's
  // address length from the bind.
  getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size);
  uint16_t bound = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                        : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return std::unique_ptr<TcpListener>(new TcpListener(fd, bound));
}

TcpListener::~TcpListener() { close(fd_); }

int TcpListener::Accept(int* error) {
  int fd;
  for (;;) {
    fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) break;
    // A connection that was reset while it waited is passed over, so the
    // ones queued behind it are still taken now.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (error) *error = errno == EWOULDBLOCK ? EAGAIN : errno;
    return -1;
  }
  if (error) *error = 0;
  int yes = 1;
  // TCP_NODELAY sends each short reply at once instead of holding it to coalesce with later data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

long ReceiveFromSocket(int fd, uint8_t* buffer, size_t size) {
  for (;;) {
    ssize_t got = recv(fd, buffer, size, 0);
    // A return of 0 passes through as 0 bytes, which the caller reads as the peer having closed.
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? kTransferWouldBlock : kTransferFailed;
  }
}

long SendToSocket(int fd, const uint8_t* data, size_t size) {
  for (;;) {
    ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? kTransferWouldBlock : kTransferFailed;
  }
}

void CloseSocket(int fd) {
  if (fd >= 0) close(fd);
}

int ConnectToLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int StartLoopbackConnection(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EINPROGRESS is the normal answer of a non-blocking connect; the handshake then finishes in the
  // background.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

bool ConnectionEstablished(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  // SO_ERROR holds the result of the connect, with 0 meaning established; reading it also clears
  // it.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace platform

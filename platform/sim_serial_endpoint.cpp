/*
 * Gives the simulated module one non-blocking byte endpoint over one of three kinds of descriptor:
 * a pseudo-terminal master it creates, a serial device it opens and configures, or an accepted
 * socket. The factories prepare the descriptor and hand it to the private constructor. Read and
 * Write branch on socket_: recv and send with MSG_DONTWAIT serve sockets, and read and write serve
 * everything else. Both map "would block" to 0 and other failures to -1, and only the socket
 * branch sets closed_.
 */
#include "platform/sim_serial_endpoint.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/serial_baud.h"

namespace platform {
namespace {

// Parity letters other than E, O, M and S, N included, leave parity off. Any data_bits other than
// 7 become 8 bits.
bool ApplyLineSettings(int fd, const LineSettings& settings, std::string* error) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | (settings.data_bits == 7 ? CS7 : CS8);
  if (settings.stop_bits == 2) tio.c_cflag |= CSTOPB;
  switch (settings.parity) {
    case 'E':
      tio.c_cflag |= PARENB;
      break;
    case 'O':
      tio.c_cflag |= PARENB | PARODD;
      break;
    case 'M':
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 'S':
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // VMIN and VTIME of 0 make a read return at once with whatever is queued, 0 when nothing is.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The rate is set by number after tcsetattr, so standard and nonstandard rates take the same
  // path.
  if (int failure = SetBaudByNumber(fd, settings.baud); failure != 0) {
    if (error) *error = std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<SerialEndpoint> SerialEndpoint::CreatePseudoTerminal(std::string* error) {
  int master = -1;
  int slave = -1;
  termios tio{};
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  if (openpty(&master, &slave, nullptr, &tio, nullptr) != 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  // Only the master is made non-blocking; the slave descriptor is kept only to hold the pair open
  // and is not read here.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  char* name = ttyname(slave);
  // The path is empty when ttyname fails.
  std::string path = name ? name : "";
  return std::unique_ptr<SerialEndpoint>(new SerialEndpoint(master, slave, path));
}

std::unique_ptr<SerialEndpoint> SerialEndpoint::OpenDevice(const std::string& path,
                                                           const LineSettings& settings,
                                                           std::string* error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  if (!ApplyLineSettings(fd, settings, error)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<SerialEndpoint>(new SerialEndpoint(fd, -1, path));
}

SerialEndpoint::~SerialEndpoint() {
  close(fd_);
  if (spare_fd_ >= 0) close(spare_fd_);
}

std::unique_ptr<SerialEndpoint> SerialEndpoint::AdoptSocket(int fd, std::string name) {
  std::unique_ptr<SerialEndpoint> endpoint(new SerialEndpoint(fd, -1, std::move(name)));
  endpoint->socket_ = true;
  return endpoint;
}

long SerialEndpoint::Read(uint8_t* buffer, size_t size) {
  while (socket_) {
    ssize_t got = recv(fd_, buffer, size, MSG_DONTWAIT);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    closed_ = true;  // the client closed or reset its connection
    return -1;
  }
  for (;;) {
    ssize_t got = read(fd_, buffer, size);
    // On the device branch a result of 0 means no data (VMIN and VTIME are 0), so it is returned
    // as 0 like EAGAIN.
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

long SerialEndpoint::Write(const uint8_t* data, size_t size) {
  while (socket_) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure instead of SIGPIPE.
    ssize_t sent = send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    closed_ = true;
    return -1;
  }
  for (;;) {
    ssize_t sent = write(fd_, data, size);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

}  // namespace platform

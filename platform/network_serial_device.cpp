#include "platform/network_serial_device.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/event.h"
#include "platform/network_address.h"
#include "platform/port_url.h"
#include "platform/telnet_com_port.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReceiveChunk = 4096;
// Data bytes one write takes; doubled IACs make at most twice as many.
constexpr size_t kSendChunk = 1024;
constexpr auto kOpenPoll = std::chrono::milliseconds(10);

int PollTimeoutMs(std::optional<Clock::time_point> deadline, Clock::time_point now) {
  if (!deadline) return -1;
  if (*deadline <= now) return 0;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
  return static_cast<int>(std::min<long long>(left, 1000 * 1000));
}

// A serial line over a TCP connection. One lock guards the connection and
// its buffers; Wait polls without it, so a read, a write and a change of
// settings may run in other threads meanwhile (each wakes it through
// `changed_` or the socket).
class TcpSerialDevice : public SerialDevice {
 public:
  explicit TcpSerialDevice(const NetworkAddresses& peers) : peers_(peers) {}
  ~TcpSerialDevice() override { Close(); }

  // Connects within `wait` at open; 0 or the failure.
  int Connect(const OpenWait& wait);

  int Configure(const LineSettings& wanted, LineSettings* actual) override;
  int ReadSettings(LineSettings* actual) const override;
  IoResult Read(void* buffer, size_t size) override;
  IoResult Write(const void* data, size_t size) override;
  WaitResult Wait(const Event* wake, bool want_read, bool want_write,
                  std::optional<Clock::time_point> deadline) override;
  // The server paces its own wire: nothing here to wait for.
  int OutputPending() const override { return 0; }
  int Drain() override { return 0; }
  // The server drives its own control lines (RS-485 direction included).
  int SetRts(bool) override { return ENOTTY; }
  int EnableRtsOnSend() override { return ENOTSUP; }
  bool is_network() const override { return true; }
  // The connection's socket; -1 while it is down (the next write connects).
  int descriptor() const override { return fd_; }
  int Close() override;

 protected:
  enum class State { kDown, kConnecting, kUp, kClosed };

  // The Telnet variant's hooks, called with lock_ held.
  virtual void OnConnected() {}
  virtual size_t Decode(const uint8_t* bytes, size_t size, uint8_t* data) {
    std::memcpy(data, bytes, size);
    return size;
  }
  virtual void Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.insert(out.end(), data, data + size);
  }
  // Moves protocol bytes waiting to be sent to the end of `out`.
  virtual void TakeControl(std::vector<uint8_t>& /*out*/) {}

  // With lock_ held. Sends what is pending; false after a hang-up.
  bool Flush();
  // Reads once what the socket holds: data into received_, answers sent.
  // False after a hang-up (its errno, or 0 for an orderly close, in *error).
  bool ReceiveInto(std::vector<uint8_t>& data, int* error);

  mutable std::mutex lock_;
  State state_ = State::kDown;
  int fd_ = -1;
  std::vector<uint8_t> pending_;   // bytes not yet taken by the socket, in order
  std::vector<uint8_t> received_;  // data taken from the socket by a change of settings
  Event changed_;                  // wakes a Wait when received_ grew or the state changed
  LineSettings settings_;          // the settings the line was asked for
  LineSettings read_back_;
  bool configured_ = false;

 private:
  // Starts connecting to the peers from the preferred one on; 0 when one is
  // connected or connecting, else the failure of the last.
  int BeginConnect(size_t first_attempt, Clock::time_point now);
  // Looks at a connect under way (without waiting).
  void CheckConnect(Clock::time_point now);
  void ConnectEnded(int failure, Clock::time_point now);
  void Connected();
  void HangUp(int error);

  NetworkAddresses peers_;
  int preferred_peer_ = 0;
  size_t attempt_ = 0;  // which of the peers, counted from the preferred one
  Clock::time_point connect_deadline_{};
  Clock::time_point retry_at_{};
  int last_error_ = 0;
  uint64_t generation_ = 0;  // changes with every new connection or hang-up
};

int TcpSerialDevice::BeginConnect(size_t first_attempt, Clock::time_point now) {
  int error = ECONNREFUSED;
  for (attempt_ = first_attempt; attempt_ < static_cast<size_t>(peers_.count); ++attempt_) {
    const NetworkAddress& address =
        peers_.entries[(preferred_peer_ + attempt_) % static_cast<size_t>(peers_.count)];
    sockaddr_storage storage{};
    std::memcpy(&storage, address.bytes, sizeof address.bytes);
    int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
      error = errno;
      continue;
    }
    // Each frame goes out at once: the protocols wait for its answer.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&storage), address.length) == 0) {
      fd_ = fd;
      Connected();
      return 0;
    }
    if (errno == EINPROGRESS || errno == EINTR) {
      fd_ = fd;
      state_ = State::kConnecting;
      connect_deadline_ = now + kNetworkConnectTime;
      return 0;
    }
    error = errno;
    close(fd);
  }
  state_ = State::kDown;
  last_error_ = error;
  retry_at_ = now + kReconnectInterval;
  return error;
}

void TcpSerialDevice::Connected() {
  state_ = State::kUp;
  preferred_peer_ = static_cast<int>((preferred_peer_ + attempt_) % peers_.count);
  attempt_ = 0;
  ++generation_;
  pending_.clear();
  OnConnected();
  TakeControl(pending_);
  Flush();
  changed_.Signal();
}

void TcpSerialDevice::ConnectEnded(int failure, Clock::time_point now) {
  if (failure == 0) {
    Connected();
    return;
  }
  close(fd_);
  fd_ = -1;
  last_error_ = failure;
  // The next address of the name, if any, else a pause before the next try.
  if (BeginConnect(attempt_ + 1, now) != 0) last_error_ = failure;
  changed_.Signal();
}

void TcpSerialDevice::CheckConnect(Clock::time_point now) {
  if (state_ != State::kConnecting) return;
  pollfd entry{fd_, POLLOUT, 0};
  if (poll(&entry, 1, 0) > 0) {
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
    ConnectEnded(failure, now);
  } else if (now >= connect_deadline_) {
    ConnectEnded(ETIMEDOUT, now);
  }
}

void TcpSerialDevice::HangUp(int error) {
  if (fd_ >= 0) {
    // shutdown first: a Wait polling this socket in another thread wakes.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
  }
  fd_ = -1;
  state_ = State::kDown;
  last_error_ = error;
  ++generation_;
  pending_.clear();
  // A later write connects again at once: the server may be back.
  retry_at_ = Clock::now();
  changed_.Signal();
}

int TcpSerialDevice::Connect(const OpenWait& wait) {
  std::lock_guard<std::mutex> guard(lock_);
  if (peers_.count == 0) return kErrorNameNotFound;
  if (BeginConnect(0, Clock::now()) != 0) return last_error_;
  while (state_ == State::kConnecting) {
    if (wait.callback && wait.callback(wait.user) == 0) {
      HangUp(ECANCELED);
      return ECANCELED;
    }
    Clock::time_point now = Clock::now();
    if (now >= wait.deadline) {
      HangUp(ETIMEDOUT);
      return ETIMEDOUT;
    }
    pollfd entry{fd_, POLLOUT, 0};
    int slice = PollTimeoutMs(std::min(wait.deadline, now + kOpenPoll), now);
    if (poll(&entry, 1, slice) > 0) {
      int failure = 0;
      socklen_t size = sizeof failure;
      if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
      ConnectEnded(failure, Clock::now());
    }
  }
  return state_ == State::kUp ? 0 : last_error_;
}

bool TcpSerialDevice::Flush() {
  size_t sent = 0;
  while (state_ == State::kUp && sent < pending_.size()) {
    ssize_t n =
        send(fd_, pending_.data() + sent, pending_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    HangUp(n < 0 ? errno : EPIPE);
    return false;
  }
  if (state_ != State::kUp) return false;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
  return true;
}

bool TcpSerialDevice::ReceiveInto(std::vector<uint8_t>& data, int* error) {
  uint8_t bytes[kReceiveChunk];
  ssize_t n;
  do {
    n = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    *error = n == 0 ? 0 : errno;
    HangUp(n == 0 ? EPIPE : errno);
    return false;
  }
  if (n < 0) return true;
  uint8_t decoded[kReceiveChunk];
  size_t count = Decode(bytes, static_cast<size_t>(n), decoded);
  data.insert(data.end(), decoded, decoded + count);
  TakeControl(pending_);
  Flush();
  return true;
}

int TcpSerialDevice::Configure(const LineSettings& wanted, LineSettings* actual) {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == State::kClosed) return EBADF;
  // The line is the server's: the settings pace this side's writes only.
  settings_ = wanted;
  read_back_ = wanted;
  configured_ = true;
  if (actual) *actual = read_back_;
  return 0;
}

int TcpSerialDevice::ReadSettings(LineSettings* actual) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == State::kClosed) return EBADF;
  *actual = read_back_;
  return 0;
}

IoResult TcpSerialDevice::Read(void* buffer, size_t size) {
  IoResult result;
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == State::kClosed) {
    result.error = EBADF;
    return result;
  }
  if (size == 0) return result;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (received_.empty()) {
    CheckConnect(Clock::now());
    if (state_ != State::kUp) {
      result.error = EAGAIN;
      return result;
    }
    int error = 0;
    if (!ReceiveInto(received_, &error)) {
      // The server closed or reset the connection: the line hung up.
      if (error == 0)
        result.end_of_file = true;
      else
        result.error = error;
      return result;
    }
  }
  result.count = std::min(size, received_.size());
  if (result.count == 0) {
    result.error = EAGAIN;  // Telnet commands only
    return result;
  }
  std::memcpy(out, received_.data(), result.count);
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(result.count));
  return result;
}

IoResult TcpSerialDevice::Write(const void* data, size_t size) {
  IoResult result;
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == State::kClosed) {
    result.error = EBADF;
    return result;
  }
  if (size == 0) return result;
  Clock::time_point now = Clock::now();
  CheckConnect(now);
  if (state_ == State::kDown) {
    // Bytes for a line whose server went away: connect again.
    if (now < retry_at_ || BeginConnect(0, now) != 0) {
      result.error = now < retry_at_ ? EAGAIN : last_error_;
      return result;
    }
  }
  if (state_ == State::kConnecting) {
    result.error = EAGAIN;
    return result;
  }
  if (!Flush()) {
    result.error = last_error_;
    return result;
  }
  if (!pending_.empty()) {
    result.error = EAGAIN;
    return result;
  }
  size_t taken = std::min(size, kSendChunk);
  Encode(static_cast<const uint8_t*>(data), taken, pending_);
  // Bytes the socket does not take now stay pending, as in a driver's buffer.
  if (!Flush()) {
    result.error = last_error_;
    return result;
  }
  result.count = taken;
  return result;
}

WaitResult TcpSerialDevice::Wait(const Event* wake, bool want_read, bool want_write,
                                 std::optional<Clock::time_point> deadline) {
  WaitResult result;
  std::unique_lock<std::mutex> guard(lock_);
  Clock::time_point now = Clock::now();
  CheckConnect(now);
  if (want_read && !received_.empty()) {
    result.readable = true;
    return result;
  }
  if (state_ == State::kUp && !pending_.empty()) Flush();
  pollfd descriptors[3] = {};
  nfds_t count = 0;
  descriptors[count++] = {changed_.descriptor(), POLLIN, 0};
  int wake_index = -1;
  if (wake && wake->valid()) {
    wake_index = static_cast<int>(count);
    descriptors[count++] = {wake->descriptor(), POLLIN, 0};
  }
  int socket_index = -1;
  short events = 0;
  if (state_ == State::kUp)
    events = static_cast<short>((want_read ? POLLIN : 0) |
                                (want_write || !pending_.empty() ? POLLOUT : 0));
  else if (state_ == State::kConnecting)
    events = POLLOUT;
  if (events != 0) {
    socket_index = static_cast<int>(count);
    descriptors[count++] = {fd_, events, 0};
  }
  auto no_later_than = [&deadline](Clock::time_point when) {
    if (!deadline || when < *deadline) deadline = when;
  };
  // Back in time for the caller's next write to connect again.
  if (state_ == State::kDown && want_write) no_later_than(retry_at_);
  if (state_ == State::kConnecting) no_later_than(connect_deadline_);
  uint64_t generation = generation_;
  guard.unlock();

  int ready = poll(descriptors, count, PollTimeoutMs(deadline, now));

  guard.lock();
  if (ready <= 0) return result;
  if (descriptors[0].revents & POLLIN) changed_.Clear();
  if (wake_index >= 0) result.woken = descriptors[wake_index].revents & POLLIN;
  // Another thread hung up or connected meanwhile: the caller looks again.
  if (generation != generation_ || socket_index < 0) return result;
  short revents = descriptors[socket_index].revents;
  if (state_ == State::kConnecting) {
    if (revents != 0) CheckConnect(Clock::now());
    result.writable = want_write && state_ == State::kUp;
    return result;
  }
  if (state_ != State::kUp) return result;
  if ((revents & POLLOUT) && !pending_.empty()) Flush();
  result.readable = want_read && (revents & POLLIN);
  result.writable = want_write && (revents & POLLOUT) && pending_.empty();
  result.hangup = revents & (POLLHUP | POLLERR | POLLNVAL);
  return result;
}

int TcpSerialDevice::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == State::kClosed) return EBADF;
  if (fd_ >= 0) {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
  }
  fd_ = -1;
  state_ = State::kClosed;
  ++generation_;
  changed_.Signal();
  return 0;
}

// Telnet with COM Port Control: the settings go to the server (at once, and
// again after every new connection) and its answers are the read-back.
class Rfc2217SerialDevice final : public TcpSerialDevice {
 public:
  using TcpSerialDevice::TcpSerialDevice;

  int Configure(const LineSettings& wanted, LineSettings* actual) override;

 protected:
  void OnConnected() override {
    session_.Start();
    if (configured_) session_.RequestSettings(settings_);
  }
  size_t Decode(const uint8_t* bytes, size_t size, uint8_t* data) override {
    return session_.Receive(bytes, size, data);
  }
  void Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
    session_.EncodeOutgoing(data, size, out);
  }
  void TakeControl(std::vector<uint8_t>& out) override {
    std::vector<uint8_t>& control = session_.output();
    out.insert(out.end(), control.begin(), control.end());
    control.clear();
  }

 private:
  TelnetComPortSession session_;
};

int Rfc2217SerialDevice::Configure(const LineSettings& wanted, LineSettings* actual) {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == State::kClosed) return EBADF;
  settings_ = wanted;
  configured_ = true;
  session_.RequestSettings(wanted);
  read_back_ = wanted;
  if (state_ == State::kUp) {
    TakeControl(pending_);
    Flush();
    // The answers, for a bounded time: a server that refuses COM Port
    // Control or never answers leaves the settings as asked.
    Clock::time_point give_up = Clock::now() + kSettingsAnswerTime;
    bool grew = false;
    while (state_ == State::kUp && !session_.settings_settled()) {
      Clock::time_point now = Clock::now();
      if (now >= give_up) break;
      pollfd entry{fd_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
      if (poll(&entry, 1, PollTimeoutMs(give_up, now)) <= 0) continue;
      if (entry.revents & POLLOUT) Flush();
      if (!(entry.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      size_t before = received_.size();
      int error = 0;
      ReceiveInto(received_, &error);
      grew = grew || received_.size() > before;
    }
    // Line data that came with the answers waits for the next read.
    if (grew) changed_.Signal();
    read_back_ = session_.SettingsReadBack(wanted);
  }
  if (actual) *actual = read_back_;
  return 0;
}

}  // namespace

std::unique_ptr<SerialDevice> OpenNetworkSerialDevice(const char* url, const OpenWait& wait,
                                                      int* error) {
  int ignored = 0;
  if (!error) error = &ignored;
  PortUrl parsed;
  *error = ParsePortUrl(url, &parsed);
  if (*error != 0) return nullptr;
  NetworkAddresses peers;
  *error = ResolveHost(parsed.host, parsed.port, &peers);
  if (*error != 0) return nullptr;
  std::unique_ptr<TcpSerialDevice> device;
  if (parsed.scheme == PortScheme::Rfc2217)
    device = std::make_unique<Rfc2217SerialDevice>(peers);
  else
    device = std::make_unique<TcpSerialDevice>(peers);
  *error = device->Connect(wait);
  if (*error != 0) return nullptr;
  return device;
}

}  // namespace platform

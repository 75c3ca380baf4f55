/*
 * Opens serial lines and drives local terminal devices through termios, ioctl and ppoll.
 * SerialDevice::Open sends a port URL to the network implementation and any other path to
 * OpenLocalSerialDevice. That function opens the node non-blocking, rejects anything that is not a
 * terminal, optionally locks it, and wraps the descriptor in LocalSerialDevice. Configure turns
 * LineSettings into termios flags through the helper functions, then reads back what the driver
 * kept through ReadSettings, which does the same translation in reverse. The methods that touch
 * the device test the descriptor first, so after Close they return EBADF (OutputPending returns
 * -1) and Wait leaves the device out of its poll.
 */
#include "platform/serial_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/event.h"
#include "platform/network_serial_device.h"
#include "platform/port_url.h"
#include "platform/serial_baud.h"

namespace platform {
namespace {

// A device node: a UART, a USB adapter or a pseudo-terminal.
class LocalSerialDevice final : public SerialDevice {
 public:
  // Takes over fd. Whether the device is a pseudo-terminal is decided once, at open.
  LocalSerialDevice(int fd, bool pseudo_terminal) : fd_(fd), pseudo_terminal_(pseudo_terminal) {}
  // Close returns EBADF without closing when the device is already closed, so an explicit Close
  // before destruction does not close the number twice.
  ~LocalSerialDevice() override { Close(); }

  int Configure(const LineSettings& wanted, LineSettings* actual) override;
  int ReadSettings(LineSettings* actual) const override;
  IoResult Read(void* buffer, size_t size) override;
  IoResult Write(const void* data, size_t size) override;
  WaitResult Wait(const Event* wake, bool want_read, bool want_write,
                  std::optional<std::chrono::steady_clock::time_point> deadline) override;
  int OutputPending() const override;
  int Drain() override;
  int SetRts(bool on) override;
  int EnableRtsOnSend() override;
  bool is_pseudo_terminal() const override { return pseudo_terminal_; }
  int descriptor() const override { return fd_; }
  int Close() override;

 private:
  // Set to -1 once closed; the operations test this before they touch the device.
  int fd_;
  bool pseudo_terminal_;
};

// Pairs a numeric rate with the termios speed constant that cfsetispeed and cfsetospeed accept.
struct StandardRate {
  uint32_t baud;
  speed_t code;
};

// Rates with a B constant; any other rate is set by number.
constexpr StandardRate kStandardRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Linear search of the table. For example, 115200 finds the B115200 entry, while 250000 gives null
// and Configure then sets that rate through SetBaudByNumber.
const StandardRate* FindStandardRate(uint32_t baud) {
  for (const StandardRate& rate : kStandardRates)
    if (rate.baud == baud) return &rate;
  return nullptr;
}

// Any value other than 5, 6 or 7 yields CS8, including out-of-range numbers such as 0 or 9.
tcflag_t DataBitsFlag(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// Reverses DataBitsFlag on the CSIZE field. CSIZE holds only four codes, so the default case is
// CS8.
int DataBitsOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

// Mark and Space use CMSPAR sticky parity, where PARODD selects a parity bit that is always 1
// (Mark) instead of always 0 (Space).
tcflag_t ParityFlags(Parity parity) {
  switch (parity) {
    case Parity::Even:
      return PARENB;
    case Parity::Odd:
      return PARENB | PARODD;
    case Parity::Space:
      return PARENB | CMSPAR;
    case Parity::Mark:
      return PARENB | CMSPAR | PARODD;
    case Parity::None:
      break;
  }
  return 0;
}

// Reverses ParityFlags. PARODD or CMSPAR without PARENB still reads as None.
Parity ParityOf(tcflag_t cflag) {
  if (!(cflag & PARENB)) return Parity::None;
  bool odd = cflag & PARODD;
  if (cflag & CMSPAR) return odd ? Parity::Mark : Parity::Space;
  return odd ? Parity::Odd : Parity::Even;
}

// Unix98 pseudo-terminal slaves have majors 136 to 143, their multiplexer is
// 5:2, and the old BSD pairs are majors 2 and 3.
bool IsPseudoTerminal(int fd) {
  // A descriptor whose fstat fails, or that is not a character device, counts as not a
  // pseudo-terminal.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  unsigned major_number = major(info.st_rdev);
  unsigned minor_number = minor(info.st_rdev);
  return (major_number >= 136 && major_number <= 143) || major_number == 2 || major_number == 3 ||
         (major_number == 5 && minor_number == 2);
}

// O_NONBLOCK keeps open from waiting for carrier detect and makes reads and writes answer EAGAIN.
// O_NOCTTY keeps the port from becoming the process's controlling terminal.
int OpenFlags(Access access) {
  int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  switch (access) {
    case Access::Read:
      return flags | O_RDONLY;
    case Access::Write:
      return flags | O_WRONLY;
    case Access::ReadWrite:
      break;
  }
  return flags | O_RDWR;
}

}  // namespace

// Example: 8 data bits, even parity and 1 stop bit give 1 + 8 + 1 + 1 = 11. Out-of-range data bits
// count as 8 and any stop_bits other than 2 count as 1, which matches how Configure maps them.
int BitsPerCharacter(const LineSettings& settings) {
  int data = settings.data_bits >= 5 && settings.data_bits <= 8 ? settings.data_bits : 8;
  int parity = settings.parity == Parity::None ? 0 : 1;
  int stop = settings.stop_bits == 2 ? 2 : 1;
  return 1 + data + parity + stop;
}

std::unique_ptr<SerialDevice> OpenLocalSerialDevice(const char* path, Access access, bool exclusive,
                                                    int* error) {
  // A null error is pointed at a local, so every path below can assign through it.
  int ignored = 0;
  if (!error) error = &ignored;
  int fd = open(path, OpenFlags(access));
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  // Rejects plain files and other non-terminal nodes with ENOTTY before any termios call is made.
  if (!isatty(fd)) {
    *error = ENOTTY;
    close(fd);
    return nullptr;
  }
  // A lock held elsewhere fails with EWOULDBLOCK, which is reported as EBUSY so callers see the
  // port as in use.
  if (exclusive) {
    // TIOCEXCL keeps other opens out, except a privileged one; the lock
    // keeps out a second link of this system even then.
    if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
      *error = errno == EWOULDBLOCK ? EBUSY : errno;
      close(fd);
      return nullptr;
    }
  }
  *error = 0;
  // The pseudo-terminal test runs once, on the open descriptor.
  return std::make_unique<LocalSerialDevice>(fd, IsPseudoTerminal(fd));
}

// Bounds a network connect to kNetworkConnectTime from now, with OpenWait's default null callback.
std::unique_ptr<SerialDevice> SerialDevice::Open(const char* path, Access access, bool exclusive,
                                                 int* error) {
  OpenWait wait;
  wait.deadline = std::chrono::steady_clock::now() + kNetworkConnectTime;
  return Open(path, access, exclusive, error, wait);
}

std::unique_ptr<SerialDevice> SerialDevice::Open(const char* path, Access access, bool exclusive,
                                                 int* error, const OpenWait& wait) {
  int ignored = 0;
  if (!error) error = &ignored;
  if (!path) {
    *error = ENOENT;
    return nullptr;
  }
  // URLs go to the network implementation, which receives neither the access mode nor the
  // exclusive flag.
  if (IsPortUrl(path)) return OpenNetworkSerialDevice(path, wait, error);
  return OpenLocalSerialDevice(path, access, exclusive, error);
}

// Marks the device closed even when close fails, so the number is never closed twice; the errno of
// the failure is still returned.
int LocalSerialDevice::Close() {
  if (fd_ < 0) return EBADF;
  int result = close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return result;
}

// Starts from the current termios, so fields this code does not name keep the driver's values.
// cfmakeraw then turns off echo, canonical input and output processing.
int LocalSerialDevice::Configure(const LineSettings& wanted, LineSettings* actual) {
  if (fd_ < 0) return EBADF;
  termios settings{};
  if (tcgetattr(fd_, &settings) != 0) return errno;
  cfmakeraw(&settings);
  // Every size, parity, stop and flow bit is cleared before being set from wanted, so a CRTSCTS
  // left from an earlier setting does not stay on. Clearing CIBAUD makes the input speed follow
  // the output speed.
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CIBAUD);
  // CLOCAL makes the line ignore modem-control lines, so a missing DCD does not block or hang up;
  // CREAD enables the receiver.
  settings.c_cflag |= CLOCAL | CREAD | DataBitsFlag(wanted.data_bits) | ParityFlags(wanted.parity);
  if (wanted.stop_bits == 2) settings.c_cflag |= CSTOPB;
  if (wanted.cts_flow) settings.c_cflag |= CRTSCTS;
  // Bytes with a parity error are delivered as received: the protocols'
  // own checks reject the frame.
  settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
  if (wanted.xon_xoff) settings.c_iflag |= IXON | IXOFF;
  // One byte and no timer: with the descriptor non-blocking an empty read
  // then says EAGAIN, and a read of 0 bytes means the line hung up.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // For a rate without a table entry, the speed fields keep their old values here, and
  // SetBaudByNumber sets the real rate after tcsetattr.
  const StandardRate* rate = FindStandardRate(wanted.baud);
  if (rate) {
    cfsetispeed(&settings, rate->code);
    cfsetospeed(&settings, rate->code);
  }
  // The C library may answer EINVAL when the driver silently kept some of
  // the old settings (a pseudo-terminal keeps 8N1); the read-back tells.
  if (tcsetattr(fd_, TCSANOW, &settings) != 0 && errno != EINVAL) return errno;
  // A baud of 0 goes through neither path, so the line keeps its current speed.
  if (!rate && wanted.baud != 0) {
    int result = SetBaudByNumber(fd_, wanted.baud);
    if (result != 0) return result;
  }
  // Callers should trust the read-back, because tcsetattr may have applied only part of the
  // request.
  if (actual) return ReadSettings(actual);
  return 0;
}

// Fills a local copy and assigns *actual only when every read succeeds, so a failing
// ReadBaudNumber leaves the caller's settings untouched.
int LocalSerialDevice::ReadSettings(LineSettings* actual) const {
  if (fd_ < 0) return EBADF;
  termios settings{};
  if (tcgetattr(fd_, &settings) != 0) return errno;
  LineSettings read_back;
  read_back.data_bits = DataBitsOf(settings.c_cflag);
  read_back.parity = ParityOf(settings.c_cflag);
  read_back.stop_bits = (settings.c_cflag & CSTOPB) ? 2 : 1;
  read_back.cts_flow = settings.c_cflag & CRTSCTS;
  // Reads true only when both directions are on, which is the pair Configure sets.
  read_back.xon_xoff = (settings.c_iflag & IXON) && (settings.c_iflag & IXOFF);
  int result = ReadBaudNumber(fd_, &read_back.baud);
  if (result != 0) return result;
  *actual = read_back;
  return 0;
}

IoResult LocalSerialDevice::Read(void* buffer, size_t size) {
  IoResult result;
  if (fd_ < 0) {
    result.error = EBADF;
    return result;
  }
  // A zero-byte request returns an empty result without calling read, so it cannot be mistaken for
  // end of file.
  if (size == 0) return result;
  ssize_t got = read(fd_, buffer, size);
  if (got > 0) {
    result.count = static_cast<size_t>(got);
  } else if (got == 0) {
    result.end_of_file = true;
  } else {
    // EWOULDBLOCK is folded into EAGAIN, so callers test a single value.
    result.error = errno == EWOULDBLOCK ? EAGAIN : errno;
  }
  return result;
}

IoResult LocalSerialDevice::Write(const void* data, size_t size) {
  IoResult result;
  if (fd_ < 0) {
    result.error = EBADF;
    return result;
  }
  if (size == 0) return result;
  // A partial write returns the count it moved; the caller sends the rest.
  ssize_t put = write(fd_, data, size);
  if (put >= 0) {
    result.count = static_cast<size_t>(put);
  } else {
    result.error = errno == EWOULDBLOCK ? EAGAIN : errno;
  }
  return result;
}

// Polls at most two descriptors: the device, only when it is open and something is wanted, and the
// wake event's descriptor. With neither, ppoll has an empty set and only sleeps until the
// deadline, or without limit when there is no deadline.
WaitResult LocalSerialDevice::Wait(const Event* wake, bool want_read, bool want_write,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
  WaitResult result;
  pollfd descriptors[2] = {};
  nfds_t count = 0;
  int device_index = -1;
  int wake_index = -1;
  if (fd_ >= 0 && (want_read || want_write)) {
    descriptors[count].fd = fd_;
    descriptors[count].events =
        static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
    device_index = static_cast<int>(count++);
  }
  if (wake && wake->valid()) {
    descriptors[count].fd = wake->descriptor();
    descriptors[count].events = POLLIN;
    wake_index = static_cast<int>(count++);
  }
  timespec timeout{};
  timespec* timeout_pointer = nullptr;
  if (deadline) {
    // The time left is clamped at zero, so a deadline already past makes ppoll return at once. For
    // example, 1.5 s left becomes tv_sec 1 and tv_nsec 500000000.
    auto left = *deadline - std::chrono::steady_clock::now();
    if (left < std::chrono::nanoseconds(0)) left = std::chrono::nanoseconds(0);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    timeout_pointer = &timeout;
  }
  // A timeout, a signal and a ppoll failure all return the all-false result.
  if (ppoll(descriptors, count, timeout_pointer, nullptr) <= 0) return result;
  if (device_index >= 0) {
    short events = descriptors[device_index].revents;
    result.readable = events & POLLIN;
    result.writable = events & POLLOUT;
    // POLLHUP, POLLERR and POLLNVAL arrive whatever events were requested, so hangup can be set
    // together with readable.
    result.hangup = events & (POLLHUP | POLLERR | POLLNVAL);
  }
  if (wake_index >= 0) result.woken = descriptors[wake_index].revents & POLLIN;
  return result;
}

int LocalSerialDevice::OutputPending() const {
  int pending = 0;
  // TIOCOUTQ reports the bytes still queued for output.
  if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &pending) != 0) return -1;
  return pending;
}

int LocalSerialDevice::Drain() {
  if (fd_ < 0) return EBADF;
  return tcdrain(fd_) == 0 ? 0 : errno;
}

int LocalSerialDevice::SetRts(bool on) {
  if (fd_ < 0) return EBADF;
  int bits = TIOCM_RTS;
  // TIOCMBIS sets and TIOCMBIC clears only the modem bits named in bits; the other lines stay as
  // they are.
  return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 ? 0 : errno;
}

// Reads the current RS-485 configuration first, so the delays and flags already set by the driver
// are kept. RTS_AFTER_SEND is cleared so that RTS drops once sending ends.
int LocalSerialDevice::EnableRtsOnSend() {
  if (fd_ < 0) return EBADF;
  serial_rs485 rs485{};
  if (ioctl(fd_, TIOCGRS485, &rs485) != 0) return errno;
  rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  rs485.flags &= ~SER_RS485_RTS_AFTER_SEND;
  if (ioctl(fd_, TIOCSRS485, &rs485) != 0) return errno;
  // Drivers clear flags they cannot honour: believe only the read-back.
  if (ioctl(fd_, TIOCGRS485, &rs485) != 0) return errno;
  // ENOTSUP means the driver accepted the call but did not keep RTS-on-send mode.
  if (!(rs485.flags & SER_RS485_ENABLED) || !(rs485.flags & SER_RS485_RTS_ON_SEND)) return ENOTSUP;
  return 0;
}

}  // namespace platform

// A serial device (a UART, a USB adapter or a pseudo-terminal) opened
// non-blocking in raw mode. The link's worker and the plain COM port
// operations reach the device through this class only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class Event;

enum class Parity { None, Even, Odd, Space, Mark };

struct LineSettings {
  uint32_t baud = 9600;
  Parity parity = Parity::Even;
  int data_bits = 8;      // 5 to 8
  int stop_bits = 1;      // 1 or 2
  bool cts_flow = false;  // output waits for CTS
  bool xon_xoff = false;  // XON/XOFF flow control in both directions
};

// Bits one character occupies on the wire: start, data, parity and stop bits.
int BitsPerCharacter(const LineSettings& settings);

struct IoResult {
  size_t count = 0;          // bytes moved
  int error = 0;             // errno of a failure; EAGAIN when nothing can move now
  bool end_of_file = false;  // a read found the other side gone
};

struct WaitResult {
  bool woken = false;     // the event was signalled
  bool readable = false;  // a read will not block (it may still fail)
  bool writable = false;
  bool hangup = false;  // hang-up or error condition on the device
};

enum class Access { Read = 1, Write = 2, ReadWrite = 3 };

// How long an open may wait for a network device's connection, and the
// callback that runs while it waits (returning 0 abandons the connect).
struct OpenWait {
  std::chrono::steady_clock::time_point deadline;
  uint32_t (*callback)(uint32_t user) = nullptr;
  uint32_t user = 0;
};

// A serial line: a local device (a UART, a USB adapter, a pseudo-terminal)
// or a line carried by a serial device server over TCP. Everything above it
// (the link's worker, the line clock, the plain COM port operations) sees
// the same operations. Each may be called from any thread; Wait may run in
// one thread while another reads, writes or configures.
class SerialDevice {
 public:
  // A port named "socket://HOST:PORT" is a raw TCP connection to a serial
  // device server, "rfc2217://HOST:PORT" one with Telnet COM Port Control;
  // anything else is a local device path. A local device opens non-blocking
  // and never as controlling terminal; with `exclusive` no other open of it
  // succeeds while this one lasts. A network device connects within 5
  // seconds. Null with *error set to the errno of the failure, or to an
  // AddressError of platform/port_url.h (DescribeError gives the text).
  static std::unique_ptr<SerialDevice> Open(const char* path, Access access, bool exclusive,
                                            int* error);
  // The same with the connect bounded by `wait` (its callback runs about
  // every 10 ms while the connection is not up yet; ECANCELED when it
  // abandons the connect, ETIMEDOUT when the deadline passes).
  static std::unique_ptr<SerialDevice> Open(const char* path, Access access, bool exclusive,
                                            int* error, const OpenWait& wait);
  virtual ~SerialDevice() = default;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Puts the device in raw mode with these settings; 0 or errno. `actual`
  // (may be null) receives the settings read back, which differ where the
  // driver cannot do what was asked (a pseudo-terminal keeps 8N1, a device
  // server answers with what it set).
  virtual int Configure(const LineSettings& wanted, LineSettings* actual) = 0;
  virtual int ReadSettings(LineSettings* actual) const = 0;

  // A read of 0 bytes with end_of_file, or with an error other than EAGAIN,
  // is a hang-up: the other side (the device, the server) is gone.
  virtual IoResult Read(void* buffer, size_t size) = 0;
  virtual IoResult Write(const void* data, size_t size) = 0;

  // Waits until the device can be read (want_read) or written (want_write),
  // `wake` (may be null) is signalled, or the deadline passes (none: no limit).
  virtual WaitResult Wait(const Event* wake, bool want_read, bool want_write,
                          std::optional<std::chrono::steady_clock::time_point> deadline) = 0;

  // Bytes the driver still holds for output; -1 when it cannot tell.
  virtual int OutputPending() const = 0;
  // Blocks until the driver has sent every byte (tcdrain); 0 or errno.
  virtual int Drain() = 0;
  // Raises or lowers RTS; 0 or errno (ENOTTY where the device has no RTS:
  // a pseudo-terminal, a network device, whose server drives its own lines).
  virtual int SetRts(bool on) = 0;
  // Lets the driver raise RTS only while it sends (RS-485 mode); 0 or errno.
  virtual int EnableRtsOnSend() = 0;

  virtual bool is_pseudo_terminal() const { return false; }
  // A line carried over the network: its server paces the wire and drives
  // RTS, so waiting for the driver and RTS direction control do not apply.
  virtual bool is_network() const { return false; }
  // The descriptor to wait on beside others (the device, or the socket of a
  // network device); -1 when closed.
  virtual int descriptor() const = 0;

  // Closes the device; 0 or errno. A closed device refuses every operation.
  virtual int Close() = 0;

 protected:
  SerialDevice() = default;
};

// The local device of a path, without the network schemes (Open's own
// dispatch uses it).
std::unique_ptr<SerialDevice> OpenLocalSerialDevice(const char* path, Access access, bool exclusive,
                                                    int* error);

}  // namespace platform

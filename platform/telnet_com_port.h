// The client side of Telnet with the COM Port Control option, as plain code
// over bytes: what to offer at the start of a connection, how to answer the
// server's negotiation, the commands that set the line, and the server's
// answers read back as the line's settings. The device that owns the
// connection sends output() and feeds what it receives to Receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/serial_device.h"
#include "platform/telnet_reader.h"

namespace platform {

class TelnetComPortSession : public TelnetReader::Handler {
 public:
  // State of one side of one option (the client's own, or the server's).
  enum class OptionState : uint8_t { kNo, kAsked, kYes, kRefused };

  // A new connection: forgets every option and queues the client's offers
  // (WILL COM-PORT-OPTION, WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD).
  void Start();

  // Received bytes: the line's data goes to `data` (room for `size` bytes),
  // answers to the server's negotiation are queued. Returns the data bytes.
  size_t Receive(const uint8_t* bytes, size_t size, uint8_t* data);

  // Asks the server for these settings: at once when it has agreed to COM
  // Port Control, else as soon as it does. The answers still awaited are
  // forgotten.
  void RequestSettings(const LineSettings& line);
  // Nothing more to wait for: every setting was answered, or the server
  // refused COM Port Control (the settings then stay the server's own).
  bool settings_settled() const;
  // The settings read back: the server's answers over `asked` where it gave
  // them.
  LineSettings SettingsReadBack(const LineSettings& asked) const;

  // Telnet commands waiting to be sent; the owner sends and erases them.
  std::vector<uint8_t>& output() { return output_; }

  // Appends `size` data bytes to `out`, a data byte 255 doubled.
  static void EncodeData(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  // The same for this connection: where the server refused binary
  // transmission from the client, a CR goes out as CR NUL (the Telnet rule
  // outside binary mode).
  void EncodeOutgoing(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const;

  OptionState ours(uint8_t option) const { return ours_[option]; }
  OptionState theirs(uint8_t option) const { return theirs_[option]; }

  void OnNegotiation(uint8_t command, uint8_t option) override;
  void OnSubnegotiation(uint8_t option, const uint8_t* body, size_t size) override;

 private:
  void Send(uint8_t command, uint8_t option);
  void QueueSettings(const LineSettings& line);
  void QueueSubnegotiation(const uint8_t* body, size_t size);

  TelnetReader reader_;
  OptionState ours_[256] = {};
  OptionState theirs_[256] = {};
  // Options the client does not know: each refused once, so negotiation ends.
  bool declined_ours_[256] = {};
  bool declined_theirs_[256] = {};
  std::vector<uint8_t> output_;

  std::optional<LineSettings> settings_to_send_;
  // The server's answers since the last request.
  std::optional<uint32_t> baud_;
  std::optional<uint8_t> data_size_;
  std::optional<uint8_t> parity_;
  std::optional<uint8_t> stop_size_;
  std::optional<uint8_t> control_;
  bool awaiting_ = false;
  bool settings_sent_ = false;  // on this connection, since the last request
};

}  // namespace platform

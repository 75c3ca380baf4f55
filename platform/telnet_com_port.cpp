#include "platform/telnet_com_port.h"

namespace platform {
namespace {

using namespace telnet;

// COM Port Control commands, client to server; the server answers with the
// same code plus 100.
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kServerOffset = 100;

constexpr uint8_t kControlNoFlow = 1;
constexpr uint8_t kControlXonXoff = 2;
constexpr uint8_t kControlHardware = 3;

bool Supported(uint8_t option) {
  return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionComPort;
}

uint8_t ParityCode(Parity parity) {
  switch (parity) {
    case Parity::None:
      return 1;
    case Parity::Odd:
      return 2;
    case Parity::Even:
      return 3;
    case Parity::Mark:
      return 4;
    case Parity::Space:
      return 5;
  }
  return 1;
}

std::optional<Parity> ParityOfCode(uint8_t code) {
  switch (code) {
    case 1:
      return Parity::None;
    case 2:
      return Parity::Odd;
    case 3:
      return Parity::Even;
    case 4:
      return Parity::Mark;
    case 5:
      return Parity::Space;
    default:
      return std::nullopt;
  }
}

}  // namespace

void TelnetComPortSession::Start() {
  reader_.Reset();
  for (int i = 0; i < 256; ++i) {
    ours_[i] = theirs_[i] = OptionState::kNo;
    declined_ours_[i] = declined_theirs_[i] = false;
  }
  output_.clear();
  Send(kWill, kOptionComPort);
  Send(kWill, kOptionBinary);
  Send(kDo, kOptionBinary);
  Send(kWill, kOptionSuppressGoAhead);
  Send(kDo, kOptionSuppressGoAhead);
  ours_[kOptionComPort] = OptionState::kAsked;
  ours_[kOptionBinary] = OptionState::kAsked;
  theirs_[kOptionBinary] = OptionState::kAsked;
  ours_[kOptionSuppressGoAhead] = OptionState::kAsked;
  theirs_[kOptionSuppressGoAhead] = OptionState::kAsked;
  // Settings asked for before this connection go out once it agrees.
  settings_sent_ = false;
  if (awaiting_) {
    baud_.reset();
    data_size_.reset();
    parity_.reset();
    stop_size_.reset();
    control_.reset();
  }
}

size_t TelnetComPortSession::Receive(const uint8_t* bytes, size_t size, uint8_t* data) {
  return reader_.Feed(bytes, size, data, *this);
}

void TelnetComPortSession::EncodeOutgoing(const uint8_t* data, size_t size,
                                          std::vector<uint8_t>& out) const {
  if (ours_[kOptionBinary] != OptionState::kRefused) {
    EncodeData(data, size, out);
    return;
  }
  for (size_t i = 0; i < size; ++i) {
    EncodeData(data + i, 1, out);
    if (data[i] == '\r') out.push_back(0);
  }
}

void TelnetComPortSession::Send(uint8_t command, uint8_t option) {
  output_.push_back(kIac);
  output_.push_back(command);
  output_.push_back(option);
}

// Answers follow the rule that ends every negotiation: a side answers only
// a request that changes an option's state, and refuses an option it does
// not know once.
void TelnetComPortSession::OnNegotiation(uint8_t command, uint8_t option) {
  switch (command) {
    case kDo:  // the server asks the client to use an option
      if (!Supported(option)) {
        if (!declined_ours_[option]) Send(kWont, option);
        declined_ours_[option] = true;
      } else if (ours_[option] != OptionState::kYes) {
        if (ours_[option] != OptionState::kAsked) Send(kWill, option);
        ours_[option] = OptionState::kYes;
        // The settings go out once per request: a server that switches the
        // option off and on again does not get them again and again.
        if (option == kOptionComPort && settings_to_send_ && !settings_sent_)
          QueueSettings(*settings_to_send_);
      }
      break;
    case kDont:
      if (ours_[option] == OptionState::kYes) Send(kWont, option);
      if (ours_[option] != OptionState::kNo || Supported(option))
        ours_[option] = OptionState::kRefused;
      break;
    case kWill:  // the server offers to use an option
      if (!Supported(option)) {
        if (!declined_theirs_[option]) Send(kDont, option);
        declined_theirs_[option] = true;
      } else if (theirs_[option] != OptionState::kYes) {
        if (theirs_[option] != OptionState::kAsked) Send(kDo, option);
        theirs_[option] = OptionState::kYes;
      }
      break;
    case kWont:
      if (theirs_[option] == OptionState::kYes) Send(kDont, option);
      if (theirs_[option] != OptionState::kNo || Supported(option))
        theirs_[option] = OptionState::kRefused;
      break;
    default:
      break;
  }
  // A server that refused binary transmission to the client sends a CR as
  // CR NUL. (While binary is still being negotiated bytes are taken as they
  // are: a server that agrees sends them so.)
  reader_.SetCrNulRule(theirs_[kOptionBinary] == OptionState::kRefused);
}

void TelnetComPortSession::OnSubnegotiation(uint8_t option, const uint8_t* body, size_t size) {
  if (option != kOptionComPort || size < 2) return;
  const uint8_t* value = body + 1;
  switch (body[0]) {
    case kServerOffset + kSetBaudRate:
      if (size >= 5)
        baud_ = static_cast<uint32_t>(value[0]) << 24 | static_cast<uint32_t>(value[1]) << 16 |
                static_cast<uint32_t>(value[2]) << 8 | value[3];
      break;
    case kServerOffset + kSetDataSize:
      data_size_ = value[0];
      break;
    case kServerOffset + kSetParity:
      parity_ = value[0];
      break;
    case kServerOffset + kSetStopSize:
      stop_size_ = value[0];
      break;
    case kServerOffset + kSetControl:
      control_ = value[0];
      break;
    default:  // notifications of line and modem state, and the rest
      break;
  }
}

void TelnetComPortSession::QueueSubnegotiation(const uint8_t* body, size_t size) {
  output_.push_back(kIac);
  output_.push_back(kSb);
  output_.push_back(kOptionComPort);
  EncodeData(body, size, output_);
  output_.push_back(kIac);
  output_.push_back(kSe);
}

void TelnetComPortSession::QueueSettings(const LineSettings& line) {
  settings_sent_ = true;
  uint8_t baud[5] = {kSetBaudRate, static_cast<uint8_t>(line.baud >> 24),
                     static_cast<uint8_t>(line.baud >> 16), static_cast<uint8_t>(line.baud >> 8),
                     static_cast<uint8_t>(line.baud)};
  QueueSubnegotiation(baud, sizeof baud);
  uint8_t data_size[2] = {kSetDataSize, static_cast<uint8_t>(line.data_bits)};
  QueueSubnegotiation(data_size, sizeof data_size);
  uint8_t parity[2] = {kSetParity, ParityCode(line.parity)};
  QueueSubnegotiation(parity, sizeof parity);
  uint8_t stop_size[2] = {kSetStopSize, static_cast<uint8_t>(line.stop_bits == 2 ? 2 : 1)};
  QueueSubnegotiation(stop_size, sizeof stop_size);
  uint8_t flow = line.cts_flow   ? kControlHardware
                 : line.xon_xoff ? kControlXonXoff
                                 : kControlNoFlow;
  uint8_t control[2] = {kSetControl, flow};
  QueueSubnegotiation(control, sizeof control);
}

void TelnetComPortSession::RequestSettings(const LineSettings& line) {
  settings_to_send_ = line;
  baud_.reset();
  data_size_.reset();
  parity_.reset();
  stop_size_.reset();
  control_.reset();
  awaiting_ = true;
  settings_sent_ = false;
  if (ours_[kOptionComPort] == OptionState::kYes) QueueSettings(line);
}

bool TelnetComPortSession::settings_settled() const {
  OptionState state = ours_[kOptionComPort];
  if (state == OptionState::kRefused || state == OptionState::kNo) return true;
  // A control line answer is not waited for: some servers never give one.
  return baud_ && data_size_ && parity_ && stop_size_;
}

LineSettings TelnetComPortSession::SettingsReadBack(const LineSettings& asked) const {
  LineSettings line = asked;
  if (baud_ && *baud_ != 0) line.baud = *baud_;
  if (data_size_ && *data_size_ >= 5 && *data_size_ <= 8) line.data_bits = *data_size_;
  if (parity_) {
    if (std::optional<Parity> parity = ParityOfCode(*parity_)) line.parity = *parity;
  }
  if (stop_size_ && (*stop_size_ == 1 || *stop_size_ == 2)) line.stop_bits = *stop_size_;
  if (control_ && *control_ >= kControlNoFlow && *control_ <= kControlHardware) {
    line.cts_flow = *control_ == kControlHardware;
    line.xon_xoff = *control_ == kControlXonXoff;
  }
  return line;
}

void TelnetComPortSession::EncodeData(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < size; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIac) out.push_back(kIac);
  }
}

}  // namespace platform

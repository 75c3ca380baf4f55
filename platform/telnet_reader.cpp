/*
 * Feed runs received bytes through a state machine kept in the object, so an IAC sequence split
 * across two reads resumes where the last read stopped. Data bytes are copied to the caller's
 * buffer. Negotiations and subnegotiations that ended in IAC SE go to the handler.
 */
#include "platform/telnet_reader.h"

namespace platform {

using namespace telnet;

// The CR NUL rule is cleared too, so the owner must set it again from the next negotiation.
void TelnetReader::Reset() {
  state_ = State::kData;
  cr_nul_rule_ = false;
  after_cr_ = false;
  body_size_ = 0;
  body_overflow_ = false;
}

// Returns the number of data bytes stored at `data`: 1 only for a doubled IAC, which the caller
// adds to its count.
size_t TelnetReader::AfterIac(uint8_t byte, uint8_t* data) {
  switch (byte) {
    case kIac:  // a doubled IAC: one data byte 255
      state_ = State::kData;
      after_cr_ = false;
      *data = kIac;
      return 1;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      command_ = byte;
      state_ = State::kNegotiation;
      return 0;
    case kSb:
      state_ = State::kSubOption;
      return 0;
    default:  // NOP, GA, a stray SE and the other one-byte commands
      state_ = State::kData;
      return 0;
  }
}

size_t TelnetReader::Feed(const uint8_t* bytes, size_t size, uint8_t* data, Handler& handler) {
  size_t stored = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = bytes[i];
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else if (cr_nul_rule_ && after_cr_ && byte == 0) {
          after_cr_ = false;
        } else {
          after_cr_ = byte == '\r';
          data[stored++] = byte;
        }
        break;
      case State::kIac:
        stored += AfterIac(byte, data + stored);
        break;
      case State::kNegotiation:
        // The state is set before the call because the handler may switch the CR NUL rule, which
        // applies to the very next byte.
        state_ = State::kData;
        handler.OnNegotiation(command_, byte);
        break;
      case State::kSubOption:
        option_ = byte;
        body_size_ = 0;
        body_overflow_ = false;
        state_ = State::kSubBody;
        break;
      case State::kSubBody:
        if (byte == kIac) {
          state_ = State::kSubIac;
        } else if (body_size_ < sizeof body_) {
          body_[body_size_++] = byte;
        } else {
          // Bytes past capacity are skipped, and the flag drops the whole body at IAC SE.
          body_overflow_ = true;
        }
        break;
      case State::kSubIac:
        if (byte == kIac) {
          state_ = State::kSubBody;
          if (body_size_ < sizeof body_)
            body_[body_size_++] = kIac;
          else
            body_overflow_ = true;
        } else if (byte == kSe) {
          state_ = State::kData;
          // body_ is reused by the next subnegotiation, so a handler must copy whatever it keeps.
          if (!body_overflow_) handler.OnSubnegotiation(option_, body_, body_size_);
        } else {
          // A command inside a subnegotiation that never ended: the
          // subnegotiation is dropped and the command taken as it stands.
          stored += AfterIac(byte, data + stored);
        }
        break;
    }
  }
  return stored;
}

}  // namespace platform

// The receiving side of a Telnet connection as plain code over bytes: it
// separates the line's data from the commands interleaved with it, undoes
// the doubled IAC of a data byte 255, and keeps its place when a sequence
// is split across reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptionBinary = 0;
constexpr uint8_t kOptionSuppressGoAhead = 3;
constexpr uint8_t kOptionComPort = 44;
}  // namespace telnet

class TelnetReader {
 public:
  // What the reader found besides data.
  class Handler {
   public:
    virtual ~Handler() = default;
    // IAC WILL / WONT / DO / DONT option.
    virtual void OnNegotiation(uint8_t command, uint8_t option) = 0;
    // IAC SB option ... IAC SE, with the doubled IACs of its body undone. A
    // body longer than kSubnegotiationCapacity is dropped whole.
    virtual void OnSubnegotiation(uint8_t option, const uint8_t* body, size_t size) = 0;
  };

  static constexpr size_t kSubnegotiationCapacity = 64;

  // Runs `size` received bytes through the reader: data bytes go to `data`
  // (which has room for `size` bytes: data never grows), commands to
  // `handler`. Returns the number of data bytes stored.
  size_t Feed(const uint8_t* bytes, size_t size, uint8_t* data, Handler& handler);

  // Back to the start of a connection (a new connection begins in data).
  void Reset();

  // Outside binary mode a CR travels as CR NUL: with the rule on, a NUL
  // right after a CR is no data. Takes effect from the next byte on, also
  // in the middle of a Feed (a handler may switch it).
  void SetCrNulRule(bool on) { cr_nul_rule_ = on; }

 private:
  enum class State { kData, kIac, kNegotiation, kSubOption, kSubBody, kSubIac };

  // A byte met right after IAC (also one that ends a broken subnegotiation).
  size_t AfterIac(uint8_t byte, uint8_t* data);

  State state_ = State::kData;
  bool cr_nul_rule_ = false;
  bool after_cr_ = false;  // the last data byte was a CR
  uint8_t command_ = 0;
  uint8_t option_ = 0;
  uint8_t body_[kSubnegotiationCapacity] = {};
  size_t body_size_ = 0;
  bool body_overflow_ = false;
};

}  // namespace platform

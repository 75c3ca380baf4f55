// Traffic traces: when the environment variable KXT_TRACE names a file, every
// frame a link sends or receives is appended to it as one line:
//
//   2026-12-13T05:26:23.347123+00:00 tx modbus-tcp 00 01 00 00 00 06 00 03 00 00 00 0A
//
// the local time with microseconds, the direction ("tx", "rx", or
// "rx-unframed" for received bytes that form no frame: noise, a cut or
// damaged frame, fillers), the link kind and the bytes in hexadecimal: on
// serial links as they went on the line, checks included; on Modbus TCP the
// whole ADU. Tracing only watches: it never changes what goes on the line. A
// trace file that cannot be written is reported once on standard error and
// then left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/link_handle.h"

namespace linklib {

enum class TraceDirection { Sent, Received, Unframed };

// True while a trace file is named and writable; cheap after the first call.
bool TraceOn();
// Appends one line (does nothing when tracing is off).
void TraceFrame(uint32_t kind, TraceDirection direction, const uint8_t* bytes, size_t count);

// The bytes of one direction of a serial line, cut into frames. Each serial
// worker keeps one per direction: sent bytes as the port takes them, received
// bytes as the receive state machine gets them (with the pump_lock held).
class SerialTraceStream {
 public:
  SerialTraceStream(uint32_t kind, bool received) : kind_(kind), received_(received) {}

  // One byte on the line. `crc`: a Sy/Max frame ends with two check bytes.
  void Byte(uint8_t byte, bool crc);
  // The transmitter has nothing more to send: what it sent so far is done.
  void Idle();
  // The receiver's verdicts (Modbus RTU and ASCII): the bytes so far are a
  // frame; the last byte starts a frame and those before it form none; the
  // bytes so far form no frame.
  void FrameComplete();
  void FrameStartsWithLastByte();
  void NoFrame();
  // Sy/Max: the frame being received was refused (a check or its form).
  void FrameRefused() { refused_ = true; }
  // The line closes: what is left is written out.
  void Close();

 private:
  enum class SymaxState { Outside, AfterDle, InFrame, InFrameAfterDle, Checks };

  void Flush(TraceDirection direction);
  void FlushAllButLast(size_t kept, TraceDirection direction);
  void SymaxByte(uint8_t byte, bool crc);
  TraceDirection Framed() const {
    return received_ ? TraceDirection::Received : TraceDirection::Sent;
  }
  TraceDirection Loose() const {
    return received_ ? TraceDirection::Unframed : TraceDirection::Sent;
  }

  uint32_t kind_;
  bool received_;
  std::vector<uint8_t> bytes_;
  SymaxState symax_ = SymaxState::Outside;
  int checks_left_ = 0;
  bool refused_ = false;
  bool frame_waits_for_lf_ = false;  // Modbus ASCII: a frame's CR came, its LF may follow
};

// Hooks of the serial worker and the receive state machines; each does
// nothing without a serial worker (state-machine tests) or when tracing is off.
void TraceSerialReceived(LinkHandle* h, uint8_t byte);
void TraceReceivedFrame(LinkHandle* h);
void TraceReceivedFrameStart(LinkHandle* h);
void TraceReceivedNoFrame(LinkHandle* h);
void TraceReceivedRefused(LinkHandle* h);

}  // namespace linklib

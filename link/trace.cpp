#include "link/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "link/serial_worker.h"
#include "platform/local_time.h"

namespace linklib {
namespace {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kEtx = 0x03;

// The one trace file of the process, shared by every link and thread.
struct TraceFile {
  std::mutex lock;  // guards file and failed
  std::atomic<bool> on{false};
  std::string path;
  FILE* file = nullptr;
  bool failed = false;

  TraceFile() {
    const char* named = std::getenv("KXT_TRACE");
    if (named && *named) {
      path = named;
      on.store(true);
    }
  }

  // Reported once: after that the trace is off for the rest of the run.
  void Fail(int error_number) {
    failed = true;
    on.store(false);
    if (file) std::fclose(file);
    file = nullptr;
    std::fprintf(stderr, "%s: trace file %s cannot be written: %s\n", program_invocation_short_name,
                 path.c_str(), std::strerror(error_number));
  }

  void Write(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    if (failed) return;
    if (!file) {
      errno = 0;
      // Never blocks: a FIFO without a reader is refused (ENXIO) rather than
      // holding the link until somebody reads it.
      int descriptor =
          open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
      if (descriptor >= 0) {
        fcntl(descriptor, F_SETFL, O_WRONLY | O_APPEND);
        file = fdopen(descriptor, "a");
        if (!file) close(descriptor);
      }
      if (!file) return Fail(errno ? errno : EIO);
    }
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0)
      Fail(errno ? errno : EIO);
  }
};

TraceFile& TheTraceFile() {
  static TraceFile trace_file;
  return trace_file;
}

const char* KindName(uint32_t kind) {
  switch (kind) {
    case kKindSymax:
      return "symax";
    case kKindGateway:
      return "gateway";
    case kKindModbusRtu:
      return "modbus-rtu";
    case kKindModbusAscii:
      return "modbus-ascii";
    case kKindModbusTcp:
      return "modbus-tcp";
    default:
      return "link";
  }
}

const char* DirectionName(TraceDirection direction) {
  switch (direction) {
    case TraceDirection::Sent:
      return "tx";
    case TraceDirection::Received:
      return "rx";
    case TraceDirection::Unframed:
      return "rx-unframed";
  }
  return "rx";
}

SerialTraceStream* ReceivedStream(LinkHandle* h) {
  if (!h || !h->worker || !TraceOn()) return nullptr;
  return &h->worker->received_trace();
}

}  // namespace

bool TraceOn() { return TheTraceFile().on.load(std::memory_order_relaxed); }

void TraceFrame(uint32_t kind, TraceDirection direction, const uint8_t* bytes, size_t count) {
  if (!TraceOn() || count == 0) return;
  std::string line = platform::LocalIsoTime(6);
  line += ' ';
  line += DirectionName(direction);
  line += ' ';
  line += KindName(kind);
  line.reserve(line.size() + 3 * count + 1);
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    line += ' ';
    line += kDigits[bytes[i] >> 4];
    line += kDigits[bytes[i] & 0x0F];
  }
  line += '\n';
  TheTraceFile().Write(line);
}

void SerialTraceStream::Flush(TraceDirection direction) {
  if (!bytes_.empty()) TraceFrame(kind_, direction, bytes_.data(), bytes_.size());
  bytes_.clear();
  refused_ = false;
  frame_waits_for_lf_ = false;
}

void SerialTraceStream::FlushAllButLast(size_t kept, TraceDirection direction) {
  if (bytes_.size() <= kept) return;
  std::vector<uint8_t> last(bytes_.end() - static_cast<std::ptrdiff_t>(kept), bytes_.end());
  bytes_.resize(bytes_.size() - kept);
  Flush(direction);
  bytes_ = std::move(last);
}

// Sy/Max: DLE SOH ... DLE ETX and one or two check bytes is a frame; a DLE
// pair outside a frame (acknowledgement, NAK, enquiry, busy) is a frame of
// its own; fillers and anything else between them form none.
void SerialTraceStream::SymaxByte(uint8_t byte, bool crc) {
  bytes_.push_back(byte);
  switch (symax_) {
    case SymaxState::Outside:
      if (byte == kDle) symax_ = SymaxState::AfterDle;
      return;
    case SymaxState::AfterDle:
      FlushAllButLast(2, Loose());
      if (byte == kSoh) {
        symax_ = SymaxState::InFrame;
        return;
      }
      Flush(Framed());
      symax_ = SymaxState::Outside;
      return;
    case SymaxState::InFrame:
      if (byte == kDle) symax_ = SymaxState::InFrameAfterDle;
      return;
    case SymaxState::InFrameAfterDle:
      if (byte == kSoh) {  // a new frame cuts this one
        FlushAllButLast(2, received_ ? TraceDirection::Unframed : TraceDirection::Sent);
        refused_ = false;
        symax_ = SymaxState::InFrame;
        return;
      }
      if (byte == kEtx) {
        checks_left_ = crc ? 2 : 1;
        symax_ = SymaxState::Checks;
        return;
      }
      symax_ = SymaxState::InFrame;
      return;
    case SymaxState::Checks:
      if (--checks_left_ > 0) return;
      Flush(refused_ ? TraceDirection::Unframed : Framed());
      symax_ = SymaxState::Outside;
      return;
  }
}

void SerialTraceStream::Byte(uint8_t byte, bool crc) {
  switch (kind_) {
    case kKindSymax:
      SymaxByte(byte, crc);
      return;
    case kKindGateway:
      // Commands and replies are lines, each ended by a control character.
      bytes_.push_back(byte);
      if ((byte & 0x7F) < 0x20) Flush(Framed());
      return;
    default:
      if (frame_waits_for_lf_) {
        bool lf = byte == '\n';
        if (lf) bytes_.push_back(byte);
        Flush(Framed());
        if (lf) return;
      }
      bytes_.push_back(byte);
      return;
  }
}

void SerialTraceStream::Idle() {
  if (kind_ == kKindSymax && symax_ != SymaxState::Outside && symax_ != SymaxState::AfterDle)
    return;  // a frame is never left half sent; wait for its end
  Flush(Framed());
  symax_ = SymaxState::Outside;
}

void SerialTraceStream::FrameComplete() {
  if (kind_ == kKindModbusAscii)
    frame_waits_for_lf_ = true;  // ended by its CR: the LF joins it
  else
    Flush(Framed());
}

void SerialTraceStream::FrameStartsWithLastByte() { FlushAllButLast(1, Loose()); }

void SerialTraceStream::NoFrame() { Flush(Loose()); }

void SerialTraceStream::Close() {
  if (frame_waits_for_lf_) return Flush(Framed());
  Flush(received_ ? Loose() : Framed());  // a reply cut short forms no frame
  symax_ = SymaxState::Outside;
}

void TraceSerialReceived(LinkHandle* h, uint8_t byte) {
  if (SerialTraceStream* stream = ReceivedStream(h))
    stream->Byte(byte, (h->link_flags & kFlagCrc) != 0);
}

void TraceReceivedFrame(LinkHandle* h) {
  if (SerialTraceStream* stream = ReceivedStream(h)) stream->FrameComplete();
}

void TraceReceivedFrameStart(LinkHandle* h) {
  if (SerialTraceStream* stream = ReceivedStream(h)) stream->FrameStartsWithLastByte();
}

void TraceReceivedNoFrame(LinkHandle* h) {
  if (SerialTraceStream* stream = ReceivedStream(h)) stream->NoFrame();
}

void TraceReceivedRefused(LinkHandle* h) {
  if (SerialTraceStream* stream = ReceivedStream(h)) stream->FrameRefused();
}

}  // namespace linklib

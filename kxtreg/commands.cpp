/*
 * Runs the parsed command on an open link. RunCommand first checks the register space against the
 * options: 3X and 6X need Modbus, 3X cannot be written, and the last register must lie within
 * HighestRegister, so no request goes out for an impossible range. It then hands off to Read,
 * Write, Watch or RunInfo. All transfers go through ReadRun and WriteRun on the RegisterSpace, and
 * values are formatted as text or JSON on out; a failed transfer ends in ReportLinkFailure with
 * exit status 1. Watch repeats the read on a fixed schedule until its round count runs out or an
 * interrupt arrives.
 */
#include "kxtreg/commands.h"

#include <time.h>

#include <chrono>
#include <vector>

#include "kxtreg/link_setup.h"
#include "kxtreg/value_text.h"
#include "platform/local_time.h"

namespace kxtreg {
namespace {

using Clock = std::chrono::steady_clock;

int Refuse(FILE* err, const char* text) {
  std::fprintf(err, "kxtreg: %s\n", text);
  return kExitUsage;
}

// The values of a run as JSON: [{"register": n, "value": v}, ...].
std::string JsonRegisters(const RunOptions& options, const std::vector<uint16_t>& words) {
  // Value i starts at register first + i * per_value; from 100 with two registers a value, the
  // entries name 100, 102 and 104.
  uint32_t per_value = RegistersPerValue(options.format);
  std::string text = "[";
  for (uint32_t i = 0; i < options.count; ++i) {
    char head[48];
    std::snprintf(head, sizeof head, "%s{\"register\": %u, \"value\": ", i ? ", " : "",
                  options.first + i * per_value);
    text += head + FormatValue(&words[i * per_value], options.format, true) + "}";
  }
  return text + "]";
}

int Read(const RunOptions& options, const RegisterSpace& space, FILE* out, FILE* err) {
  uint32_t per_value = RegistersPerValue(options.format);
  // All count * per_value registers come in one request; FormatValue then takes per_value words
  // for each value.
  std::vector<uint16_t> words(options.count * per_value);
  if (!ReadRun(space, options.first, options.count * per_value, words.data()))
    return ReportLinkFailure(options, out, err);
  if (options.json) {
    std::fprintf(out, "{\"registers\": %s}\n", JsonRegisters(options, words).c_str());
    return kExitDone;
  }
  for (uint32_t i = 0; i < options.count; ++i)
    std::fprintf(out, "%u %s\n", options.first + i * per_value,
                 FormatValue(&words[i * per_value], options.format, false).c_str());
  return kExitDone;
}

int Write(const RunOptions& options, const RegisterSpace& space, FILE* out, FILE* err) {
  // The register count is the number of words Finish built, not options.count, which counts
  // values.
  uint32_t count = static_cast<uint32_t>(options.words.size());
  if (!WriteRun(space, options.first, count, options.words.data()))
    return ReportLinkFailure(options, out, err);
  if (!options.verify) return kExitDone;
  // The read-back covers the same registers. Every register that differs is reported, not only the
  // first, and any difference gives status 1.
  std::vector<uint16_t> back(count);
  if (!ReadRun(space, options.first, count, back.data()))
    return ReportLinkFailure(options, out, err);
  int status = kExitDone;
  for (uint32_t i = 0; i < count; ++i) {
    if (back[i] == options.words[i]) continue;
    std::fprintf(err, "kxtreg: register %u reads %u after %u was written\n", options.first + i,
                 back[i], options.words[i]);
    status = kExitLinkFailed;
  }
  return status;
}

// Sleeps until `when`, or until an interrupt arrives.
void SleepUntil(Clock::time_point when) {
  // The remaining time is worked out again on each pass because a signal can end nanosleep early;
  // an interrupt makes it return at once.
  while (!Interrupted()) {
    Clock::duration left = when - Clock::now();
    if (left <= Clock::duration::zero()) return;
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec pause{static_cast<time_t>(nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
    nanosleep(&pause, nullptr);  // a signal ends it early
  }
}

int Watch(const RunOptions& options, const RegisterSpace& space, FILE* out, FILE* err) {
  uint32_t per_value = RegistersPerValue(options.format);
  std::vector<uint16_t> words(options.count * per_value);
  // The CSV header names the first register of each value. It is flushed before the first round,
  // so a reader sees it even while the link is slow to answer.
  if (!options.json) {
    std::fprintf(out, "time");
    for (uint32_t i = 0; i < options.count; ++i)
      std::fprintf(out, ",%u", options.first + i * per_value);
    std::fprintf(out, "\n");
    std::fflush(out);
  }
  int status = kExitDone;
  Clock::time_point start = Clock::now();
  // A rounds value of 0 means the watch runs until it is interrupted.
  for (uint64_t round = 0; options.rounds == 0 || round < options.rounds; ++round) {
    // Rounds are timed from start, with round n due at start + n * interval, so the time spent
    // reading does not add up. With 1000 ms, round 3 is due at 3000 ms even if round 2 took 400
    // ms, and a round that is already late runs at once.
    if (round > 0) SleepUntil(start + std::chrono::milliseconds(options.interval_ms) * round);
    if (Interrupted()) break;
    bool read = ReadRun(space, options.first, options.count * per_value, words.data());
    std::string time = platform::LocalIsoTime(3);
    // A read abandoned by the link wait's interrupt check would look like a link failure; checking
    // again here ends the watch without reporting one.
    if (Interrupted()) break;
    if (!read) {
      // One failed round is reported and the watch goes on: a line that
      // comes back is seen coming back.
      const char* message = linklib::LinkMessage(options.link);
      std::fprintf(err, "kxtreg: %s\n", message);
      if (options.json)
        std::fprintf(out, "{\"time\": \"%s\", \"error\": %s}\n", time.c_str(),
                     JsonString(message).c_str());
      status = kExitLinkFailed;
    } else if (options.json) {
      std::fprintf(out, "{\"time\": \"%s\", \"registers\": %s}\n", time.c_str(),
                   JsonRegisters(options, words).c_str());
    } else {
      std::fprintf(out, "%s", time.c_str());
      for (uint32_t i = 0; i < options.count; ++i)
        std::fprintf(out, ",%s", FormatValue(&words[i * per_value], options.format, false).c_str());
      std::fprintf(out, "\n");
    }
    // Each round is flushed so that a pipe reader gets the lines as they come.
    std::fflush(out);
  }
  return status;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

int ReportLinkFailure(const RunOptions& options, FILE* out, FILE* err) {
  const char* message = linklib::LinkMessage(options.link);
  std::fprintf(err, "kxtreg: %s\n", message);
  if (options.json) std::fprintf(out, "{\"error\": %s}\n", JsonString(message).c_str());
  return kExitLinkFailed;
}

int RunCommand(const RunOptions& options, FILE* out, FILE* err) {
  RegisterSpace space = SpaceOf(options);
  // This is checked before info, so info with -3 or -6 on a non-Modbus link is refused too. Info
  // skips the range checks below because RunInfo checks its own registers.
  if ((options.mode_3x || options.mode_6x) && !space.modbus)
    return Refuse(err, "3X and 6X registers need a Modbus link (-A, -B or Modbus TCP)");
  if (options.command == Command::Info) return RunInfo(options, space, out, err);
  if (options.command == Command::Write && space.input_3x)
    return Refuse(err, "3X registers are read only");
  // uint64 keeps first + registers - 1 from wrapping: first 65536 with per_value 2 gives last
  // 65537, which the check then refuses.
  uint64_t registers = options.command == Command::Write
                           ? options.words.size()
                           : uint64_t{options.count} * RegistersPerValue(options.format);
  uint64_t last = options.first + registers - 1;
  if (last > HighestRegister(space)) {
    std::fprintf(err, "kxtreg: registers %u..%llu go beyond the last register %u of this link\n",
                 options.first, static_cast<unsigned long long>(last), HighestRegister(space));
    return kExitUsage;
  }
  switch (options.command) {
    case Command::Read:
      return Read(options, space, out, err);
    case Command::Write:
      return Write(options, space, out, err);
    case Command::Watch:
      return Watch(options, space, out, err);
    default:
      // Only Command::None can get here, since info has already returned above.
      return Refuse(err, "no command given");
  }
}

}  // namespace kxtreg

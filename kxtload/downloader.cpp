/*
 * Runs one download from start to end. It parses the arguments, asks for anything missing, checks
 * the channel, opens the program file and then the link. With the link open, it checks the status
 * register, confirms the device is a KXT module and runs the download sequence. It returns 0 only
 * when the download completes, and 1 on every other way out. Once the link is open, LinkOwner
 * closes it on each return.
 */
#include "kxtload/downloader.h"

#include <cstring>
#include <string>

#include "cli/argument_text.h"
#include "download/download_sequence.h"
#include "kxtload/command_line.h"
#include "kxtload/console_front_end.h"
#include "kxtload/link_opening.h"
#include "kxtload/module_check.h"

namespace kxtload {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// As named, or else with the extension added that compiled programs are
// written with (NAME.KXB), or else in lower case: file names are
// case-sensitive.
bool OpenProgram(const char* file_name, download::ProgramFile& program) {
  // For example, "PUMP" is tried as PUMP, then PUMP.KXB, then PUMP.kxb.
  if (program.Open(file_name)) return true;
  for (const char* extension : {".KXB", ".kxb"})
    if (program.Open((std::string(file_name) + extension).c_str())) return true;
  return false;
}

// Closes the link on every way out.
class LinkOwner {
 public:
  // Takes ownership of the handle, which may be null when the open failed.
  explicit LinkOwner(linklib::LinkHandle* link) : link_(link) {}
  ~LinkOwner() {
    if (link_) linklib::CloseLink(link_);
  }
  // Copying is deleted so the link can only be closed once.
  LinkOwner(const LinkOwner&) = delete;
  LinkOwner& operator=(const LinkOwner&) = delete;
  linklib::LinkHandle* get() const { return link_; }

 private:
  linklib::LinkHandle* link_;
};

}  // namespace

int RunDownloader(int argc, const char* const* argv, FILE* in, FILE* out) {
  PrintBanner(out);
  RunOptions options;
  switch (ParseArguments(argc, argv, out, options)) {
    case Outcome::ExitSuccess:
      return kSuccess;
    case Outcome::ExitFailure:
      return kFailure;
    case Outcome::Continue:
      break;
  }
  // Both questions are asked only when no channel word was given.
  if (options.channel == 0) AskChannelAndStatusRegister(in, out, options);
  if (options.channel < 1 || options.channel > 4) {
    std::fprintf(out, "Invalid channel %d. Must be 1..4.\n", options.channel);
    return kFailure;
  }
  // The default is twice the channel; channels 1..4 give 2..8, which are inside the later 2..2047
  // check.
  if (options.status_register == 0) options.status_register = 2 * options.channel;

  // The file name is asked for only when it was not given on the command line.
  if (!options.file_name[0] && !AskText(in, out, "File? ", options.file_name, kFileNameLimit)) {
    cli::PrintTooLong(out, "File name", kFileNameLimit);
    return kFailure;
  }
  download::ProgramFile program;
  if (!OpenProgram(options.file_name, program)) {
    std::fprintf(out, "Can't open input file.\n");
    return kFailure;
  }
  if (!options.address[0] &&
      !AskText(in, out, "Port, IP address, or host name? ", options.address, kAddressLimit)) {
    cli::PrintTooLong(out, "Address", kAddressLimit);
    return kFailure;
  }
  // The route must be parsed before opening, because the link is opened from options.route and its
  // flags.
  ParseRoute(options);

  LinkOwner link(OpenLinkFromOptions(options, out));
  // The opening code has already printed why it failed.
  if (!link.get()) return kFailure;
  // The location is checked only once the link is open.
  if (options.status_register < 2 || options.status_register > 2047) {
    std::fprintf(out, "Invalid status register %d. Must be 2..2047\n", options.status_register);
    return kFailure;
  }
  // Nothing is written into a device that is not a KXT module.
  if (!IdentifyModule(link.get(), "KXT", out)) return kFailure;

  // The option values are copied as they stand; channel_count is passed unchanged even when no -C
  // was given.
  download::DownloadParameters parameters;
  parameters.link = link.get();
  parameters.channel = options.channel;
  parameters.status_register = static_cast<uint16_t>(options.status_register);
  parameters.auto_start = options.auto_start;
  parameters.erase = options.erase;
  parameters.channel_count = options.channel_count;
  ConsoleFrontEnd front_end(out);
  download::DownloadResult result =
      download::RunDownload(parameters, download::SequenceStyle::Downloader, program, front_end);
  return result == download::DownloadResult::Completed ? kSuccess : kFailure;
}

}  // namespace kxtload

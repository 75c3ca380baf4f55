#include "quillet/link_opening.h"

#include "cli/link_options.h"

namespace quillet {

Outcome OpenLinkFromOptions(RunOptions& options, FILE* out) {
  if (!cli::OpenLinkFromAddress(options, "QUILLET", out)) return Outcome::Exit;
  if (options.start_register < 1 || options.start_register > options.highest_register) {
    std::fprintf(out, "Illegal start register %u\n", options.start_register);
    linklib::CloseLink(options.link);
    options.link = nullptr;
    return Outcome::Exit;
  }
  return Outcome::Continue;
}

}  // namespace quillet

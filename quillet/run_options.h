// The run options that quillet's command line fills; the register screen
// reads the shared ones for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/link_options.h"
#include "link/link.h"

namespace quillet {

constexpr size_t kAddressLimit = cli::kLinkAddressLimit;
constexpr size_t kTextLimit = cli::kRouteTextLimit;
constexpr size_t kPortSettingsLimit = cli::kLinkSettingsLimit;

using cli::ModbusMode;

// The link part (address, route, link switches, register kind, the link
// and its highest register) is shared with kxtreg.
struct RunOptions : cli::LinkOptions {
  uint32_t start_register = 1;
  uint32_t register_count = 20;
  bool status_polling_suppressed = false;
  bool hex_register_numbers = false;
  bool trap_on_error = false;
};

}  // namespace quillet

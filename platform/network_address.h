// Socket addresses of the hosts a program connects to: literal IPv4 and
// IPv6 addresses and names the resolver knows, IPv4 and IPv6 alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// One socket address, kept opaque outside platform/.
struct NetworkAddress {
  alignas(8) unsigned char bytes[32] = {};
  uint32_t length = 0;  // 0: no address
};

constexpr int kAddressCapacity = 4;

// The addresses of one host, in the resolver's order of preference.
struct NetworkAddresses {
  NetworkAddress entries[kAddressCapacity];
  int count = 0;
};

// The IPv4 address `ipv4` (host byte order) with `port`.
NetworkAddress Ipv4Address(uint32_t ipv4, uint16_t port);

// The addresses of `host` with `port`: an IPv4 or IPv6 address (the latter
// with or without its brackets) is taken as it is, without a lookup; any
// other text is a name for the resolver. 0 or the failure: an errno, or
// kErrorNameNotFound / kErrorNameServerFailed.
int ResolveHost(const char* host, uint16_t port, NetworkAddresses* addresses);

// The failure for a resolver's answer (`code`, and errno when the code says
// the system failed): 0 for success.
int ErrorFromResolver(int code, int system_error);

// "127.0.0.1:502" or "[::1]:502", bounded; for messages and tests.
void FormatAddress(const NetworkAddress& address, char* text, size_t size);

}  // namespace platform

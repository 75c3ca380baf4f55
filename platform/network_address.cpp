/*
 * Turns host names into socket addresses kept in a fixed byte buffer, and such addresses back into
 * text. ResolveHost strips IPv6 brackets, asks getaddrinfo for TCP addresses, writes the given
 * port into each IPv4 or IPv6 result and keeps at most kAddressCapacity of them. ErrorFromResolver
 * maps resolver codes to errno values or the library's own codes. FormatAddress writes
 * "a.b.c.d:port" or "[v6]:port".
 */
#include "platform/network_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/port_url.h"

namespace platform {
namespace {

static_assert(sizeof(NetworkAddress::bytes) >= sizeof(sockaddr_in6));
static_assert(sizeof(NetworkAddress::bytes) >= sizeof(sockaddr_in));

void Store(NetworkAddress& to, const sockaddr* from, size_t length) {
  // An address longer than the buffer is dropped, and the target is left untouched.
  if (length > sizeof to.bytes) return;
  std::memcpy(to.bytes, from, length);
  to.length = static_cast<uint32_t>(length);
}

}  // namespace

NetworkAddress Ipv4Address(uint32_t ipv4, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(ipv4);
  NetworkAddress result;
  Store(result, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return result;
}

int ErrorFromResolver(int code, int system_error) {
  switch (code) {
    case 0:
      return 0;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_FAIL:
    case EAI_ADDRFAMILY:
      return kErrorNameNotFound;
    case EAI_AGAIN:
      return kErrorNameServerFailed;
    case EAI_MEMORY:
      return ENOMEM;
    case EAI_SYSTEM:
      return system_error != 0 ? system_error : EIO;
    // Any other resolver code is reported as a name not found.
    default:
      return kErrorNameNotFound;
  }
}

int ResolveHost(const char* host, uint16_t port, NetworkAddresses* addresses) {
  addresses->count = 0;
  if (!host || !*host) return kErrorNoHost;
  char name[kHostCapacity];
  size_t length = std::strlen(host);
  if (host[0] == '[') {
    // "[v6]": the address without its brackets.
    if (length < 3 || host[length - 1] != ']' || length - 2 >= sizeof name) return kErrorNoHost;
    std::memcpy(name, host + 1, length - 2);
    name[length - 2] = '\0';
  } else {
    if (length >= sizeof name) return kErrorNoHost;
    std::memcpy(name, host, length + 1);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  // errno is cleared first, so the cause passed along with EAI_SYSTEM is never a stale value.
  errno = 0;
  // No service is given here, because the port is written into each result afterwards.
  int code = getaddrinfo(name, nullptr, &hints, &found);
  int error = ErrorFromResolver(code, errno);
  if (error != 0) return error;
  for (addrinfo* entry = found; entry && addresses->count < kAddressCapacity;
       entry = entry->ai_next) {
    if (!entry->ai_addr) continue;
    NetworkAddress& to = addresses->entries[addresses->count];
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in address;
      std::memcpy(&address, entry->ai_addr, sizeof address);
      address.sin_port = htons(port);
      Store(to, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 address;
      std::memcpy(&address, entry->ai_addr, sizeof address);
      address.sin6_port = htons(port);
      Store(to, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
      // Entries of other families, or with too short a length, are skipped without being counted.
      continue;
    }
    ++addresses->count;
  }
  freeaddrinfo(found);
  return addresses->count > 0 ? 0 : kErrorNameNotFound;
}

void FormatAddress(const NetworkAddress& address, char* text, size_t size) {
  if (size == 0) return;
  // An address of any other family leaves text empty.
  text[0] = '\0';
  sockaddr_storage storage{};
  std::memcpy(&storage, address.bytes, sizeof address.bytes);
  char host[INET6_ADDRSTRLEN] = "";
  if (storage.ss_family == AF_INET) {
    const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(&storage);
    inet_ntop(AF_INET, &ipv4->sin_addr, host, sizeof host);
    std::snprintf(text, size, "%s:%u", host, ntohs(ipv4->sin_port));
  } else if (storage.ss_family == AF_INET6) {
    const sockaddr_in6* ipv6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    inet_ntop(AF_INET6, &ipv6->sin6_addr, host, sizeof host);
    std::snprintf(text, size, "[%s]:%u", host, ntohs(ipv6->sin6_port));
  }
}

}  // namespace platform

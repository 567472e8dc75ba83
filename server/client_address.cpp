/*
 * Reduces an address to the text the limits count by: it is parsed as IPv6, and text that fails to
 * parse, plain IPv4 included, comes back unchanged.
 */
#include "client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace trillora {

std::string addressGroup(std::string_view address) {
  char text[INET6_ADDRSTRLEN + 4] = "";
  if (address.size() >= sizeof text) return std::string(address);
  std::memcpy(text, address.data(), address.size());
  text[address.size()] = '\0';
  in6_addr v6{};
  if (inet_pton(AF_INET6, text, &v6) != 1) return std::string(address);
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    in_addr v4{};
    std::memcpy(&v4, v6.s6_addr + 12, 4);
    inet_ntop(AF_INET, &v4, text, sizeof text);
    return text;
  }
  // Clears the last 8 of the 16 bytes, leaving the /64 prefix.
  std::memset(v6.s6_addr + 8, 0, 8);
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

}  // namespace trillora

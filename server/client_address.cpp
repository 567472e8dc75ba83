/*
 * Turns an address into the texts that clients are counted under. Both public functions go through
 * readIpv6(); when it returns false, a filled v4 replaces the address, and an empty one means the
 * input is kept unchanged.
 */
#include "client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace trillora {
namespace {

// The IPv6 address in `address`, unless it is none or an IPv4-mapped one
// (whose IPv4 form is then in `v4text`).
bool readIpv6(std::string_view address, in6_addr& v6, std::string& v4text) {
  char text[INET6_ADDRSTRLEN + 4] = "";
  // inet_pton needs a terminated string, which a string_view need not be, so the copy must leave
  // room for the zero byte.
  if (address.size() >= sizeof text) return false;
  std::memcpy(text, address.data(), address.size());
  text[address.size()] = '\0';
  if (inet_pton(AF_INET6, text, &v6) != 1) return false;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    in_addr v4{};
    std::memcpy(&v4, v6.s6_addr + 12, 4);
    inet_ntop(AF_INET, &v4, text, sizeof text);
    v4text = text;
    return false;
  }
  return true;
}

std::string prefixText(in6_addr v6, int bits) {
  // Clears whole bytes only, so bits must be a multiple of 8: 56 keeps seven bytes and zeroes
  // nine.
  std::memset(v6.s6_addr + bits / 8, 0, 16 - bits / 8);
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/" + std::to_string(bits);
}

}  // namespace

std::string addressGroup(std::string_view address) {
  in6_addr v6{};
  std::string v4;
  if (!readIpv6(address, v6, v4)) return v4.empty() ? std::string(address) : v4;
  return prefixText(v6, 64);
}

std::vector<std::string> connectionGroups(std::string_view address) {
  in6_addr v6{};
  std::string v4;
  if (!readIpv6(address, v6, v4)) return {v4.empty() ? std::string(address) : v4};
  return {prefixText(v6, 64), prefixText(v6, 56), prefixText(v6, 48)};
}

}  // namespace trillora

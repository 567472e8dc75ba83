// The unit the per-address limits count in. One IPv4 address is one client;
// an IPv6 subscriber is usually handed a whole /64, so its addresses count
// as one, or anyone could step through 2^64 addresses to escape every limit.
// A provider hands a whole site a /56 or a /48, so connections are also
// counted by those wider prefixes, each with a larger share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trillora {

// "203.0.113.9" stays as it is; "2001:db8:1:2:a:b:c:d" gives "2001:db8:1:2::/64";
// an IPv4-mapped IPv6 address gives its IPv4 form; anything that is no
// numeric address is kept as given.
std::string addressGroup(std::string_view address);

// addressGroup() first, then for IPv6 its /56 and its /48:
// {"2001:db8:1:2::/64", "2001:db8:1::/56", "2001:db8:1::/48"}.
std::vector<std::string> connectionGroups(std::string_view address);

}  // namespace trillora

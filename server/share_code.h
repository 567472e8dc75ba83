// Share codes: what the service hands out and how a code typed by a singer is
// matched. Codes avoid look-alike characters (0/O, 1/I/L) so they survive
// being read aloud or copied by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trillora {

inline constexpr std::string_view kShareCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kShareCodeLength = 10;

// A fresh code from the operating system's CSPRNG (OpenSSL RAND_bytes),
// each character drawn uniformly from the alphabet.
std::string makeShareCode();

// The stored form of a code given for a download: 8 to 12 ASCII letters and
// digits, upper-cased (codes match case-insensitively); nothing when malformed.
std::optional<std::string> normaliseShareCode(std::string_view code);

// The upper-case form of `code` when it has exactly the form of the codes
// this service hands out (ten characters of the alphabet, in any case);
// nothing otherwise.
std::optional<std::string> issuedShareCode(std::string_view code);

}  // namespace trillora

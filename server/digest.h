// Digests the service needs: MD5 for the upload's body check (the app's own
// hash form) and SHA-256 for keeping device identifiers out of storage and logs.
#pragma once

#include <string>
#include <string_view>

namespace trillora::share {

// 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view data);
// 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view data);
// Raw digest in base64, the form a Content-Security-Policy hash source takes.
std::string sha256Base64(std::string_view data);

}  // namespace trillora::share

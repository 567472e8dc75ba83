// The app's own percent-encoding for link queries, mail links and form bodies.
#pragma once

#include <string>
#include <string_view>

namespace trillora {

// Every line feed becomes CR LF; every byte that is not an ASCII letter, digit
// or blank becomes "%XX" (upper-case hex); every blank becomes "%20", never "+".
std::string percentEncode(std::string_view text);

}  // namespace trillora

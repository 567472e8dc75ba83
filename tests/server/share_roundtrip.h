// The round trip both stores must pass: random collections go up over HTTP
// and come back byte for byte.
#pragma once

#include "share_test_support.h"

#include <gtest/gtest.h>

namespace trillora::test {

inline void expectRoundTrips(ShareStore& store, int collections, unsigned seed) {
  RunningService service(store, openSettings());
  std::mt19937 rng(seed);
  for (int i = 0; i < collections; ++i) {
    const Collection c = randomCollection(rng);
    const std::string answer = service.upload(uploadBody(c.name, c.scales, c.routines, "device-" + std::to_string(i)));
    ASSERT_TRUE(answer.starts_with("Success: ")) << i << ": " << answer;
    const std::string body = service.download(answer.substr(9));
    ASSERT_TRUE(body.starts_with("Success: ")) << body.substr(0, 80);
    const auto fields = shareFields(body);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], c.name);
    EXPECT_EQ(fields[1], c.scales);
    EXPECT_EQ(fields[2], c.routines);
  }
}

}  // namespace trillora::test

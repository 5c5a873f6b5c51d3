// Dotted-decimal IPv4 addresses both ways, as the socket library's inet_ntop and inet_pton
// take them, on every platform.
#include "platform/ipv4.h"

#include <gtest/gtest.h>

namespace vask {
namespace {

TEST(Ipv4, TextAndBackForEveryFormTheSocketLibraryTakes) {
  EXPECT_EQ(Ipv4Text(0x7F000001), "127.0.0.1");
  EXPECT_EQ(Ipv4Text(0), "0.0.0.0");
  EXPECT_EQ(Ipv4Text(0xFFFFFFFF), "255.255.255.255");
  EXPECT_EQ(Ipv4Text(0xC0A8010A), "192.168.1.10");
  struct Case {
    const char* text;
    std::optional<std::uint32_t> address;
  };
  // Parsing takes exactly four decimal parts from 0 to 255 and nothing around them. A leading
  // zero, a sign or a blank is refused. Address 0 is a valid result, so failure needs nullopt to
  // stand apart from it.
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001},       {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF}, {"10.0.255.9", 0x0A00FF09},
      {"256.0.0.1", std::nullopt},     {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},     {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},      {"01.2.3.4", std::nullopt},
      {"1..3.4", std::nullopt},        {"+1.2.3.4", std::nullopt},
      {"1.2.3.-4", std::nullopt},      {"1.2.3.4444", std::nullopt},
      {"localhost", std::nullopt},     {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIpv4(c.text), c.address);
  }
}

}  // namespace
}  // namespace vask

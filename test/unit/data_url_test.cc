// The base64 data: URL decoding that a composition's thread applies to the
// picture answer before it reaches JavaScript.
#include "composition/data_url.h"

#include <gtest/gtest.h>

#include <string>

namespace kqmedia {
namespace {

struct Case {
  const char* text;
  bool decoded;
  std::string bytes;
};

TEST(DataUrl, DecodesBase64DataUrlsAndLeavesOtherTexts) {
  const Case cases[] = {
      {"data:image/jpeg;base64,/9j/4AAQ", true, std::string("\xff\xd8\xff\xe0\x00\x10", 6)},
      {"data:;BASE64,QUJD", true, "ABC"},
      // Padding ends the data; characters outside the alphabet are skipped.
      {"data:x;base64,QUI=QUJD", true, "AB"},
      {"data:x;base64,QU\nJD RA", true, "ABCD"},
      {"data:x;base64,QQ", true, "A"},
      {"data:x;base64,", true, ""},
      {"data:x;base64,-_-_", true, std::string("\xfb\xff\xbf", 3)},
      // Not base64, or no data: URL at all.
      {"data:text/plain,QUJD", false, ""},
      {"data:base64,QUJD", false, ""},
      {"data:x;base64", false, ""},
      {"DATA:x;base64,QUJD", false, ""},
      {"", false, ""},
      {"/9j/4AAQ", false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(decodeBase64DataUrl(c.text, out), c.decoded) << c.text;
    EXPECT_EQ(out, c.decoded ? c.bytes : std::string("untouched")) << c.text;
  }
}

TEST(DataUrl, LongDataTakesTheWholeGroupsPath) {
  std::string encoded = "data:image/jpeg;base64,";
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    encoded += "AAEC";
    expected += std::string("\x00\x01\x02", 3);
  }
  std::string out;
  ASSERT_TRUE(decodeBase64DataUrl(encoded, out));
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kqmedia

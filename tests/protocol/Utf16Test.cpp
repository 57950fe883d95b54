// UTF-8 to UTF-16 for wide platform calls: exact both ways, strict on bad input.

#include "Utf16.h"

#include <gtest/gtest.h>

namespace velqor {
namespace {

TEST(Utf16, validTextShallGoBothWaysUnchanged) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"report.csv", u"report.csv"},
        {"\xE6\xB8\xA9\xE5\xBA\xA6.json", u"\u6E29\u5EA6.json"}, // 温度.json
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // beyond the BMP: a surrogate pair
        {"\xEF\xBF\xBF", u"\uFFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, textThatIsNoValidUtf8ShallBeRefused) {
    for (const std::string& bad : {
             std::string("\xC0\xAF", 2),                     // overlong '/'
             std::string("\xE0\x80\xAF", 3),                 // overlong again
             std::string("\xED\xA0\x80", 3),                 // a surrogate
             std::string("\xF4\x90\x80\x80", 4),             // past U+10FFFF
             std::string("\xE6\xB8", 2),                     // cut short
             std::string("\x80", 1),                         // a lone continuation
             std::string("\xFF", 1), std::string("a\0b", 3), // a NUL would cut the name
         })
        EXPECT_FALSE(Utf8ToUtf16(bad)) << testing::PrintToString(bad);
}

TEST(Utf16, aLoneSurrogateShallBecomeTheReplacementCharacter) {
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD"
                                                                           "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

} // namespace
} // namespace velqor

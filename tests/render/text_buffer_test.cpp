// The shader generator's text buffer: appended text, capacity doubling, text
// longer than the scratch buffer, and a buffer that starts from nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "render/text_buffer.h"

TEST(TextBuffer, AppendFormatDoublesCapacity) {
    size_t capacity = 16;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    std::memcpy(buffer, "0123456789", 11);
    size_t length = 10;
    text_append_format(&buffer, &capacity, &length, "%s%d", "abcde", 12345);
    EXPECT_EQ(capacity, 32u);
    EXPECT_EQ(length, 20u);
    EXPECT_STREQ(buffer, "0123456789abcde12345");
    text_append_format(&buffer, &capacity, &length, "%s", "");
    EXPECT_EQ(length, 20u);
    std::free(buffer);
}

TEST(TextBuffer, AppendFormatBeyondScratchAndFromNothing) {
    const std::string big(10000, 'q');
    size_t capacity = 0;
    size_t length = 0;
    char* buffer = nullptr;  // no buffer yet: grows from a small start
    text_append_format(&buffer, &capacity, &length, "<%s>", big.c_str());
    ASSERT_EQ(length, big.size() + 2);
    EXPECT_GE(capacity, length + 3);
    EXPECT_EQ(std::string(buffer), "<" + big + ">");
    text_append_format(&buffer, &capacity, &length, "%d", 7);
    EXPECT_EQ(std::string(buffer).substr(length - 2), ">7");
    std::free(buffer);
}

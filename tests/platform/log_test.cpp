// The log's failure lines: written exactly as log_line writes the same text
// (the page is told separately; on the desktop that does nothing), whatever
// their length, on standard output or standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/log.h"

namespace {

// What `write` put on standard output, a '|', then what it put on standard error.
std::string logged(const std::function<void()>& write) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    write();
    fflush(stdout);
    fflush(stderr);
    const std::string out = testing::internal::GetCapturedStdout();
    return out + "|" + testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Log, FailureLinesAreTheLinesLogLineWrites) {
    // A line far longer than any fixed buffer, and a value that holds a '%'.
    for (const std::string& value : {std::string("absent.ogg"), std::string(5000, 'x'), std::string("100%s.ogg")}) {
        const char* name = value.c_str();
        const std::string plain = logged([&] { log_line("Error: cannot open %s!", name); });
        EXPECT_EQ(plain, "Error: cannot open " + value + "!\n|");
        EXPECT_EQ(logged([&] { log_failure(Failure::music, false, "Error: cannot open %s!", name); }), plain);
        EXPECT_EQ(logged([&] { log_failure_stderr(Failure::music, false, "Couldn't open audio: %s", name); }),
                  "|Couldn't open audio: " + value + "\n");
    }
}

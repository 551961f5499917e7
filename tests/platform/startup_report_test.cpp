// A start from a desktop launcher that ends before its screen: the window
// shows what went to standard output and, after it, the notes for the user
// that went to standard error.
#include "platform/startup_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string shown_title, shown_text;
void remember(const std::string& title, const std::string& text) {
    shown_title = title;
    shown_text = text;
}

TEST(StartupReport, TheWindowShowsTheOutputAndThenTheNotes) {
    if (::isatty(STDOUT_FILENO)) GTEST_SKIP() << "kept only when standard output is no terminal";
    shown_title.clear();
    shown_text.clear();
    platform::startup_report_begin(true, false, "Kalvero", remember);
    std::printf("Port not found\n");
    ::testing::internal::CaptureStderr();
    platform::startup_report_note("kalvero: /dev/parport0: no such device");
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::printf("Error: Hardware port not defined!\n");
    EXPECT_EQ(platform::startup_report_text(),
              "Port not found\nError: Hardware port not defined!\n"
              "kalvero: /dev/parport0: no such device\n");
    platform::startup_report_ended(1);
    EXPECT_EQ(err, "kalvero: /dev/parport0: no such device\n");
    EXPECT_EQ(shown_title, "Kalvero");
    EXPECT_EQ(shown_text,
              "Port not found\nError: Hardware port not defined!\n"
              "kalvero: /dev/parport0: no such device\n");
}

TEST(StartupReport, ANoteWithNoStartKeptGoesToStandardErrorOnly) {
    ::testing::internal::CaptureStderr();
    platform::startup_report_note("kalvero: LPT2: not mapped");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kalvero: LPT2: not mapped\n");
    EXPECT_EQ(platform::startup_report_text(), "");
}

}  // namespace

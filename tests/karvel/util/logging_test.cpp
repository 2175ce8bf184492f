/*
 * Drives the logging setup through its two environment variables and checks where events go and
 * which levels pass. The environment and the logging state belong to the whole process, so the
 * fixture clears both around the tests. Within a test the variables must be set before
 * init_logging, and a new setup needs a shutdown first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>
#include <unistd.h>

#include "karvel/src/util/logging.h"

namespace karvel::log {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override { shutdown_logging(); }
    // A leftover TARNEL_LOG_LEVEL would break the test that expects the default level, warn.
    void TearDown() override {
        shutdown_logging();
        unsetenv("TARNEL_LOG");
        unsetenv("TARNEL_LOG_LEVEL");
    }
};

TEST_F(LoggingTest, SilentUntilInitialised) {
    auto logger = get_logger("tarnel::params");
    EXPECT_EQ(logger->name(), "tarnel::params");
    EXPECT_TRUE(logger->sinks().empty());
    EXPECT_EQ(get_logger("tarnel::params"), logger);  // one logger per module path
}

TEST_F(LoggingTest, FileDestinationWritesEventsWithTheirTarget) {
    // Per process: other runs of the suite may share the temporary folder at the same time.
    const std::string path = ::testing::TempDir() + "tarnel_log_test_" + std::to_string(getpid()) + ".log";
    // Clears a leftover from an earlier process with the same id, so the text found below comes
    // from this run.
    std::remove(path.c_str());
    setenv("TARNEL_LOG", path.c_str(), 1);
    // The default level would drop both the trace and the debug event below.
    setenv("TARNEL_LOG_LEVEL", "trace", 1);
    init_logging();
    init_logging();  // a second entry point changes nothing
    get_logger("tarnel::params")->trace("{}: {}", k_unknown_field_event, "ui-colour");
    get_logger("wrapper::clap")->debug("entry");
    shutdown_logging();  // drains the background writer
    const std::string text = read_file(path);
    EXPECT_NE(text.find("[tarnel::params]"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown serialized field name: ui-colour"), std::string::npos) << text;
    EXPECT_NE(text.find("[wrapper::clap]"), std::string::npos) << text;
    std::remove(path.c_str());
}

TEST_F(LoggingTest, LevelFiltersAndOffSilences) {
    setenv("TARNEL_LOG", "stderr", 1);
    init_logging();
    auto logger = get_logger("karvel::params");
    EXPECT_FALSE(logger->should_log(spdlog::level::info));  // default level: warn
    EXPECT_TRUE(logger->should_log(spdlog::level::warn));
    // Without this the next init_logging would change nothing, as logging is already set up.
    shutdown_logging();

    setenv("TARNEL_LOG", "off", 1);
    setenv("TARNEL_LOG_LEVEL", "trace", 1);
    init_logging();
    // Critical is the highest level a message can have, so its refusal shows that "off" wins over
    // the trace level.
    EXPECT_FALSE(get_logger("karvel::params")->should_log(spdlog::level::critical));
}

TEST_F(LoggingTest, UnwritableFileFallsBackToStandardError) {
    const std::string blocker = ::testing::TempDir() + "tarnel_log_blocker_" + std::to_string(getpid());
    { std::ofstream(blocker) << "x"; }
    // Neither the directory nor the file can be created here, whatever the user's permissions.
    const std::string path = blocker + "/sub/x.log";  // a directory under a plain file
    setenv("TARNEL_LOG", path.c_str(), 1);
    EXPECT_NO_THROW(init_logging());
    const auto logger = get_logger("tarnel::engine");
    // Stops the test before sinks()[0] is read from an empty list.
    ASSERT_EQ(logger->sinks().size(), 1u);
    EXPECT_NE(dynamic_cast<spdlog::sinks::stderr_sink_mt*>(logger->sinks()[0].get()), nullptr);
    ::testing::internal::CaptureStderr();
    logger->warn("log file unusable");
    logger->flush();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("log file unusable"), std::string::npos);
    std::remove(blocker.c_str());
}

}  // namespace
}  // namespace karvel::log

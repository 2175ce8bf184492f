// One GUI session for the whole test run: text measuring and drawing need JUCE running.
#include <gtest/gtest.h>

#include <memory>

#include "editor_runtime/src/gui_session.h"

namespace {

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session_ = std::make_unique<runtime::GuiSession>(); }
    void TearDown() override { session_.reset(); }

private:
    std::unique_ptr<runtime::GuiSession> session_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

}  // namespace

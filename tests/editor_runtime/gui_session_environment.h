#pragma once
// One GUI session for a whole test executable: text measuring and drawing need JUCE running.
// Any test file of the executable may include this; the inline variable registers it once.
#include <gtest/gtest.h>

#include <memory>

#include "editor_runtime/src/platform/gui_session.h"

namespace tarnel_test {

class GuiSessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session_ = std::make_unique<runtime::GuiSession>(); }
    void TearDown() override { session_.reset(); }

private:
    std::unique_ptr<runtime::GuiSession> session_;
};

inline ::testing::Environment* const g_gui_session_environment =
    ::testing::AddGlobalTestEnvironment(new GuiSessionEnvironment);

}  // namespace tarnel_test

/*
 * Turns a fraction into a whole percentage and redraws the line in place with a carriage return;
 * finish draws 100% and ends the line.
 */
#pragma once
// A one-line progress bar on standard error, redrawn only when its percentage changes.
#include <cstdio>

namespace tools::render {

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}

    // `fraction` 0..1.
    void update(double fraction) {
        if (!enabled_) return;
        const int percent = fraction <= 0.0 ? 0 : (fraction >= 1.0 ? 100 : static_cast<int>(fraction * 100.0));
        if (percent == last_) return;
        last_ = percent;
        constexpr int k_width = 40;
        const int filled = percent * k_width / 100;
        // The precision cuts the row of 40 marks and the width pads the rest: 50% gives 20 marks
        // and 20 spaces.
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", k_width - filled, "",
                     percent);
        std::fflush(stderr);
    }

    void finish() {
        if (!enabled_) return;
        update(1.0);
        std::fputc('\n', stderr);
    }

private:
    bool enabled_;
    // Matches no percentage, so the first update draws even at 0%.
    int last_ = -1;
};

}  // namespace tools::render

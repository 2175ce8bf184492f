// Cost of drawing a page's worth of knobs: 24 modulated knobs (face, value arc, range arc,
// live dot, outline ring, value and label lines) at device scale 1.75, with the faces from
// their geometry caches, recorded afresh every frame without a cache, and with every value
// moving every frame (each cache recorded and rasterised again: automation on all of them).
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor_runtime/src/platform/gui_session.h"
#include "karvel/src/params/model/float_parameter.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/knob_state.h"

namespace {

using karvel::params::FloatParameter;
using karvel::params::ValueRange;
using wendral::widgets::Knob;
using wendral::widgets::KnobModRange;
using wendral::widgets::KnobState;

constexpr int k_columns = 6;
constexpr int k_knobs = 24;
constexpr int k_rows = k_knobs / k_columns;
constexpr float k_cell_w = 72.0f, k_cell_h = 90.0f;
constexpr float k_scale = 1.75f;

// The parameters, knobs and states sit behind unique_ptr, so their addresses stay put while the
// vectors grow. Each knob's ring_param points at the amount member, so a Page must stay where it
// was built.
struct Page {
    runtime::GuiSession session;
    std::vector<std::unique_ptr<FloatParameter>> params;
    FloatParameter amount{"Amount", 0.0f, ValueRange::linear(-1.0f, 1.0f)};
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<KnobState>> states;
    std::vector<runtime::Rect> bounds;
    // 6 * 72 * 1.75 = 756 and 4 * 90 * 1.75 = 630, both whole, so the casts cut nothing off the
    // page.
    juce::Image image{juce::Image::ARGB, static_cast<int>(k_columns* k_cell_w* k_scale),
                      static_cast<int>(k_rows* k_cell_h* k_scale), true, juce::SoftwareImageType()};

    Page() {
        for (int i = 0; i < k_knobs; ++i) {
            params.push_back(
                std::make_unique<FloatParameter>("P" + std::to_string(i), 0.0f, ValueRange::linear(0.0f, 1.0f)));
            // Spreads the values evenly: knob 0 gets 0.1, knob 12 gets 0.5 and knob 23 about 0.87.
            params.back()->set_normalized(0.1f + 0.8f * static_cast<float>(i) / k_knobs);
            auto k = std::make_unique<Knob>(*params.back());
            k->diameter = 40.0f;
            k->label = "Rate";
            // The range starts at 0.2 and widens with the index: it is empty for knob 0 and
            // reaches 0.89 for knob 23.
            k->mod_range = KnobModRange{{runtime::Color::hex(0x22c9dc)}, 0.2f, 0.2f + 0.03f * static_cast<float>(i)};
            k->live_value = 0.4f;
            k->ring_param = &amount;
            // Knobs 0, 5, 10, 15 and 20 are selected; 0, 7, 14 and 21 get a dashed ring, so knob 0
            // has both.
            k->selected = i % 5 == 0;
            if (i % 7 == 0) k->dashed_ring = runtime::Color::hex(0xa77bff);
            knobs.push_back(std::move(k));
            states.push_back(std::make_unique<KnobState>());
            // Fills the grid row by row: knob 13 is in column 1, row 2, with its top left corner
            // at (82, 188).
            const int column = i % k_columns, row = i / k_columns;
            bounds.push_back(
                {static_cast<float>(column) * k_cell_w + 10.0f, static_cast<float>(row) * k_cell_h + 8.0f, 52.0f, 73.0f});
        }
    }

    void draw(bool cache) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(k_scale));
        // The rectangle is far larger than the 432 x 360 page, so it takes in every knob.
        const runtime::DrawContext context{runtime::no_cursor, {0.0f, 0.0f, 1e4f, 1e4f}, std::nullopt};
        for (int i = 0; i < k_knobs; ++i) wendral::widgets::draw_knob(*knobs[i], *states[i], g, bounds[i], context, cache);
    }
};

void BM_KnobPage_FacesFromCache(benchmark::State& state) {
    Page page;
    // An untimed first draw, so that filling the empty caches is not counted.
    page.draw(true);
    for (auto _ : state) page.draw(true);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_KnobPage_WithoutCache(benchmark::State& state) {
    Page page;
    for (auto _ : state) page.draw(false);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_KnobPage_EveryValueMoving(benchmark::State& state) {
    Page page;
    float nudge = 0.0f;
    for (auto _ : state) {
        // The nudge alternates between 0.01 and 0, starting with 0.01 because the constructor set
        // the values without it. Each frame therefore differs from the one before; a fixed nudge
        // would change the values only once. The highest value, about 0.88, stays below 1.
        nudge = nudge == 0.0f ? 0.01f : 0.0f;
        for (int i = 0; i < k_knobs; ++i)
            page.params[i]->set_normalized(0.1f + 0.8f * static_cast<float>(i) / k_knobs + nudge);
        page.draw(true);
    }
    // kIsRate divides the iteration count by the measured time, and one iteration is one page.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_KnobPage_FacesFromCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnobPage_WithoutCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnobPage_EveryValueMoving)->Unit(benchmark::kMillisecond);

}  // namespace

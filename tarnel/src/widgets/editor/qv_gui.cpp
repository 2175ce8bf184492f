#include "tarnel/src/widgets/editor/qv_gui.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/canvas.h"
#include "editor_runtime/src/widgets/text.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/draw.h"

namespace tarnel::widgets::editor {

using namespace wendral::theme;
using runtime::Alignment;
using runtime::Length;
using runtime::Padding;

int start_page_from(const char* value) {
    if (value == nullptr) return 0;
    const char* end = value + std::strlen(value);
    long long n = 0;
    const auto [ptr, ec] = std::from_chars(value, end, n);
    if (ec != std::errc() || ptr != end) return 0;
    return n == 0 ? 0 : n == 1 ? 1 : 2;
}

QvGui::QvGui(EditorEnvironment env) : env_(std::move(env)) {
    state_.page = start_page_from(std::getenv("SYNTH_PAGE"));
    const float z = env_.zoom ? env_.zoom() : 1.0f;
    state_.zoom = std::isfinite(z) && z > 0.0f ? z : 1.0f;
}

void QvGui::update_message(EditorMessage message) {
    if (auto* g = std::get_if<wendral::gestures::ParamGesture>(&message)) {
        if (env_.host_gui) wendral::gestures::apply_param_gesture(*env_.host_gui, *g);
        return;
    }
    const auto& m = std::get<AppMsg>(message);
    switch (m.kind) {
        case AppMsg::Kind::refresh: ++state_.refreshes; break;
        case AppMsg::Kind::window_resized:
            if (env_.window_size && env_.remember_size) env_.remember_size(env_.window_size());
            break;
        case AppMsg::Kind::set_page: state_.page = static_cast<int>(m.value); break;
        case AppMsg::Kind::set_zoom:
            if (std::isfinite(m.value) && m.value > 0.0f) {
                state_.zoom = m.value;
                if (env_.set_zoom) env_.set_zoom(m.value);
            }
            break;
    }
}

std::vector<runtime::Listener> QvGui::subscription() {
    std::vector<runtime::Listener> out;
    // The adapter's synthetic window move to (0, 0) is the refresh tick.
    out.push_back({[](const runtime::Event& e, runtime::Status) -> std::optional<std::any> {
        if (e.kind == runtime::Event::Kind::window_moved && e.position == runtime::Point{0.0f, 0.0f})
            return std::any(EditorMessage(AppMsg::refresh()));
        return std::nullopt;
    }});
    out.push_back({[](const runtime::Event& e, runtime::Status) -> std::optional<std::any> {
        if (e.kind == runtime::Event::Kind::window_resized) return std::any(EditorMessage(AppMsg::window_resized()));
        return std::nullopt;
    }});
    return out;
}

runtime::Element QvGui::view(runtime::Size window) {
    return scaled_root_view([this] { return build_view(); }, {k_base_width, k_base_height}, window);
}

namespace {
const char* page_title(int page) { return page == 0 ? "Main" : page == 1 ? "Modulation" : "Effects"; }

runtime::Element page_tabs(int selected) {
    auto tabs = runtime::row();
    tabs->spacing(2.0f).padding(Padding::all(3.0f)).align_items(Alignment::center);
    for (int i = 0; i < 3; ++i) {
        auto label = runtime::text(page_title(i));
        label->font({runtime::FontFamily::geist, runtime::FontWeight::medium})
            .size(12.0f)
            .color(i == selected ? palette::text : palette::dim_text);
        auto tab = runtime::container(std::move(label));
        tab->padding(Padding::symmetric(4.0f, 12.0f));
        if (i == selected) {
            runtime::ContainerStyle st;
            st.background = gradient_from_stops({{0.0f, palette::raised_top}, {1.0f, palette::raised_bottom}});
            st.radius = 6.0f;
            tab->style(st);
        }
        tabs->push(std::move(tab));
    }
    auto frame = runtime::container(std::move(tabs));
    frame->style(segmented_frame_style());
    return frame;
}
}  // namespace

runtime::Element QvGui::build_view() {
    const float u16 = unit16(), u12 = unit12(), u8 = unit8();

    // Header: name, page tabs, zoom.
    auto title = runtime::text("tarnel");
    title->font({runtime::FontFamily::geist, runtime::FontWeight::semibold}).size(18.0f).color(palette::text);
    auto zoom_label = runtime::text(std::to_string(static_cast<int>(std::lround(state_.zoom * 100.0f))) + " %");
    zoom_label->font({runtime::FontFamily::geist_mono, runtime::FontWeight::normal}).size(12.0f).color(palette::dim_text);
    auto header = runtime::row();
    header->spacing(u16).align_items(Alignment::center).width(Length::fill());
    header->push(std::move(title)).push(page_tabs(state_.page)).push(runtime::space()).push(std::move(zoom_label));

    // Body: the current page (the pages themselves come later).
    auto page_name = runtime::text(std::string(page_title(state_.page)) + " page");
    page_name->font({runtime::FontFamily::geist, runtime::FontWeight::medium}).size(14.0f).color(palette::muted_text);
    auto well = runtime::canvas(Length::fill(), Length::fill(), [](juce::Graphics& g, const runtime::Rect& b,
                                                                    const runtime::DrawContext&) {
        wendral::draw::draw_panel_background(g, b);
    });
    auto body_column = runtime::column();
    body_column->spacing(u12).padding(Padding::all(u12)).width(Length::fill()).height(Length::fill());
    body_column->push(std::move(page_name)).push(std::move(well));
    auto body = runtime::container(std::move(body_column));
    body->width(Length::fill()).height(Length::fill()).style(panel_card_style());

    // Footer: where the keyboard goes.
    auto footer_text = runtime::text("Keyboard");
    footer_text->size(12.0f).color(palette::muted_text);
    auto footer = runtime::container(std::move(footer_text));
    footer->width(Length::fill()).height(Length::fixed(64.0f)).center().style(panel_card_style());

    auto root = runtime::column();
    root->spacing(u8).padding(Padding::all(u16)).width(Length::fill()).height(Length::fill());
    root->push(std::move(header)).push(std::move(body)).push(std::move(footer));
    auto window = runtime::container(std::move(root));
    window->width(Length::fill()).height(Length::fill()).style(solid_fill_style(palette::well));
    return window;
}

}  // namespace tarnel::widgets::editor

#pragma once
// One page of the gallery: the view to draw, its logical size, and whatever the view reads
// (parameter trees) kept alive while it is drawn.
#include <functional>
#include <memory>
#include <string_view>

#include "editor_runtime/src/core/widget.h"

namespace gallery {

struct Page {
    runtime::Size size;
    std::function<runtime::Element()> view;
    std::shared_ptr<void> storage;
};

struct PageEntry {
    std::string_view name;
    Page (*make)();
};

// The pages, one per file.
Page controls_page();
Page effect_views_page();
Page modulation_page();

}  // namespace gallery

#pragma once
// fmt's formatting engine for char strings is compiled in one place, not in every file that
// logs: spdlog's logger templates call it, and without this declaration each caller compiles
// the whole engine (float writers included) again, most of that file's build time. The shared
// libfmt holds the instance; logging.cpp makes it with header-only fmt (the Windows build) and
// under clang (the fuzz targets), which names it differently from the GCC that built libfmt.
#include <fmt/format.h>

FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                              locale_ref);
}  // namespace detail
FMT_END_NAMESPACE

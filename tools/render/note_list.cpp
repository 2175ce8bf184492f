/*
 * Reads a text score line by line: each line loses its comment, is split into words, and is
 * checked in full before its event or parameter change is stored. The first line that does not
 * read ends the parse with its number in the error, and no partial score is returned. Lines may
 * come in any order, because the finished lists are sorted by time at the end. That order is what
 * render_score depends on, as it walks each list forward once.
 */
#include "tools/render/note_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tools::render {

namespace {

using tarnel::notes::NoteEvent;

// The words are views into the caller's text and copy nothing, so they hold only as long as that
// text does. A carriage return counts as blank, which lets files with Windows line endings through
// even though they are read in binary.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Refuses trailing characters, so "0.5s" is not read as 0.5, and also infinities and NaN, which
// from_chars would accept.
std::optional<double> number(std::string_view s) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads integers only: "60.0" stops at the point and is refused. Both bounds are included, and a
// value too large for an int fails through the error code.
std::optional<int> whole(std::string_view s, int lo, int hi) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace

// Stable, so items with equal times stay in the order they were written. With "1 off 60" above "1
// on 60", the old note is released before the new one starts.
void sort_score(Score& score) {
    std::stable_sort(score.notes.begin(), score.notes.end(),
                     [](const TimedNote& a, const TimedNote& b) { return a.time_s < b.time_s; });
    std::stable_sort(score.params.begin(), score.params.end(),
                     [](const TimedParam& a, const TimedParam& b) { return a.time_s < b.time_s; });
}

std::optional<Score> parse_note_list(std::string_view text, std::string& error) {
    Score score;
    // Counts blank and comment lines too, so the number in an error matches what an editor shows.
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // Without a newline this was the last line, and the text becomes empty to end the loop;
        // adding 1 to npos would wrap to 0 and read the same line forever.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto w = words(line);
        if (w.empty()) continue;

        // The result converts to an empty optional score, so a caller can set the error and leave
        // with one return.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(line_number) + ": " + why;
            return std::nullopt;
        };
        const auto time = number(w[0]);
        if (!time || *time < 0.0) return fail("time must be a number of seconds, 0 or more");
        if (w.size() < 2) return fail("missing the item after the time");
        const std::string_view kind = w[1];
        const double t = *time;
        // Any item with a valid time moves the end, parameter changes included, and an earlier
        // time never pulls it back. Notes up to 3 s followed by "4.0 end" put the end at 4 s, to
        // which the renderer adds its tail.
        score.end_s = std::max(score.end_s, t);

        // The word count is part of each test, so a known item with too few or too many values
        // falls through to the last branch and its error.
        if (kind == "on" && (w.size() == 3 || w.size() == 4)) {
            const auto note = whole(w[2], 0, 127);
            // A missing velocity takes the default, while one that is present but unreadable gives
            // nothing and fails below.
            const auto velocity = w.size() == 4 ? number(w[3]) : std::optional<double>(0.8);
            if (!note || !velocity || *velocity < 0.0 || *velocity > 1.0)
                return fail("expected: on <note 0..127> [velocity 0..1]");
            score.notes.push_back({t, NoteEvent::note_on(*note, static_cast<float>(*velocity))});
        } else if (kind == "off" && w.size() == 3) {
            const auto note = whole(w[2], 0, 127);
            if (!note) return fail("expected: off <note 0..127>");
            score.notes.push_back({t, NoteEvent::note_off(*note)});
        } else if (kind == "cc" && w.size() == 4) {
            const auto cc = whole(w[2], 0, 127);
            const auto value = number(w[3]);
            if (!cc || !value || *value < 0.0 || *value > 1.0) return fail("expected: cc <controller 0..127> <value 0..1>");
            score.notes.push_back({t, NoteEvent::cc(static_cast<std::uint8_t>(*cc), static_cast<float>(*value))});
        } else if (kind == "bend" && w.size() == 3) {
            const auto value = number(w[2]);
            if (!value || *value < -1.0 || *value > 1.0) return fail("expected: bend <value -1..1>");
            // Maps -1..1 onto 0..1 with the centre at 0.5; a bend of -0.25 becomes 0.375.
            score.notes.push_back({t, NoteEvent::pitch_bend(static_cast<float>((*value + 1.0) * 0.5))});
        } else if (kind == "pressure" && w.size() == 3) {
            const auto value = number(w[2]);
            if (!value || *value < 0.0 || *value > 1.0) return fail("expected: pressure <value 0..1>");
            score.notes.push_back({t, NoteEvent::channel_pressure(static_cast<float>(*value))});
        } else if (kind == "param" && w.size() == 4) {
            const auto value = number(w[3]);
            if (!value) return fail("expected: param <identifier> <plain value>");
            // The identifier is not checked here, because the parser knows no parameters.
            // render_score looks it up and collects the names it cannot find. The plain value has
            // no range limit here either.
            score.params.push_back({t, std::string(w[2]), static_cast<float>(*value)});
        } else if (kind == "end" && w.size() == 2) {
            // Only moves the end.
        } else {
            return fail("unknown item '" + std::string(kind) + "' or wrong number of values");
        }
    }
    sort_score(score);
    return score;
}

}  // namespace tools::render

/*
 * Turns the bytes of a MIDI file into a score in two passes. The first walks the chunks and has
 * read_track gather channel messages and tempo changes from all tracks into one list, stamped in
 * ticks. After that list is sorted, the second pass runs through it once, adding up seconds under
 * the tempo in force and converting the messages to note events. The sort has to come between
 * them, because a tempo change in one track governs the timing of all the others.
 */
#include "tools/render/midi_file.h"

#include <algorithm>
#include <vector>

#include "tarnel/src/notes/midi_bytes.h"

namespace tools::render {

namespace {

// A file this large is not a score.
constexpr std::size_t k_max_events = 10'000'000;

// A bounds-checked cursor. pos never passes the end of bytes, which left() relies on: its unsigned
// subtraction would otherwise wrap to a huge count. The read functions return false when the data
// runs out.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;

    std::size_t left() const { return bytes.size() - pos; }
    bool u8(std::uint8_t& v) {
        if (left() < 1) return false;
        v = bytes[pos++];
        return true;
    }
    // Reads n bytes, highest first, with n at most 4 to fit the result. The bytes 01 E0 give 1 *
    // 256 + 224 = 480.
    bool be(std::uint32_t& v, int n) {
        if (left() < static_cast<std::size_t>(n)) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | bytes[pos++];
        return true;
    }
    // Variable-length quantity: at most four bytes.
    bool vlq(std::uint32_t& v) {
        // Each byte adds seven bits and its top bit says that another follows. 81 48 gives (1 <<
        // 7) | 72 = 200.
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!u8(b)) return false;
            v = (v << 7) | (b & 0x7Fu);
            if (!(b & 0x80u)) return true;
        }
        // The fourth byte still announced another one, so the quantity is malformed.
        return false;
    }
    // Compares with what is left instead of adding to pos first, so a huge length from the file
    // cannot overflow the sum.
    bool skip(std::uint32_t n) {
        if (left() < n) return false;
        pos += n;
        return true;
    }
};

bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// tick counts from the start of the track in 64 bits, since many 32-bit deltas may add up. For a
// tempo change the three message bytes are 0; for a message tempo_us is 0.
struct RawEvent {
    std::uint64_t tick;
    std::uint32_t track;
    std::uint32_t order;  // position inside its track
    bool is_tempo;
    std::uint32_t tempo_us;  // microseconds per quarter note
    std::uint8_t status, data1, data2;
};

// Takes its own Reader over just this track's bytes, so a bad length inside cannot reach into the
// next chunk. Events are appended to the list shared by all tracks.
bool read_track(Reader r, std::uint32_t track, std::vector<RawEvent>& out, std::string& error) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    std::uint32_t order = 0;
    while (r.left() > 0) {
        std::uint32_t delta;
        if (!r.vlq(delta)) return fail(error, "bad delta time in track " + std::to_string(track));
        tick += delta;
        std::uint8_t b;
        if (!r.u8(b)) return fail(error, "truncated track " + std::to_string(track));
        if (b == 0xFF) {
            std::uint8_t type;
            std::uint32_t len;
            if (!r.u8(type) || !r.vlq(len) || r.left() < len) return fail(error, "bad meta event");
            if (type == 0x2F) return true;  // end of track
            if (type == 0x51 && len == 3) {
                const std::uint32_t us =
                    (std::uint32_t{r.bytes[r.pos]} << 16) | (std::uint32_t{r.bytes[r.pos + 1]} << 8) | r.bytes[r.pos + 2];
                // A tempo of 0 is ignored, as it would give all following ticks no duration. The
                // bytes 07 A1 20 are 500000 microseconds, which is 120 BPM.
                if (us > 0) out.push_back({tick, track, order++, true, us, 0, 0, 0});
            }
            r.skip(len);
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            std::uint32_t len;
            if (!r.vlq(len) || !r.skip(len)) return fail(error, "bad system-exclusive event");
            // System-exclusive data ends running status, so the next channel message must bring
            // its own status byte.
            running = 0;
            continue;
        }
        std::uint8_t status = b;
        std::uint8_t d1 = 0;
        // A byte below 0x80 here is already the first data byte of a message that reuses the last
        // status. After 90 3C 64, the bytes 00 40 64 are a delta of 0 and a second note-on, for
        // note 64.
        if (b < 0x80) {
            if (running == 0) return fail(error, "data byte without a status in track " + std::to_string(track));
            status = running;
            d1 = b;
        } else if (b >= 0xF0) {
            return fail(error, "unexpected system message in track " + std::to_string(track));
        } else {
            running = b;
            if (!r.u8(d1)) return fail(error, "truncated channel message");
        }
        std::uint8_t d2 = 0;
        const std::uint8_t kind = status & 0xF0;
        // Program change (C0) and channel pressure (D0) carry one data byte; reading a second
        // would swallow the next delta time.
        if (kind != 0xC0 && kind != 0xD0 && !r.u8(d2)) return fail(error, "truncated channel message");
        if ((d1 | d2) & 0x80) return fail(error, "data byte above 127 in track " + std::to_string(track));
        if (out.size() >= k_max_events) return fail(error, "too many events");
        out.push_back({tick, track, order++, false, 0, status, d1, d2});
    }
    return true;  // a track without its end marker still counts
}

}  // namespace

std::optional<Score> read_midi_file(std::span<const std::uint8_t> bytes, std::string& error) {
    Reader r{bytes};
    std::uint32_t tag, len, format, tracks, division;
    // The checks run left to right, so len is known to be at least 6 before 6 is subtracted.
    // Header bytes beyond the six known ones are skipped.
    if (!r.be(tag, 4) || tag != 0x4D546864u || !r.be(len, 4) || len < 6 || !r.be(format, 2) || !r.be(tracks, 2) ||
        !r.be(division, 2) || !r.skip(len - 6)) {
        error = "not a MIDI file (no MThd header)";
        return std::nullopt;
    }
    if (format > 1) {
        error = "MIDI file format " + std::to_string(format) + " is not supported (only 0 and 1)";
        return std::nullopt;
    }
    if (division == 0) {
        error = "MIDI file with a time division of 0";
        return std::nullopt;
    }

    std::vector<RawEvent> events;
    std::uint32_t track = 0;
    // At least eight bytes are left, so the two reads of tag and length below cannot fail and
    // their results are not tested.
    while (track < tracks && r.left() >= 8) {
        r.be(tag, 4);
        r.be(len, 4);
        if (r.left() < len) {
            error = "truncated chunk";
            return std::nullopt;
        }
        if (tag == 0x4D54726Bu) {  // MTrk
            if (!read_track(Reader{bytes.subspan(r.pos, len)}, track, events, error)) return std::nullopt;
            ++track;
        }
        r.skip(len);  // unknown chunks are skipped
    }
    if (track < tracks) {
        error = "the file announces " + std::to_string(tracks) + " tracks but holds " + std::to_string(track);
        return std::nullopt;
    }

    // Track and order settle ties, so messages of one track at the same tick keep their file
    // order, such as a note-off followed by a note-on of the same key.
    std::stable_sort(events.begin(), events.end(), [](const RawEvent& a, const RawEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.is_tempo != b.is_tempo) return a.is_tempo;  // a tempo change acts from its own tick
        return a.track != b.track ? a.track < b.track : a.order < b.order;
    });

    // Seconds per tick: metrical time follows the tempo (120 BPM until the first change);
    // SMPTE time is fixed frames per second times ticks per frame.
    const bool smpte = (division & 0x8000u) != 0;
    double seconds_per_tick = 0.0;
    if (smpte) {
        // A high byte of E7 is 231, giving 25 frames per second; with 40 ticks per frame a tick
        // lasts 1 ms. The value 29 stands for the 29.97 drop-frame rate.
        const int fps = 256 - static_cast<int>(division >> 8);  // stored as a negative byte
        const int per_frame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || per_frame == 0) {
            error = "bad SMPTE time division";
            return std::nullopt;
        }
        seconds_per_tick = 1.0 / ((fps == 29 ? 29.97 : fps) * per_frame);
    } else {
        seconds_per_tick = 0.5 / division;
    }

    Score score;
    std::uint64_t last_tick = 0;
    double time = 0.0;
    for (const RawEvent& e : events) {
        // The gap before an event is charged at the old tempo, before the event itself may change
        // it. With 480 ticks per quarter and a change from 120 to 240 BPM at tick 480, tick 960
        // falls at 0.5 + 0.25 = 0.75 s.
        time += static_cast<double>(e.tick - last_tick) * seconds_per_tick;
        last_tick = e.tick;
        if (e.is_tempo) {
            if (!smpte) seconds_per_tick = e.tempo_us * 1e-6 / division;
            continue;
        }
        const tarnel::notes::NoteEvent n = tarnel::notes::note_event_from_midi(e.status, e.data1, e.data2);
        if (n.kind == tarnel::notes::NoteEventKind::other) continue;
        score.notes.push_back({time, n});
    }
    // Tempo changes and messages that were dropped count towards the end too, since time has moved
    // on for them.
    score.end_s = time;
    return score;
}

}  // namespace tools::render

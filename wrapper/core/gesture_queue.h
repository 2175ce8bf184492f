#pragma once
// Editor gestures on their way to the host. The GUI thread records, per parameter, how many
// gestures began and ended and the latest value; whichever host thread flushes parameters
// (never two at once) sends what changed since its last look. A later value replaces one not
// yet sent, so nothing is ever dropped however many changes pile up between two flushes (a
// burst of preset loads touches every parameter several times): the host always ends on the
// editor's last value, and every gesture it is told of begun is also ended. Several gestures
// of one parameter between two flushes reach the host as one. No allocation after
// reset(), no lock.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace wrapper {

struct Gesture {
    enum class Type : std::uint8_t { begin, value, end };
    Type type = Type::value;
    std::uint32_t param_index = 0;
    float normalized = 0.0f;
};

class GestureQueue {
public:
    // [main] Makes room for `param_count` parameters, forgetting anything pending. Call it
    // before the editor can record anything.
    void reset(std::size_t param_count) {
        count_ = param_count;
        words_ = (param_count + 63) / 64;
        changes_ = std::make_unique<Changes[]>(param_count);
        sent_ = std::make_unique<Sent[]>(param_count);
        dirty_ = std::make_unique<std::atomic<std::uint64_t>[]>(words_);
        for (std::size_t w = 0; w < words_; ++w) dirty_[w].store(0, std::memory_order_relaxed);
        pending_.store(false, std::memory_order_relaxed);
    }

    std::size_t size() const { return count_; }

    // [GUI] An index without a parameter is ignored; so is an end with no gesture open.
    void begin(std::uint32_t index) {
        if (index >= count_) return;
        changes_[index].begins.fetch_add(1, std::memory_order_release);
        mark(index);
    }
    void value(std::uint32_t index, float normalized) {
        if (index >= count_) return;
        Changes& c = changes_[index];
        c.value.store(normalized, std::memory_order_relaxed);
        c.values.fetch_add(1, std::memory_order_release);
        mark(index);
    }
    void end(std::uint32_t index) {
        if (index >= count_) return;
        Changes& c = changes_[index];
        if (c.ends.load(std::memory_order_relaxed) == c.begins.load(std::memory_order_relaxed)) return;
        c.ends.fetch_add(1, std::memory_order_release);
        mark(index);
    }

    // [host flush thread] Hands every change not yet sent to `emit(const Gesture&)`, in the
    // order begin, value, end per parameter. When emit answers false (the host's list is
    // full) the rest stays for the next drain. Returns false then.
    template <class Emit>
    bool drain(Emit&& emit) {
        // Most flushes find nothing: one flag instead of every word.
        if (!pending_.exchange(false, std::memory_order_acq_rel)) return true;
        for (std::size_t w = 0; w < words_; ++w) {
            if (dirty_[w].load(std::memory_order_relaxed) == 0) continue;
            std::uint64_t bits = dirty_[w].exchange(0, std::memory_order_acq_rel);
            while (bits != 0) {
                const int bit = std::countr_zero(bits);
                const auto index = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(bit));
                if (!send(index, emit)) {
                    dirty_[w].fetch_or(bits, std::memory_order_release);  // this one and the rest
                    pending_.store(true, std::memory_order_release);
                    return false;
                }
                bits &= bits - 1;
            }
        }
        return true;
    }

private:
    struct Changes {  // written by the GUI thread
        std::atomic<std::uint32_t> begins{0};
        std::atomic<std::uint32_t> ends{0};
        std::atomic<std::uint32_t> values{0};
        std::atomic<float> value{0.0f};
    };
    struct Sent {  // what the host has been told; the flush thread's own
        std::uint32_t begins = 0;
        std::uint32_t values = 0;
        bool open = false;
    };

    void mark(std::uint32_t index) {
        dirty_[index / 64].fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_release);
        pending_.store(true, std::memory_order_release);
    }

    template <class Emit>
    bool send(std::uint32_t index, Emit& emit) {
        const Changes& c = changes_[index];
        Sent& s = sent_[index];
        // Ends first: a gesture seen ended was seen begun, with the values set inside it.
        const std::uint32_t ends = c.ends.load(std::memory_order_acquire);
        const std::uint32_t values = c.values.load(std::memory_order_acquire);
        const float value = c.value.load(std::memory_order_relaxed);
        const std::uint32_t begins = c.begins.load(std::memory_order_acquire);
        if (!s.open && begins != s.begins) {
            if (!emit(Gesture{Gesture::Type::begin, index, 0.0f})) return false;
            s.open = true;
        }
        s.begins = begins;
        if (values != s.values) {
            if (!emit(Gesture{Gesture::Type::value, index, value})) return false;
            s.values = values;
        }
        if (s.open && begins == ends) {
            if (!emit(Gesture{Gesture::Type::end, index, 0.0f})) return false;
            s.open = false;
        }
        return true;
    }

    std::size_t count_ = 0;
    std::size_t words_ = 0;
    std::unique_ptr<Changes[]> changes_;
    std::unique_ptr<Sent[]> sent_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> dirty_;  // one bit per parameter with news
    std::atomic<bool> pending_{false};                     // raised after a bit of dirty_ is set
};

}  // namespace wrapper

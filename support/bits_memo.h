#pragma once
// A memo of a pure function, keyed by the bit pattern of its argument: open addressing
// with linear probing, doubled when half full. The walk keeps its trigonometry in two
// of them, since its rays come back to the same few thousand headings turn after turn.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace retrace {

template <typename Value>
class BitsMemo {
  public:
    // The value for `key`, worked out by `compute()` the first time only. A key may be
    // any pattern but all ones (no finite float or double has it).
    template <typename Compute>
    const Value& get(uint64_t key, Compute&& compute) {
        if (keys_.empty()) resize(1024);
        std::size_t i = slot(key);
        while (keys_[i] != kEmpty) {
            if (keys_[i] == key) return values_[i];
            i = (i + 1) & mask_;
        }
        Value value = compute();
        if (2 * (count_ + 1) > keys_.size()) {
            resize(2 * keys_.size());
            i = slot(key);
            while (keys_[i] != kEmpty) i = (i + 1) & mask_;
        }
        keys_[i] = key;
        values_[i] = value;
        ++count_;
        return values_[i];
    }

    std::size_t size() const { return count_; }
    void clear() {
        keys_.clear();
        values_.clear();
        count_ = 0;
    }

  private:
    static constexpr uint64_t kEmpty = ~uint64_t{0};

    std::size_t slot(uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void resize(std::size_t capacity) {
        std::vector<uint64_t> keys(capacity, kEmpty);
        std::vector<Value> values(capacity);
        keys.swap(keys_);
        values.swap(values_);
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            if (keys[n] == kEmpty) continue;
            std::size_t i = slot(keys[n]);
            while (keys_[i] != kEmpty) i = (i + 1) & mask_;
            keys_[i] = keys[n];
            values_[i] = values[n];
        }
    }

    std::vector<uint64_t> keys_;
    std::vector<Value> values_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::size_t count_ = 0;
};

}  // namespace retrace

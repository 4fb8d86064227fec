// Reads a fuzz input front to back: fixed-size values and byte runs, zeros once it is
// used up, so a target never reads past the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_used >= m_size; }

    template <typename T>
    T Take() {
        T value{};
        TakeInto(&value, sizeof value);
        return value;
    }

    // Copies up to `size` bytes into `out`; returns how many there were.
    std::size_t TakeInto(void* out, std::size_t size) {
        const std::size_t count = std::min(size, m_size - m_used);
        if (count > 0) std::memcpy(out, m_data + m_used, count);
        m_used += count;
        return count;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_used = 0;
};

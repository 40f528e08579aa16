// A growable byte queue: bytes are appended at the back and removed from the front.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace Vantor::Data {

class ByteBuffer {
public:
    ByteBuffer();

    int32_t Size() const noexcept { return size; }
    int32_t Capacity() const noexcept { return capacity; }
    // The array itself; bytes 0 to Size() - 1 are valid.
    const uint8_t* Buffer() const noexcept { return buffer.get(); }

    // Appends `length` bytes of `data` from `pos`. A null array logs "Data is null"; a bad
    // range logs "Bad pos or length, ..." (an empty array is always rejected). Nothing is written then.
    // A span without a data pointer stands for the null array.
    void Write(std::span<const uint8_t> data, int32_t pos, int32_t length);
    void Write(std::span<const uint8_t> data) { Write(data, 0, static_cast<int32_t>(data.size())); }
    // Drops `length` bytes from the front (0 < length <= Size(), else "Bad remove size : ").
    void Remove(int32_t length);
    void Clear();

private:
    static constexpr int32_t kMinCapacity = 1024;
    void Reallocate(int32_t newCapacity);

    std::unique_ptr<uint8_t[]> buffer;
    int32_t capacity = kMinCapacity;
    int32_t size = 0;
};

}  // namespace Vantor::Data

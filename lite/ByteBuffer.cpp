/*
 * Keeps the queued bytes at the start of one array, so appending copies to the end and removing
 * moves the rest down to index 0. Capacity doubles when a write does not fit and halves when a
 * removal leaves the array mostly empty. Either step replaces the array, after which a pointer
 * taken from Buffer() earlier is no longer valid.
 */
#include "lite/ByteBuffer.h"

#include <cstring>
#include <limits>
#include <string>

#include "lite/Log.h"

namespace Vantor::Data {

using Vantor::Sys::Log;

ByteBuffer::ByteBuffer() : buffer(new uint8_t[kMinCapacity]) {}

void ByteBuffer::Reallocate(int32_t newCapacity) {
    std::unique_ptr<uint8_t[]> next(new uint8_t[static_cast<size_t>(newCapacity)]);
    if (size) std::memcpy(next.get(), buffer.get(), static_cast<size_t>(size));
    buffer = std::move(next);
    capacity = newCapacity;
}

void ByteBuffer::Write(std::span<const uint8_t> data, int32_t pos, int32_t length) {
    if (data.data() == nullptr) {
        Log::Error("Data is null");
        return;
    }
    const int64_t dataLength = static_cast<int64_t>(data.size());
    // The sum is formed in 64 bits so that a large pos and length cannot wrap round and pass. A
    // pos equal to the data's length is refused even for a length of 0.
    if (pos < 0 || pos >= dataLength || length < 0 || static_cast<int64_t>(pos) + length > dataLength) {
        Log::Error("Bad pos or length, data:" + std::to_string(dataLength) + " pos:" + std::to_string(pos) +
                   " length:" + std::to_string(length));
        return;
    }
    const int64_t needed = static_cast<int64_t>(size) + length;
    if (needed > std::numeric_limits<int32_t>::max()) {
        Log::Error("ByteBuffer is full : " + std::to_string(size) + " + " + std::to_string(length));
        return;
    }
    if (needed > capacity) {
        // Doubles from 1024, so 2500 needed bytes give 4096. Above 2^30 the next doubling is 2^31,
        // which the cap below brings back into the int32_t range.
        int64_t next = kMinCapacity;
        while (next < needed) next *= 2;
        Reallocate(static_cast<int32_t>(std::min<int64_t>(next, std::numeric_limits<int32_t>::max())));
    }
    if (length) std::memcpy(buffer.get() + size, data.data() + pos, static_cast<size_t>(length));
    size += length;
}

void ByteBuffer::Remove(int32_t length) {
    if (length <= 0 || length > size) {
        Log::Error("Bad remove size : " + std::to_string(length) + "/" + std::to_string(size));
        return;
    }
    const int32_t remaining = size - length;
    // Halves only while more than twice the remaining bytes, so what is left still fits: from 8192
    // with 1500 remaining it stops at 2048.
    int64_t next = capacity;
    while (next > kMinCapacity && next > 2 * static_cast<int64_t>(remaining)) next /= 2;
    if (next == capacity) {
        // Source and target overlap within the same array, which memcpy does not allow.
        if (remaining) std::memmove(buffer.get(), buffer.get() + length, static_cast<size_t>(remaining));
    } else {
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[static_cast<size_t>(next)]);
        if (remaining) std::memcpy(fresh.get(), buffer.get() + length, static_cast<size_t>(remaining));
        buffer = std::move(fresh);
        capacity = static_cast<int32_t>(next);
    }
    size = remaining;
}

void ByteBuffer::Clear() {
    // A grown array is given back; a small one is kept and its bytes are not wiped.
    if (capacity > kMinCapacity) {
        buffer.reset(new uint8_t[kMinCapacity]);
        capacity = kMinCapacity;
    }
    size = 0;
}

}  // namespace Vantor::Data

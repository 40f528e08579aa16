#include "lite/CsvText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/mman.h>

#include <fmt/format.h>

#include "lite/Exception.h"
#include "lite/HugePages.h"

namespace Vantor::Data {

namespace {

// Bytes that end an unquoted field.
constexpr std::array<bool, 256> MakeStops() {
    std::array<bool, 256> t{};
    t[static_cast<unsigned char>(',')] = true;
    t[static_cast<unsigned char>('\r')] = true;
    t[static_cast<unsigned char>('\n')] = true;
    return t;
}
constexpr std::array<bool, 256> kStops = MakeStops();

}  // namespace

// ---- table

size_t CsvRowView::size() const noexcept { return table_->CellCount(row_); }

std::string_view CsvRowView::operator[](size_t col) const noexcept { return table_->Cell(row_, col); }

std::string_view CsvRowView::at(size_t col) const {
    if (col >= size()) throw std::out_of_range("CSV cell index out of range");
    return table_->Cell(row_, col);
}

CsvRow CsvRowView::ToRow() const {
    CsvRow out;
    const size_t n = size();
    out.reserve(n);
    for (size_t c = 0; c < n; ++c) out.emplace_back((*this)[c]);
    return out;
}

bool operator==(const CsvRowView& a, const CsvRow& b) {
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < b.size(); ++c)
        if (a[c] != b[c]) return false;
    return true;
}

std::string_view CsvTable::Cell(size_t row, size_t col) const noexcept {
    const size_t k = rowCell_[row] + col;
    const uint64_t begin = k == 0 ? 0 : End(k - 1);
    return std::string_view(text_.data() + begin, End(k) - begin);
}

uint64_t CsvTable::WideEnd(size_t k) const noexcept {
    const auto high = static_cast<uint64_t>(std::upper_bound(wraps_.begin(), wraps_.end(), k) - wraps_.begin());
    return high << 32 | cellEnd_[k];
}

void CsvTable::EndCell(size_t rowStart) {
    const uint64_t end = text_.size();
    if (end - rowStart > UINT32_MAX) throw std::length_error("CSV row text over 4 GiB");
    if (end >> 32 > wraps_.size()) wraps_.push_back(cellEnd_.size());
    cellEnd_.push_back(static_cast<uint32_t>(end));
}

namespace {

constexpr size_t kHugePage = Vantor::Sys::kHugePageSize;
constexpr size_t kMapAtLeast = size_t{2} << 20;  // smaller blocks come from malloc
// Mapped blocks are rounded up to whole huge pages from this size on; smaller ones to
// pages, so that a small table's last, partly used huge page is not made resident whole.
constexpr size_t kWholeHugePagesFrom = size_t{16} << 20;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

#if defined(__linux__)
void* MapAligned(size_t len) {
    void* p = Vantor::Sys::MapHugePages(len);
    if (!p) throw std::bad_alloc();
    return p;
}
#endif

}  // namespace

CsvTable::Block::~Block() {
    if (!p_) return;
#if defined(__linux__)
    if (mapped_) {
        Vantor::Sys::UnmapPages(p_, cap_);
        return;
    }
#endif
    std::free(p_);
}

void CsvTable::Block::Grow(size_t bytes, size_t keep) {
    size_t cap = std::max(bytes, cap_ + cap_ / 2);
#if defined(__linux__)
    if (cap >= kMapAtLeast) {
        cap = RoundUp(cap, cap >= kWholeHugePagesFrom ? kHugePage : 4096);
        void* q;
        if (mapped_) {
            q = ::mremap(p_, cap_, cap, MREMAP_MAYMOVE);
            if (q == MAP_FAILED) throw std::bad_alloc();
            ::madvise(q, cap, MADV_HUGEPAGE);
        } else {
            q = MapAligned(cap);
            if (keep) std::memcpy(q, p_, keep);
            std::free(p_);
        }
        p_ = q;
        cap_ = cap;
        mapped_ = true;
        return;
    }
#endif
    (void)keep;
    void* q = std::realloc(p_, cap);
    if (!q) throw std::bad_alloc();
    p_ = q;
    cap_ = cap;
}

void CsvTable::Block::Shrink(size_t bytes) noexcept {
#if defined(__linux__)
    if (!mapped_) return;
    const size_t cap = RoundUp(bytes, 4096);
    if (cap >= cap_) return;
    if (cap == 0) {
        Vantor::Sys::UnmapPages(p_, cap_);
        p_ = nullptr;
        mapped_ = false;
    } else if (::mremap(p_, cap_, cap, 0) == MAP_FAILED) {
        return;
    }
    cap_ = cap;
#else
    (void)bytes;
#endif
}

void CsvTable::AddRow(const CsvRow& cells) {
    BeginRow();
    const size_t rowStart = text_.size();
    for (const auto& c : cells) {
        text_.Append(c.data(), c.size());
        EndCell(rowStart);
    }
}

void CsvTable::Resize(size_t n) {
    if (n >= RowCount()) {
        while (RowCount() < n) BeginRow();
        return;
    }
    const size_t cells = rowCell_[n];
    text_.resize(RowStart(n));
    while (!wraps_.empty() && wraps_.back() >= cells) wraps_.pop_back();
    cellEnd_.resize(cells);
    rowCell_.resize(n);
}

void CsvTable::Clear() noexcept {
    text_ = {};
    rowCell_ = {};
    cellEnd_ = {};
    wraps_ = {};
}

std::vector<CsvRow> CsvTable::ToRows() const {
    std::vector<CsvRow> rows;
    rows.reserve(RowCount());
    for (size_t r = 0; r < RowCount(); ++r) rows.push_back(Row(r).ToRow());
    return rows;
}

void CsvTable::Reserve(size_t bytes, size_t cells, size_t rows) {
    text_.reserve(bytes);
    cellEnd_.reserve(cells);
    rowCell_.reserve(rows);
}

// ---- reader

namespace {

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

// Faults in the pages of a table being read ahead of the reader, on a thread of its own,
// so that on fresh memory the kernel clears pages beside the reading instead of in its
// way. Each array is prepared only as far as the reader expects to fill it by the input's
// end, judged by the rate at which it has filled it so far: what the table does not keep
// is not made resident. The arrays must not move while it runs: Stop() first.
class PageWarmer {
public:
    static constexpr size_t kAreas = 3;
    static constexpr size_t kMinInput = size_t{8} << 20;  // smaller inputs gain nothing measurable

    // `rate0`: bytes each array is expected to take per input byte, before the reader has
    // shown its own rate.
    PageWarmer(size_t inputBytes, const std::array<char*, kAreas>& base, const std::array<size_t, kAreas>& cap,
               const std::array<double, kAreas>& rate0) {
#if defined(__linux__)
        if (inputBytes < kMinInput) return;
        n_ = inputBytes;
        // Until the reader's own rate is known, no further than the first part of the input.
        const double first = static_cast<double>(std::min(n_ / 2, kFirstPart));
        for (size_t k = 0; k < kAreas; ++k) {
            areas_[k] = Area{base[k], cap[k]};
            want_[k].store(static_cast<size_t>(rate0[k] * first), std::memory_order_relaxed);
        }
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {  // no thread to be had: the reader faults its own pages
        }
#else
        (void)inputBytes, (void)base, (void)cap, (void)rate0;
#endif
    }
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;
    ~PageWarmer() { Stop(); }

    bool Running() const noexcept { return thread_.joinable(); }

    // The reader has read `input` bytes (more than none) and filled the arrays to `used`.
    void Publish(size_t input, const std::array<size_t, kAreas>& used) noexcept {
        if (!Running()) return;
        const double left = static_cast<double>(n_ - input) / static_cast<double>(input);
        for (size_t k = 0; k < kAreas; ++k) {
            used_[k].store(used[k], std::memory_order_relaxed);
            want_[k].store(used[k] + static_cast<size_t>(static_cast<double>(used[k]) * left), std::memory_order_relaxed);
        }
        seq_.fetch_add(1, std::memory_order_release);
        seq_.notify_one();
    }

    void Stop() noexcept {
        if (!thread_.joinable()) return;
        stop_.store(true, std::memory_order_relaxed);
        seq_.fetch_add(1, std::memory_order_release);
        seq_.notify_one();
        thread_.join();
    }

private:
    struct Area {
        char* base = nullptr;
        size_t cap = 0;
        size_t done = 0;  // prepared up to here
    };
    static constexpr size_t kPage = 4096;
    static constexpr size_t kChunk = size_t{1} << 20;  // per call: bounds the wait in Stop()
    static constexpr size_t kFirstPart = size_t{4} << 20;

    void Run() noexcept {
#if defined(__linux__)
        for (;;) {
            const uint32_t seen = seq_.load(std::memory_order_acquire);
            if (stop_.load(std::memory_order_relaxed)) return;
            bool worked = false;
            for (size_t k = 0; k < kAreas; ++k) {
                Area& a = areas_[k];
                const size_t used = used_[k].load(std::memory_order_relaxed);
                const size_t want = std::min(a.cap, want_[k].load(std::memory_order_relaxed));
                // Whole pages only; what the reader has passed it has faulted itself.
                const auto lo = RoundUp(reinterpret_cast<uintptr_t>(a.base) + std::max(a.done, used), kPage);
                const auto hi = (reinterpret_cast<uintptr_t>(a.base) + want) / kPage * kPage;
                if (hi <= lo) continue;
                const size_t len = std::min<size_t>(hi - lo, kChunk);
                if (::madvise(reinterpret_cast<void*>(lo), len, MADV_POPULATE_WRITE) != 0 && errno != EINTR &&
                    errno != EAGAIN) {
                    a.cap = 0;  // not to be had here (an older kernel): leave this array to the reader
                    continue;
                }
                a.done = lo + len - reinterpret_cast<uintptr_t>(a.base);
                worked = true;
                if (stop_.load(std::memory_order_relaxed)) return;
            }
            if (!worked) seq_.wait(seen, std::memory_order_acquire);
        }
#endif
    }

    size_t n_ = 0;
    std::array<Area, kAreas> areas_{};
    std::array<std::atomic<size_t>, kAreas> used_{};  // filled by the reader
    std::array<std::atomic<size_t>, kAreas> want_{};  // to be filled by the input's end, as expected
    std::atomic<uint32_t> seq_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

std::vector<CsvRow> CsvReader::ReadAll(std::string_view text, size_t bufferSize) {
    return ReadTable(text, bufferSize).ToRows();
}

namespace {

// The first byte at or after p (before end) that ends an unquoted field: ',' CR or LF.
inline const char* FindStop(const char* p, const char* end) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            const uint64_t c = w ^ (ones * ','), r = w ^ (ones * '\r'), l = w ^ (ones * '\n');
            // A byte of x is zero where the lowest bit of (x - ones) & ~x & highs is set.
            const uint64_t hit = (((c - ones) & ~c) | ((r - ones) & ~r) | ((l - ones) & ~l)) & highs;
            if (hit) return p + std::countr_zero(hit) / 8;
            p += 8;
        }
    }
    while (p < end && !kStops[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

}  // namespace

CsvTable CsvReader::ReadTable(std::string_view text, size_t bufferSize) {
    const char* p = text.data();
    const size_t n = text.size();
    CsvTable table;
    // Cell text is never longer than the input (kSlack spares the short copies below a
    // bounds check). Cells and rows are estimated from the first 64 KiB, with a tenth more.
    constexpr size_t kSlack = 16;
    double textRate = 1, cellRate = 0, rowRate = 0;  // bytes of each array per input byte, from the sample
    {
        const size_t sample = std::min<size_t>(n, 64 << 10);
        size_t cells = 1, rows = 1;
        for (size_t k = 0; k < sample; ++k) {
            cells += p[k] == ',' || p[k] == '\n';
            rows += p[k] == '\n';
        }
        const double scale = sample ? static_cast<double>(n) / static_cast<double>(sample) * 1.1 : 0;
        table.Reserve(n + kSlack, static_cast<size_t>(static_cast<double>(cells) * scale) + 16,
                      static_cast<size_t>(static_cast<double>(rows) * scale) + 16);
        if (sample) {
            const double s = static_cast<double>(sample);
            textRate = std::max(0.0, (s - static_cast<double>(cells - 1)) / s);
            cellRate = static_cast<double>(cells) / s * sizeof(uint32_t);
            rowRate = static_cast<double>(rows) / s * sizeof(uint64_t);
        }
    }
    PageWarmer warmer(n, {table.text_.data(), reinterpret_cast<char*>(table.cellEnd_.data()),
                          reinterpret_cast<char*>(table.rowCell_.data())},
                      {table.text_.capacity(), table.cellEnd_.capacity() * sizeof(uint32_t),
                       table.rowCell_.capacity() * sizeof(uint64_t)},
                      {textRate, cellRate, rowRate});
    constexpr size_t kPublishEvery = size_t{256} << 10;
    size_t nextPublish = warmer.Running() ? kPublishEvery : SIZE_MAX;
    char* const out = table.text_.data();
    size_t w = 0;  // cell text written
    size_t rowStart = 0;

    // Cell ends are written through a pointer; the array's size is set when it grows and at the end.
    auto& cellEnd = table.cellEnd_;
    uint32_t* ce = cellEnd.data();
    uint32_t* ceLimit = ce + cellEnd.capacity();
    uint64_t nextWrap = uint64_t{1} << 32;  // where the text passes the next 4 GiB
    auto endCell = [&]() __attribute__((always_inline)) {
        const size_t rel = w - rowStart;
        if (rel > UINT32_MAX) [[unlikely]]
            throw std::length_error("CSV row text over 4 GiB");
        if (w >= nextWrap) [[unlikely]] {
            table.wraps_.push_back(static_cast<uint64_t>(ce - cellEnd.data()));
            nextWrap += uint64_t{1} << 32;
        }
        if (ce == ceLimit) [[unlikely]] {
            warmer.Stop();
            const size_t used = static_cast<size_t>(ce - cellEnd.data());
            cellEnd.resize(used);
            cellEnd.reserve(used + used / 2 + 16);
            ce = cellEnd.data() + used;
            ceLimit = cellEnd.data() + cellEnd.capacity();
        }
        *ce++ = static_cast<uint32_t>(w);
    };
    // Copies a field's text; short ones as one 16-byte move where both sides have room.
    auto copy = [&](size_t from, size_t len) __attribute__((always_inline)) {
        if (len <= kSlack && from + kSlack <= n) std::memcpy(out + w, p + from, kSlack);
        else std::memcpy(out + w, p + from, len);
        w += len;
    };

    size_t i = 0;
    size_t line = 1;  // physical line, for messages

    // Consumes the line break at i (CR, LF or CR LF).
    auto lineBreak = [&] {
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
        ++i;
        ++line;
    };

    while (i < n) {
        size_t j = i;
        while (j < n && p[j] == ' ') ++j;
        if (j == n) break;
        if (p[j] == '\n' || p[j] == '\r') {
            i = j;
            lineBreak();
            continue;
        }
        const size_t recordStart = i;
        const size_t recordLine = line;
        if (i >= nextPublish) [[unlikely]] {
            warmer.Publish(i, {w, static_cast<size_t>(ce - cellEnd.data()) * sizeof(uint32_t),
                               table.rowCell_.size() * sizeof(uint64_t)});
            nextPublish = i + kPublishEvery;
        }
        if (table.rowCell_.size() == table.rowCell_.capacity()) [[unlikely]]
            warmer.Stop();
        rowStart = w;
        table.rowCell_.push_back(static_cast<uint64_t>(ce - cellEnd.data()));
        for (;;) {
            while (i < n && p[i] == ' ') ++i;
            if (i < n && p[i] == '"') {
                ++i;
                for (;;) {
                    const void* q = std::memchr(p + i, '"', n - i);
                    if (!q)
                        throw Sys::FormatException(
                            fmt::format("CSV line #{} has a quoted field without its closing quote", recordLine));
                    const size_t e = static_cast<size_t>(static_cast<const char*>(q) - p);
                    if (std::memchr(p + i, '\n', e - i)) line += static_cast<size_t>(std::count(p + i, p + e, '\n'));
                    copy(i, e - i);
                    i = e + 1;
                    if (i < n && p[i] == '"') {
                        out[w++] = '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                while (i < n && p[i] == ' ') ++i;
                endCell();
                if (i >= n) break;
                if (p[i] == ',') { ++i; continue; }
                if (p[i] == '\r' || p[i] == '\n') { lineBreak(); break; }
                throw Sys::FormatException(
                    fmt::format("CSV line #{} has text after the closing quote of a field", recordLine));
            }
            const size_t s = i;
            i = static_cast<size_t>(FindStop(p + i, p + n) - p);
            size_t e = i;
            while (e > s && p[e - 1] == ' ') --e;
            copy(s, e - s);
            endCell();
            if (i >= n) break;
            if (p[i] == ',') { ++i; continue; }
            lineBreak();
            break;
        }
        if (i - recordStart > bufferSize)
            throw Sys::FormatException(
                fmt::format("CSV line #{1} length exceedes buffer size ({0})", bufferSize, recordLine));
    }
    warmer.Stop();
    cellEnd.resize(static_cast<size_t>(ce - cellEnd.data()));
    table.text_.resize(w);
    table.text_.ShrinkToFit();
    cellEnd.ShrinkToFit();
    table.rowCell_.ShrinkToFit();
    return table;
}

bool CsvWriter::NeedsQuotes(std::string_view cell) noexcept {
    if (cell.empty()) return false;
    if (cell.front() == ' ' || cell.back() == ' ') return true;
    for (char c : cell)
        if (c == '"' || c == ',' || c == '\r' || c == '\n') return true;
    return false;
}

void CsvWriter::AppendCell(std::string& out, std::string_view cell) {
    if (!NeedsQuotes(cell)) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (char c : cell) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string CsvWriter::WriteAll(const std::vector<CsvRow>& rows) {
    size_t estimate = 0;
    for (const auto& row : rows) {
        estimate += row.size() + NewLine.size();
        for (const auto& cell : row) estimate += cell.size();
    }
    std::string out;
    out.reserve(estimate + estimate / 16);
    for (const auto& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            if (k) out.push_back(',');
            AppendCell(out, row[k]);
        }
        out.append(NewLine);
    }
    return out;
}

std::string CsvWriter::WriteAll(const CsvTable& table) {
    std::string out;
    for (size_t r = 0; r < table.RowCount(); ++r) {
        const CsvRowView row = table.Row(r);
        for (size_t k = 0; k < row.size(); ++k) {
            if (k) out.push_back(',');
            AppendCell(out, row[k]);
        }
        out.append(NewLine);
    }
    return out;
}

}  // namespace Vantor::Data

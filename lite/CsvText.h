// The CSV reader and writer under CSVData: comma delimiter, standard double-quote
// quoting; the reader skips blank lines and drops the blanks around unquoted fields,
// the writer quotes what the reader would otherwise change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vantor::Data {

using CsvRow = std::vector<std::string>;

class CsvTable;

// One row of a CsvTable, viewed in place (valid while the table is unchanged).
class CsvRowView {
public:
    CsvRowView(const CsvTable& table, size_t row) noexcept : table_(&table), row_(row) {}
    size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    std::string_view operator[](size_t col) const noexcept;
    // Throws std::out_of_range past the row's end.
    std::string_view at(size_t col) const;
    CsvRow ToRow() const;
    friend bool operator==(const CsvRowView& a, const CsvRow& b);

private:
    const CsvTable* table_;
    size_t row_;
};

// Rows of text cells held compactly: every cell's text in one buffer, one after the
// other, a 4-byte end per cell and an 8-byte first cell per row, about a fifth of what a
// vector of strings per row costs for short cells. A cell begins where the one before it
// ends; ends are kept modulo 4 GiB, with the cells where the text passes each further
// 4 GiB listed on the side.
class CsvTable {
public:
    size_t RowCount() const noexcept { return rowCell_.size(); }
    size_t CellCount(size_t row) const noexcept { return CellsEnd(row) - rowCell_[row]; }
    // The cell's text; the row and column must be in range.
    std::string_view Cell(size_t row, size_t col) const noexcept;
    CsvRowView Row(size_t row) const noexcept { return CsvRowView(*this, row); }

    void AddRow(const CsvRow& cells);
    // Keeps the first n rows, or pads with empty rows up to n.
    void Resize(size_t n);
    void Clear() noexcept;
    std::vector<CsvRow> ToRows() const;
    // Room for about `bytes` of cell text in `cells` cells, to spare regrowth.
    void Reserve(size_t bytes, size_t cells, size_t rows);

private:
    friend class CsvReader;

    // Memory for the table's arrays. Blocks of a few MiB and more are mapped on their own,
    // asked for huge pages (a large table then costs a few hundred page faults, not tens
    // of thousands) and grown by remapping, which moves no bytes. Elements are never
    // zeroed: only what is written is touched, and so resident.
    class Block {
    public:
        Block() = default;
        Block(const Block& o) = delete;
        Block(Block&& o) noexcept : p_(o.p_), cap_(o.cap_), mapped_(o.mapped_) { o.p_ = nullptr; o.cap_ = 0; o.mapped_ = false; }
        ~Block();
        void Swap(Block& o) noexcept {
            std::swap(p_, o.p_);
            std::swap(cap_, o.cap_);
            std::swap(mapped_, o.mapped_);
        }
        void* data() const noexcept { return p_; }
        size_t capacity() const noexcept { return cap_; }
        // Room for at least `bytes`, the first `keep` kept; grows by half at least.
        void Grow(size_t bytes, size_t keep);
        // Gives back what lies past `bytes` (address space; pages never touched cost nothing else).
        void Shrink(size_t bytes) noexcept;

    private:
        void* p_ = nullptr;
        size_t cap_ = 0;
        bool mapped_ = false;
    };

    template <class T>
    class Array {
    public:
        Array() = default;
        Array(const Array& o) { Append(o.data(), o.size_); }
        Array(Array&& o) noexcept : block_(std::move(o.block_)), size_(o.size_) { o.size_ = 0; }
        Array& operator=(Array o) noexcept {
            block_.Swap(o.block_);
            std::swap(size_, o.size_);
            return *this;
        }
        T* data() noexcept { return static_cast<T*>(block_.data()); }
        const T* data() const noexcept { return static_cast<const T*>(block_.data()); }
        size_t size() const noexcept { return size_; }
        size_t capacity() const noexcept { return block_.capacity() / sizeof(T); }
        bool empty() const noexcept { return size_ == 0; }
        const T& operator[](size_t i) const noexcept { return data()[i]; }
        const T& back() const noexcept { return data()[size_ - 1]; }
        void reserve(size_t n) {
            if (n > capacity()) block_.Grow(n * sizeof(T), size_ * sizeof(T));
        }
        void push_back(T v) {
            if (size_ == capacity()) reserve(size_ + 1);
            data()[size_++] = v;
        }
        void Append(const T* p, size_t n) {
            if (n == 0) return;
            reserve(size_ + n);
            std::memcpy(data() + size_, p, n * sizeof(T));
            size_ += n;
        }
        void resize(size_t n) {  // new elements are left as they are
            reserve(n);
            size_ = n;
        }
        void ShrinkToFit() noexcept { block_.Shrink(size_ * sizeof(T)); }

    private:
        Block block_;
        size_t size_ = 0;
    };

    void BeginRow() { rowCell_.push_back(cellEnd_.size()); }
    // Ends a cell at the text's end; rowStart is where the row's text begins.
    void EndCell(size_t rowStart);
    size_t CellsEnd(size_t row) const noexcept {
        return row + 1 < rowCell_.size() ? rowCell_[row + 1] : cellEnd_.size();
    }
    // Where cell k's text ends (k < the cell count).
    uint64_t End(size_t k) const noexcept {
        return wraps_.empty() ? cellEnd_[k] : WideEnd(k);
    }
    uint64_t WideEnd(size_t k) const noexcept;
    // Where row `row`'s text begins.
    uint64_t RowStart(size_t row) const noexcept {
        const size_t first = rowCell_[row];
        return first == 0 ? 0 : End(first - 1);
    }

    Array<char> text_;
    Array<uint64_t> rowCell_;  // each row's first cell in cellEnd_
    Array<uint32_t> cellEnd_;  // each cell's end in the text, modulo 4 GiB
    std::vector<uint64_t> wraps_;  // wraps_[j]: the first cell ending at or past (j + 1) * 4 GiB
};

class CsvReader {
public:
    // The longest record accepted, in bytes.
    static constexpr size_t DefaultBufferSize = 1 << 20;

    // Records end at LF, CR or CR LF; a line that is empty or holds only blanks gives no
    // row. A record longer than bufferSize raises a FormatException, "CSV line #{1}
    // length exceedes buffer size ({0})"; so do an unterminated quoted field and text
    // after a closing quote.
    static std::vector<CsvRow> ReadAll(std::string_view text, size_t bufferSize = DefaultBufferSize);
    // The same rows, held compactly.
    static CsvTable ReadTable(std::string_view text, size_t bufferSize = DefaultBufferSize);
};

class CsvWriter {
public:
    // The platform's line break.
    static constexpr std::string_view NewLine = "\n";

    // One line per row, cells separated by commas; a cell holding a quote, a comma, a
    // CR or LF, or beginning or ending with a blank, is quoted with its quotes doubled.
    static std::string WriteAll(const std::vector<CsvRow>& rows);
    static std::string WriteAll(const CsvTable& table);
    static void AppendCell(std::string& out, std::string_view cell);
    static bool NeedsQuotes(std::string_view cell) noexcept;
};

}  // namespace Vantor::Data

// A text file held as a list of lines, edited with regular expressions: find a line,
// insert lines before or after it with its indentation, delete lines, replace a
// matched part in every line or the block between two marker lines; then write it back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Data {

class LinesFile {
public:
    std::vector<std::string> Lines;
    std::string filename;

    LinesFile() = default;
    // Reads the file (UTF-8; a byte-order mark selects another encoding). A missing or
    // empty file logs "Bad lines file : " and leaves no lines.
    explicit LinesFile(std::string filename);

    int32_t Count() const noexcept { return static_cast<int32_t>(Lines.size()); }
    // An index outside the lines raises an ArgumentOutOfRangeException.
    const std::string& Get(int32_t index) const;
    // The white space at the start of the line.
    std::string GetIndent(int32_t index) const;

    // Regular expressions match anywhere in a line; an invalid one raises an ArgumentException.
    int32_t MatchLine(std::string_view reg, int32_t startLine = 0, int32_t endLine = -1) const;
    // The last matching line at or before startLine (negative or too large: the last
    // line), searched back to line 0; endLine is not used.
    int32_t MatchLastLine(std::string_view reg, int32_t startLine = -1, int32_t endLine = -1) const;

    void DeleteLine(int32_t linenum, int32_t count = 1);
    // Inserts before line linenum (Count appends); with keepIndent each line takes the
    // indent of the line before the insertion point (line 0 when inserting at 0).
    void InsertLine(int32_t linenum, const std::vector<std::string>& lines, bool keepIndent = true);
    void InsertLine(int32_t linenum, std::string_view text, bool keepIndent = true);
    void InsertBefore(std::string_view reg, std::string_view str, bool keepIndent = true);
    void InsertAfter(std::string_view reg, std::string_view str, bool keepIndent = true);

    // In every matching line, every occurrence of the matched text is replaced by str;
    // the number of lines matched. A match of empty text raises an ArgumentException.
    int32_t Replace(std::string_view reg, std::string_view str);
    // Replaces the lines between the first line matching startWord and the first line
    // matching endWord; both markers stay. False (logged) when the range is not found.
    bool Replace(std::string_view startWord, std::string_view endWord, const std::vector<std::string>& lines,
                 bool keepIndent = true);
    bool Replace(std::string_view startWord, std::string_view endWord, std::string_view text, bool keepIndent = true);

    // Writes the lines joined with line feeds, UTF-8 without a byte-order mark, through
    // the file helpers (their "[write]" debug line; a failure is their logged error).
    void Write() const;
    std::string ToString() const;
};

}  // namespace Vantor::Data

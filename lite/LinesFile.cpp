// Loads a text file into a list of lines, searches and edits the list with PCRE2 expressions, and
// joins it again for writing. Edits change only the lines in memory; the file changes when Write
// is called. Searches return line indexes counted from 0, which the insert and block-replace
// methods use as positions, and any insertion or deletion shifts the indexes behind it, so an
// index found earlier must be looked up again. Splitting and joining are exact inverses for
// non-empty text, so an unedited text keeps its final line break. The macro must come before
// pcre2.h, as it selects the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "lite/LinesFile.h"

#include <pcre2.h>

#include <iterator>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "lite/Exception.h"
#include "lite/IOUtils.h"
#include "lite/Log.h"
#include "lite/TextDecoding.h"
#include "lite/Utf16.h"

namespace Vantor::Data {

using Sys::ArgumentException;
using Sys::ArgumentOutOfRangeException;
using Sys::Log;

namespace {

// A compiled expression with Unicode classes (\s, \d and \w as the platform's
// expressions see them).
class Regex {
public:
    // With PCRE2_MATCH_INVALID_UTF, a line holding malformed UTF-8 does not make the match fail
    // with an error; the bad bytes simply match nothing. The pattern itself must still be valid
    // UTF-8, or compilation fails and throws.
    explicit Regex(std::string_view pattern) {
        int err = 0;
        PCRE2_SIZE offset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr));
        if (!code_) {
            PCRE2_UCHAR msg[256];
            pcre2_get_error_message(err, msg, sizeof msg);
            throw ArgumentException(fmt::format("Invalid pattern '{}' at offset {}. {}", pattern, offset,
                                                reinterpret_cast<const char*>(msg)));
        }
        // Sized from the pattern, so there is room for each group and pcre2_match does not return
        // 0 for too few slots. Match therefore has to deal only with negative codes.
        data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    }

    // The first match in the subject, or none.
    std::optional<std::string_view> Match(std::string_view subject) const {
        // Although Match is const, it writes its result into the shared match block, so one Regex
        // must not be used by two threads at once. The view returned points into the subject and
        // lives only as long as that text is unchanged.
        int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                             data_.get(), nullptr);
        // Only "no match" is an ordinary outcome. Other negative codes, such as a match limit
        // being reached, throw, so that they are not taken for a line that does not match.
        if (rc < 0) {
            if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
            PCRE2_UCHAR msg[256];
            pcre2_get_error_message(rc, msg, sizeof msg);
            throw Sys::InvalidOperationException(fmt::format("Regular expression failed: {}", reinterpret_cast<const char*>(msg)));
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_.get());
        // A \K inside a lookahead can put the start behind the end; the subtraction below would
        // then wrap to a huge length, so an empty match is given instead.
        if (ov[1] < ov[0]) return subject.substr(ov[0], 0);  // \K past the end
        return subject.substr(ov[0], ov[1] - ov[0]);
    }
    bool IsMatch(std::string_view subject) const { return Match(subject).has_value(); }

private:
    struct CodeFree {
        void operator()(pcre2_code* c) const { pcre2_code_free(c); }
    };
    struct DataFree {
        void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
    };
    std::unique_ptr<pcre2_code, CodeFree> code_;
    std::unique_ptr<pcre2_match_data, DataFree> data_;
};

[[noreturn]] void OutOfRange(const char* param) {
    throw ArgumentOutOfRangeException(
        fmt::format("Index was out of range. Must be non-negative and less than the size of the collection. (Parameter '{}')",
                    param));
}

// The result has at least one element: the empty text gives one empty line, and "a\nb\n" gives
// "a", "b" and "". That last empty line is what lets ToString restore the closing line feed. Only
// the line feed is removed; a carriage return before it stays on the line.
std::vector<std::string> SplitLf(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// Plain text replacement from left to right, without looking again at what was put in: "aa" to "b"
// turns "aaa" into "ba". The text in from must not be empty, since find would then succeed at
// start forever; the callers pass a fixed text or reject an empty match first.
std::string ReplaceAll(std::string_view line, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t at = line.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(line.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(line.substr(start));
    return out;
}

}  // namespace

LinesFile::LinesFile(std::string name) : filename(std::move(name)) {
    // A missing or unreadable file is reported by the reader ("Read text file error : ").
    std::string text = Vantor::Utils::IOUtils::ReadTextFile(filename).value_or(std::string());
    // An unread file and an empty one look alike here: both leave Lines with no element at all,
    // not with one empty line. The name is kept, so lines can still be added and written.
    if (text.empty()) {
        Log::Error("Bad lines file : " + filename);
        return;
    }
    // The platform's line break is a single line feed: nothing to turn first.
    Lines = SplitLf(text);
    if (Log::DebugEnabled()) Log::Debug(fmt::format("Read {} lines from {}", Lines.size(), filename));
}

const std::string& LinesFile::Get(int32_t index) const {
    if (index < 0 || index >= Count()) OutOfRange("index");
    return Lines[static_cast<size_t>(index)];
}

std::string LinesFile::GetIndent(int32_t index) const {
    std::string_view line = Get(index);
    size_t i = 0;
    while (i < line.size()) {
        // Decoding moves the copy j, and i follows only when the character is white space, so the
        // cut falls between whole characters. A line of nothing but white space is returned
        // entire.
        size_t j = i;
        if (!Text::IsWhiteSpace(Text::DecodeUtf8(line, j))) break;
        i = j;
    }
    return std::string(line.substr(0, i));
}

int32_t LinesFile::MatchLine(std::string_view reg, int32_t startLine, int32_t endLine) const {
    // Compiled before any line is looked at, so an invalid pattern throws even when there are no
    // lines.
    Regex re(reg);
    // The range includes endLine. With no lines it becomes -1 and the default search ends at once
    // with -1.
    if (endLine < 0) endLine = Count() - 1;
    for (int64_t i = startLine; i <= endLine; ++i) {
        // Get checks each index, so a range reaching outside the lines throws unless a match comes
        // first: with 3 lines and endLine 5, a search without a match throws at index 3.
        if (re.IsMatch(Get(static_cast<int32_t>(i)))) {
            if (Log::DebugEnabled()) Log::Debug(fmt::format("Match /{}/ at {}:{}", reg, filename, i));
            return static_cast<int32_t>(i);
        }
    }
    if (Log::DebugEnabled()) Log::Debug("Cannot match /" + std::string(reg) + "/ at " + filename);
    return -1;
}

int32_t LinesFile::MatchLastLine(std::string_view reg, int32_t startLine, int32_t) const {
    Regex re(reg);
    // Once clamped, the start is a valid index, or -1 when there are no lines, in which case the
    // loop does not run. That is why Lines can be indexed directly below.
    if (startLine < 0 || startLine >= Count()) startLine = Count() - 1;
    for (int32_t i = startLine; i >= 0; --i) {
        if (re.IsMatch(Lines[static_cast<size_t>(i)])) {
            if (Log::DebugEnabled()) Log::Debug(fmt::format("Match /{}/ at {}:{}", reg, filename, i));
            return i;
        }
    }
    if (Log::DebugEnabled()) Log::Debug("Cannot match /" + std::string(reg) + "/");
    return -1;
}

void LinesFile::DeleteLine(int32_t linenum, int32_t count) {
    if (linenum < 0) OutOfRange("index");
    if (count < 0) OutOfRange("count");
    // The sum is taken in 64 bits so that a large count cannot overflow and slip through. With 3
    // lines, linenum 1 and count 2 give 3 and pass. A count of 0 is accepted, even at linenum
    // equal to Count, and removes nothing.
    if (static_cast<int64_t>(linenum) + count > Count())
        throw ArgumentOutOfRangeException(fmt::format("Lines {}-{} run past the last line {} of {}", linenum,
                                                      int64_t(linenum) + count - 1, Count() - 1, filename));
    if (Log::DebugEnabled()) {
        std::string msg = fmt::format("Remove lines at {}:{}-{}", filename, linenum, int64_t(linenum) + count - 1);
        // The message reads the lines, so it must be built before the erase.
        for (int32_t i = 0; i < count; ++i) msg += "\n[-] " + Lines[static_cast<size_t>(linenum + i)];
        Log::Debug(msg);
    }
    Lines.erase(Lines.begin() + linenum, Lines.begin() + linenum + count);
}

void LinesFile::InsertLine(int32_t linenum, const std::vector<std::string>& lines, bool keepIndent) {
    // Unlike DeleteLine, a bad position is logged and the call does nothing; Count itself is
    // allowed and appends.
    if (linenum < 0 || linenum > Count()) {
        Log::Error(fmt::format("Bad line number {} at {}:0-{}", linenum, filename, Count() - 1));
        return;
    }
    std::string indent;
    if (keepIndent && !Lines.empty()) indent = GetIndent(linenum > 0 ? linenum - 1 : 0);
    std::vector<std::string> added;
    added.reserve(lines.size());
    // The new lines are built as copies before Lines is touched, so the caller may even pass Lines
    // itself. The indent goes in front of each line, blank ones included.
    for (const auto& l : lines) added.push_back(indent + l);
    if (Log::DebugEnabled()) {
        std::string msg = fmt::format("Insert lines at {}:{}", filename, linenum + 1);
        for (const auto& l : added) msg += "\n[+] " + l;
        Log::Debug(msg);
    }
    Lines.insert(Lines.begin() + linenum, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

void LinesFile::InsertLine(int32_t linenum, std::string_view text, bool keepIndent) {
    // CR LF pairs are turned into line feeds first, so no carriage return from a pair is left at a
    // line's end. A text ending in a line break adds one more line, empty apart from the indent.
    InsertLine(linenum, SplitLf(ReplaceAll(text, "\r\n", "\n")), keepIndent);
}

void LinesFile::InsertBefore(std::string_view reg, std::string_view str, bool keepIndent) {
    int32_t at = MatchLine(reg);
    if (at >= 0) InsertLine(at, str, keepIndent);
}

void LinesFile::InsertAfter(std::string_view reg, std::string_view str, bool keepIndent) {
    int32_t at = MatchLine(reg);
    // Inserting at at + 1 makes the matching line the one before the insertion point, so here its
    // own indent is taken. A match on the last line appends.
    if (at >= 0) InsertLine(at + 1, str, keepIndent);
}

int32_t LinesFile::Replace(std::string_view reg, std::string_view str) {
    Regex re(reg);
    int32_t matched = 0;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // The expression only finds a piece of text; then every literal occurrence of that piece
        // in the line is replaced, whether or not the expression would match there. With \d+ and
        // "x", "7 17 8" matches "7" and becomes "x 1x 8". The replacement is literal too, so group
        // references are not expanded.
        auto m = re.Match(Lines[i]);
        if (!m) continue;
        // An empty match, as x* gives on a line not starting with x, has no text to replace and
        // would keep ReplaceAll looping. Lines handled before the throw keep their changes.
        if (m->empty()) throw ArgumentException("String cannot be of zero length. (Parameter 'oldValue')");
        std::string updated = ReplaceAll(Lines[i], *m, str);
        if (Log::DebugEnabled()) Log::Debug(fmt::format("Line {} : \n[-] {}\n[+] {}", i + 1, Lines[i], updated));
        // The match is a view into this very line, so the new text is completed in updated before
        // the old one is overwritten.
        Lines[i] = std::move(updated);
        ++matched;
    }
    return matched;
}

bool LinesFile::Replace(std::string_view startWord, std::string_view endWord, const std::vector<std::string>& lines,
                        bool keepIndent) {
    const int32_t start = MatchLine(startWord);
    const int32_t end = MatchLine(endWord);
    if (end < 0 || start < 0 || end < start) {
        Log::Error("Cannot find replace range /" + std::string(startWord) + "/ - /" + std::string(endWord) + "/ in " +
                   filename);
        return false;
    }
    if (end == start) OutOfRange("count");  // the markers are one line: nothing lies between them
    const std::string indent = keepIndent ? GetIndent(start) : std::string();
    std::vector<std::string> added;
    added.reserve(lines.size());
    // Blank lines are added as they are, without the start marker's indent, so no trailing white
    // space is created.
    for (const auto& l : lines) added.push_back(Text::Trim(l).empty() || !keepIndent ? l : indent + l);
    if (Log::DebugEnabled()) {
        std::string msg = fmt::format("Replace lines {} - {} at {}\n", start, end, filename);
        msg += "[*] " + Lines[static_cast<size_t>(start)];
        for (int32_t i = start + 1; i < end; ++i) msg += "\n[-] " + Lines[static_cast<size_t>(i)];
        for (const auto& l : added) msg += "\n[+] " + l;
        msg += "\n[*] " + Lines[static_cast<size_t>(end)];
        Log::Debug(msg);
    }
    Lines.erase(Lines.begin() + start + 1, Lines.begin() + end);
    Lines.insert(Lines.begin() + start + 1, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return true;
}

// The text is split at line feeds alone, so a carriage return stays on its line, and an empty text
// puts one empty line between the markers.
bool LinesFile::Replace(std::string_view startWord, std::string_view endWord, std::string_view text, bool keepIndent) {
    return Replace(startWord, endWord, SplitLf(text), keepIndent);
}

std::string LinesFile::ToString() const {
    std::string out;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // The line feed goes between lines, not after the last: "a", "b" and "" give "a\nb\n". No
        // lines and a single empty line both give the empty text.
        if (i) out.push_back('\n');
        out += Lines[i];
    }
    return out;
}

void LinesFile::Write() const {
    // UTF-8 without a byte-order mark; a failure is logged by the writer
    // ("Write text file error : ").
    Vantor::Utils::IOUtils::WriteTextFile(filename, ToString(), false);
}

}  // namespace Vantor::Data

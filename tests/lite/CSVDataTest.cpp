/*
 * Checks CSV parsing, writing and typed cell access against literal tables and against Python's
 * csv module. The reader tests compare whole tables of cells, so a wrong split, trim or quote
 * shows up as a differing cell. The table tests then address the same rows in two ways, from the
 * top of the data and from StartLine, and look cells up by column number or name. Bad text must
 * raise an exception, while a bad cell or index gives a default value, and a captured log shows
 * which of these also report an error.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "ErrorKind.h"
#include "ToolFixtures.h"
#include "lite/CSVData.h"
#include "lite/Exception.h"
#include "support/LogCapture.h"

using namespace VantorTest;
using Vantor::Data::CSVData;
using Vantor::Data::CsvReader;
using Vantor::Data::CsvRow;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Turns what Python printed into rows. Text that isn't an array of arrays of strings makes the
// library throw, which fails the test too.
Rows FromJson(const std::string& text) { return nlohmann::json::parse(text).get<Rows>(); }

}  // namespace

TEST(CsvReaderTest, RecordsFieldsAndQuoting) {
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    };
    // A line of spaces gives no row, but a line with just a comma gives two empty cells. Trimming
    // takes spaces and leaves tabs, and a quote counts as quoting only at the start of a field.
    const Case cases[] = {
        {"line breaks", "a,b\nc,d\r\ne,f\rg,h", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}},
        {"blank lines", "\n\na\n   \n\r\nb\n\n", {{"a"}, {"b"}}},
        {"blanks around unquoted fields", "  a b  ,\tc\t, d", {{"a b", "\tc\t", "d"}}},
        {"empty fields", ",a,,\n,", {{"", "a", "", ""}, {"", ""}}},
        {"quoted", "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"", {{"a,b", "say \"hi\"", "two\nlines"}}},
        {"blanks around quotes stay outside", "  \" x \"  ,y", {{" x ", "y"}}},
        {"quoted empty", "\"\"\n\"\",\"\"", {{""}, {"", ""}}},
        {"quote inside an unquoted field", "ab\"c,d", {{"ab\"c", "d"}}},
        {"quoted CR LF", "\"a\r\nb\"\r\nc", {{"a\r\nb"}, {"c"}}},
        {"UTF-8", "名前,値\n\"α,β\",γ", {{"名前", "値"}, {"α,β", "γ"}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure, since all cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSVData::ParseCSV(c.text), c.rows);
    }
}

TEST(CsvReaderTest, MalformedTextRaises) {
    std::string msg;
    EXPECT_EQ(Kind([&] { CsvReader::ReadAll("ok\n0123456789,0123456789\n", 16); }, &msg), "FormatException");
    EXPECT_EQ(msg, "CSV line #2 length exceedes buffer size (16)");
    EXPECT_EQ(Kind([&] { CsvReader::ReadAll("a\nb,\"never closed\nc", 1024); }, &msg), "FormatException");
    EXPECT_EQ(msg, "CSV line #2 has a quoted field without its closing quote");
    EXPECT_EQ(Kind([&] { CSVData("\"a\"b,c"); }, &msg), "FormatException");
    EXPECT_EQ(msg, "CSV line #1 has text after the closing quote of a field");
    // The default buffer takes a long record.
    std::string longCell(200000, 'x');
    EXPECT_EQ(CSVData::ParseCSV(longCell + "," + longCell).at(0).at(1), longCell);
}

TEST(CsvReaderTest, WriterQuotesWhatTheReaderWouldChange) {
    const Rows rows = {{"plain", "with,comma", "with \"quote\"", "two\nlines", "cr\rhere"},
                       {" lead", "trail ", " ", "", "in side"},
                       {},
                       {"last"}};
    const std::string text = CSVData::BuildCSV(rows);
    // Quotes appear for a comma, a quote, CR, LF or a space at either end, but not for an inner
    // space or an empty cell. Each row ends with LF, the last one included.
    EXPECT_EQ(text,
              "plain,\"with,comma\",\"with \"\"quote\"\"\",\"two\nlines\",\"cr\rhere\"\n"
              "\" lead\",\"trail \",\" \",,in side\n"
              "\n"
              "last\n");
    // Reads back cell for cell; the empty row is skipped as a blank line.
    EXPECT_EQ(CSVData::ParseCSV(text), (Rows{rows[0], rows[1], rows[3]}));
}

TEST(CsvReaderTest, AgreesWithPythonCsvBothWays) {
    TempDir dir;
    // Python writes, we read.
    auto py = RunPython(dir, R"PY(
import csv, json, sys
d = sys.argv[1]
minimal = [['id', 'name', 'note'],
           ['1', 'Sword, great', 'says "hi"'],
           ['2', 'multi\nline', ''],
           ['3', '中文', 'a\r\nb'],
           [''],
           ['4', '', 'x"y']]
quoted = [[' lead', 'trail ', '  both  ', '', 'plain']]
with open(d + '/minimal.csv', 'w', newline='', encoding='utf-8') as f:
    csv.writer(f).writerows(minimal)
with open(d + '/quoted.csv', 'w', newline='', encoding='utf-8') as f:
    csv.writer(f, quoting=csv.QUOTE_ALL).writerows(quoted)
json.dump({'minimal': minimal, 'quoted': quoted}, open(d + '/expected.json', 'w'))
)PY", Quote(dir.path().string()));
    // Stops here if Python failed, since the files read below might not exist. In the minimal file
    // Python writes the row with one empty cell as a pair of quotes, so it comes back as a row and
    // isn't skipped as a blank line.
    ASSERT_EQ(py.code, 0) << py.out;
    auto expected = nlohmann::json::parse(ReadString(dir / "expected.json"));
    EXPECT_EQ(CSVData::ParseCSV(ReadBytes(dir / "minimal.csv")), expected["minimal"].get<Rows>());
    EXPECT_EQ(CSVData::ParseCSV(ReadBytes(dir / "quoted.csv")), expected["quoted"].get<Rows>());

    // We write, Python reads.
    const Rows ours = {{"id", "text", "edge"},
                       {"1", "comma, inside", " lead"},
                       {"2", "quote \" inside", "trail "},
                       {"3", "line\nbreak", ""},
                       {"4", "返回", "cr\r\nlf"}};
    // The script opens this file with newline='', so the CR LF inside the last cell reaches
    // Python's reader unchanged instead of becoming a single LF.
    WriteString(dir / "ours.csv", CSVData::BuildCSV(ours));
    auto back = RunPython(dir, R"PY(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    sys.stdout.write(json.dumps(list(csv.reader(f))))
)PY", Quote(dir / "ours.csv"));
    ASSERT_EQ(back.code, 0) << back.out;
    // json.dumps escapes characters beyond ASCII by default, so the Chinese cell doesn't depend on
    // the encoding of Python's output.
    EXPECT_EQ(FromJson(back.out), ours);
}

TEST(CsvReaderTest, LargeTableAgreesWithPythonCsvAndGrows) {
    // Some 9 MiB (enough for the reader to prepare its pages ahead on a second thread),
    // its first 64 KiB long one-cell rows and the rest short cells, so that the reader's
    // first estimate of cells is far too small and its arrays must grow.
    TempDir dir;
    // The fixed seed gives the same table on each run. The 70 long rows take about 70,000 bytes,
    // just over 64 KiB. The digest is built from what Python reads back, so both sides parse the
    // same file.
    auto py = RunPython(dir, R"PY(
import csv, random, sys
d = sys.argv[1]
rnd = random.Random(5)
rows = [['x' * 1000 + str(i)] for i in range(70)]
size = 0
while size < 9 << 20:
    n = rnd.randrange(1, 40)
    rows.append([str(rnd.randrange(100)) if rnd.random() < 0.8 else 'q, "%d"\n' % rnd.randrange(10) for _ in range(n)])
    size += sum(len(c) + 1 for c in rows[-1])
with open(d + '/big.csv', 'w', newline='', encoding='utf-8') as f:
    csv.writer(f).writerows(rows)
with open(d + '/big.csv', newline='', encoding='utf-8') as f:
    back = list(csv.reader(f))
open(d + '/digest', 'w', newline='', encoding='utf-8').write('\x1e'.join('\x1f'.join(r) for r in back))
)PY", Quote(dir.path().string()));
    ASSERT_EQ(py.code, 0) << py.out;
    // Joins cells with 0x1F and rows with 0x1E, as the script does. Neither occurs in the
    // generated cells, so a shifted boundary changes the digest. Separators go only between items,
    // to match Python's join.
    auto digest = [](const CSVData& t) {
        std::string d;
        for (size_t r = 0; r < t.Table().RowCount(); ++r) {
            if (r) d += '\x1e';
            const auto row = t.Table().Row(r);
            for (size_t c = 0; c < row.size(); ++c) {
                if (c) d += '\x1f';
                d += row[c];
            }
        }
        return d;
    };
    const std::vector<uint8_t> bytes = ReadBytes(dir / "big.csv");
    // The braces matter: with parentheses this line would declare a function taking a span named
    // bytes.
    const CSVData table{std::span<const uint8_t>(bytes)};
    const std::string expected = ReadString(dir / "digest");
    ASSERT_EQ(digest(table), expected);

    // A copy grows on its own: the original keeps its rows, the copy keeps them and adds more.
    CSVData copy = table;
    const CsvRow added = {"added", std::string(300, 'y'), ""};
    for (int i = 0; i < 40000; ++i) copy.AddLine(added);
    EXPECT_EQ(digest(table), expected);
    const std::string grown = digest(copy);
    EXPECT_EQ(grown.substr(0, expected.size()), expected);
    // With n original rows, the added ones take positions n to n + 39999, so this is the last row.
    EXPECT_EQ(*copy.GetDataLine(static_cast<int64_t>(table.Table().RowCount()) + 39999), added);
    copy.ClearLines();
    EXPECT_EQ(copy.Table().RowCount(), 0u);
}

TEST(CSVDataTest, HeaderRowsColumnsAndGetters) {
    // Set up before the table is built, so that the check for no errors further down covers
    // parsing as well.
    VantorTest::LogCapture log;
    // The game's three-header layout: names, descriptions, types, then data.
    const std::string text =
        "Id, Name ,Count,Rate,,Name\n"
        "编号,名称,数量,比率,,\n"
        "int,string,int,float,,string\n"
        "7,Axe, 12 ,1.5,,Second\n"
        "8,Bow,12a,\"1,234.5\",,\n";
    // Five rows with StartLine 3 leave a Length of 2; the names come from row 0.
    CSVData t(text, 3, 0);
    EXPECT_EQ(t.Length(), 2);
    EXPECT_EQ(t.StartLine, 3);
    // GetLine counts from StartLine, so 0 means row 3, and GetDataLine counts from the top. Index
    // 2 is row 5, past the end, and -4 is row -1; both give null.
    ASSERT_NE(t.GetLine(0), nullptr);
    EXPECT_EQ(t.GetLine(0)->at(0), "7");
    EXPECT_EQ(t.GetLine(2), nullptr);
    EXPECT_EQ(t.GetLine(-4), nullptr);
    EXPECT_EQ(t.GetDataLine(0)->at(0), "Id");
    // Names are trimmed; a repeated name maps to the later column; empty cells give no name.
    EXPECT_EQ(t.ColumnsName(), (std::vector<std::string>{"Id", "Name", "Count", "Rate"}));
    EXPECT_EQ(t.ColumnNo("Name"), 5);
    EXPECT_EQ(t.ColumnNo(""), -1);
    EXPECT_EQ(t.GetInt(0, "Id"), 7);
    EXPECT_EQ(t.GetInt(0, "Count"), 12);   // blanks around the digits
    EXPECT_EQ(t.GetInt(1, "Count"), 0);    // letters after the digits
    EXPECT_EQ(t.GetInt(1, "Name"), 0);     // an empty cell
    EXPECT_FLOAT_EQ(t.GetFloat(0, "Rate"), 1.5f);
    EXPECT_DOUBLE_EQ(t.GetDouble(1, "Rate"), 1234.5);  // invariant: the comma groups digits
    EXPECT_EQ(t.GetString(0, "Name"), "Second");
    // An empty cell that exists gives an empty text, unlike the missing cells below, which give no
    // value.
    EXPECT_EQ(t.GetValue(1, 5), "");
    EXPECT_EQ(t.GetValue(1, 6), std::nullopt);  // past the end of the row
    EXPECT_EQ(t.GetValue(1, -1), std::nullopt);
    EXPECT_EQ(t.GetValue(9, 0), std::nullopt);
    EXPECT_TRUE(log.Errors().empty());
    // Only a column not in the table logs, once per call.
    EXPECT_EQ(t.GetInt(0, "Missing"), 0);
    EXPECT_EQ(t.GetString(0, "Missing"), std::nullopt);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find CVS column : Missing", "Cannot find CVS column : Missing"}));

    // Out-of-range numbers do not parse.
    CSVData n("2147483648,-2147483648,1e39,1e308,abc");
    // 2147483648 is one above the largest int32, so it reads as 0, while the smallest int32 still
    // fits. 1e39 is beyond float's range of about 3.4e38, but 1e308 fits a double.
    EXPECT_EQ(n.GetInt(0, 0), 0);
    EXPECT_EQ(n.GetInt(0, 1), INT32_MIN);
    EXPECT_EQ(n.GetFloat(0, 2), 0.0f);
    EXPECT_DOUBLE_EQ(n.GetDouble(0, 3), 1e308);
    EXPECT_EQ(n.GetDouble(0, 4), 0.0);
}

TEST(CSVDataTest, RowsAddedClearedAndWritten) {
    CSVData t("a,b\nx,y\nz,w\n", 3);
    EXPECT_EQ(t.Length(), 0);
    // AddLine returns the index counted from StartLine: the new row is row 3 of the table, hence
    // 0.
    EXPECT_EQ(t.AddLine({"1", "2"}), 0);
    EXPECT_EQ(t.AddLine({"3"}), 1);
    EXPECT_EQ(t.Length(), 2);
    t.StartLine = 7;
    EXPECT_EQ(t.Length(), -2);  // the start lies beyond the rows

    CSVData one("only\n");
    one.StartLine = 3;
    // ClearLines leaves exactly StartLine rows: the one present stays and two empty ones fill up
    // to 3.
    one.ClearLines();
    EXPECT_EQ(one.Data(), (Rows{{"only"}, {}, {}}));

    CSVData empty;
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.GetLine(0), nullptr);
    empty.ParseColumnName(0);
    EXPECT_TRUE(empty.ColumnsName().empty());
    EXPECT_EQ(empty.AddLine({"a"}), 0);

    // Tricky cells survive ToCSVData and a new parse.
    CSVData built;
    built.AddLine({"comma,", "quote\"", "line\nbreak", " lead", "trail ", "plain"});
    EXPECT_EQ(CSVData(built.ToCSVData()).Data(), built.Data());
}

TEST(CSVDataTest, BytesAreDecodedByTheirMark) {
    // Each marked or plain form holds the same text, "a,é". The UTF-32LE mark FF FE 00 00 begins
    // with the UTF-16LE mark FF FE, so the longer one has to be tried first.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"plain UTF-8", {'a', ',', 0xC3, 0xA9}},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'a', ',', 0xC3, 0xA9}},
        {"UTF-16LE", {0xFF, 0xFE, 'a', 0, ',', 0, 0xE9, 0}},
        {"UTF-16BE", {0xFE, 0xFF, 0, 'a', 0, ',', 0, 0xE9}},
        {"UTF-32LE", {0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, ',', 0, 0, 0, 0xE9, 0, 0, 0}},
        {"UTF-32BE", {0, 0, 0xFE, 0xFF, 0, 0, 0, 'a', 0, 0, 0, ',', 0, 0, 0, 0xE9}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CSVData(std::span<const uint8_t>(bytes)).Data(), (Rows{{"a", "\xC3\xA9"}}));
    }
    // Invalid UTF-8 becomes replacement characters.
    const std::vector<uint8_t> bad = {'a', 0xFF, ',', 'b'};
    // The one bad byte becomes one U+FFFD, EF BF BD in UTF-8, and the comma after it still splits
    // the cells.
    EXPECT_EQ(CSVData::ParseCSV(std::span<const uint8_t>(bad)), (Rows{{"a\xEF\xBF\xBD", "b"}}));
}

// The text form of the editor's JSON files and tolerant readers of their values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Tarvo::Tools::MapEditor::MapJson {

// Indented by 4 with "\n" line breaks, keys in their order; whole numbers in decimal,
// floats widened to double and written with up to 15 significant digits ("%.15g",
// exponent as "E+20"), booleans true/false, strings UTF-8 with JSON escapes (invalid
// UTF-8 replaced).
std::string Dump(const nlohmann::ordered_json& json);
// Dump appended to out, the value standing at an indent of `depth` levels.
void DumpTo(std::string& out, const nlohmann::ordered_json& json, int depth);
// A string value (quoted and escaped) appended to out.
void AppendString(std::string& out, const std::string& s);
// A float as the file writes it: 1.92f gives "1.91999995708466".
std::string FloatText(double v);
// A float as the float's general text with up to 7 significant digits ("1.92", "-10").
std::string FloatText7(float v);

// The deepest nesting a map file may have (a save nests 4 levels); deeper text is
// refused by every reader before it is parsed.
inline constexpr size_t MaxDepth = 64;
// Parsed text, or a discarded value (is_discarded) for text that is not JSON; nesting
// deeper than MaxDepth counts as not JSON.
nlohmann::json Parse(std::string_view text);

// Readers: a missing key or a value of another type reads as "", 0, 0.0 or false. A
// string is read as it is, a number as its text; a number string reads as its number.
std::string GetString(const nlohmann::json& obj, std::string_view key);
int32_t GetInt(const nlohmann::json& obj, std::string_view key);
float GetFloat(const nlohmann::json& obj, std::string_view key);
bool GetBool(const nlohmann::json& obj, std::string_view key);
// The value's text as the exporter writes it: a string as it is, a whole number in
// decimal, a float with 15 digits, a boolean as "True"/"False"; empty when missing.
std::string ValueText(const nlohmann::json& obj, std::string_view key);

}  // namespace Tarvo::Tools::MapEditor::MapJson

// The C++ side of the bound foundation and engine members (MsgData, CSVData, Application).
#include "BindingsGen.h"

namespace Vantor::Kandu::IL::Bind {

namespace {
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }
}  // namespace

std::shared_ptr<Vantor::Msg::MsgData> MsgData_New(std::optional<std::string> name) {
    return std::make_shared<Vantor::Msg::MsgData>(Text(name));
}
std::optional<std::string> MsgData_get_Name(Vantor::Msg::MsgData& self) { return self.Name(); }
bool MsgData_HasData(Vantor::Msg::MsgData& self, std::optional<std::string> propName) {
    return self.HasData(Text(propName));
}
std::optional<std::string> MsgData_GetString(Vantor::Msg::MsgData& self, std::optional<std::string> propName) {
    return self.GetString(Text(propName));
}
int32_t MsgData_GetInt(Vantor::Msg::MsgData& self, std::optional<std::string> propName) {
    return self.GetInt(Text(propName));
}
void MsgData_SetData(Vantor::Msg::MsgData& self, std::optional<std::string> propName, std::optional<std::string> value) {
    if (value) self.SetData(Text(propName), *value);
    else self.SetData(Text(propName), nullptr);
}
void MsgData_SetData_2(Vantor::Msg::MsgData& self, std::optional<std::string> propName, int32_t value) {
    self.SetData(Text(propName), value);
}

std::shared_ptr<Vantor::Data::CSVData> CSVData_New(std::optional<std::string> str, int32_t startLine,
                                                    int32_t columnNameLine) {
    return std::make_shared<Vantor::Data::CSVData>(Text(str), startLine, columnNameLine);
}
int32_t CSVData_get_Length(Vantor::Data::CSVData& self) { return self.Length(); }
std::optional<std::string> CSVData_GetString(Vantor::Data::CSVData& self, int32_t x, std::optional<std::string> name) {
    return self.GetString(x, Text(name));
}
int32_t CSVData_GetInt(Vantor::Data::CSVData& self, int32_t x, std::optional<std::string> name) {
    return self.GetInt(x, Text(name));
}

void Application_Quit() { Engine::Application::Quit(); }
std::optional<std::string> Application_get_persistentDataPath() { return Engine::Application::persistentDataPath(); }

}  // namespace Vantor::Kandu::IL::Bind

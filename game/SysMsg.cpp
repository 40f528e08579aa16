/*
 * Builds the network error message in the device's language, Chinese or English, and appends an
 * error code when the caller has one.
 */
#include "game/SysMsg.h"

#include "engine/Device.h"

namespace Zelk::Tarvo::Data {

std::string SysMsg::NetworkError(const std::optional<std::string>& code) {
    auto lang = Engine::AppInfo::Current().systemLanguage;
    bool chinese = lang == Engine::SystemLanguage::Chinese || lang == Engine::SystemLanguage::ChineseSimplified ||
                   lang == Engine::SystemLanguage::ChineseTraditional;
    std::string text = chinese ? "\xe7\xbd\x91\xe7\xbb\x9c\xe9\x94\x99\xe8\xaf\xaf\xef\xbc\x8c\xe8\xaf\xb7\xe6\xa3\x80"
                                 "\xe6\x9f\xa5\xe6\x82\xa8\xe7\x9a\x84\xe7\xbd\x91\xe7\xbb\x9c\xe3\x80\x82"
                               : "Network error, please check your network.";
    // A code of "404" adds " Code:404"; a missing or empty code leaves the text as it is.
    if (code && !code->empty()) text += " Code:" + *code;
    return text;
}

}  // namespace Zelk::Tarvo::Data

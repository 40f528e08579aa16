// respack: makes the downloadable packages of the demo.
//
//   respack zip <out> <entry>=<file>...   a zip archive of the files under the entry names
//   respack scramble <in> <out>           the file scrambled with the system data key
//
// The key is the one in force for the client (the development default, or the file
// named by $VANTOR_SETTINGS), so packages and client always agree.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "lite/DataUtils.h"
#include "lite/ZipUtils.h"
#include "lite/Settings.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() >= 3 && args[0] == "zip") {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
            for (size_t i = 2; i < args.size(); ++i) {
                auto eq = args[i].find('=');
                if (eq == std::string::npos) throw std::runtime_error("expected <entry>=<file>: " + args[i]);
                entries.emplace_back(args[i].substr(0, eq), ReadAll(args[i].substr(eq + 1)));
            }
            auto bytes = Vantor::Utils::ZipUtils::Create([&](Vantor::Utils::ZipArchive* zip) {
                for (auto& [name, data] : entries) Vantor::Utils::ZipUtils::Add(zip, name, std::span<const uint8_t>(data));
            });
            WriteAll(args[1], bytes);
            return 0;
        }
        if (args.size() == 3 && args[0] == "scramble") {
            auto bytes = ReadAll(args[1]);
            auto key = Vantor::Kandu::Net::Settings::Current()->SysDataKey;
            Vantor::Utils::DataUtils::XorEncode(bytes, key);
            WriteAll(args[2], bytes);
            return 0;
        }
        std::cerr << "usage: respack zip <out> <entry>=<file>... | respack scramble <in> <out>\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "respack: " << e.what() << "\n";
        return 1;
    }
}

// respack: makes the downloadable packages of a game.
//
//   respack pack <sources> <out.res>      compiles the folder's C# (against the binding
//                                         assembly, with symbols) into an init package:
//                                         entry "0" the assembly, entry "1" its symbols
//                                         (each stored when deflate does not shrink it),
//                                         scrambled with the system data key
//   respack build <sources>               compiles the folder's C# for local development
//                                         mode: <sources>/bin/netstandard2.0/<name>.dll
//                                         and <name>.pdb (the symbols), <name> being the
//                                         folder's name
//   respack zip <out> <entry>=<file>...   a zip archive of the files under the entry names
//                                         (deflated, or stored when deflate does not shrink them)
//   respack scramble <in> <out>           the file scrambled with the system data key
//
// The key is the one in force for the client (the development default, or the file
// named by $VANTOR_SETTINGS), so packages and client always agree. It is never printed.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "lite/DataUtils.h"
#include "lite/FileIO.h"
#include "lite/Log.h"
#include "lite/Settings.h"
#include "lite/ZipUtils.h"

#ifndef VANTOR_MCS
#define VANTOR_MCS "mcs"
#endif
#ifndef VANTOR_BINDINGS_DLL
#define VANTOR_BINDINGS_DLL "Vantor.Bindings.dll"
#endif

extern char** environ;

namespace fs = std::filesystem;
namespace FileIO = Vantor::Utils::FileIO;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    auto bytes = FileIO::ReadFile(path);
    if (!bytes) throw std::runtime_error("cannot read " + path + ": no such file");
    return std::move(*bytes);
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) { FileIO::WriteFile(path, bytes); }

void Scramble(std::vector<uint8_t>& bytes) {
    Vantor::Utils::DataUtils::XorEncode(bytes, Vantor::Kandu::Net::Settings::Current()->SysDataKey);
}

// The C# sources of a folder and its sub-folders (build outputs left out), sorted.
std::vector<std::string> Sources(const fs::path& dir) {
    if (!fs::is_directory(dir)) throw std::runtime_error(dir.string() + " is not a folder");
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const auto name = it->path().filename().string();
        if (it->is_directory() && (name == "bin" || name == "obj")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".cs") out.push_back(it->path().string());
    }
    if (out.empty()) throw std::runtime_error("no C# sources (*.cs) in " + dir.string());
    std::sort(out.begin(), out.end());
    return out;
}

// Compiles the sources into `dll` (and its symbols `dll`.mdb) with the Mono compiler.
void Compile(const std::vector<std::string>& sources, const std::string& dll) {
    const char* bindings = std::getenv("VANTOR_BINDINGS_DLL");
    std::vector<std::string> argv{VANTOR_MCS, "-nologo", "-debug", "-target:library",
                                  std::string("-r:") + (bindings && *bindings ? bindings : VANTOR_BINDINGS_DLL),
                                  "-out:" + dll};
    argv.insert(argv.end(), sources.begin(), sources.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error(std::string("cannot run the C# compiler ") + VANTOR_MCS);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost the C# compiler");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the C# compiler failed");
}

// A scratch folder, removed with the object.
struct ScratchDir {
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "respack.XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch folder");
        path = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Whether deflate makes the data smaller by more than 2 %.
bool Shrinks(const std::vector<uint8_t>& data) {
    if (data.empty()) return false;
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(len);
    if (compress2(out.data(), &len, data.data(), static_cast<uLong>(data.size()), 1) != Z_OK) return true;
    return len < data.size() - data.size() / 50;
}

// Data that deflate does not shrink is stored: the client reads it in place.
void AddEntry(Vantor::Utils::ZipArchive* zip, const std::string& name, const std::vector<uint8_t>& data) {
    if (Shrinks(data)) Vantor::Utils::ZipUtils::Add(zip, name, std::span<const uint8_t>(data));
    else Vantor::Utils::ZipUtils::AddStored(zip, name, std::span<const uint8_t>(data));
}

int Pack(const std::string& sourceDir, const std::string& out) {
    const auto sources = Sources(sourceDir);
    ScratchDir scratch;
    const std::string dll = (scratch.path / "InitScript.dll").string();
    Compile(sources, dll);
    const auto assembly = ReadAll(dll), symbols = ReadAll(dll + ".mdb");
    auto bytes = Vantor::Utils::ZipUtils::Create([&](Vantor::Utils::ZipArchive* zip) {
        AddEntry(zip, "0", assembly);
        AddEntry(zip, "1", symbols);
    });
    Scramble(bytes);
    WriteAll(out, bytes);
    std::cout << "respack: " << out << ": " << sources.size() << " source file(s); entry 0 the assembly ("
              << assembly.size() << " bytes), entry 1 its symbols (" << symbols.size()
              << " bytes); scrambled with the system data key of the settings\n";
    return 0;
}

int Build(const std::string& sourceDir) {
    const auto sources = Sources(sourceDir);
    fs::path dir = fs::absolute(sourceDir).lexically_normal();
    if (dir.filename().empty()) dir = dir.parent_path();
    const std::string name = dir.filename().string();
    const fs::path outDir = dir / "bin" / "netstandard2.0";
    ScratchDir scratch;
    const std::string dll = (scratch.path / (name + ".dll")).string();
    Compile(sources, dll);
    WriteAll((outDir / (name + ".dll")).string(), ReadAll(dll));
    // Local development mode reads the symbols as <name>.pdb; the compiler writes Mono's .mdb form.
    WriteAll((outDir / (name + ".pdb")).string(), ReadAll(dll + ".mdb"));
    std::cout << "respack: " << (outDir / (name + ".dll")).string() << " and " << name << ".pdb beside it\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Info;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "pack") return Pack(args[1], args[2]);
        if (args.size() == 2 && args[0] == "build") return Build(args[1]);
        if (args.size() >= 3 && args[0] == "zip") {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
            for (size_t i = 2; i < args.size(); ++i) {
                auto eq = args[i].find('=');
                if (eq == std::string::npos) throw std::runtime_error("expected <entry>=<file>: " + args[i]);
                entries.emplace_back(args[i].substr(0, eq), ReadAll(args[i].substr(eq + 1)));
            }
            auto bytes = Vantor::Utils::ZipUtils::Create([&](Vantor::Utils::ZipArchive* zip) {
                for (auto& [name, data] : entries) AddEntry(zip, name, data);
            });
            WriteAll(args[1], bytes);
            return 0;
        }
        if (args.size() == 3 && args[0] == "scramble") {
            auto bytes = ReadAll(args[1]);
            Scramble(bytes);
            WriteAll(args[2], bytes);
            return 0;
        }
        std::cerr << "usage: respack pack <sources> <out.res> | respack build <sources>\n"
                     "       respack zip <out> <entry>=<file>... | respack scramble <in> <out>\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "respack: " << e.what() << "\n";
        return 1;
    }
}

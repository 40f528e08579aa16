// vantor_server: the local reference servers (init and game server, resource server,
// error-report endpoint) on 127.0.0.1, for tests and the demo.
//
//   vantor_server [--port N] [--config server.json] [--settings settings.json]
//                 [--res-dir DIR] [--report-file FILE] [--tls-cert PEM --tls-key PEM]
//                 [--port-file FILE]
//
// Prints "vantor_server listening on <base address>" once it serves, and runs until
// SIGINT or SIGTERM. Without --settings it takes $VANTOR_SETTINGS or the development
// defaults, as the client does.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "lite/Settings.h"
#include "server/ReferenceServer.h"

int main(int argc, char** argv) {
    using Vantor::Kandu::Net::Settings;
    using Vantor::Server::ReferenceServer;
    using Vantor::Server::ServerConfig;

    CLI::App app{"Vantor reference servers on 127.0.0.1"};
    int port = -1;
    std::string configFile, settingsFile, resDir, reportFile, tlsCert, tlsKey, portFile;
    app.add_option("--port", port, "Port to bind (0: a free one)");
    app.add_option("--config", configFile, "Server configuration (JSON)");
    app.add_option("--settings", settingsFile, "Settings file with the shared keys (JSON)");
    app.add_option("--res-dir", resDir, "Folder of the resource files");
    app.add_option("--report-file", reportFile, "File the error reports are appended to");
    app.add_option("--tls-cert", tlsCert, "Certificate (PEM) to serve HTTPS");
    app.add_option("--tls-key", tlsKey, "Private key (PEM) to serve HTTPS");
    app.add_option("--port-file", portFile, "File to write the bound port to");
    CLI11_PARSE(app, argc, argv);

    if (!settingsFile.empty() && !Settings::LoadCurrent(settingsFile)) return 2;

    ServerConfig config;
    if (!configFile.empty()) {
        std::ifstream in(configFile);
        std::stringstream ss;
        ss << in.rdbuf();
        auto j = nlohmann::json::parse(ss.str(), nullptr, false);
        std::string error = in ? "" : "cannot be read";
        auto parsed = (!in || j.is_discarded()) ? std::nullopt : ServerConfig::FromJson(j, error);
        if (!parsed) {
            std::cerr << "vantor_server: " << configFile << ": " << (error.empty() ? "not JSON" : error) << "\n";
            return 2;
        }
        config = std::move(*parsed);
    }
    if (port >= 0) config.port = port;
    if (!resDir.empty()) config.resDir = resDir;
    if (!reportFile.empty()) config.reportFile = reportFile;
    if (!tlsCert.empty()) config.tlsCert = tlsCert;
    if (!tlsKey.empty()) config.tlsKey = tlsKey;

    // The server's threads inherit this mask, so the signals reach sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ReferenceServer server(std::move(config), Settings::Current());
    if (!server.Start()) {
        std::cerr << "vantor_server: cannot serve on 127.0.0.1" << (port > 0 ? ":" + std::to_string(port) : "") << "\n";
        return 1;
    }
    if (!portFile.empty()) std::ofstream(portFile) << server.Port() << "\n";
    std::cout << "vantor_server listening on " << server.BaseURL() << std::endl;

    int sig = 0;
    sigwait(&signals, &sig);
    server.Stop();
    return 0;
}

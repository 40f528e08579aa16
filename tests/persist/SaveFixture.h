// A started engine core, a fresh save bus and a text store in a temporary folder that
// tests reopen from disk once the save thread is idle.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "lite/DataPersistManager.h"
#include "lite/TextFilesSource.h"
#include "persist/GameSaveBus.h"
#include "support/EngineFixture.h"

namespace VantorTest {

class SaveFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Persist::GameSaveBus::ResetForTests();
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vantor_save_" + std::to_string(rd()) + std::to_string(::getpid()));
        store = Open();
        StartCore(false);
    }
    void TearDown() override {
        WaitSaved();
        Vantor::Kandu::Persist::GameSaveBus::ResetForTests();
        EngineFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::shared_ptr<Vantor::Persist::Source::TextFilesSource> Open() const {
        return std::make_shared<Vantor::Persist::Source::TextFilesSource>(dir.string(), key);
    }
    static void WaitSaved() {
        for (int i = 0; i < 5000 && !Vantor::Persist::DataPersistManager::IsCompleted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The store as a new process would read it.
    std::shared_ptr<Vantor::Persist::Source::TextFilesSource> Reopen() const {
        WaitSaved();
        return Open();
    }

    std::filesystem::path dir;
    std::vector<uint8_t> key{7, 1, 9, 3, 250, 42};
    std::shared_ptr<Vantor::Persist::Source::TextFilesSource> store;
};

}  // namespace VantorTest

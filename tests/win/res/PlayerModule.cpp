/*
 * Starts the resource tests on the executable named on the command line and gives them its
 * resources. main registers an environment that loads the file into g_module before the first
 * test; PlayerModule and ResourceBytes read that shared handle, so they are of use just between
 * its SetUp and TearDown.
 */
#include "tests/win/res/PlayerModule.h"

#include <cstdio>

#include "tests/win/res/Handles.h"

namespace {

ModuleHolder g_module;

// Loads the module before the first test and frees it after the last, so that a missing or
// broken executable fails the run.
class PlayerModuleEnvironment : public testing::Environment {
public:
    explicit PlayerModuleEnvironment(const char* path) : m_path(path) {}

    void SetUp() override {
        g_module.reset(LoadLibraryExA(m_path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(g_module) << m_path << ": error " << GetLastError();
    }

    void TearDown() override { g_module.reset(); }

private:
    const char* m_path;
};

}  // namespace

HMODULE PlayerModule() { return g_module.get(); }

const void* ResourceBytes(LPCSTR name, LPCSTR type, DWORD* size) {
    HRSRC info = FindResourceA(PlayerModule(), name, type);
    if (!info) {
        ADD_FAILURE() << "resource missing: error " << GetLastError();
        return nullptr;
    }
    // Neither handle nor bytes are freed: they belong to the module and stay valid until it is
    // unloaded.
    HGLOBAL loaded = LoadResource(PlayerModule(), info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        ADD_FAILURE() << "resource unreadable: error " << GetLastError();
        return nullptr;
    }
    if (size)
        *size = SizeofResource(PlayerModule(), info);
    return bytes;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags, so the path alone should be left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s path\\to\\marvolet.exe\n", argv[0]);
        return 2;
    }
    // GoogleTest takes ownership of the environment and deletes it.
    testing::AddGlobalTestEnvironment(new PlayerModuleEnvironment(argv[1]));
    return RUN_ALL_TESTS();
}

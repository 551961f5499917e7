#pragma once
// A folder of a test's own in the temporary folder ($TMPDIR, else /tmp),
// removed with everything in it when the object goes: at the end of the
// test, and as well when an assertion returns early or the test throws. Every
// file a test makes goes in one; TestFiles.NoneLeftBehind, run after the
// whole suite, names any file left in the suite's temporary folder.
//
// LA_KEEP_TEST_FILES=1 keeps the folders of a failed test for a look (their
// path on standard error); that check then names them too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace test_support {

class ScopedTempDir {
  public:
    // A new folder NAME-XXXXXX; throws when none can be made (gtest reports
    // it as the test's failure).
    explicit ScopedTempDir(const std::string& name = "kalvero-test") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        // Its real path, which is what the programs see of it (TMPDIR may be
        // a link, as the suite's own is).
        std::error_code ec;
        path_ = std::filesystem::canonical(pattern, ec);
        if (ec) path_ = pattern;
    }
    ~ScopedTempDir() {
        // (Outside a test, as a static one at exit, there is no failure to keep.)
        if (!path_.empty() && std::getenv("LA_KEEP_TEST_FILES") != nullptr &&
            ::testing::UnitTest::GetInstance()->current_test_info() != nullptr &&
            ::testing::Test::HasFailure()) {
            std::fprintf(stderr, "kept for a look: %s\n", path_.c_str());
            return;
        }
        remove();
    }
    ScopedTempDir(ScopedTempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    ScopedTempDir& operator=(ScopedTempDir&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Removes the folder and what is in it now; path() is empty after.
    void remove() noexcept {
        if (path_.empty()) return;
        make_removable(path_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

  private:
    // Tests take permissions away to see a program fail on them: give the
    // owner's back to every folder below, so that all of it can go.
    static void make_removable(const std::filesystem::path& dir) noexcept {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (it->is_directory(kind) && !it->is_symlink(kind)) make_removable(it->path());
        }
    }

    std::filesystem::path path_;
};

}  // namespace test_support

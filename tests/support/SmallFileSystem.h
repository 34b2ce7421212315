#pragma once
// A file system of a test's own, of a given size, for what a full disk does:
// a tmpfs mounted by the test (as root) on a folder, gone at the test's end.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace tolvane::test {

class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, long bytes) : folder_(folder) {
        std::filesystem::create_directories(folder);
        const std::string size = "size=" + std::to_string(bytes);
        if (mount("tolvane-test", folder.c_str(), "tmpfs", 0, size.c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Room again: the same files, in a file system of `bytes`.
    bool Grow(long bytes) {
        const std::string size = "size=" + std::to_string(bytes);
        return mounted_ && mount("tolvane-test", folder_.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
    }
    // False when it can't be mounted here (no root, no tmpfs): Why() says why.
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace tolvane::test

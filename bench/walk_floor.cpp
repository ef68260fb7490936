// The kernel's share of a scan: every folder opened and read with getdents64,
// one statx per entry relative to its folder, on one thread per core, and
// nothing kept but a sum. No scan can take less than this on the same tree,
// so scan_bench.py prints it beside du as the floor of a scan's time.
//
//     walk_floor DIR [THREADS]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class FolderQueue {
public:
    void Push(std::string folder) {
        std::lock_guard lock(mutex_);
        folders_.push_back(std::move(folder));
        changed_.notify_one();
    }

    // The next folder to read; false once every folder is read.
    bool Pop(std::string& folder) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !folders_.empty() || busy_ == 0; });
        if (folders_.empty()) return false;
        folder = std::move(folders_.back());
        folders_.pop_back();
        ++busy_;
        return true;
    }

    void Done() {
        std::lock_guard lock(mutex_);
        if (--busy_ == 0) changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> folders_;
    int busy_ = 0;
};

struct Totals {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void ReadFolder(const std::string& folder, FolderQueue& queue, Totals& totals, std::vector<char>& buffer) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (true) {
        const long got = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            if (IsDotOrDotDot(entry->d_name)) continue;
            struct statx st;
            if (::statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) continue;
            ++totals.entries;
            if (S_ISDIR(st.stx_mode))
                queue.Push(folder + '/' + entry->d_name);
            else
                totals.bytes += st.stx_size;
        }
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: walk_floor DIR [THREADS]\n");
        return 2;
    }
    const int threads = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
    FolderQueue queue;
    queue.Push(argv[1]);
    std::vector<Totals> totals(static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::thread> workers;
    for (Totals& own : totals) {
        workers.emplace_back([&queue, &own] {
            std::vector<char> buffer(32768);
            std::string folder;
            while (queue.Pop(folder)) {
                ReadFolder(folder, queue, own, buffer);
                queue.Done();
            }
        });
    }
    Totals sum;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        workers[i].join();
        sum.bytes += totals[i].bytes;
        sum.entries += totals[i].entries;
    }
    std::printf("%llu bytes in %llu entries\n", static_cast<unsigned long long>(sum.bytes),
                static_cast<unsigned long long>(sum.entries));
    return 0;
}

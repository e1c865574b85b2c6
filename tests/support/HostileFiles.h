#pragma once
// Helpers for tests with files from outside: the committed fuzzing corpus
// (the reproducers of earlier findings among it), FIFOs in place of files,
// and a watchdog that turns a call that blocks on such a FIFO into a test
// failure instead of a hung test run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

// The files of one fuzz target's committed corpus whose names start with
// prefix (the reproducers of one finding share theirs), in name order.
inline std::vector<std::string> CorpusFiles(const std::string& target, const std::string& prefix = "")
{
    std::vector<std::string> files;
    const std::filesystem::path dir = std::filesystem::path(VELMORA_FUZZ_CORPUS) / target;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Opens the FIFO's writing end and closes it again: a reader blocked in
// open() or read() on it goes on and sees the end of the file.
inline void ReleaseFifo(const std::string& fifo)
{
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// Runs work on a thread of its own; true when it returns within ms. When it
// does not, the FIFOs are released so that the thread can end, and the
// result is false.
inline bool FinishesWithin(int ms, const std::function<void()>& work, const std::vector<std::string>& fifos)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool inTime = done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        for (const std::string& fifo : fifos) ReleaseFifo(fifo);
    runner.join();
    return inTime;
}

}  // namespace hostile

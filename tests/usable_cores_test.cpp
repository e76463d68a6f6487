// "Every core" means the processors the process may run on: usableCores
// follows the affinity mask, and beamvib-batch's default thread count with
// it, as under taskset or a cluster's job.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "io/usable_cores.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

const std::string kBatch = BEAMVIB_BATCH_EXECUTABLE;

// The CPUs this process may run on, in order.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Restores the test process's affinity however a test ends.
class AffinityGuard {
public:
    AffinityGuard() { CPU_ZERO(&saved_); ::sched_getaffinity(0, sizeof(saved_), &saved_); }
    ~AffinityGuard() { ::sched_setaffinity(0, sizeof(saved_), &saved_); }
    AffinityGuard(const AffinityGuard&) = delete;
    AffinityGuard& operator=(const AffinityGuard&) = delete;

private:
    cpu_set_t saved_;
};

TEST(UsableCoresTest, CountsTheCpusOfTheAffinityMask)
{
    const std::vector<int> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(usableCores(), static_cast<int>(cpus.size()));

    AffinityGuard guard;
    for (std::size_t count = 1; count <= std::min<std::size_t>(cpus.size(), 3); ++count) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &set);
        ASSERT_EQ(::sched_setaffinity(0, sizeof(set), &set), 0);
        EXPECT_EQ(usableCores(), static_cast<int>(count));
    }
}

// The threads of a running process, from /proc.
int threadsOf(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

// The threads beamvib-batch runs with once it has read its first beam, its
// input still open; `argv` starts it (under taskset or not).
int batchThreads(const std::vector<std::string>& argv)
{
    testing::TempFolder folder;
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return -1;
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int pid = testing::startProgram(argv, folder.path(), in[0], nowhere, 2);
    ::close(in[0]);
    ::close(nowhere);
    const std::string beam = "1000 50 10 10 10 10 10 10 10 10\n";
    const bool written = ::write(in[1], beam.data(), beam.size()) == static_cast<ssize_t>(beam.size());
    // The threads start together once the first line is read.
    int threads = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (written && threadsOf(pid) < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    threads = threadsOf(pid);
    ::close(in[1]);
    testing::waitForProgram(pid);
    return threads;
}

TEST(UsableCoresTest, TheBatchByDefaultStartsAThreadPerCpuItMayRunOn)
{
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 3) GTEST_SKIP() << "needs three CPUs to narrow the mask to two";
    const std::string two = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
    const int underTaskset = batchThreads({"taskset", "-c", two, kBatch});
    EXPECT_EQ(underTaskset, batchThreads({kBatch, "-j", "2"}));
    EXPECT_LT(underTaskset, batchThreads({kBatch, "-j", "3"}));
}

} // namespace
} // namespace beam

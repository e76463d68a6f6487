#pragma once

// What every binding of the package beamvib shares: arguments that show their
// Python type in the signature pybind11 writes and are converted by the
// function with their name in every message; per-beam inputs broadcast as
// numpy broadcasts; the blocks of beams over the threads, with Ctrl-C heard
// between them; and the status words. A binding in another source file of
// python/ includes this header and is registered in the module with one line.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cfenv>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "inputs/beam_inputs.hpp"
#include "solve/beam_analysis.hpp"

namespace beam {

namespace py = pybind11;

// ---- Arguments as the signature shows them -----------------------------------
// Each is taken as the caller gave it, so that its conversion can name it;
// its C++ type only tells pybind11 which Python type to write in the
// signature, and so in help(), inspect.signature and the type stub.

// A Python type's name as a template argument: GivenObject<"int">.
template <std::size_t N>
struct PythonTypeName {
    // Not explicit: the template argument is written as the literal itself.
    constexpr PythonTypeName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// An object the caller gave (or, for a result, the package's Python layer
// made), shown in the signature as the Python type `kName`.
template <PythonTypeName kName>
struct GivenObjectOf {
    static constexpr const auto& kPythonType = kName.text;
    py::object value;
};

using ArrayLikeArgument = GivenObjectOf<"numpy.typing.ArrayLike">;
using OptionalArrayLikeArgument = GivenObjectOf<"numpy.typing.ArrayLike | None">;
using IntArgument = GivenObjectOf<"int">;
using BoolArgument = GivenObjectOf<"bool">;
// A per-beam input that is given only when asked for: None, its default, is not given.
using OptionalArrayLikeArgument = GivenObjectOf<"numpy.typing.ArrayLike | None">;
// The beam theory's word: "euler-bernoulli" or "timoshenko".
using TheoryArgument = GivenObjectOf<"str">;
// A long call's `progress`, as ProgressReport takes it.
using ProgressArgument = GivenObjectOf<"typing.Callable[[int, int], object] | bool | None">;
using AnalysisObject = GivenObjectOf<"beamvib.Analysis">;

template <typename T>
concept GivenObject = requires(T given) {
    T::kPythonType;
    { given.value } -> std::same_as<py::object&>;
};

// ---- Conversions, each naming its argument ------------------------------------

// Numbers as float64, one or many: a number, a sequence of numbers or an
// array of a numeric dtype (or of objects that float() converts), used where
// it lies when it is float64 already, whatever its strides, and converted
// once otherwise. Strings, bytes, booleans, complex numbers, dates and masked
// arrays are a TypeError naming the argument, a number beyond a double's
// range a ValueError; memory that cannot be had for a conversion is a
// MemoryError. `fresh`, when given, tells whether the array is memory of the
// conversion's own, which nothing of the caller's shares.
py::array toDoubles(py::handle value, const char* name, bool* fresh = nullptr);

// An int or a numpy integer, never a bool or a float.
long long toInteger(py::handle value, const char* name, const char* expected);

// True or False (or a numpy bool).
bool toFlag(py::handle value, const char* name);

// The argument `modes`: how many of the lowest modes, 1 .. kMaxModeCount.
int toModeCount(const IntArgument& modes);

// Threads take the beams in blocks of this many, the next block free, so
// that a thread the system holds back delays no other. The result is the
// same either way.
inline constexpr std::size_t kBlockBeams = 256;

// The argument `threads`: 0 for every core the process may run on, or a
// count from 1 to kMaxThreads; no more threads than there are blocks of
// `blockSize` beams to analyse, and at least one. (A binding whose items
// take milliseconds, as designs do, gives a smaller block, so that a short
// call still shares its items over the threads.)
std::size_t toThreadCount(const IntArgument& threads, std::size_t beamCount, std::size_t blockSize = kBlockBeams);

// Most threads one call starts, as for the batch's -j.
inline constexpr long long kMaxThreads = 1024;

// ---- Per-beam inputs -----------------------------------------------------------

// One argument given per beam: an array whose leading axes are the beams'
// (broadcast against the other inputs') and, for `valueCount` > 1, whose last
// axis holds that many values of each beam (H1 .. H8).
struct PerBeamInput {
    const char* name = "";
    py::array values;   // float64, from toDoubles
    int valueCount = 1; // 1: one value per beam, no axis of its own
    bool fresh = false; // values is the conversion's own memory, not the caller's
};

// An argument given per beam, converted by toDoubles.
PerBeamInput perBeamInput(py::handle value, const char* name, int valueCount = 1);

// How a result holds the inputs it echoes: its own copies, so that the
// caller's arrays may change afterwards (what the package's functions give),
// or views of the caller's arrays, for a caller that keeps no result (a
// frame's analysis, whose frame copies its columns itself).
enum class Echo { copies, views };

// The beams of one call: the shape that the beam axes of the inputs
// broadcast to, as numpy broadcasts them (a lone beam has shape (1,)), and
// where each input holds each beam's values, without copying any input.
class BeamGrid {
public:
    // ValueError naming the argument when an input lacks its value axis,
    // and naming both when two do not broadcast.
    explicit BeamGrid(std::span<const PerBeamInput> inputs);

    std::size_t beamCount() const { return beamCount_; }
    const std::vector<py::ssize_t>& shape() const { return shape_; }

    // Value j (0 .. valueCount - 1) of input `input` for beam `beam`, the
    // beams counted in C order over shape().
    double value(std::size_t input, std::size_t beam, std::size_t j = 0) const
    {
        const Source& source = sources_[input];
        py::ssize_t offset = source.valueStride * static_cast<py::ssize_t>(j);
        std::size_t rest = beam;
        for (std::size_t d = shape_.size(); d-- > 0;) {
            const auto extent = static_cast<std::size_t>(shape_[d]);
            offset += static_cast<py::ssize_t>(rest % extent) * source.strides[d];
            rest /= extent;
        }
        double number = 0.0;
        std::memcpy(&number, source.data + offset, sizeof number); // any alignment
        return number;
    }

    // A new float64 array of the beams' shape followed by `trailing`.
    py::array_t<double> doubles(std::initializer_list<py::ssize_t> trailing = {}) const;
    // A new object array of the beams' shape, every slot empty (null).
    py::array objects() const;
    // Input `input` as the beams see it: a read-only view broadcast to the
    // beams' shape (and its value axis), of the input's memory, or with
    // Echo::copies of a copy of it where that memory is the caller's.
    py::object broadcastView(std::size_t input, Echo echo) const;

private:
    struct Source {
        const char* data = nullptr;
        std::vector<py::ssize_t> strides; // bytes per step along each axis of shape_, 0 where stretched
        py::ssize_t valueStride = 0;      // bytes between a beam's values
        int valueCount = 1;
    };
    std::vector<PerBeamInput> inputs_;
    std::vector<Source> sources_;
    std::vector<py::ssize_t> shape_;
    std::size_t beamCount_ = 1;
};

// ---- Status words --------------------------------------------------------------

// The word of each AnalysisStatus, one str object shared by every beam of
// that status, so that the analysing threads can fill an object array
// without the GIL (its references are counted afterwards, by countReferences).
class StatusWords {
public:
    StatusWords();
    PyObject* word(AnalysisStatus status) const;
    // Every word, in the order of AnalysisStatus.
    std::vector<std::string> all() const { return words_.cast<std::vector<std::string>>(); }
    // Counts a reference for every filled slot of `status`, with the GIL.
    static void countReferences(py::array& status);

private:
    static constexpr std::size_t kCount = static_cast<std::size_t>(AnalysisStatus::brokenBeam) + 1;
    py::list words_;
    std::array<PyObject*, kCount> objects_{};
};

// The name of each beam's input at fault, as a result gives it: the input's
// keyword (width_mm, tip_mass_kg), "" for none. Made with the GIL, once, so
// that the analysis threads fill a result's slots without it; countReferences
// as for the status words.
class InputWords {
public:
    InputWords();
    PyObject* word(int input) const; // kNoInput: ""

private:
    py::list words_;
    std::array<PyObject*, kBeamInputCount + 1> objects_{};
};

// ---- The blocks of beams over the threads -------------------------------------

// Runs the signal handlers Python has pending, with the GIL taken back for
// that moment; true when one raised (KeyboardInterrupt on Ctrl-C), its
// exception then set.
bool signalRaised();

// Ctrl-C heard while the threads of one call work. Only the calling thread
// may run Python's signal handlers; it asks between its blocks, and a block
// that takes long (a design) asks within its work too, through requested().
class Interruption {
public:
    // How often the calling thread asks at most from within a block: often
    // enough that the call ends well within a tenth of a second, seldom
    // enough that the GIL is not fought over.
    static constexpr std::chrono::milliseconds kPollInterval{10};

    Interruption() : caller_(std::this_thread::get_id()) {}

    // Whether the call is to stop. On the calling thread, Python's pending
    // signal handlers run first when kPollInterval has passed since they
    // last did (always with `now`); on any other thread, whether a handler
    // raised on the calling one.
    bool requested(bool now = false)
    {
        if (raised_.load(std::memory_order_relaxed)) return true;
        if (std::this_thread::get_id() != caller_) return false;
        const auto time = std::chrono::steady_clock::now();
        if (!now && time < nextPoll_) return false;
        nextPoll_ = time + kPollInterval;
        if (signalRaised()) raised_.store(true, std::memory_order_relaxed);
        return raised_.load(std::memory_order_relaxed);
    }
    bool raised() const { return raised_.load(std::memory_order_relaxed); }
    // The call is to stop, for a reason of the caller's own (its progress
    // callback raised), whose exception is set.
    void stop() { raised_.store(true, std::memory_order_relaxed); }

private:
    std::thread::id caller_;
    std::atomic<bool> raised_{false};
    std::chrono::steady_clock::time_point nextPoll_{}; // the calling thread's alone
};

// ---- Progress -----------------------------------------------------------------

// What a long call tells as it goes, from its argument `progress` as the
// package's beamvib._progress takes it: None or False (nothing), True (a
// tqdm bar, or a line on standard error without tqdm) or a callable given
// (done, total). Only the calling thread tells, between its blocks and while
// it waits for the others, with the GIL taken back for that moment, at most
// every kInterval; and once at the end, with the whole count.
class ProgressReport {
public:
    static constexpr std::chrono::milliseconds kInterval{200};

    // With the GIL; TypeError for an argument that is none of the above.
    ProgressReport(const ProgressArgument& argument, std::size_t total, const char* unit);
    // With the GIL: closes a bar, whatever became of the call.
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    // Without the GIL, on the calling thread: tells `done` when kInterval
    // has passed since the last time; true when the callback raised, its
    // exception then set.
    bool tell(std::size_t done);
    // With the GIL, once every item is done: the last count.
    void finish();

private:
    py::object reporter_; // None: nothing to tell
    std::size_t total_ = 0;
    std::chrono::steady_clock::time_point next_{};
};

// Calls work(begin, end) for every block of `blockSize` beams, on threadCount threads
// with the calling one among them, the GIL released and each thread
// rounding to nearest as every analysis of the project runs. Between its
// blocks the calling thread runs Python's pending signal handlers; when one
// raised, no thread starts another block, and once every thread has stopped
// the exception is raised here (py::error_already_set). Work that takes
// long within a block is called as work(begin, end, interruption) and asks
// interruption.requested() as it goes, on whichever thread it runs, ending
// its block early once that says so. A thread that cannot be started leaves
// its blocks to those that could. `progress`, when given, is told how many
// beams are done as the calling thread goes; a callback that raises stops
// the call as Ctrl-C does.
template <typename Work>
void forEachBlock(std::size_t beamCount, std::size_t threadCount, const Work& work,
                  std::size_t blockSize = kBlockBeams, ProgressReport* progress = nullptr)
{
    const std::size_t blockCount = (beamCount + blockSize - 1) / blockSize;
    std::atomic<std::size_t> nextBlock{0};
    std::atomic<std::size_t> done{0};
    Interruption interruption;
    const auto runBlock = [&](std::size_t block) {
        const std::size_t begin = block * blockSize;
        const std::size_t end = std::min(beamCount, begin + blockSize);
        if constexpr (std::invocable<const Work&, std::size_t, std::size_t, Interruption&>) {
            work(begin, end, interruption);
        } else {
            work(begin, end);
        }
        done.fetch_add(end - begin, std::memory_order_relaxed);
    };
    // On the calling thread: the count told, and the call stopped when the callback raised.
    const auto told = [&] {
        if (progress == nullptr || !progress->tell(done.load(std::memory_order_relaxed))) return false;
        interruption.stop();
        return true;
    };
    // The workers that have not left their loop, told to the calling thread.
    std::size_t working = 0;
    std::mutex workingMutex;
    std::condition_variable workerLeft;
    const auto workerLoop = [&] {
        std::fesetround(FE_TONEAREST);
        for (std::size_t block = nextBlock++; block < blockCount && !interruption.raised(); block = nextBlock++) {
            runBlock(block);
        }
        const std::lock_guard lock(workingMutex);
        --working;
        workerLeft.notify_one();
    };

    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        const int callerRounding = std::fegetround();
        std::vector<std::thread> workers;
        try {
            workers.reserve(threadCount - 1);
            for (std::size_t t = 1; t < threadCount; ++t) {
                {
                    const std::lock_guard lock(workingMutex);
                    ++working;
                }
                try {
                    workers.emplace_back(workerLoop);
                } catch (...) {
                    const std::lock_guard lock(workingMutex);
                    --working; // never started
                    throw;
                }
            }
        } catch (const std::system_error&) {
            // No more threads to be had: those that started and this one share the blocks.
        } catch (const std::bad_alloc&) {
            // Nor memory for another thread's stack: likewise.
        }
        std::fesetround(FE_TONEAREST);
        for (std::size_t block = nextBlock++; block < blockCount; block = nextBlock++) {
            runBlock(block);
            if (interruption.requested(true) || told()) {
                interrupted = true;
                break;
            }
        }
        // The blocks the workers still have: Ctrl-C stays heard meanwhile,
        // and the count told.
        for (std::unique_lock lock(workingMutex); working > 0;) {
            if (workerLeft.wait_for(lock, Interruption::kPollInterval, [&] { return working == 0; })) break;
            lock.unlock();
            if (!interrupted && (interruption.requested(true) || told())) interrupted = true;
            lock.lock();
        }
        interrupted = interruption.raised() || interrupted;
        for (std::thread& worker : workers) worker.join();
        std::fesetround(callerRounding);
    }
    if (interrupted) throw py::error_already_set();
}

// An object of the package's Python layer: `module`.`name`.
py::object packageObject(const char* module, const char* name);

} // namespace beam

// ---- How pybind11 takes and shows the arguments above ------------------------
namespace pybind11::detail {

template <beam::GivenObject Argument>
struct type_caster<Argument> {
    static constexpr auto name = const_name(Argument::kPythonType);

    bool load(handle source, bool)
    {
        value.value = reinterpret_borrow<object>(source);
        return true;
    }
    static handle cast(const Argument& argument, return_value_policy, handle) { return argument.value.inc_ref(); }
    operator Argument*() { return &value; }
    operator Argument&() { return value; }
    operator Argument&&() && { return std::move(value); }
    template <typename T>
    using cast_op_type = movable_cast_op_type<T>;

private:
    Argument value;
};

} // namespace pybind11::detail

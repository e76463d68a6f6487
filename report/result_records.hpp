#pragma once

#include "report/record_editing.hpp"

namespace beam {

// The five record layouts of the results.
extern const RecordLayout kDimensionEchoLayout;     // " ", F10.1, ",", F10.1
extern const RecordLayout kThicknessEchoLayout;     // " ", F5.1, 7(",", F5.1)
extern const RecordLayout kConsoleFrequencyLayout;  // " ", I5, F10.3
extern const RecordLayout kFileFrequencyLayout;     // " ", I5, ",", F10.3
extern const RecordLayout kNodeRowLayout;           // " ", F7.3, 8(",", F7.3)

// The result file: opened once, written record by record from its first
// byte (an existing file is not emptied by the open), and at the close cut
// to exactly what this run wrote. Every operation reports the system's
// refusal as an errno value.
class ResultFile {
public:
    enum class Operation { open, write, close };

    ResultFile() = default;
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;
    ~ResultFile();

    bool open(const char* path);
    bool write(const RecordText& text);
    bool close();

    // The refused operation and the system's reason, after a false return.
    Operation failedOperation() const { return failedOperation_; }
    int failedError() const { return failedError_; }

private:
    bool fail(Operation op, int error);

    int fd_ = -1;
    long long written_ = 0;
    Operation failedOperation_ = Operation::open;
    int failedError_ = 0;
};

} // namespace beam

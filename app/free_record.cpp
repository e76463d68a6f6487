#include "app/free_record.hpp"

#include <array>
#include <charconv>
#include <ostream>
#include <string>

namespace beam {

void writeFreeRecord(std::ostream& out, std::initializer_list<FreeItem> items)
{
    std::string line(1, ' ');
    // True while the line ends in the blank that separates an integer item
    // from whatever follows; an empty text does not change that.
    bool endsInIntegerBlank = false;
    for (const FreeItem& item : items) {
        if (item.isText) {
            line.append(item.text);
            if (!item.text.empty()) endsInIntegerBlank = false;
        } else {
            std::array<char, 12> digits{}; // "-2147483648" is the longest
            const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), item.integer);
            line.append(digits.data(), result.ptr);
            line.push_back(' ');
            endsInIntegerBlank = true;
        }
    }
    if (endsInIntegerBlank) line.pop_back();
    line.append("\r\n");
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

} // namespace beam

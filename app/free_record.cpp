#include "app/free_record.hpp"

#include <array>
#include <charconv>

namespace beam {

void writeFreeRecord(ByteSink& out, std::initializer_list<FreeItem> items)
{
    // The line is handed to `out` a piece at a time. The blank that follows
    // an integer item is written only once something else follows it, so a
    // final such blank never appears; an empty text does not count as
    // something.
    out.write(" ");
    bool blankDue = false;
    for (const FreeItem& item : items) {
        if (item.isText && item.text.empty()) continue;
        if (blankDue) out.write(" ");
        if (item.isText) {
            out.write(item.text);
            blankDue = false;
        } else {
            std::array<char, 12> digits{}; // "-2147483648" is the longest
            const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), item.integer);
            out.write(std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
            blankDue = true;
        }
    }
    out.write("\r\n");
}

} // namespace beam

#include "app/free_record.hpp"

namespace beam {

void writeFreeRecord(report::ByteSink& out, std::initializer_list<FreeItem> items)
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
            out.write(DecimalText(item.integer).view());
            blankDue = true;
        }
    }
    out.write("\r\n");
}

} // namespace beam

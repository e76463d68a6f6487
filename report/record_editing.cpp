#include "report/record_editing.hpp"

#include <ostream>

namespace beam {

void editInteger(std::int32_t, int width, char* out)
{
    for (int i = 0; i < width; ++i) out[i] = '*';
}

void editFixed(double, int width, int, char* out)
{
    for (int i = 0; i < width; ++i) out[i] = '*';
}

RecordText editRecord(RecordLayout, std::span<const RecordItem>)
{
    return {};
}

void writeRecord(std::ostream& destination, const RecordText& text)
{
    destination.write(text.bytes.data(), static_cast<std::streamsize>(text.length));
    destination.write("\r\n", 2);
}

} // namespace beam

#include "table/table_rows.hpp"

namespace beam {

TableRows::Step TableRows::next(TableItem& item)
{
    if (ended_) return Step::end;
    if (firstRowHeld_) {
        // Its text still lies where the reader left it: nothing was fed since.
        firstRowHeld_ = false;
        item = firstRow_;
        return Step::row;
    }
    switch (reader_.next(item)) {
    case TableReader::Step::needInput: return Step::needInput;
    case TableReader::Step::end:
        if (!headerDue_) return Step::end;
        headerDue_ = false;
        return Step::header;
    case TableReader::Step::item: break;
    }
    switch (item.kind) {
    case TableItemKind::badHeader: ended_ = true; return Step::badHeader;
    case TableItemKind::header: headerDue_ = false; return Step::header;
    case TableItemKind::beamLine:
    case TableItemKind::tooLong: break;
    }
    if (!headerDue_) return Step::row;
    // A first line of data: the header row before its row.
    headerDue_ = false;
    firstRow_ = item;
    firstRowHeld_ = true;
    return Step::header;
}

} // namespace beam

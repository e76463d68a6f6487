#include "web/table_stream.hpp"

#include <memory>

namespace beam::web {

TableStream::TableStream()
    : reader_(std::make_unique<TableReader>()), layout_(std::make_unique<TableLayout>(TableSettings{}, ColumnMap{})),
      row_(maxRowBytes(TableSettings{}), '\0')
{
}

void TableStream::begin(const TableSettings& settings)
{
    reader_ = std::make_unique<TableReader>();
    layout_ = std::make_unique<TableLayout>(settings, ColumnMap{});
    row_.assign(maxRowBytes(settings), '\0');
    output_.clear();
    headerWritten_ = false;
    headerProblem_ = HeaderProblem::none;
    headerColumn_ = BadField::none;
    headerLine_ = 0;
    rows_ = 0;
    failedRows_ = 0;
}

void TableStream::feed(std::string_view bytes, bool last)
{
    output_.clear();
    if (headerProblem_ != HeaderProblem::none) return;
    if (!bytes.empty()) reader_->feed(bytes);
    if (last) reader_->finish();
    TableItem item;
    for (;;) {
        const TableReader::Step step = reader_->next(item);
        if (step != TableReader::Step::item) break;
        take(item);
        if (headerProblem_ != HeaderProblem::none) return;
    }
    // An input without a line to analyse still gets its header row.
    if (last && !headerWritten_) writeHeader();
}

void TableStream::writeHeader()
{
    RowText header(row_.data(), row_.size());
    appendHeaderRow(layout_->output, header);
    output_.append(header.view());
    headerWritten_ = true;
}

// The items of the reader as beamvib-batch turns them into rows.
void TableStream::take(const TableItem& item)
{
    switch (item.kind) {
    case TableItemKind::badHeader:
        headerProblem_ = item.problem;
        headerColumn_ = item.column;
        headerLine_ = item.lineNumber;
        output_.clear();
        return;
    case TableItemKind::header:
        layout_ = std::make_unique<TableLayout>(layout_->settings, reader_->columns());
        writeHeader();
        return;
    case TableItemKind::beamLine:
    case TableItemKind::tooLong: break;
    }
    if (!headerWritten_) writeHeader();

    RowText row(row_.data(), row_.size());
    ++rows_;
    const bool tooLong = item.kind == TableItemKind::tooLong;
    if (appendLineRow(item.lineNumber, item.text, tooLong, *layout_, work_, row)) {
        ++failedRows_;
    }
    output_.append(row.view());
}

} // namespace beam::web
